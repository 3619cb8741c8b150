/*
 * Shows one journal table of the project in a grid and writes the same rows as tab-separated text.
 * Both ways start from journalViewQuery, so they share one column order and one sort. kColumns
 * drives the select list, the headers, the widths and the choice of money cells, with the line
 * serial selected behind them. openJournal runs the dialog modally; its first show event loads the
 * rows, and a double click passes the row's voucher key on to TLPZF.
 */
#include "books/journal_view.h"
#include "ledger/derived_tables.h"

#include "app/books_generation.h"
#include "app/app_state.h"
#include "app/copy_and_send_forms.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "books/voucher_view.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QMenu>
#include <QVBoxLayout>

namespace ad::books {

namespace {

struct JournalColumn {
    const char *field;
    const char *title;
    int width;
    bool money;
};

const JournalColumn kColumns[] = {
    {"pzrq", "日期", 80, false}, {"pzbh", "编号", 50, false},  {"pzlx", "类型", 30, false},
    {"zy", "摘要", 100, false},  {"dfkm", "对方科目", 100, false}, {"jfje", "借", 100, true},
    {"dfje", "贷", 100, true},   {"fx", "方向", 30, false},    {"ye", "余额", 100, true},
};

// The nine entries of kColumns take indexes 0 to 8, so the serial that journalViewQuery appends is
// column 9. It must stay directly behind them for this index to hold.
const int kSerialColumn = int(std::size(kColumns));

} // namespace

// Sorting the date key as text puts "20240105" before "20240105日计", and "202401合计" after the days
// of its month. length(pzbh) goes ahead of PZBH because the numbers are text: "9" has to come
// before "10".
LedgerQuery journalViewQuery(const QString &table)
{
    LedgerQuery q;
    QStringList fields;
    for (const JournalColumn &c : kColumns)
        fields << c.field;
    // The line serial comes last, hidden: it tells voucher lines from totals.
    q.columns = fields.join(", ") + ", zuseindex";
    q.from = db::quoteIdentifier(table);
    // rowid last: rows equal in every key still come in one order.
    q.order = "PZRQ, length(pzbh), PZBH, PZLX, zuseindex, rowid";
    return q;
}

void writeJournalText(db::Database &db, const QString &table, QTextStream &out)
{
    const LedgerQuery q = journalViewQuery(ledger::readTable(db, table));
    auto st = db.prepare(q.sql());
    QStringList header;
    for (const JournalColumn &c : kColumns)
        header << c.field;
    out << header.join('\t') << "\n";
    while (st.next()) {
        // The loop ends before the serial, so it is not written. Money has two decimals and no
        // thousands separator, unlike the grid's format.
        QStringList cells;
        for (int i = 0; i < int(std::size(kColumns)); ++i)
            cells << (kColumns[i].money ? QString::number(st.real(i), 'f', 2) : st.text(i));
        out << cells.join('\t') << "\n";
    }
}

Tzxjrjzf1::Tzxjrjzf1(db::DatabasePtr db, const QString &zxjrjz1_bm, QWidget *parent)
    : QDialog(parent), m_db(std::move(db)), m_table(zxjrjz1_bm), Query3(std::make_unique<MoneyModel>())
{
    setObjectName("Tzxjrjzf1");
    setWindowTitle(zxjrjz1_bm == QLatin1String("yhrjz") ? QStringLiteral("银行日记帐") : QStringLiteral("现金日记帐"));
    resize(820, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    layout->addWidget(DBGridEh1);
    DBGridEh1->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(DBGridEh1, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { DBGridEh1DblClick(row); });
    DBGridEh1->setPopupMenu([this](QMenu &menu) { gridMenu(menu); });
    // A reset of the model shows every column again: the serial stays hidden.
    connect(Query3.get(), &QAbstractItemModel::modelReset, DBGridEh1,
            [this] { DBGridEh1->view()->setColumnHidden(kSerialColumn, true); });
    // Each year-to-date total is underlined in red.
    const int zy = 3;
    // The total is recognised by its text in column 3, so that index has to follow zy if kColumns
    // is reordered.
    DBGridEh1->setSeparatorRows([this, zy](int row) {
        return Query3->value(row, zy).toString().contains(QStringLiteral("本期累计"));
    });
}

Tzxjrjzf1::~Tzxjrjzf1() = default;

void Tzxjrjzf1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again; the flag keeps the rows from
    // being loaded twice.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tzxjrjzf1::FormShow()
{
    m_shown = true;
    try {
        app::requireCurrentLedger(*m_db, app::StaleLedger::Warn, this);
        const LedgerQuery q = journalViewQuery(ledger::readTable(*m_db, m_table));
        // The count query goes along so that the row count is complete at once while the rows
        // themselves are read by pages.
        showByPages(*Query3, m_db, q, q.countSql());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        Query3->clear();
    }
    QSet<int> money;
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        if (kColumns[i].money)
            money.insert(i);
    Query3->setMoneyColumns(money);
    DBGridEh1->setModel(Query3.get());
    // After a failed load the model may have fewer columns than kColumns, hence the second bound.
    for (int i = 0; i < int(std::size(kColumns)) && i < Query3->columnCount(); ++i) {
        Query3->setHeaderLabel(i, QString::fromUtf8(kColumns[i].title));
        int width = kColumns[i].width;
        // A day total's key ("20230104日计") must stay readable.
        if (i == 0)
            width = qMax(width, DBGridEh1->view()->fontMetrics().horizontalAdvance(QStringLiteral("00000000日计")) + 12);
        DBGridEh1->view()->setColumnWidth(i, width);
        if (kColumns[i].money)
            DBGridEh1->setColumnFormat(i, "#,##0.00");
    }
    // A reset during the first load comes before the view has this model, so the handler from the
    // constructor is not enough.
    DBGridEh1->view()->setColumnHidden(kSerialColumn, true);
}

// Returns null for a row outside the model or when the voucher cannot be opened. Otherwise the
// view deletes itself on closing, so the caller must not keep the pointer beyond that.
TLPZF *Tzxjrjzf1::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= Query3->rowCount())
        return nullptr;
    auto text = [&](const char *field) { return Query3->value(row, Query3->columnIndex(field)).toString(); };
    auto *view = new TLPZF(m_db, this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    try {
        view->open({text("pzrq"), text("pzbh"), text("pzlx")}, QStringLiteral("PZRQ"), voucherLineAt(*Query3, row));
        return view;
    } catch (const db::DbError &e) {
        // Nobody will close a view that failed to open, so WA_DeleteOnClose would not free it.
        delete view;
        ui::Dialogs::error(e.fullText());
        return nullptr;
    }
}

void Tzxjrjzf1::gridMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    app::addCopyAndSendActions(menu, DBGridEh1, Query3.get(), m_db,
                               {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper,
                                Item::SelectAll},
                               QStringLiteral("查询"));
}

void openJournal(const QString &table)
{
    if (!app::projectGuard())
        return;
    // Covers getting the database and building the dialog; FormShow reports its own load errors
    // and leaves the dialog open.
    try {
        Tzxjrjzf1 w(app::dataModule().database(app::state().xmalias), table, app::shell().workspaceBar);
        w.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

} // namespace ad::books
