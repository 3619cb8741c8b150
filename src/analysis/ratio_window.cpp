/*
 * Runs the form that sets one account's monthly movement against another's for a year. The two
 * account buttons open a picker whose choice comes back through the shared AccountChoice::lkm_kmbh
 * and is kept as a code with its name, while the edits hold plain text that the user may overtype.
 * Chaxun turns both texts back into codes, has runRatioAnalysis rebuild the work table, and shows
 * the result once that has succeeded. A double click on a result row goes the other way, from the
 * row's name to an account and its inquiry.
 */
#include "analysis/ratio_window.h"

#include "app/data_changed_line.h"
#include "analysis/ratio_analysis.h"
#include "app/account_picker.h"
#include "books/account_inquiry.h"
#include "platform/ui/dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ad::analysis {

TWFzfmf::TWFzfmf(db::DatabasePtr project, const app::AuditPeriod &period, QString workpath, QWidget *parent)
    : AccountToolWindow(tool("科目比照分析"), std::move(project), parent), m_workpath(std::move(workpath))
{
    setObjectName("WFzfmf");
    auto *pickNumerator = new QPushButton(QStringLiteral("分子科目名称："), this);
    pickNumerator->setObjectName("Button1");
    auto *pickDenominator = new QPushButton(QStringLiteral("分母科目名称："), this);
    pickDenominator->setObjectName("Button2");
    m_numerator = new QLineEdit(this);
    m_numerator->setObjectName("Edit1");
    m_denominator = new QLineEdit(this);
    m_denominator->setObjectName("Edit2");
    m_year = new QLineEdit(this);
    m_year->setObjectName("Edit3");
    // The year of the audit period's end, or the last the books hold before it.
    m_year->setText(offeredYear(period.endYear()));
    m_year->setMaximumWidth(70);
    auto *run = new QPushButton(QStringLiteral("查询"), this);
    run->setObjectName("Button3");

    auto *form = new QGridLayout;
    // Group 0 is the numerator and group 1 the denominator, so m_sides holds 借方 at 0 and 2 and 贷方
    // at 1 and 3. For group 1, i = 1 the index is 3 and the object name RadioButton4; Chaxun
    // relies on this layout.
    for (int group = 0; group < 2; ++group) {
        // A button group per side keeps the pairs independent. The four radio buttons share one
        // parent, so without the groups Qt would let just one of them be checked.
        auto *buttons = new QButtonGroup(this);
        for (int i = 0; i < 2; ++i) {
            auto *r = new QRadioButton(i == 0 ? QStringLiteral("借方") : QStringLiteral("贷方"), this);
            r->setObjectName(QStringLiteral("RadioButton%1").arg(group * 2 + i + 1));
            buttons->addButton(r);
            m_sides[group * 2 + i] = r;
            // clicked is not emitted by setChecked, so preselecting 借方 below does not start a
            // query during construction. With toggled, one click would also run it twice, once for
            // each button of the pair.
            connect(r, &QRadioButton::clicked, this, [this] { Chaxun(); });
        }
        m_sides[group * 2]->setChecked(true);
        form->addWidget(group == 0 ? pickNumerator : pickDenominator, group, 0);
        form->addWidget(group == 0 ? m_numerator : m_denominator, group, 1);
        form->addWidget(m_sides[group * 2], group, 2);
        form->addWidget(m_sides[group * 2 + 1], group, 3);
    }
    auto *yearLabel = new QLabel(QStringLiteral("年份："), this);
    yearLabel->setObjectName("Label1");
    form->addWidget(yearLabel, 0, 4);
    form->addWidget(m_year, 0, 5);
    form->addWidget(run, 1, 5);
    form->setColumnStretch(1, 1);

    m_grid = addResultGrid("DBGridEh1");
    m_grid->setFooterVisible(false);  // sums over a block and its parts mean nothing
    m_grid->hide();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(m_grid, 1);
    lay->addWidget(statusBar());
    resize(1100, 520);

    connect(pickNumerator, &QPushButton::clicked, this, &TWFzfmf::Button1Click);
    connect(pickDenominator, &QPushButton::clicked, this, &TWFzfmf::Button2Click);
    connect(run, &QPushButton::clicked, this, &TWFzfmf::Chaxun);
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, &TWFzfmf::openAccountInquiry);
}

