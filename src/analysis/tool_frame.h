#pragma once
// What every analysis tool and audit calculation shares: the table of tools
// (menu command, window words, kind, modality, sheet word), the opener that
// makes a new registered window per command, the result grid with its
// four-item copy-and-send menu and footers, and the guarded drop of work
// tables.
//
// A tool uses it like this:
//
//     class TMyTool : public analysis::AnalysisWindow {
//     public:
//         TMyTool(db::DatabasePtr project, QWidget *parent = nullptr)
//             : AnalysisWindow(analysis::tool("负值分析"), std::move(project), parent)
//         {
//             setWindowTitle(QStringLiteral("负值"));
//             m_grid = addResultGrid(QStringLiteral("DBGridEh1"));     // sheet word from the table
//             layout->addWidget(m_grid);
//             connect(m_grid, &ui::DataGrid::rowDoubleClicked, …);    // lcz on a code column
//         }
//         void run() {
//             analysis::WorkTables::drop(*project(), "wfz1");           // failure ignored
//             … statements …
//             m_grid->load(project(), "SELECT … FROM wfz1");            // own copy of the rows
//         }
//     };
//
//     // in the workspace's command set:
//     bar.setCommand("N17Click", [] {
//         analysis::openAnalysisTool(QStringLiteral("负值分析"),
//                                    [](db::DatabasePtr db) { return new TMyTool(db); });
//     });

#include "platform/db/database.h"
#include "platform/ui/data_grid.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class QIdentityProxyModel;
class QMenu;

namespace ad::db {
class QueryModel;
}

namespace ad::analysis {

// One command of the menus 审计分析, 审计检查 and 审计计算.
struct AnalysisTool {
    QString command;    // menu caption, e.g. "往来分析"
    QString handler;    // workspace command name, e.g. "N15Click"
    QString words;      // between the project label and the time in the 窗口 item
    QString kind;       // hint of the 窗口 item
    bool extraHyphen;   // one more "-" between the label and the words
    bool modal;
    QString sheetWord;  // proposed sheet name of 另存临时底稿 before the time
    QString caption;    // the form's own caption
};

// The fourteen tools in menu order.
const QVector<AnalysisTool> &analysisTools();
// The tool of a menu caption (or of a handler name); throws std::out_of_range
// for one that is not in the table, a programming error.
const AnalysisTool &tool(const QString &commandOrHandler);

// The middle text of the tool's 窗口 item: [-]words-.
QString middleText(const AnalysisTool &tool);

// Opens a new window of the tool over the open project: the project guard,
// a new form every time, registered under its words and kind, shown modeless
// (under the hourglass) or modally as the table says. `create` gets the open
// project's database; a database error is shown and nothing opens. Returns
// the window, or nullptr. `project` stands in for the open project's
// connection where a caller has its own (tests).
QWidget *openAnalysisTool(const QString &command, const std::function<QWidget *(db::DatabasePtr project)> &create,
                          db::DatabasePtr project = nullptr);

// A result grid of a tool: its rows are read into the grid's own model when
// loaded, so windows of one tool never show each other's figures; cells
// holding 0 show empty; floating-point columns read "#,##0.00" with a bold
// footer sum in fixed two-decimal notation; the popup holds 复制, 另存中间库,
// 发送至底稿 and 另存临时底稿 (sheet word + "yyyymmdd-hhmmss").
class ResultGrid : public ui::DataGrid {
    Q_OBJECT
public:
    ResultGrid(db::DatabasePtr project, QString sheetWord, QWidget *parent = nullptr);

    // Runs the statement and keeps its rows. A database error empties the
    // grid and is thrown on.
    void load(const QString &sql, const QVariantList &params = {});
    void clear();
    bool isLoaded() const;

    db::QueryModel *dataset() const { return m_model; }
    int rowCount() const;
    QStringList columnNames() const;
    int columnIndex(const QString &name) const;  // case-insensitive, -1 when absent
    QVariant value(int row, int column) const;
    bool isFloating(int column) const { return m_floating.value(column); }

    // Footer sums only for these columns (names, case-insensitive); empty:
    // every floating-point column.
    void setSummedColumns(const QStringList &names) { m_summedNames = names; }
    // Footer sums in the system's currency format instead of fixed notation.
    void setCurrencyFooter(bool on) { m_currencyFooter = on; }
    // Recomputes the footer sums of the shown rows.
    void refreshFooter();
    double footerSumOf(int column) const { return m_sums.value(column); }

    // The four menu items, as the popup shows them.
    void gridMenu(QMenu &menu);
    QString sheetWord() const { return m_sheetWord; }

signals:
    void loaded();

private:
    db::DatabasePtr m_db;
    QString m_sheetWord;
    db::QueryModel *m_model;
    QIdentityProxyModel *m_proxy;
    QVector<bool> m_floating;
    QStringList m_summedNames;
    QMap<int, double> m_sums;
    bool m_currencyFooter = false;
};

// The base of every tool window: its tool row, the open project's database
// and its result grids.
class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    AnalysisWindow(const AnalysisTool &tool, db::DatabasePtr project, QWidget *parent = nullptr);

    const AnalysisTool &analysisTool() const { return m_tool; }
    db::DatabasePtr project() const { return m_db; }
    // A result grid with the tool's sheet word (or `sheetWord` when given).
    ResultGrid *addResultGrid(const QString &objectName, const QString &sheetWord = {});
    QList<ResultGrid *> resultGrids() const { return m_grids; }
    // Shows a problem found in what the user typed (an input check's
    // message) and says whether there was one.
    bool refused(const QString &problem);
    // The same for a typed year: four digits and one the project's books hold.
    bool yearRefused(const QString &year);
    // The year to offer first (app::offeredYear over the books' years); a
    // database that cannot be read leaves `endYear`, which a run then checks.
    QString offeredYear(const QString &endYear) const;

private:
    AnalysisTool m_tool;
    db::DatabasePtr m_db;
    QList<ResultGrid *> m_grids;
};

// Work tables rebuilt per run.
namespace WorkTables {
// "drop table" with the failure ignored (the table may not exist).
void drop(db::Database &db, const QString &table);
}

// A value of the database as a number: null and texts that are not numbers
// count 0.
double number(const QVariant &v);

} // namespace ad::analysis
