/*
 * Lets the user pick a base bank account and a date range, runs the transfer check and shows its
 * pairs. The account list is filled when the window is first shown; Chaxun then validates the
 * dates, runs the check and passes a result with rows to DisplayResult. The combo box index
 * doubles as the position in m_list, so the two must be filled together. Closing the window drops
 * the scratch tables.
 */
#include "analysis/bank_transfer_window.h"

#include "app/data_changed_line.h"
#include "app/input_checks.h"
#include "platform/db/query_model.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::analysis {

TWyhckf::TWyhckf(db::DatabasePtr project, const app::AuditPeriod &period, QWidget *parent)
    : AccountToolWindow(tool("开户行倒帐"), std::move(project), parent)
{
    setObjectName("Wyhckf");
    auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        return l;
    };
    m_accounts = new QComboBox(this);
    m_accounts->setObjectName("ComboBox1");
    m_accounts->setMinimumWidth(200);
    m_from = new QLineEdit(period.start, this);
    m_from->setObjectName("Edit2");
    m_to = new QLineEdit(period.end, this);
    m_to->setObjectName("Edit3");
    for (QLineEdit *e : {m_from, m_to})
        e->setMaximumWidth(90);
    auto *run = new QPushButton(QStringLiteral("查询"), this);
    run->setObjectName("Button1");
    auto *top = new QHBoxLayout;
    top->addWidget(label("Label1", "银行存款明细科目："));
    top->addWidget(m_accounts);
    top->addSpacing(16);
    top->addWidget(label("Label2", "起止日期："));
    top->addWidget(m_from);
    top->addWidget(label("Label3", "－"));
    top->addWidget(m_to);
    top->addStretch();
    top->addWidget(run);
    m_grid = addResultGrid("DBGridEh1");
    m_grid->setCurrencyFooter(true);
    m_grid->hide();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addWidget(statusBar());
    resize(1100, 520);
    connect(run, &QPushButton::clicked, this, &TWyhckf::Chaxun);
    // The activated signal fires on a choice by the user alone, so filling the list in ShowItems
    // starts no check.
    connect(m_accounts, &QComboBox::activated, this, [this] { Chaxun(); });
}

void TWyhckf::showEvent(QShowEvent *e)
{
    AccountToolWindow::showEvent(e);
    // A window can be shown more than once; the flag keeps the list and the chosen account from
    // being reset each time.
    if (m_shown)
        return;
    m_shown = true;
    ShowItems();
}

void TWyhckf::closeEvent(QCloseEvent *e)
{
    dropBankTransferScratch(*project());
    AccountToolWindow::closeEvent(e);
}

void TWyhckf::ShowItems()
{
    m_accounts->clear();
    guarded([&] { m_list = bankSubAccounts(*project()); });
    for (const BankAccount &a : m_list)
        m_accounts->addItem(a.name);
    // -1 selects nothing when the list is empty; a check started then reports that there are no
    // sub-accounts.
    m_accounts->setCurrentIndex(m_list.isEmpty() ? -1 : 0);
}

void TWyhckf::Chaxun()
{
    if (refused(app::dateRangeProblem(m_from->text(), m_to->text())))
        return;
    m_grid->hide();
    BankTransferResult result;
    if (!guarded([&] {
            const app::ComputingFor computing(this, *project());
            result = runBankTransferCheck(*project(), m_list, m_accounts->currentIndex(), m_from->text(), m_to->text(),
                                          [this](const QString &t) { status(t); });
        }))
        return;
    if (result.rows == 0) {
        ui::Dialogs::information(noRecordsMessage(), {}, this);
        return;
    }
    status(QStringLiteral("正在形成分析结果，请稍候……"));
    DisplayResult(result);
    status({});
}

void TWyhckf::DisplayResult(const BankTransferResult &result)
{
    const int base = m_accounts->currentIndex();
    QStringList titles{QStringLiteral("凭证日期"), QStringLiteral("凭证号"), QStringLiteral("凭证类型"),
                       QStringLiteral("摘要")};
    QVector<int> widths{90, 50, 60, 150};
    // Titles and widths must follow the column order of WYhckTemp1: four voucher columns, the
    // base's two, then two per counterpart.
    for (int i : QVector<int>{base} + result.counterparts) {
        titles << m_list[i].name + QStringLiteral("|借方") << m_list[i].name + QStringLiteral("|贷方");
        widths << 150 << 150;
    }
    if (!showResult(m_grid, bankTransferSql(), titles, widths))
        return;
    for (int c : {4, 5})
        m_grid->setColumnBackground(c, QColor(155, 155, 255));
    // The four voucher columns and the base's two stay in view while the counterparts scroll.
    m_grid->setFrozenColumns(6);
    // A counterpart column that no row fills is hidden.
    for (int c = 6; c < m_grid->columnNames().size(); ++c) {
        // A counterpart may have matched on one side only, which leaves its other column NULL
        // throughout.
        bool filled = false;
        for (int r = 0; r < m_grid->rowCount() && !filled; ++r)
            filled = !m_grid->value(r, c).isNull();
        // Set both ways, so a column that an earlier result left hidden is shown again once it is
        // filled.
        m_grid->view()->setColumnHidden(c, !filled);
    }
}

} // namespace ad::analysis
