/*
 * Keeps a fixed table of analysis commands, opens a registered window for the row a name resolves
 * to, and gives such windows a grid that holds its own copy of a query's rows. The row supplies
 * the words, kind, modality and caption, and the caller's factory builds the widget over the
 * project's database. A grid load fills the model first, then settles which columns are floating,
 * and from those flags come the hidden zeros, the column formats and the footer sums. The view
 * reads through a proxy, while sums and value lookups read the model beneath it.
 */
#include "analysis/tool_frame.h"

#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/copy_and_send_forms.h"
#include "app/data_module.h"
#include "app/input_checks.h"
#include "app/shell.h"
#include "platform/db/query_model.h"
#include "platform/ui/dialogs.h"

#include <QIdentityProxyModel>
#include <QMenu>
#include <QTableView>
#include <sqlite3.h>
#include <stdexcept>

namespace ad::analysis {

// The table is a function-local static, built on the first call and kept until the program ends,
// so the references handed out by tool() stay valid.
const QVector<AnalysisTool> &analysisTools()
{
    // command, handler, words, kind, extra hyphen, modal, sheet word, caption
    static const QVector<AnalysisTool> tools{
        {"图形分析", "N14Click", "图形分析", "图形分析", false, true, {}, "图形分析"},
        {"往来分析", "N15Click", "往来分析", "往来分析", false, false, "往来", "往来帐分析审计工具"},
        {"汇总分析", "N16Click", "汇总分析", "汇总分析", true, false, "汇总", "汇总分析审计工具"},
        {"负值分析", "N17Click", "负值分析", "负值分析", false, false, "负值分析", "负值"},
        {"金额构成分析", "N18Click", "金额构成分析", "金额构成分析", false, false, "金额构成分析",
         "银行存款金额构成分析"},
        {"科目比照分析", "N19Click", "科目比照分析", "科目比照分析", false, false, "科目比照分析", "科目比照分析"},
        {"开户行倒帐", "N24Click", "开户行倒帐", "开户行倒帐", false, false, "开户行倒账检查", "开户行倒账检查"},
        {"科目变动", "N25Click", "科目变动情况分析", "科目变动", false, false, "科目变动情况分析", "科目变动情况分析"},
        {"科目余额方向检查", "N26Click", "科目余额方向检查", "科目检查", false, false, "科目余额方向检查",
         "科目余额方向检查"},
        {"贷款利息", "N29Click", "贷款利息", "贷款利息", false, false, "查询", "贷款利息计算"},
        {"固定资产", "N30Click", "固定资产分析", "固定资产分析", false, false, {}, "固定资产分析"},
        // Registered like a query window; its item is never seen while it is open.
        {"坏帐准备", "N31Click", "查询", "查询", false, true, "坏账准备检查", "坏帐准备检查"},
        {"存货计算", "N32Click", "存贷计算", "存货计算", false, false, "查询", "存货计价"},
        {"产成品", "N34Click", "产成品", "产成品", false, false, "查询结果", "产成品"},
    };
    return tools;
}

// Compares the name with the command and the handler of each row, so "负值分析" and "N17Click" give
// the same row. The words are not compared: "科目变动" is found, but "科目变动情况分析" throws.
const AnalysisTool &tool(const QString &commandOrHandler)
{
    for (const AnalysisTool &t : analysisTools())
        if (t.command == commandOrHandler || t.handler == commandOrHandler)
            return t;
    throw std::out_of_range(("no analysis tool " + commandOrHandler).toStdString());
}

// For 汇总分析 this gives "-汇总分析-", for 往来分析 "往来分析-".
QString middleText(const AnalysisTool &t)
{
    return (t.extraHyphen ? QStringLiteral("-") : QString()) + t.words + "-";
}

QWidget *openAnalysisTool(const QString &command, const std::function<QWidget *(db::DatabasePtr)> &create,
                          db::DatabasePtr project)
{
    // The lookup comes before the opener is called, so an unknown name throws even when no project
    // is open.
    const AnalysisTool &t = tool(command);
    // Every command opens a new window, so no re-activation.
    return app::openToolWindow(
        {t.kind, middleText(t), false, t.caption},
        [&]() -> QWidget * {
            // Only database errors become a message and a null window; any other exception of the
            // factory passes through. The lambda refers to this call's arguments and must not be
            // kept after it returns.
            try {
                // A tool that reads the ledger's tables as it opens is warned
                // by the gate, once for the window it opens.
                db::DatabasePtr db = project ? project : app::dataModule().database(app::state().xmalias);
                return create(db);
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
                return nullptr;
            }
        },
        t.modal);
}

// ------------------------------------------------------------------ grid

namespace {

// Cells holding 0 read as empty, as the analyses have always shown them.
class ZeroAsEmpty : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // One flag per column of the loaded result, set by ResultGrid::load and emptied by clear. A
    // column past the end counts as not floating, so its zeros stay visible.
    QVector<bool> floating;

    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant v = QIdentityProxyModel::data(index, role);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() < floating.size() &&
            floating[index.column()]) {
            // Both roles are judged by the edit value, so a display text plays no part in deciding
            // whether the cell is zero.
            const QVariant raw = QIdentityProxyModel::data(index, Qt::EditRole);
            bool ok = false;
            const double d = raw.toDouble(&ok);
            // A null is left to the base model's answer; only a real 0 is replaced by an empty
            // value.
            if (ok && d == 0 && !raw.isNull())
                return {};
        }
        return v;
    }
};

