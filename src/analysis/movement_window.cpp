/*
 * Lets the user choose a base account and lists the movement analysis for it. m_baseCode and
 * m_baseName are kept as a pair: the picker and a typed name both set them, and Chaxun then works
 * from the code alone. Lookups and the analysis run inside guarded, whose false result ends the
 * action.
 */
#include "analysis/movement_window.h"

#include "app/data_changed_line.h"
#include "analysis/account_movement.h"
#include "app/account_picker.h"
#include "books/account_inquiry.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ad::analysis {

TWkmbdf::TWkmbdf(db::DatabasePtr project, QString workpath, QWidget *parent)
    : AccountToolWindow(tool("科目变动"), std::move(project), parent), m_workpath(std::move(workpath))
{
    setObjectName("Wkmbdf");
    auto *pick = new QPushButton(QStringLiteral("基准科目："), this);
    pick->setObjectName("Button2");
    m_base = new QLineEdit(this);
    m_base->setObjectName("Edit1");
    auto *run = new QPushButton(QStringLiteral("查询"), this);
    run->setObjectName("Button1");
    auto *top = new QHBoxLayout;
    top->addWidget(pick);
    top->addWidget(m_base, 1);
    top->addWidget(run);
    m_grid = addResultGrid("DBGridEh1");
    m_grid->setFooterVisible(false);  // sums over a block and its parts mean nothing
    // Nothing to show until a first query has succeeded.
    m_grid->hide();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addWidget(statusBar());
    resize(1100, 480);

    connect(pick, &QPushButton::clicked, this, &TWkmbdf::Button2Click);
    connect(run, &QPushButton::clicked, this, &TWkmbdf::Button1Click);
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) {
        const int column = m_grid->columnIndex("KMBH");
        if (column >= 0)
            books::lcz(m_grid->value(row, column).toString());
    });
}

void TWkmbdf::Button2Click()
{
    // The choice is shared state, so an earlier one has to go first; otherwise a cancelled picker
    // would look like a new choice.
    app::AccountChoice::lkm_kmbh.clear();
    {
        // The block destroys the picker before the query runs.
        app::Tlkmf picker(project(), m_workpath, this);
        picker.exec();
    }
    if (app::AccountChoice::lkm_kmbh.isEmpty())
        ui::Dialogs::information(QStringLiteral("请选择基准科目!"), {}, this);
    else
        chooseBase(app::AccountChoice::lkm_kmbh);
}

void TWkmbdf::chooseBase(const QString &code)
{
    const bool chosen = guarded([&] {
        m_baseCode = movementBaseOfChoice(*project(), code);
        m_baseName = accountNameByCode(*project(), m_baseCode);
        // The field now equals m_baseName, which tells Button1Click that no new lookup is needed.
        m_base->setText(m_baseName);
    });
    if (chosen)
        Chaxun();
}

void TWkmbdf::Button1Click()
{
    if (m_base->text().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选择基准科目!"), {}, this);
        return;
    }
    // A name typed over the choice is looked up again.
    if (m_baseCode.isEmpty() || m_base->text() != m_baseName) {
        if (!guarded([&] {
                // If the lookup throws, m_baseName keeps its old value and the next press tries
                // again.
                m_baseCode = accountCodeOf(*project(), m_base->text());
                m_baseName = m_base->text();
            }))
            return;
    }
    Chaxun();
}

void TWkmbdf::Chaxun()
{
    // Hidden first, so a failed run does not leave the former result standing as the new one.
    m_grid->hide();
    if (!guarded([&] {
            // Lives only as long as the analysis, on success and on an exception alike.
            const app::ComputingFor computing(this, *project());
            runMovementAnalysis(*project(), m_baseCode, [this](const QString &t) { status(t); });
        }))
        return;
    showResult(m_grid, movementSql(), movementTitles(), {70, 200, 100, 60, 100, 60, 100, 60, 100, 60, 110, 60});
}

} // namespace ad::analysis
