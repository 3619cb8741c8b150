/*
 * Runs the balance direction check over the project and lists its findings on two pages, opening
 * and closing balances. The first showing of the window starts the check, and the button repeats
 * it. The check runs once for both pages; each page is then queried when it is turned to. A double
 * click on a finding hands its account number to the account inquiry.
 */
#include "analysis/direction_window.h"

#include "app/data_changed_line.h"
#include "analysis/balance_direction.h"
#include "app/stale_ledger_line.h"
#include "books/account_inquiry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

namespace ad::analysis {

TWkmyef::TWkmyef(db::DatabasePtr project, QWidget *parent)
    : AccountToolWindow(tool("科目余额方向检查"), std::move(project), parent)
{
    setObjectName("Wkmyef");
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("PageControl1");
    m_opening = addResultGrid("DBGridEh2");
    m_closing = addResultGrid("DBGridEh3");
    for (auto [grid, name, caption] : {std::tuple{m_opening, "TabSheet1", "年初余额"},
                                       std::tuple{m_closing, "TabSheet2", "年末余额"}}) {
        auto *page = new QWidget;
        page->setObjectName(name);
        // Each page is read when it is turned to: it says what it shows.
        app::markBooksPart(page);
        auto *lay = new QVBoxLayout(page);
        lay->addWidget(grid);
        grid->hide();
        grid->setFooterVisible(false);
        m_pages->addTab(page, QString::fromUtf8(caption));
        // The init-capture copies the pointer, since C++17 does not let a lambda capture a
        // structured binding directly. A grid without a kmbh column ignores the double click.
        connect(grid, &ui::DataGrid::rowDoubleClicked, this, [grid = grid](int row) {
            const int column = grid->columnIndex("kmbh");
            if (column >= 0)
                books::lcz(grid->value(row, column).toString());
        });
    }
    auto *run = new QPushButton(QStringLiteral("查询"), this);
    run->setObjectName("Button1");
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(run);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_pages, 1);
    lay->addLayout(bottom);
    lay->addWidget(statusBar());
    resize(720, 480);
    connect(run, &QPushButton::clicked, this, &TWkmyef::Chaxun);
    // m_running keeps Chaxun's own return to the first page from querying results before the check
    // has renewed them.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        if (!m_running)
            PageControl1Change();
    });
}

void TWkmyef::showEvent(QShowEvent *e)
{
    AccountToolWindow::showEvent(e);
    if (m_shown)
        return;
    // Set before the check starts, so a further show event does not start it again.
    m_shown = true;
    Chaxun();
}

void TWkmyef::Chaxun()
{
    m_opening->hide();
    m_closing->hide();
    m_running = true;
    m_pages->setCurrentIndex(0);
    m_running = false;
    status(QStringLiteral("正在查询"));
    // The ComputingFor object lives only as long as the check. If the check fails, the status text
    // is still cleared and both grids stay hidden.
    const bool ran = guarded([&] {
        const app::ComputingFor computing(this, *project());
        runBalanceDirectionCheck(*project());
    });
    status({});
    if (ran)
        PageControl1Change();
}

void TWkmyef::PageControl1Change()
{
    // Index 1 is the closing page because the constructor adds it second.
    const bool closing = m_pages->currentIndex() == 1;
    showResult(closing ? m_closing : m_opening, closing ? closingDirectionSql() : openingDirectionSql(),
               directionTitles(closing), {80, 200, 60, 110, 110});
}

} // namespace ad::analysis