bool isFloatingType(const QString &declared)
{
    // Matches parts of the upper-cased type, so "decimal(18,2)" and "DOUBLE PRECISION" count as
    // floating and "INTEGER" does not.
    const QString t = declared.toUpper();
    return t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUMERIC") ||
           t.contains("DECIMAL") || t.contains("MONEY") || t.contains("CURRENCY");
}

} // namespace

double number(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

ResultGrid::ResultGrid(db::DatabasePtr project, QString sheetWord, QWidget *parent)
    : ui::DataGrid(parent), m_db(std::move(project)), m_sheetWord(std::move(sheetWord))
{
    m_model = new db::QueryModel(this);
    m_proxy = new ZeroAsEmpty(this);
    // The view gets the proxy, but value(), rowCount() and the footer read m_model directly, so a
    // cell that looks empty still gives its 0 to code.
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setSelectionKind(SelectionKind::Rows);
    setFooterVisible(true);
    // Footers read as the cells above them do.
    setFooterFormat(QStringLiteral("#,##0.00"), true);
    setPopupMenu([this](QMenu &menu) { gridMenu(menu); });
}

void ResultGrid::gridMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    // The actions are given m_model and not the proxy, so they work from the rows in which zeros
    // are still present.
    app::addCopyAndSendActions(menu, this, m_model, m_db,
                               {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper},
                               m_sheetWord);
}

void ResultGrid::load(const QString &sql, const QVariantList &params)
{
    // Declared types of the result's columns, read from the prepared statement.
    QVector<bool> floating;
    try {
        db::Statement st = m_db->prepare(sql);
        for (int i = 0; i < st.columnCount(); ++i) {
            // SQLite knows the declared type without stepping the statement, so no parameters are
            // bound here. It returns null for an expression: je declared REAL is flagged at once,
            // SUM(je) is left for the value check below.
            const char *declared = sqlite3_column_decltype(st.handle(), i);
            floating << (declared && isFloatingType(QString::fromUtf8(declared)));
        }
        m_model->setQuery(m_db, sql, params);
        // Every row now, so that a later run of another window cannot change
        // what this one shows, and no reader is left open on the table.
        m_model->fetchAll();
    } catch (const db::DbError &) {
        // The old rows go before the error is passed on, so a caller that catches it cannot take
        // an earlier result for the new one.
        clear();
        throw;
    }
    // Columns without a declared type (sums of a select-into) count as
    // floating when they hold a real value.
    for (int c = 0; c < floating.size(); ++c) {
        if (floating[c])
            continue;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QVariant v = m_model->value(r, c);
            if (v.isNull())
                continue;
            // The first value that is not null settles the column: NULL then 12.5 makes it
            // floating, NULL then the integer 3 does not. A column of nulls stays not floating.
            floating[c] = v.typeId() == QMetaType::Double;
            break;
        }
    }
    // The grid keeps the flags for the footer and the proxy keeps a copy for hiding zeros. Both
    // must be set before refreshFooter, and loaded is emitted last so that its receivers find the
    // sums ready.
    m_floating = floating;
    static_cast<ZeroAsEmpty *>(m_proxy)->floating = floating;
    for (int c = 0; c < floating.size(); ++c)
        setColumnFormat(c, floating[c] ? QStringLiteral("#,##0.00") : QString());
    refreshFooter();
    emit loaded();
}

