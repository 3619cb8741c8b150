/*
 * Loads the formulas of a report template into work tables, lets a caller edit them there and
 * writes the changed ones back to the workbook. zini reads the marked columns and fills zbbxdk1
 * with a row per term or sum line, keyed by side (bh1), sheet row (bh) and term position (bh3).
 * refresh then derives names, balances, sums and flags from those rows; addTerm and deleteTerm run
 * it again. write rebuilds the cell texts from the rows, and the account lists read the coverage
 * flags that refresh left in zbbxdk3.
 */
#include "reports/statement_formula_model.h"
#include "app/books_generation.h"
#include "app/input_checks.h"

#include "platform/office/appbook.h"
#include "platform/office/workbook.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cmath>
#include <optional>

namespace ad::reports {

namespace {

const QString kWorkbookExtension = QStringLiteral(".xlsx");

// One formula column of a template sheet.
struct FormulaColumn {
    office::Worksheet *sheet = nullptr;
    int column = 0;
    int titleColumn = 1;
    FormulaComment comment;
};

// Sheets are taken in book order and comments in the order the sheet lists them. zini depends on
// that order, as the first fitting column of a side wins.
QVector<FormulaColumn> formulaColumns(office::Workbook &book)
{
    QVector<FormulaColumn> out;
    for (int i = 0; i < book.sheetCount(); ++i) {
        office::Worksheet *ws = book.sheet(i);
        if (ws->isChartSheet())
            continue;
        for (const office::Comment &c : ws->comments()) {
            if (c.pos.row != 1)
                continue;
            const FormulaComment f = readFormulaComment(c.text);
            if (f.formula)
                out.append({ws, c.pos.col, f.titleColumnOr1(), f});
        }
    }
    return out;
}

int lastUsedRow(const office::Worksheet &ws)
{
    return ws.usedRange().last.row;
}

// A formula cell's text; an error value counts as empty.
QString formulaCellText(const office::Worksheet &ws, int row, int col)
{
    const office::CellValue v = ws.value(row, col);
    return v.type == office::CellValue::Error ? QString() : v.toString();
}

// Stops with an error where formulaCellText would give an empty text, since the title is stored as
// the item's name. zini calls it for each used row, with or without a formula.
QString titleText(const office::Worksheet &ws, int row, int col)
{
    const office::CellValue v = ws.value(row, col);
    if (v.type == office::CellValue::Error)
        throw StatementFormulaError{QStringLiteral("工作表“%1”第%2行的项目名称是错误值%3，不能读作文字")
                                        .arg(ws.name())
                                        .arg(row)
                                        .arg(v.text)};
    return v.toString();
}

// The (code, sign) sequence of terms: what a formula means, whatever its
// operators and positions look like.
QVector<QPair<QString, QChar>> meaning(const QVector<FormulaTerm> &terms)
{
    QVector<QPair<QString, QChar>> out;
    for (const FormulaTerm &t : terms)
        out.append({t.code, t.sign});
    return out;
}

} // namespace

bool excelReady(const office::Appbook &excel)
{
    return excel.activeWorkbook() != nullptr && !excel.editingCell();
}

QString workbookTitle(const QString &path)
{
    return path.endsWith(kWorkbookExtension, Qt::CaseInsensitive) ? path.left(path.size() - kWorkbookExtension.size())
                                                                   : path;
}

bool isReportTemplateTitle(const QString &title, const QString &workpath, const QString &key)
{
    return !key.isEmpty() && title.contains(workpath + key + QStringLiteral("-会计报表-报表模板"));
}

StatementFormulaModel::StatementFormulaModel(db::Database &project, office::Appbook &excel, const QString &bookTitle)
    : m_db(project), m_excel(excel), m_title(bookTitle)
{
    // The first row by bh gives the code length of level-1 accounts. Without a row it is 0, and
    // autoMatch then has no length to try.
    const auto rows = m_db.rows("SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1");
    m_level1Length = rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

void StatementFormulaModel::progress(int percent) const
{
    if (gauge)
        gauge(percent);
}

QStringList StatementFormulaModel::months() const
{
    QStringList out;
    for (const QVariantList &r : m_db.rows(app::ledgerSql(m_db, "SELECT yf FROM {flzyf} ORDER BY yf")))
        out << r.value(0).toString();
    return out;
}

// zini adds the check row whatever the template holds, so this is also true after a load that
// found no formulas.
bool StatementFormulaModel::imported() const
{
    return m_db.scalar("SELECT COUNT(*) FROM zbbxdk1").toLongLong() > 0;
}

// Returns the open book with the title, or opens the file of that name. Both zini and write go
// through it, so a template closed in between is opened again from its file.
office::Workbook *StatementFormulaModel::bindTemplate()
{
    int pos = m_excel.findByTitle(m_title);
    if (pos < 0) {
        const QString file = m_title + kWorkbookExtension;
        if (!QFileInfo::exists(file))
            throw StatementFormulaError{QStringLiteral("报表模板不存在：%1").arg(file)};
        const office::Workbook *active = m_excel.activeWorkbook();
        pos = m_excel.open(file);
        if (pos < 0)
            throw StatementFormulaError{QStringLiteral("打不开报表模板：%1").arg(m_excel.lastError())};
        // Gives the book the title that findByTitle looks for, so that the next call can find it.
        m_excel.item(pos)->setTitle(m_title);
        m_excel.item(pos)->setSaved(true);
        // Opening binds the template; the auditor's active workbook stays.
        if (active)
            m_excel.activate(const_cast<office::Workbook *>(active));
    }
    return m_excel.item(pos);
}

// Reloads the work tables from the template and computes them for the month. The whole template is
// read into rows first, so an error value in a title ends the call with the tables as they were.
void StatementFormulaModel::zini(const QString &month)
{
    if (!excelReady(m_excel))
        throw StatementFormulaError{kExcelBusy};
    progress(5);
    office::Workbook *book = bindTemplate();

    struct Row {
        int side, row, kind;
        QString title;
        QVector<FormulaTerm> terms;
    };
    QVector<Row> rows;
    int side = 0;
    for (const FormulaColumn &fc : formulaColumns(*book)) {
        if (!fc.comment.assets && !fc.comment.liabilities)
            continue;
        // One assets column, met before any liabilities column, and one
        // liabilities column.
        if (fc.comment.assets) {
            if (side != 0)
                continue;
            side = 1;
        }
        if (fc.comment.liabilities) {
            if (side == 2)
                continue;
            side = 2;
        }
        const int last = lastUsedRow(*fc.sheet);
        for (int r = 1; r <= last; ++r) {
            const QString text = formulaCellText(*fc.sheet, r, fc.column);
            const QString title = formulaItemTitle(titleText(*fc.sheet, r, fc.titleColumn));
            // The formula is tested first, so a line titled as a subtotal that has its own formula
            // is stored as terms and not as a sum line.
            if (isStatementFormula(text))
                rows.append({side, r, TermRow, title, parseStatementFormula(text)});
            else if (const SumLine s = sumLineOf(title); s != SumLine::None)
                rows.append({side, r, s == SumLine::Total ? TotalRow : SubtotalRow, title, {}});
            // Assets run from 5 to 45 and liabilities from 45 to 85: row 50 of 100 gives 20 + 40 -
            // 35 = 25 for side 1 and 65 for side 2.
            progress(int(std::lround(r * 40.0 / last)) + side * 40 - 35);
        }
    }
    progress(90);

    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zbbxdk5");
    m_db.exec("INSERT INTO zbbxdk5 (kmbh) SELECT DISTINCT substr(kmbh, 1, 1) FROM kmk WHERE kmbh IS NOT NULL "
              "ORDER BY 1");
    m_db.exec("DELETE FROM zbbxdk3");
    // One row per account code; refresh sets its lx to tell whether a formula names it.
    m_db.exec("INSERT INTO zbbxdk3 (kmbh) SELECT DISTINCT kmbh FROM kmk WHERE kmbh IS NOT NULL ORDER BY 1");
    m_db.exec("DELETE FROM zbbxdk1");
    db::Statement term = m_db.prepare(
        "INSERT INTO zbbxdk1 (bh1, bh, lx, xm, bh3, kmbh, adddel) VALUES (?1, ?2, 0, ?3, ?4, ?5, ?6)");
    db::Statement sum = m_db.prepare("INSERT INTO zbbxdk1 (bh1, bh, lx, xm) VALUES (?1, ?2, ?3, ?4)");
    for (const Row &r : rows) {
        if (r.kind == TermRow) {
            // "#=" alone still names the item: it gets one empty term.
            const QVector<FormulaTerm> terms = r.terms.isEmpty() ? QVector<FormulaTerm>{{}} : r.terms;
            for (const FormulaTerm &t : terms)
                term.bindAll({r.side, r.row, r.title, t.position, t.code, QString(t.sign)}).run();
        } else {
            sum.bindAll({r.side, r.row, r.kind, r.title}).run();
        }
    }
    m_db.execute("INSERT INTO zbbxdk1 (bh1, bh, lx, xm) VALUES (3, ?1, 3, ?2)", {kCheckRowNumber, kCheckRowTitle});
    tx.commit();
    progress(-1);
    refresh(month);
}

// Recomputes what is derived in zbbxdk1 and zbbxdk3 for one month. The order matters: the ledger
// balances give the terms' figures, s1 from the nc columns and s2 from the qm columns, and those
// give the sum lines and the check row. The flags at the end depend on the codes alone.
void StatementFormulaModel::refresh(const QString &month)
{
    db::Transaction tx(m_db);
    m_db.exec("UPDATE zbbxdk1 SET kmmc = k.kmmc, kmfx = k.kmfx FROM "
              "(SELECT kmbh, MIN(kmmc) AS kmmc, MIN(kmfx) AS kmfx FROM kmk GROUP BY kmbh) AS k "
              "WHERE zbbxdk1.kmbh = k.kmbh");
    // A term whose account has no ledger row for the month is worth 0.
    m_db.exec("UPDATE zbbxdk1 SET s1j = 0, s1d = 0, s2j = 0, s2d = 0 WHERE lx = 0");
    // Only codes of the level-1 length get balances. With a length of 4, a term 1001 is filled
    // from the ledger, while 100101 keeps the zeros set above.
    m_db.execute(app::ledgerSql(m_db, "UPDATE zbbxdk1 SET s1j = f.ncjfye, s1d = f.ncdfye, s2j = f.qmjfye, s2d = f.qmdfye FROM "
                 "(SELECT kmbh, money_total(ncjfye) AS ncjfye, money_total(ncdfye) AS ncdfye, "
                 "money_total(qmjfye) AS qmjfye, money_total(qmdfye) AS qmdfye FROM {flz} "
                 "WHERE yf = ?1 AND length(kmbh) = ?2 GROUP BY kmbh) AS f "
                 "WHERE zbbxdk1.lx = 0 AND zbbxdk1.kmbh = f.kmbh"),
                 {month, m_level1Length});
    // Emptied first, because a sum line with no term above it is skipped below and would keep its
    // figure from the last run.
    m_db.exec("UPDATE zbbxdk1 SET s1 = NULL, s2 = NULL WHERE lx IN (1, 2, 3)");
    // Assets count debit less credit, liabilities the reverse: debit 100 and credit 30 give 70 on
    // side 1 and -70 on side 2.
    m_db.exec("UPDATE zbbxdk1 SET s1 = money(s1j - s1d), s2 = money(s2j - s2d) WHERE lx = 0 AND bh1 = 1");
    m_db.exec("UPDATE zbbxdk1 SET s1 = money(s1d - s1j), s2 = money(s2d - s2j) WHERE lx = 0 AND bh1 = 2");

    // Each subtotal (total) sums the term rows of its side between the
    // previous subtotal (total) of that side and itself; one with no term
    // row above it stays empty.
    for (const auto &[kind, side] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
        const auto sums = m_db.rows("SELECT DISTINCT bh FROM zbbxdk1 WHERE lx = ?1 AND bh1 = ?2 ORDER BY bh",
                                    {kind, side});
        // Starts below any sheet row, so the first sum reaches up to the top. With subtotals in
        // rows 10 and 20, the first adds rows 1 to 9 and the second rows 11 to 19.
        int previous = -1;
        for (const QVariantList &s : sums) {
            const int bh = s.value(0).toInt();
            const bool above =
                m_db.scalar("SELECT COUNT(*) FROM zbbxdk1 WHERE lx = 0 AND bh1 = ?1 AND bh < ?2", {side, bh}).toLongLong() >
                0;
            if (above)
                m_db.execute("UPDATE zbbxdk1 SET s1 = (SELECT money_total(s1) FROM zbbxdk1 t WHERE t.lx = 0 AND "
                             "t.bh1 = ?1 AND t.bh > ?2 AND t.bh < ?3), "
                             "s2 = (SELECT money_total(s2) FROM zbbxdk1 t WHERE t.lx = 0 AND "
                             "t.bh1 = ?1 AND t.bh > ?2 AND t.bh < ?3) WHERE lx = ?4 AND bh1 = ?1 AND bh = ?3",
                             {side, previous, bh, kind});
            previous = bh;
        }
    }
    // The check row: 0 when the two sides' formulas balance.
    m_db.exec("UPDATE zbbxdk1 SET "
              "s1 = money(abs((SELECT money_total(s1) FROM zbbxdk1 WHERE lx = 0 AND bh1 = 1)) - "
              "abs((SELECT money_total(s1) FROM zbbxdk1 WHERE lx = 0 AND bh1 = 2))), "
              "s2 = money(abs((SELECT money_total(s2) FROM zbbxdk1 WHERE lx = 0 AND bh1 = 1)) - "
              "abs((SELECT money_total(s2) FROM zbbxdk1 WHERE lx = 0 AND bh1 = 2))) "
              "WHERE lx = 3");
    // '1' marks the accounts no term names, which accountListSql picks when uncoveredOnly is set.
    // The match is on the whole code, so a term 1001 does not cover 100101.
    m_db.exec("UPDATE zbbxdk3 SET lx = CASE WHEN kmbh IN (SELECT kmbh FROM zbbxdk1 WHERE lx = 0 AND kmbh IS NOT NULL) "
              "THEN '0' ELSE '1' END");
    // Used twice: a code in two lines, or twice in one line.
    m_db.exec("UPDATE zbbxdk1 SET bh2 = CASE WHEN lx = 0 AND IFNULL(kmbh, '') <> '' AND "
              "(SELECT COUNT(*) FROM zbbxdk1 t WHERE t.lx = 0 AND t.kmbh = zbbxdk1.kmbh) > 1 THEN 1 ELSE 0 END");
    tx.commit();
}

// Rebuilds one cell's formula from its rows. An empty result means that the table has no terms for
// the row; a single empty term gives "#=", which is a formula to write.
QString StatementFormulaModel::zwriteexecl(int side, int row) const
{
    QVector<FormulaTerm> terms;
    for (const QVariantList &r : m_db.rows("SELECT adddel, kmbh, bh3 FROM zbbxdk1 WHERE bh1 = ?1 AND bh = ?2 AND lx = 0 "
                                           "ORDER BY bh3",
                                           {side, row}))
        terms.append({r.value(1).toString(), r.value(0).toString() == "-" ? u'-' : u'+', r.value(2).toInt()});
    return terms.isEmpty() ? QString() : statementFormulaText(terms);
}

// Writes the edited formulas into the template, saves it and returns the number of cells changed.
// Cells are found by side and sheet row, so the template must still have its rows where zini read
// them.
int StatementFormulaModel::write()
{
    if (!excelReady(m_excel))
        throw StatementFormulaError{kExcelBusy};
    progress(5);
    office::Workbook *book = bindTemplate();

    // Every cell is worked out before the first is written.
    struct Change {
        office::Worksheet *sheet;
        int row, col;
        QString before, after;
    };
    QVector<Change> changes;
    for (const FormulaColumn &fc : formulaColumns(*book)) {
        const int side = fc.comment.side();
        if (side == 0)
            continue;
        const int last = lastUsedRow(*fc.sheet);
        for (int r = 1; r <= last; ++r) {
            const QString text = formulaCellText(*fc.sheet, r, fc.column);
            if (!isStatementFormula(text))
                continue;
            // "#=1001*1002" is read as 1001 and -1002 and would be rebuilt as "#=1001-1002"; the
            // comparison by meaning below leaves such a cell alone.
            const QString formula = zwriteexecl(side, r);
            // A cell that says what its rows say keeps its own text.
            if (formula.isEmpty() ||
                meaning(parseStatementFormula(formula)) == meaning(parseStatementFormula(text)))
                continue;
            changes.append({fc.sheet, r, fc.column, text, formula});
        }
    }
    if (changes.isEmpty()) {
        progress(-1);
        return 0;
    }
    // Taken before the first setText, so that a failed save can put the flag back along with the
    // old texts.
    const bool wasSaved = book->saved();
    for (int i = 0; i < changes.size(); ++i) {
        const Change &c = changes.at(i);
        c.sheet->setText(c.row, c.col, c.after);
        progress(5 + int(std::lround((i + 1) * 85.0 / changes.size())));
    }
    if (!m_excel.save(book)) {
        const QString reason = m_excel.lastError();
        for (const Change &c : changes)
            c.sheet->setText(c.row, c.col, c.before);
        book->setSaved(wasSaved);
        progress(-1);
        throw StatementFormulaError{QStringLiteral("报表模板未改动：%1").arg(reason)};
    }
    progress(-1);
    return int(changes.size());
}

// Adds code as the last term of an item, with a plus sign, and returns its position. 0 means that
// the item has no term row or no title; a code that accountProblem objects to throws before
// anything is inserted.
int StatementFormulaModel::addTerm(int side, int row, const QString &code, const QString &month)
{
    const auto item = m_db.rows("SELECT xm FROM zbbxdk1 WHERE bh1 = ?1 AND bh = ?2 AND lx = 0 LIMIT 1", {side, row});
    if (item.isEmpty() || item.first().value(0).toString().isEmpty())
        return 0;
    if (const QString problem = app::accountProblem(m_db, code); !problem.isEmpty())
        throw StatementFormulaError{problem};
    const QString title = item.first().value(0).toString();
    // One past the highest position: after 1, 3 and 5 comes 6. The gaps do not matter, since
    // zwriteexecl uses bh3 just for the order.
    const int position =
        m_db.scalar("SELECT IFNULL(MAX(bh3), 0) + 1 FROM zbbxdk1 WHERE bh1 = ?1 AND bh = ?2 AND xm = ?3 AND lx = 0",
                    {side, row, title})
            .toInt();
    m_db.execute("INSERT INTO zbbxdk1 (lx, xm, adddel, kmbh, kmmc, bh, bh3, bh1) VALUES "
                 "(0, ?1, '+', ?2, (SELECT kmmc FROM kmk WHERE kmbh = ?2 LIMIT 1), ?3, ?4, ?5)",
                 {title, code, row, position, side});
    refresh(month);
    return position;
}

// The first term is emptied, not removed. Its row carries the title addTerm needs, and with no
// rows left write would skip the cell and leave the old formula there. Deleting 1001 from
// "#=1001+1002" gives "#=+1002".
bool StatementFormulaModel::deleteTerm(int side, int row, int position, const QString &month)
{
    int n;
    if (position == 1)
        n = m_db.execute("UPDATE zbbxdk1 SET kmbh = '', kmmc = '', kmfx = NULL, s1j = 0, s2j = 0, s1d = 0, s2d = 0, "
                         "s1 = 0, s2 = 0 WHERE lx = 0 AND bh1 = ?1 AND bh = ?2 AND bh3 = 1",
                         {side, row});
    else
        n = m_db.execute("DELETE FROM zbbxdk1 WHERE lx = 0 AND bh1 = ?1 AND bh = ?2 AND bh3 = ?3",
                         {side, row, position});
    if (n == 0)
        return false;
    refresh(month);
    return true;
}

// Any sign but '-' is stored as '+'. False means that the item has no term at this position.
bool StatementFormulaModel::setSign(int side, int row, int position, QChar sign)
{
    return m_db.execute("UPDATE zbbxdk1 SET adddel = ?4 WHERE lx = 0 AND bh1 = ?1 AND bh = ?2 AND bh3 = ?3",
                        {side, row, position, QString(sign == u'-' ? u'-' : u'+')}) > 0;
}

// Replaces codes shorter than level 1 by a level-1 account that begins with them. One length is
// handled per call, the shortest found: with level-1 codes of 4, a term 101 becomes the lowest
// account from 1010 on that starts with 101. Names and figures wait for the next refresh.
StatementFormulaModel::Match StatementFormulaModel::autoMatch()
{
    Match m;
    for (int n = 1; n < m_level1Length; ++n)
        if (m_db.scalar("SELECT COUNT(*) FROM zbbxdk1 WHERE lx = 0 AND length(kmbh) = ?1", {n}).toLongLong() > 0) {
            m.length = n;
            break;
        }
    if (m.length == 0)
        return m;
    const QVariantList p{m.length, m_level1Length};
    // Collected before the update, which overwrites the short codes. Lists each code with more
    // than one candidate, such as 101：1010、1012, where 1010 is the one taken.
    for (const QVariantList &r : m_db.rows(
             "SELECT s.kmbh, group_concat(k.kmbh, '、') FROM "
             "(SELECT DISTINCT kmbh FROM zbbxdk1 WHERE lx = 0 AND length(kmbh) = ?1) AS s "
             "JOIN (SELECT DISTINCT kmbh FROM kmk WHERE length(kmbh) = ?2 ORDER BY kmbh) AS k "
             "ON substr(k.kmbh, 1, ?1) = s.kmbh GROUP BY s.kmbh HAVING COUNT(*) > 1 ORDER BY s.kmbh",
             p))
        m.shared << r.value(0).toString() + QStringLiteral("：") + r.value(1).toString();
    // Without the EXISTS test, a code that no account begins with would be set to NULL.
    m.replaced = m_db.execute("UPDATE zbbxdk1 SET kmbh = (SELECT MIN(kmbh) FROM kmk WHERE length(kmk.kmbh) = ?2 AND "
                              "substr(kmk.kmbh, 1, ?1) = zbbxdk1.kmbh) "
                              "WHERE lx = 0 AND length(kmbh) = ?1 AND EXISTS (SELECT 1 FROM kmk WHERE "
                              "length(kmk.kmbh) = ?2 AND substr(kmk.kmbh, 1, ?1) = zbbxdk1.kmbh)",
                              p);
    return m;
}

QStringList StatementFormulaModel::leadingCharacters() const
{
    QStringList out;
    for (const QVariantList &r : m_db.rows("SELECT kmbh FROM zbbxdk5 WHERE IFNULL(kmbh, '') <> '' ORDER BY kmbh"))
        out << r.value(0).toString();
    return out;
}

QVector<StatementFormulaModel::AccountColumn> StatementFormulaModel::accountColumns() const
{
    // Only columns the ledger has reach the statement.
    QSet<QString> ledger;
    for (const QString &c : m_db.columns("flz"))
        ledger.insert(c.toUpper());
    QVector<AccountColumn> out;
    for (const QVariantList &r : m_db.rows("SELECT zdnamee, zdnamec FROM zbbxdk2 ORDER BY BH"))
        if (ledger.contains(r.value(0).toString().toUpper()))
            out.append({r.value(0).toString(), r.value(1).toString()});
    return out;
}

// Builds the list query and fills params to match, replacing what params held before. The join
// drops ledger accounts missing from zbbxdk3, so zini must have filled that table.
QString StatementFormulaModel::accountListSql(const QStringList &leading, bool uncoveredOnly, QVariantList &params,
                                              const QString &month) const
{
    QString sql = app::ledgerSql(m_db, "SELECT zbbxdk3.lx, {flz}.kmbh, {flz}.kmmc");
    for (const AccountColumn &c : accountColumns())
        sql += app::ledgerSql(m_db, ", {flz}.") + db::quoteIdentifier(c.field);
    sql += app::ledgerSql(m_db, " FROM {flz} JOIN zbbxdk3 ON zbbxdk3.kmbh = {flz}.kmbh WHERE {flz}.yf = ?1 AND length({flz}.kmbh) = ?2");
    params = {month, m_level1Length};
    if (!leading.isEmpty()) {
        QStringList ors;
        for (const QString &c : leading) {
            // Appended first, so that the count is the number of the placeholder: ?1 and ?2 are
            // taken, and the leading characters get ?3, ?4 and on.
            params << c;
            ors << app::ledgerSql(m_db, QStringLiteral("substr({flz}.kmbh, 1, 1) = ?%1")).arg(params.size());
        }
        // The brackets are needed because AND binds tighter than OR.
        sql += " AND (" + ors.join(" OR ") + ")";
    }
    if (uncoveredOnly)
        sql += " AND zbbxdk3.lx = '1'";
    return sql + app::ledgerSql(m_db, " ORDER BY {flz}.kmbh");
}

// Lists the accounts that the last refresh flagged as named by no formula. Column 0 of the query
// is the flag, so the code is read from column 1.
QStringList StatementFormulaModel::uncoveredCodes(const QString &month) const
{
    QVariantList params;
    QStringList out;
    const QString sql = accountListSql({}, true, params, month);
    for (const QVariantList &r : m_db.rows(sql, params))
        out << r.value(1).toString();
    return out;
}

} // namespace ad::reports
