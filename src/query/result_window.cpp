/*
 * Runs one query target and shows its rows in a grid, with a row count, column sums in the footer
 * and an error line above. openResultWindow creates the window, gives it its target, mode and
 * caption, and then calls zfind2ini, which builds the statement, translates it for SQLite and lays
 * out the columns. The count and sums come either at once or from a background read whose callback
 * ends in showTotals. What zfind2ini leaves in m_built, m_runSql and Query1 is what the painting
 * delegate, the double click and the popup menu work on afterwards.
 */
#include "query/result_window.h"
#include "app/data_changed_line.h"
#include "query/display_rules.h"

#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/stale_ledger_line.h"
#include "app/window_registry.h"
#include "platform/db/jet_translator.h"
#include "platform/db/query_model.h"
#include "platform/db/statement_log.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// Adds a number until no entry of the frame's window menu has the same text: a second "A" becomes
// "A(2)", a third "A(3)". Two windows opened within one second would otherwise share a caption,
// since the default one ends in the time.
QString uniqueCaption(const QString &base)
{
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    if (!frame)
        return base;
    auto taken = [frame](const QString &c) {
        for (QAction *a : frame->windowMenu()->actions())
            if (a->text() == c)
                return true;
        return false;
    };
    QString caption = base;
    for (int n = 2; taken(caption); ++n)
        caption = base + QStringLiteral("(%1)").arg(n);
    return caption;
}

} // namespace

