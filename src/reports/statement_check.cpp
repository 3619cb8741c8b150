/*
 * Runs two checks on the active workbook and leaves their results in project tables. One gathers
 * the accounts named in a report template's formula columns and fills bbk1 with the first-level
 * accounts that none of them names. The other collects the lines of a computed statement whose
 * opening or closing figure is negative into LBBcheck. Each check replaces the previous result in
 * one transaction, so run it before reading its table with bbk1Sql or lbbcheckSql. An unsuitable
 * workbook ends either check with a StatementFormulaError before a table is touched.
 */
#include "reports/statement_check.h"
#include "app/books_generation.h"

#include "platform/db/schema.h"
#include "platform/office/appbook.h"
#include "platform/office/cell_ref.h"
#include "platform/office/workbook.h"
#include "reports/statement_formula.h"
#include "reports/statement_formula_model.h"
#include "reports/statements.h"

#include <QSet>
#include <QVariant>

#include <optional>

namespace ad::reports {

namespace {

// The gauge is optional. Both checks send -1 as their last value, after the commit.
void progress(const StatementCheck &c, int percent)
{
    if (c.gauge)
        c.gauge(percent);
}

// These tables are working space for zbbgsinsert, which empties them before use.
void ensureScratchTables(db::Database &db)
{
    for (const char *name : {"KMYELS1", "KMYELS2"})
        db::ensureTable(db, {QString::fromLatin1(name), {"KMBH TEXT", "KMMC TEXT", "KMLX TEXT"}, {}});
}

} // namespace

// Reads a cell as a number: "1,234.50" gives 1234.5 and blank text gives 0. Text that does not
// parse gives no value, so callers can tell it from a real zero. A numeric cell skips the text
// entirely.
std::optional<double> statementCellNumber(const QString &text, bool isNumber, double number)
{
    if (isNumber)
        return number;
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    t.remove(u',');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString StatementCheck::bbk1Sql()
{
    return QStringLiteral("SELECT kmbh, kmmc, ncjfye, ncdfye, jfljfse, dfljfse, qmjfye, qmdfye FROM bbk1 ORDER BY kmbh");
}

QString StatementCheck::lbbcheckSql()
{
    // Equal lines once, in the order the sheet gave them.
    return QStringLiteral("SELECT xm, s1, s2 FROM LBBcheck GROUP BY xm, s1, s2 ORDER BY MIN(rowid)");
}

// Returns the month whose ledger figures were put into bbk1, or an empty string when no month
// qualifies.
QString StatementCheck::zbbgsinsert()
{
    office::Workbook *book = excel.activeWorkbook();
    const QString title = book ? book->title() : QString();
    if (!isReportTemplateTitle(title, workpath, key))
        throw StatementFormulaError{kChooseTemplate};
    if (!excelReady(excel))
        throw StatementFormulaError{kExcelBusy};
    progress(*this, 5);

    // Every term of every formula column, side line or not.
    QStringList terms;
    for (int i = 0; i < book->sheetCount(); ++i) {
        office::Worksheet *ws = book->sheet(i);
        if (ws->isChartSheet())
            continue;
        progress(*this, i + 5);
        // A comment in row 1 that reads as a formula comment marks its column as a formula column.
        // Comments elsewhere are passed over.
        for (const office::Comment &c : ws->comments()) {
            if (c.pos.row != 1 || !readFormulaComment(c.text).formula)
                continue;
            const int last = ws->usedRange().last.row;
            for (int r = 1; r <= last; ++r) {
                // An error cell counts as empty text, so its error text is not parsed as a
                // formula.
                const office::CellValue v = ws->value(r, c.pos.col);
                const QString text = v.type == office::CellValue::Error ? QString() : v.toString();
                for (const FormulaTerm &t : parseStatementFormula(text))
                    terms << termAccountText(t.code);
            }
        }
    }
    progress(*this, 90);

    ensureScratchTables(project);
    // The first entry of kmcd is the length of a first-level code. With 4, the account 1001 is
    // compared below and 100101 is not.
    const int level1 = project.scalar("SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1").toInt();
    // The last month of the client's vouchers: imported and inherited months
    // carry no ledger of their own.
    const QString month =
        project.scalar(app::ledgerSql(project, "SELECT yf FROM {flzyf} WHERE yf NOT LIKE '%导入' AND yf NOT LIKE '%继承' ORDER BY yf DESC LIMIT 1"))
            .toString();
    db::Transaction tx(project);
    project.exec("DELETE FROM kmyels1");
    project.exec("DELETE FROM kmyels2");
    db::Statement insert = project.prepare("INSERT INTO kmyels1 (kmbh) VALUES (?1)");
    for (const QString &t : terms)
        insert.bindAll({t}).run();
    // kmyels2 receives the distinct codes from the formulas. kmyels1 is then emptied and reused
    // for the first-level accounts of the chart, so the order of these steps matters.
    project.exec("INSERT INTO kmyels2 (kmbh) SELECT DISTINCT kmbh FROM kmyels1");
    project.exec("DELETE FROM kmyels1");
    project.execute("INSERT INTO kmyels1 (kmbh) SELECT DISTINCT kmbh FROM kmk WHERE length(kmbh) = ?1", {level1});
    // kmmc serves as a mark here, not as a name: '1' means that a formula uses the account. Codes
    // must match in full. With 1001 and 1002 in the chart and a term for 1001, only 1002 survives
    // the next delete.
    project.exec("UPDATE kmyels1 SET kmmc = '1' WHERE kmbh IN (SELECT kmbh FROM kmyels2)");
    project.exec("DELETE FROM kmyels1 WHERE kmmc = '1'");
    project.exec("DELETE FROM bbk1");
    progress(*this, 95);
    project.exec("INSERT INTO bbk1 (kmbh) SELECT DISTINCT kmbh FROM kmyels1 WHERE length(kmbh) > 0 ORDER BY kmbh");
    project.exec("UPDATE bbk1 SET kmmc = (SELECT kmmc FROM kmk WHERE kmk.kmbh = bbk1.kmbh LIMIT 1)");
    // Grouping by account gives one ledger row for each code. Accounts without a row in that month
    // stay in the list without figures.
    project.execute(app::ledgerSql(project, "UPDATE bbk1 SET ncjfye = f.ncjfye, ncdfye = f.ncdfye, jfljfse = f.jfljfse, dfljfse = f.dfljfse, "
                    "qmjfye = f.qmjfye, qmdfye = f.qmdfye FROM (SELECT kmbh, ncjfye, ncdfye, jfljfse, dfljfse, "
                    "qmjfye, qmdfye FROM {flz} WHERE yf = ?1 GROUP BY kmbh) AS f WHERE bbk1.kmbh = f.kmbh"),
                    {month});
    tx.commit();
    progress(*this, -1);
    return month;
}

// Throws when the title is not that of a computed statement, and returns false, with LBBcheck
// untouched, when it is one of a kind not checked here. The caller may pass null for unreadable.
bool StatementCheck::bbfzts(QStringList *unreadable)
{
    office::Workbook *book = excel.activeWorkbook();
    const QString title = book ? book->title() : QString();
    if (!title.contains(QStringLiteral("-会计报表-")))
        throw StatementFormulaError{kChooseComputedStatement};
    if (!title.contains(kMonthBookSuffix) && !title.contains(kEnteredBook) && !title.contains(kTrialBook) &&
        !title.contains(kAuditedBook))
        return false;
    office::Worksheet *ws = book->activeSheet();
    const QList<office::Comment> comments = ws ? ws->comments() : QList<office::Comment>{};

    struct Line {
        QString title;
        QVariant opening, closing;
    };
    QVector<Line> lines;
    // Several formula comments can lead to the same cells, so a cell already reported is
    // remembered by sheet and name.
    QSet<QString> reported;
    // A value cell as a number; empty stays empty. A text that is no number
    // is reported when it could have read as negative.
    auto number = [&](int row, int col, bool &negative) -> QVariant {
        const office::CellValue v = ws->value(row, col);
        if (v.isEmpty())
            return {};
        const std::optional<double> n =
            v.type == office::CellValue::Error
                ? std::nullopt
                : statementCellNumber(v.toString(), v.type == office::CellValue::Number, v.number);
        if (!n) {
            const QString where = QStringLiteral("%1!%2").arg(ws->name(), office::cellName({row, col}));
            if ((v.type == office::CellValue::Error || v.text.contains(u'-')) && unreadable &&
                !reported.contains(where)) {
                reported.insert(where);
                *unreadable << QStringLiteral("%1：%2").arg(where, v.toString());
            }
            return {};
        }
        // Less than half a fen below 0 shows as 0.00: no negative line.
        if (*n < -0.005)
            negative = true;
        // The value goes back unrounded: -0.004 is kept as it is but does not mark the line, while
        // -0.01 does.
        return *n;
    };
    progress(*this, 0);
    for (int j = 0; j < comments.size(); ++j) {
        progress(*this, int(j * 100.0 / comments.size()));
        const FormulaComment f = readFormulaComment(comments.at(j).text);
        if (!f.formula)
            continue;
        // A column the comment does not give falls back to 1 for the title, 3 for the opening and
        // 4 for the closing figure.
        int titleColumn = f.titleColumn > 0 ? f.titleColumn : 1;
        int openingColumn = f.openingColumn > 0 ? f.openingColumn : 3;
        int closingColumn = f.closingColumn > 0 ? f.closingColumn : 4;
        if (ws->name().contains(kTrialLiabilities)) {
            titleColumn = 1;
            openingColumn = 3;
            closingColumn = 4;
        }
        const int last = ws->usedRange().last.row;
        for (int r = 1; r <= last; ++r) {
            const office::CellValue t = ws->value(r, titleColumn);
            const QString lineTitle = t.type == office::CellValue::Error ? QString() : t.toString();
            if (lineTitle.trimmed().isEmpty())
                continue;
            // Both reads share this flag, so one negative figure is enough. An opening of 100 with
            // a closing of -20 stores the line with both.
            bool negative = false;
            const QVariant opening = number(r, openingColumn, negative);
            const QVariant closing = number(r, closingColumn, negative);
            if (negative)
                lines.append({lineTitle, opening, closing});
        }
    }
    // The sheet has been read completely by now, so the old result is replaced in one short
    // transaction. If no line is negative, the table ends up empty.
    db::Transaction tx(project);
    project.exec("DELETE FROM LBBcheck");
    db::Statement insert = project.prepare("INSERT INTO LBBcheck (xm, s1, s2) VALUES (?1, ?2, ?3)");
    for (const Line &l : lines)
        insert.bindAll({l.title, l.opening, l.closing}).run();
    tx.commit();
    progress(*this, -1);
    return true;
}

} // namespace ad::reports
