#pragma once

// The statement formula wizard's work: the "#=" formulas of the project's
// report template imported into zbbxdk1, valued from the monthly ledger for
// a month, corrected and written back into the template. The window
// Tzbbxdf1 and adtool's statement wizard both run this class.

#include "platform/db/database.h"
#include "reports/statement_formula.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ad::office {
class Appbook;
class Workbook;
} // namespace ad::office

namespace ad::reports {

inline const QString kExcelBusy = QStringLiteral("请退出ＥＸＥＣＬ编辑");
inline const QString kChooseTemplate = QStringLiteral("请选报表模板");

// A statement formula operation that could not run; nothing was changed.
struct StatementFormulaError {
    QString message;
};

// The shared spreadsheet can be driven: a workbook is open and no cell of
// it is being edited.
bool excelReady(const office::Appbook &excel);

// The title a paper workbook carries: its path without the extension.
QString workbookTitle(const QString &path);
// The project's report template: its title holds workpath + key + "-会计报表-报表模板".
bool isReportTemplateTitle(const QString &title, const QString &workpath, const QString &key);

// Kinds of zbbxdk1 rows.
enum FormulaRowKind { TermRow = 0, SubtotalRow = 1, TotalRow = 2, CheckRow = 3 };
inline constexpr int kCheckRowNumber = 500;
inline const QString kCheckRowTitle = QStringLiteral("资产减负债权益总计");

class StatementFormulaModel {
public:
    // bookTitle: the template's title (zbbxd1_bookname).
    StatementFormulaModel(db::Database &project, office::Appbook &excel, const QString &bookTitle);

    // Progress 0–100 while importing or writing back; -1 when done.
    std::function<void(int)> gauge;

    int level1Length() const { return m_level1Length; }
    // Months of flzyf, every row, in text order.
    QStringList months() const;
    bool imported() const;

    // Imports the formulas of the first assets and the first liabilities
    // column, then refreshes for month. Throws StatementFormulaError.
    void zini(const QString &month);
    // Values every row for month (balances, sums, check row, coverage,
    // accounts used twice).
    void refresh(const QString &month);
    // Writes the formulas back into every formula column of the template and
    // saves it: all cells or none. Returns the number of cells changed.
    int write();
    // The formula text of the item at (side, row); empty without term rows.
    QString zwriteexecl(int side, int row) const;

    // ---- corrections (each refreshes for month when it changed a row)
    // Adds code to the item of the term row at (side, row) with the next
    // position; returns the position, 0 when that row is no item. An
    // account the chart lacks throws StatementFormulaError.
    int addTerm(int side, int row, const QString &code, const QString &month);
    // Position 1 is cleared, another removed; false when there is no such term.
    bool deleteTerm(int side, int row, int position, const QString &month);
    bool setSign(int side, int row, int position, QChar sign);

    struct Match {
        int length = 0;              // length of the codes replaced, 0 when none
        int replaced = 0;            // term rows changed
        QStringList shared;          // "101：1011、1012" for short codes that several level-1 codes begin with
    };
    // Replaces the shortest codes (shorter than a level-1 code) by the
    // lowest level-1 code that begins with them.
    Match autoMatch();

    // First characters of the chart's codes (zbbxdk5), in code order.
    QStringList leadingCharacters() const;
    // The account list: level-1 accounts of the ledger for month with the
    // columns of zbbxdk2. Columns: lx, kmbh, kmmc, then one per column.
    struct AccountColumn {
        QString field, caption;
    };
    QVector<AccountColumn> accountColumns() const;
    QString accountListSql(const QStringList &leading, bool uncoveredOnly, QVariantList &params,
                           const QString &month) const;
    // Level-1 codes of the ledger for month that no formula names.
    QStringList uncoveredCodes(const QString &month) const;

private:
    office::Workbook *bindTemplate();
    void progress(int percent) const;

    db::Database &m_db;
    office::Appbook &m_excel;
    QString m_title;
    int m_level1Length = 0;
};

} // namespace ad::reports