Tzfindf2::Tzfindf2(db::DatabasePtr project, QWidget *parent) : QWidget(parent), m_db(std::move(project))
{
    setObjectName("zfindf2");
    setWindowTitle(QStringLiteral("查徇结果"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bar = new QWidget(this);
    bar->setObjectName("Panel1");
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(new QLabel(QStringLiteral("记录数："), bar));
    Edit1 = new QLineEdit(bar);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setMaximumWidth(120);
    barLayout->addWidget(Edit1);
    m_message = new QLabel(bar);
    m_message->setObjectName("Label1");
    m_message->setStyleSheet("color: #b00000");
    barLayout->addWidget(m_message, 1);
    Edit2 = new QLineEdit(bar);
    Edit2->setObjectName("Edit2");
    Edit2->hide();
    Edit3 = new QLineEdit(bar);
    Edit3->setObjectName("Edit3");
    Edit3->hide();
    layout->addWidget(bar);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setFooterVisible(true);
    layout->addWidget(DBGridEh1, 1);
    Query1 = new db::QueryModel(this);
    Query1->setObjectName("Query1");
    // The delegate gets a function and not a copy of the display rules, so it sees whatever the
    // latest zfind2ini put in m_built. It wraps the grid's earlier delegate. zfind2ini casts the
    // view's delegate back to RuleDelegate without a check, so no other type may be installed
    // here.
    DBGridEh1->view()->setItemDelegate(
        new RuleDelegate([this]() -> const DisplaySpec & { return m_built.display; }, DBGridEh1->view()->itemDelegate(),
                         DBGridEh1));
    DBGridEh1->setPopupMenu([this](QMenu &menu) { gridMenu(menu); });
    connect(DBGridEh1, &ui::DataGrid::rowDoubleClicked, this, &Tzfindf2::DBGridEh1DblClick);
}

Tzfindf2::~Tzfindf2() = default;

// One hook shared by all windows. It is empty until the program assigns it through the returned
// reference, so callers test it before the call.
std::function<void(const QString &)> &Tzfindf2::accountInquiry()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(db::DatabasePtr, const QString &, int, const db::QueryModel *)> &Tzfindf2::voucherOpener()
{
    static std::function<void(db::DatabasePtr, const QString &, int, const db::QueryModel *)> hook;
    return hook;
}

QString Tzfindf2::message() const
{
    return m_message->text();
}

// The label gets the text even when quietFailures holds back the box, so a batch opener can still
// read the reason through message().
void Tzfindf2::showMessage(const QString &text)
{
    m_message->setText(text);
    if (!quietFailures)
        ui::Dialogs::warning(text, QStringLiteral("警告框"), this);
}

// Can fail at three points: building the statement, finding no fields to show, and running it.
// Each one reports through showMessage and returns, so the caller sees no exception for a DbError.
void Tzfindf2::zfind2ini()
{
    // The figures show here, whichever window the query was started from.
    const app::ReadingFor reading(this);
    const db::Doing doing(QStringLiteral("查询"));
    // Kept as text because the end of this method compares it with "1" to switch on the voucher
    // separators; other modes leave them off.
    Edit2->setText(QString::number(zfind2_tzpz));
    // An early return then leaves a count of 0 and not the figure of a previous run.
    Edit1->setText("0");
    // A sample is drawn from the books as they are now: the result says when
    // the tables it was drawn from change (the query's own settings aside).
    QStringList drawnFrom;
    try {
        const db::TablesUsedHere used;
        m_built = queryBuilder().zgetsql(*m_db, zfind2_tzpz, zfind2_klx, zfind2_knamec);
        // The engine returns a different target name when it drew a sample. Only then is the list
        // of source tables filled; for a plain query it stays empty.
        if (m_built.knamec != zfind2_knamec)
            for (const QString &t : used.sources())
                if (!t.startsWith(QLatin1String("zfind"), Qt::CaseInsensitive))
                    drawnFrom << t;
    } catch (const db::DbError &e) {
        showMessage(e.fullText());
        return;
    }
    if (m_built.statement.isEmpty()) {
        showMessage(QStringLiteral("“%1”没有要显示的字段：请在查询窗口的“字段设置”中勾选要显示的字段").arg(zfind2_knamec));
        return;
    }
    // Dropped brackets are a notice and not a failure, so no box appears. An empty list also
    // clears the message of an earlier run.
    m_message->setText(m_built.droppedBrackets.join(QStringLiteral("；")));
    QStringList fieldNames;
    QList<bool> floats;
    try {
        db::jet::Translator translator(m_db.get());
        const db::jet::Translation t = translator.translate(m_built.sql());
        m_runSql = t.statements.value(0);
        // Counts and sums need no sort, and one pass gives them all.
        const QString unsorted = translator.translate(m_built.unsortedSql()).statements.value(0);
        const QString table = queryBuilder().zfromsql(*m_db, m_built.klx, m_built.knamec);
        {
            // Preparing is enough to learn the column names, and no row is read. The inner block
            // ends the probe before the real query is opened.
            db::Statement probe = m_db->prepare(m_runSql);
            for (int i = 0; i < probe.columnCount(); ++i)
                fieldNames << probe.columnName(i);
        }
        // Position 0 is the row count and position k + 1 the sum of column summed[k]. With float
        // columns 2 and 5, summed is {2, 5} and the totals row is count, sum of 2, sum of 5.
        // showTotals relies on this order.
        QStringList aggregates = {"COUNT(*)"};
        QList<int> summed;
        for (int i = 0; i < fieldNames.size(); ++i) {
            floats << isFloatType(m_db->columnType(table, fieldNames[i]));
            if (floats.last()) {
                // TOTAL gives 0.0 for a result without rows, where SUM would give NULL.
                aggregates << QStringLiteral("TOTAL(%1)").arg(db::quoteIdentifier(fieldNames[i]));
                summed << i;
            }
        }
        const QString totalsSql = "SELECT " + aggregates.join(", ") + " FROM (" + unsorted + ")";
        QVariantList totals;
        // Drops a background read left from an earlier run. The null pointer also tells the code
        // after the column loop that the totals were read at once.
        m_totals.reset();
        if (db::readsBeside(*m_db, db::quoteIdentifier(table))) {
            // A pass over a large table: beside the window, which shows
            // the rows meanwhile; the grid counts them itself.
            Edit1->setText(QStringLiteral("正在统计……"));
            Query1->setRandomAccess(true, "SELECT COUNT(*) FROM (" + unsorted + ")");
            // The callback keeps its own copy of this number. If the query is run again before the
            // totals arrive, the numbers differ and the late figures are ignored.
            const int run = ++m_totalsRun;
            m_totals = std::make_unique<db::ReadBeside>(
                *m_db, totalsSql, QVariantList{}, this,
                [this, summed, totalsSql, run](const QVector<QVariantList> &rows, const QString &error) {
                    if (run != m_totalsRun)
                        return;  // of a query run before
                    m_totals.reset();
                    try {
                        // A statement the other connection cannot read: here.
                        showTotals(error.isEmpty() ? rows.value(0) : m_db->rows(totalsSql).value(0), summed);
                    } catch (const db::DbError &e) {
                        showMessage(e.fullText());
                    }
                });
        } else {
            totals = m_db->rows(totalsSql).value(0);
            // The count is already known here, so the model gets a constant such as "SELECT 1234"
            // and the rows aren't counted twice.
            Query1->setRandomAccess(true, "SELECT " + QString::number(totals.value(0).toLongLong()));
        }
        Query1->setQuery(m_db, m_runSql);
        // The model goes in before the widths are set, because a header ignores sizes for columns
        // it doesn't have yet.
        DBGridEh1->setModel(Query1);
        for (int i = 0; i < fieldNames.size(); ++i) {
            Query1->setHeaderLabel(i, m_built.display.titles.value(i, fieldNames[i]));
            bool ok = false;
            // Widths are stored in characters and taken as 8 pixels each, so "12" gives 96. A
            // missing, unreadable or non-positive width gives 80, and a float column is always 120
            // whatever was stored.
            const int chars = m_built.display.widths.value(i).toInt(&ok);
            int width = ok ? chars * 8 : 0;
            if (width <= 0)
                width = 80;
            if (floats[i]) {
                DBGridEh1->setColumnFormat(i, "#,##0.00");
                width = 120;
            }
            DBGridEh1->view()->setColumnWidth(i, width);
        }
        if (!m_totals)
            showTotals(totals, summed);
        app::watchRunSources(this, *m_db, drawnFrom);
    } catch (const db::DbError &e) {
        showMessage(e.fullText());
        return;
    }
    // Names and float flags are indexed by column, like the grid. They are handed over only after
    // a successful run.
    if (auto *d = static_cast<RuleDelegate *>(DBGridEh1->view()->itemDelegate())) {
        d->fields = fieldNames;
        d->floats = floats;
        d->separators = Edit2->text() == "1";
    }
}

// Serves both the immediate and the background totals. A missing value reads as 0, so an empty
// totals row shows a count of 0.
void Tzfindf2::showTotals(const QVariantList &totals, const QList<int> &summed)
{
    // The footers: sums over the whole result, not a walk over its rows.
    for (int k = 0; k < summed.size(); ++k) {
        DBGridEh1->setFooterSum(summed[k], totals.value(k + 1).toDouble());  // as the column shows figures
        DBGridEh1->setFooterEmphasis(summed[k], true);
    }
    // The count of the totals: a sorted result may still be read beside the grid.
    Edit1->setText(QString::number(totals.value(0).toLongLong()));
}

// The "flz" branch always returns, so a ledger row never falls through to the voucher. Otherwise
// the row counts as a voucher line only if date, type and number columns are all present. The
// opener gets m_runSql with the row index, so both refer to the same order of rows.
void Tzfindf2::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= Query1->rowCount())
        return;
    if (Edit3->text() == "flz") {
        const int kmbh = Query1->columnIndex("KMBH");
        if (kmbh >= 0 && accountInquiry())
            accountInquiry()(Query1->value(row, kmbh).toString());
        return;
    }
    for (const char *key : {"pzrq", "pzlx", "pzbh"})
        if (Query1->columnIndex(QLatin1String(key)) < 0)
            return;
    if (voucherOpener())
        voucherOpener()(m_db, m_runSql, row, Query1);
}