void TWFzfmf::Button1Click()
{
    // The choice is shared state that outlives the picker. Clearing it first makes a cancelled
    // dialog read as empty instead of as the account picked last time.
    app::AccountChoice::lkm_kmbh.clear();
    {
        app::Tlkmf picker(project(), m_workpath, this);
        picker.exec();
    }
    if (app::AccountChoice::lkm_kmbh.isEmpty())
        ui::Dialogs::information(QStringLiteral("请选择分子科目!"), {}, this);
    else
        chooseNumerator(app::AccountChoice::lkm_kmbh);
}

void TWFzfmf::Button2Click()
{
    app::AccountChoice::lkm_kmbh.clear();
    {
        app::Tlkmf picker(project(), m_workpath, this);
        picker.exec();
    }
    if (app::AccountChoice::lkm_kmbh.isEmpty())
        ui::Dialogs::information(QStringLiteral("请选择分母科目!"), {}, this);
    else
        chooseDenominator(app::AccountChoice::lkm_kmbh);
}

// Keeps the code together with the name put in the edit, because codeOf later compares the two
// texts to tell whether the pick still holds.
void TWFzfmf::chooseNumerator(const QString &code)
{
    guarded([&] {
        m_numeratorCode = code;
        m_numeratorName = accountNameByCode(*project(), code);
        m_numerator->setText(m_numeratorName);
    });
}

void TWFzfmf::chooseDenominator(const QString &code)
{
    guarded([&] {
        m_denominatorCode = code;
        m_denominatorName = accountNameByCode(*project(), code);
        m_denominator->setText(m_denominatorName);
    });
}

// The picked code counts as long as the edit still shows exactly the name that came with it, so a
// name shared by several accounts keeps meaning the picked one. Other text is looked up by
// accountCodeOf.
QString TWFzfmf::codeOf(QLineEdit *edit, const QString &chosenCode, const QString &chosenName)
{
    if (!chosenCode.isEmpty() && edit->text() == chosenName)
        return chosenCode;
    return accountCodeOf(*project(), edit->text());
}

void TWFzfmf::Chaxun()
{
    if (m_numerator->text().trimmed().isEmpty() || m_denominator->text().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选择相关科目!"), {}, this);
        return;
    }
    if (yearRefused(m_year->text()))
        return;
    // Hidden before the run, so that after a failure the old figures do not stand beside the new
    // inputs.
    m_grid->hide();
    const bool ran = guarded([&] {
        RatioInputs in;
        in.numerator = {codeOf(m_numerator, m_numeratorCode, m_numeratorName), m_sides[1]->isChecked()};
        in.denominator = {codeOf(m_denominator, m_denominatorCode, m_denominatorName), m_sides[3]->isChecked()};
        in.year = m_year->text();
        const app::ComputingFor computing(this, *project());
        runRatioAnalysis(*project(), in, [this](const QString &text) { status(text); });
    });
    if (!ran)
        return;
    QVector<int> widths{60, 120};
    for (int i = 0; i < 13; ++i)
        widths << 90;
    if (showResult(m_grid, ratioSql(), {}, widths, false)) {
        // The ratio's row names both accounts.
        m_grid->widenToContents(1);
        m_grid->setFrozenColumns(2);
    }
}

// The column is found by its title, and a result without it is ignored. Computed rows such as the
// ratio yield an empty code and open nothing.
void TWFzfmf::openAccountInquiry(int row)
{
    const int column = m_grid->columnIndex(QStringLiteral("科目名称"));
    if (column < 0)
        return;
    guarded([&] {
        const QString code = ratioRowAccount(*project(), m_grid->value(row, column).toString());
        if (!code.isEmpty())
            books::lcz(code);
    });
}

} // namespace ad::analysis