void ResultGrid::clear()
{
    // The count is taken before the model is emptied, because it tells how many footers have to be
    // blanked.
    const int columns = m_model->columnCount();
    m_model->clear();
    m_floating.clear();
    static_cast<ZeroAsEmpty *>(m_proxy)->floating.clear();
    m_sums.clear();
    for (int c = 0; c < columns; ++c)
        setFooterText(c, {});
}

bool ResultGrid::isLoaded() const
{
    // Columns are tested and not rows, so a query that found nothing still counts as loaded.
    return m_model->columnCount() > 0;
}

int ResultGrid::rowCount() const
{
    return m_model->rowCount();
}

QStringList ResultGrid::columnNames() const
{
    return m_model->columnNames();
}

// When two columns share a name, the first one is returned.
int ResultGrid::columnIndex(const QString &name) const
{
    const QStringList names = m_model->columnNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultGrid::value(int row, int column) const
{
    return m_model->value(row, column);
}

// The names from setSummedColumns can only narrow the choice: a text column stays without a sum
// even when named. The setters merely store their values, so after a change this has to be called
// again or the grid reloaded.
void ResultGrid::refreshFooter()
{
    m_sums.clear();
    const QStringList names = m_model->columnNames();
    for (int c = 0; c < names.size(); ++c) {
        bool summed = c < m_floating.size() && m_floating[c];
        if (summed && !m_summedNames.isEmpty())
            summed = m_summedNames.contains(names[c], Qt::CaseInsensitive);
        if (!summed) {
            setFooterText(c, {});
            continue;
        }
        // Nulls add 0 through number(), so 1234.5, 0 and NULL give 1,234.50.
        double sum = 0;
        for (int r = 0; r < m_model->rowCount(); ++r)
            sum += number(m_model->value(r, c));
        m_sums[c] = sum;
        setFooterText(c, m_currencyFooter ? QStringLiteral("¥") + ui::formatNumber(sum, QStringLiteral("#,##0.00"))
                                          : ui::formatNumber(sum, QStringLiteral("#,##0.00")));
    }
}

// ------------------------------------------------------------------ window

AnalysisWindow::AnalysisWindow(const AnalysisTool &tool, db::DatabasePtr project, QWidget *parent)
    : QWidget(parent), m_tool(tool), m_db(std::move(project))
{
    setWindowTitle(m_tool.caption);
    // Closing the window deletes it together with its child grids, so pointers kept elsewhere need
    // a guard such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
}

bool AnalysisWindow::refused(const QString &problem)
{
    if (problem.isEmpty())
        return false;
    ui::Dialogs::warning(problem, {}, this);
    return true;
}

// Without a database, or when the years cannot be read, the end year is offered unchanged and no
// message appears.
QString AnalysisWindow::offeredYear(const QString &endYear) const
{
    if (!m_db)
        return endYear;
    try {
        return app::offeredYear(endYear, app::bookYears(*m_db));
    } catch (const db::DbError &) {
        return endYear;
    }
}

bool AnalysisWindow::yearRefused(const QString &year)
{
    QStringList years;
    try {
        years = app::bookYears(*m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        // Years that cannot be read count as a refusal, so no run starts with an unchecked year.
        return true;
    }
    return refused(app::yearProblem(year.trimmed(), years, QStringLiteral("年度")));
}

ResultGrid *AnalysisWindow::addResultGrid(const QString &objectName, const QString &sheetWord)
{
    // The window is the grid's parent and owns it; m_grids only lists the pointers. An empty sheet
    // word falls back to the one in the tool's row.
    auto *grid = new ResultGrid(m_db, sheetWord.isEmpty() ? m_tool.sheetWord : sheetWord, this);
    grid->setObjectName(objectName);
    m_grids << grid;
    return grid;
}

namespace WorkTables {

void drop(db::Database &db, const QString &table)
{
    try {
        // A table name cannot be bound as a parameter, so it is quoted into the statement.
        db.exec("DROP TABLE " + db::quoteIdentifier(table));
    } catch (const db::DbError &) {
        // the table may not exist
    }
}

} // namespace WorkTables

} // namespace ad::analysis