void Tzfindf2::gridMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db, {Item::SelectAll, Item::Copy}, "查询结果");
    menu.addSeparator();
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db, {Item::SaveIntermediate, Item::SaveTemporaryPaper},
                               "查询结果");
    menu.addSeparator();
    app::addCopyAndSendActions(menu, DBGridEh1, Query1, m_db,
                               {Item::SendToPaper, Item::SendToVouchers, Item::SendToVerification}, "查询结果");
}

// The window is returned even when the query failed; message() then holds the reason.
Tzfindf2 *openResultWindow(db::DatabasePtr project, const QString &knamec, int klx, int tzpz,
                           const ResultWindowOptions &options)
{
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    auto *w = new Tzfindf2(std::move(project));
    w->zfind2_knamec = knamec;
    w->zfind2_klx = klx;
    w->zfind2_tzpz = tzpz;
    w->quietFailures = options.quiet;
    w->setToolTip(options.hint);
    const QString caption = uniqueCaption(
        !options.caption.isEmpty()
            ? options.caption
            : app::state().xmmcnd + QStringLiteral("查询-") + QTime::currentTime().toString("hh:mm:ss"));
    if (frame) {
        frame->addResultWindow(w, caption)->showMaximized();
        if (app::shell().registry)
            if (QAction *item = app::shell().registry->findByCaption(QStringLiteral("查询结果")))
                app::shell().registry->xsl(item);
    } else {
        // Without a frame nothing here shows the window, and closing it deletes it, so the
        // returned pointer must not be used after that.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(caption);
    }
    // Raised before the query runs, so failed runs count too.
    ++app::state().cxcs;
    if (knamec == QStringLiteral("分类帐") && klx == 1)
        w->Edit3->setText("flz");
    w->zfind2ini();
    return w;
}

} // namespace ad::query
