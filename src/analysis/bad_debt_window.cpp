/*
 * Builds the window for the yearly bad-debt provision check and runs the check on request. The
 * constructor offers a year and a rate; queryClick validates both, has runBadDebtCheck rebuild the
 * result table and then loads the grid from it. The grid is shown only after a run that succeeded,
 * while the status label follows the months.
 */
#include "analysis/bad_debt_window.h"

#include "app/data_changed_line.h"
#include "analysis/bad_debt.h"
#include "analysis/calc_grid.h"
#include "app/app_state.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::analysis {

TWhzzbjc::TWhzzbjc(db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool("坏帐准备"), std::move(project), parent)
{
    setObjectName("Whzzbjc");
    // The year shown when offeredYear has nothing to offer.
    m_year = new QLineEdit(QStringLiteral("1998"), this);
    m_year->setObjectName("Edit1");
    m_year->setMaxLength(4);
    m_year->setMaximumWidth(60);
    // The end year of the audit period, or the last the books hold before it.
    if (const QString year = offeredYear(app::state().period().endYear()); !year.isEmpty())
        m_year->setText(year);
    m_rate = new QLineEdit(QStringLiteral("0.05"), this);
    m_rate->setObjectName("Edit2");
    m_rate->setMaximumWidth(80);
    auto *query = new QPushButton(QStringLiteral("查询"), this);
    query->setObjectName("Button1");
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年份："), this));
    top->addWidget(m_year);
    top->addWidget(new QLabel(QStringLiteral("计提比率："), this));
    top->addWidget(m_rate);
    top->addWidget(query);
    top->addStretch();
    m_grid = addResultGrid(QStringLiteral("DBGridEh1"));
    // Balances month after month: a column sum means nothing.
    m_grid->setFooterVisible(false);
    m_grid->hide();
    m_status = new QLabel(this);
    m_status->setObjectName("StatusBar1");
    m_status->setFrameShape(QFrame::StyledPanel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_status);
    resize(1000, 480);
    connect(query, &QPushButton::clicked, this, [this] { queryClick(); });
}

void TWhzzbjc::queryClick()
{
    if (yearRefused(m_year->text()))
        return;
    double rate = 0;
    try {
        // The rate is read before the grid is hidden, so a mistyped one leaves the former result
        // on screen.
        rate = badDebtRate(m_rate->text());
    } catch (const BadDebtError &e) {
        ui::Dialogs::warning(e.message, {}, this);
        return;
    }
    m_grid->hide();
    try {
        const app::ComputingFor computing(this, *project());
        // The check blocks the event loop, so the label repaints because events are processed
        // here. User input is held back until later, which keeps a click from starting a second
        // check inside this one.
        runBadDebtCheck(*project(), m_year->text(), rate, [this](int month) {
            m_status->setText(QStringLiteral("正在检查%1月份账目，请稍候").arg(month, 2, 10, QLatin1Char('0')));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // Loaded within the same try, so a database error here also ends with the grid still
        // hidden.
        m_grid->load(badDebtSql());
    } catch (const BadDebtError &e) {
        m_status->clear();
        ui::Dialogs::warning(e.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        m_status->clear();
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // The month column needs less room than the amounts.
    for (int c = 0; c < m_grid->columnNames().size(); ++c)
        m_grid->view()->setColumnWidth(c, c == 0 ? 50 : 90);
    m_grid->show();
    m_status->clear();
}

} // namespace ad::analysis
