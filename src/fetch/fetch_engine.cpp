/*
 * Runs the data-fetch formulas kept in the comments of workbook cells, and writes such formulas
 * into cell comments or Word comments. When a paper is run, RUN picks the sheets, parses every
 * comment on them, then runSheet passes them one by one to runComment, which evaluates against the
 * project database or a named area of another workbook and stores results through writeCell. Memo1
 * carries the lines of the formula at hand from the caller to the evaluators. Writing goes through
 * prepareWrite, buildText and writeAtPlace. zini comes first, since it sets the path prefix that
 * paperFile uses and empties the look-up caches.
 */
#include "fetch/fetch_engine.h"

#include "ledger/derived_tables.h"
#include "platform/db/money.h"

#include "papers/paper_name.h"
#include "platform/db/jet_translator.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/ooxml_package.h"
#include "query/query_engine.h"
#include "query/where_builder.h"

#include <QFileInfo>
#include <cmath>

namespace ad::fetch {

namespace {

// As the phase of a paper, this text sends RUN to the statement stages instead of the cell
// comments, and makes prepareWrite accept template books only.
const QString kStatementPhase = QStringLiteral("会计报表");
// Placeholder looked for in the lines of the WHERE builder; zdgqs replaces it with a real test on
// the current month.
const QString kMonthMarker = QStringLiteral("月份字段");

// Types 2 and 4 are summed as figures in zdgqs. Any other value, including the -1 of a failed
// field look-up, makes the column count as text.
bool isNumericColumn(int zdlx)
{
    return zdlx == 2 || zdlx == 4;
}

// A value sits on the line after its label. A missing label and a label on the very last line both
// give an empty string, so callers cannot tell the two apart.
QString lineAfter(const QStringList &lines, const QString &label)
{
    const int at = findLabel(lines, label);
    return at >= 0 ? lines.value(at + 1) : QString();
}

} // namespace

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as 0.3, not as
// 0.30000000000000004.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

// Null gives an empty string, so a null column adds nothing to a text result. Doubles go through
// numberText to keep its rounding; other types use their own text form.
QString valueText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return numberText(v.toDouble());
    return v.toString();
}

// One set of hooks for the whole process, created on the first call. Other modules plug their
// evaluators and dialogs in here, and a hook may be unset, so callers test it before the call.
FetchHooks &fetchHooks()
{
    static FetchHooks hooks;
    return hooks;
}

Tzworkf1::Tzworkf1(db::Database &project, office::Appbook &excel, FetchContext &context, office::Appword *word)
    : ctx(context), m_db(project), m_excel(excel), m_word(word)
{
    // Until a caller installs its own functions, questions are answered with no and messages are
    // dropped. prepareWrite then refuses to replace a formula by one of another kind.
    confirm = [](const QString &) { return false; };
    message = [](const QString &) {};
}

// Must run again when the dictionary tables, the project or its months change: the caches below
// remember failed look-ups as well as successful ones and are not refreshed by the methods that
// fill them.
void Tzworkf1::zini()
{
    Memo1.clear();
    Memo2.clear();
    m_sources.clear();
    m_fields.clear();
    m_wheres.clear();
    m_tables.clear();
    m_translations.clear();
    m_prepared.clear();
    query::Tzqueryrunf1::ensureWorkTables(m_db);
    // No separator is put between workpath and key, so workpath has to end with one. With workpath
    // "w/", key "K", phase "P" and book "B", paperFile gives "w/K-P-B" plus the extension.
    paperPrefix = ctx.workpath + ctx.key + "-";
    statementPrefix = ctx.workpath + ctx.key + "-" + kStatementPhase;
}

QString Tzworkf1::paperFile(const QString &phase, const QString &book, bool word) const
{
    return paperPrefix + phase + "-" + book +
           QString::fromLatin1(word ? papers::DocumentExtension : papers::WorkbookExtension);
}

// Asks the database once for each table name and keeps the answer, a negative one too. A table
// created after the first question goes unnoticed until m_tables is cleared.
bool Tzworkf1::tableExists(const QString &table)
{
    auto it = m_tables.constFind(table);
    if (it == m_tables.constEnd())
        it = m_tables.insert(table, m_db.tableExists(table));
    return *it;
}

QVector<QVariantList> Tzworkf1::rows(const QString &sql, const QVariantList &params)
{
    return m_db.rows(sql, params);
}

// ---------------------------------------------------------------------------
// Dictionary look-ups

void Tzworkf1::zcallklxknamee(const QString &source, QString &knamec, QString &klx, QString &knamee)
{
    // A source that was not found is cached too, with empty klx and knamee. zdgqs recognises it by
    // the empty table name and reports the source as unregistered.
    if (auto it = m_sources.constFind(source); it != m_sources.constEnd()) {
        knamec = it->value(0);
        klx = it->value(1);
        knamee = it->value(2);
        // Called on the cached path as well as after a fresh look-up, so the table is passed to
        // the ledger each time a source is resolved, not just the first time.
        ledger::readRegisteredTable(m_db, klx.toInt(), knamee);
        return;
    }
    // Only the first dot separates the kind from the name: "A.B.C" gives kind "A" and name "B.C".
    // Without a dot the whole text is the name and the kind stays empty.
    const int dot = source.indexOf('.');
    const QString kindName = dot < 0 ? QString() : source.left(dot);
    knamec = dot < 0 ? source : source.mid(dot + 1);
    klx.clear();
    knamee.clear();
    if (!knamec.isEmpty()) {
        const auto r = rows("SELECT klx, knamee FROM zfind1v2 WHERE knamec = ?1 AND klxname = ?2 ORDER BY rowid "
                            "LIMIT 1",
                            {knamec, kindName});
        if (!r.isEmpty()) {
            klx = r[0][0].toString();
            knamee = r[0][1].toString();
        }
    }
    m_sources.insert(source, {knamec, klx, knamee});
    ledger::readRegisteredTable(m_db, klx.toInt(), knamee);
}

// Finds a field by its display name. A field that does not exist gives type -1 and an empty
// zdnamee, and it is the empty name that callers test.
void Tzworkf1::zcallklxknamekzdzdlx(const QString &knamec, int klx, int &zdlx, QString &zdnamee,
                                    const QString &zdnamec)
{
    // The control character keeps the parts of the key apart; without it name "T1" with kind 2 and
    // name "T" with kind 12 would share one entry.
    const QString key = knamec + '\x1f' + QString::number(klx) + '\x1f' + zdnamec;
    if (auto it = m_fields.constFind(key); it != m_fields.constEnd()) {
        zdlx = it->first;
        zdnamee = it->second;
        return;
    }
    const auto r = rows("SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamec = ?1 AND zdnamec = ?2 AND klx = ?3 "
                        "ORDER BY rowid LIMIT 1",
                        {knamec, zdnamec, klx});
    zdlx = r.isEmpty() ? -1 : r[0][1].toInt();
    zdnamee = r.isEmpty() ? QString() : r[0][0].toString();
    m_fields.insert(key, {zdlx, zdnamee});
}

// The reverse look-up, from table column to display name. It queries the database on each call and
// gives an empty string when there is no match.
void Tzworkf1::zcallzdnamec(const QString &knamec, int klx, QString &zdnamec, const QString &zdnamee)
{
    const auto r = rows("SELECT zdnamec FROM zfind2v2 WHERE knamec = ?1 AND zdnamee = ?2 AND klx = ?3 ORDER BY "
                        "rowid LIMIT 1",
                        {knamec, zdnamee, klx});
    zdnamec = r.isEmpty() ? QString() : r[0][0].toString();
}

// Looks up by column name instead of display name, so a non-empty zdnamee simply confirms that the
// column is registered, and zdlx gives its type.
void Tzworkf1::zcallklxknamekzdzdlxe(const QString &knamec, int klx, int &zdlx, QString &zdnamee,
                                     const QString &name)
{
    // Kept apart from the look-ups by display name: the same text may be both.
    const QString key = QStringLiteral("e\x1f") + knamec + '\x1f' + QString::number(klx) + '\x1f' + name;
    if (auto it = m_fields.constFind(key); it != m_fields.constEnd()) {
        zdlx = it->first;
        zdnamee = it->second;
        return;
    }
    const auto r = rows("SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamec = ?1 AND zdnamee = ?2 AND klx = ?3 "
                        "ORDER BY rowid LIMIT 1",
                        {knamec, name, klx});
    zdlx = r.isEmpty() ? -1 : r[0][1].toInt();
    zdnamee = r.isEmpty() ? QString() : r[0][0].toString();
    m_fields.insert(key, {zdlx, zdnamee});
}

// Turns the condition lines first to last of Memo1 into WHERE lines by way of a work table that
// the query builder reads. Both bounds are inclusive, and last may lie past the end of Memo1. With
// no condition lines the builder still runs, on an empty table.
void Tzworkf1::zwhere(int klx, const QString &knamec, QStringList &lines, int last, int first)
{
    // Within one engine the project's levels and months stay as they are,
    // so the same condition lines give the same WHERE lines.
    QString key = QString::number(klx) + '\x1f' + knamec;
    for (int i = first; i <= last && i < Memo1.size(); ++i)
        key += '\x1f' + Memo1[i];
    if (auto it = m_wheres.constFind(key); it != m_wheres.constEnd()) {
        lines = *it;
        return;
    }
    lines.clear();
    // The work table holds one set of conditions at a time, so rows from the formula before have
    // to go first or they would join this one's WHERE.
    m_db.exec("DELETE FROM zfind3v2ls1");
    auto insert = m_db.prepare("INSERT INTO zfind3v2ls1 (klx, bh, knamec, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (int i = first; i <= last && i < Memo1.size(); ++i) {
        // The six parts are the and/or word, opening bracket, field, operator, value and closing
        // bracket, the order in which buildText joins them. The line index goes in as bh and so
        // keeps the order of the lines.
        const QStringList p = cutFields(Memo1[i], 6);
        insert.bindAll({klx, i, knamec, p[0], p[1], p[2], p[3], p[4], p[5]});
        insert.run();
        insert.reset();
    }
    // The lines name fields by display name only; this adds type, column name and table name from
    // the dictionary. A line whose field is unknown finds no partner here and keeps those columns
    // unset.
    m_db.execute("UPDATE zfind3v2ls1 SET zdlx = f.zdlxint, zdnamee = f.zdnamee, knamee = f.knamee "
                 "FROM zfind2v2 AS f WHERE f.zdnamec = zfind3v2ls1.zdnamec AND f.knamec = ?1 AND f.klx = ?2 "
                 "AND zfind3v2ls1.knamec = ?1 AND zfind3v2ls1.klx = ?2",
                 {knamec, klx});
    query::queryBuilder().zwheresql(m_db, "zfind3v2ls1", 0, lines, klx, knamec);
    m_wheres.insert(key, lines);
}

// ---------------------------------------------------------------------------
// Single-cell and paper-area evaluators

void Tzworkf1::zdgqs(double &number, QString &text)
{
    // The result comes back as a number, a text or both. m_lastNumeric tells runComment that a
    // figure was really computed, which is how a sum of zero differs from no data at all.
    number = 0;
    text.clear();
    m_lastNumeric = false;
    const QStringList &m = Memo1;
    auto has = [&](const char *line) { return findLabel(m, QString::fromUtf8(line)) >= 0; };
    if (has("取日期---")) {
        // A valid ctx.clock replaces the system time, so a run can be given a fixed moment.
        const QDateTime at = ctx.clock.isValid() ? ctx.clock : QDateTime::currentDateTime();
        text = at.toString(QStringLiteral("yyyy年MM月dd日-hh:mm:ss"));
        return;
    }
    if (has("取月份---")) {
        // The month is read as four digits of year and two of month: "202403" gives 2024年03月.
        // Without a current month the text stays empty and the cell is left alone.
        const QString month = ctx.currentMonth();
        if (!month.isEmpty())
            text = month.left(4) + QStringLiteral("年") + month.mid(4, 2) + QStringLiteral("月");
        return;
    }
    const QPair<const char *, QString> projectValues[] = {{"取单位名称---", ctx.dwmc},   {"取执行人---", ctx.zxr},
                                                          {"取审计年度---", ctx.sjnd},   {"取项目名称---", ctx.xmmc},
                                                          {"取会计制度---", ctx.hyname}};
    for (const auto &[line, value] : projectValues)
        if (has(line)) {
            text = value;
            return;
        }
    if (has("取索引号---")) {
        // The sheet being run, so that every sheet shows its own number.
        const QString sheet = m_sheet ? m_sheet->name() : ctx.zwork1_sheetname;
        // The index number is sy1 and sy2 joined. With no matching row the text stays empty, and
        // runComment then writes nothing to the cell.
        const auto r = rows("SELECT sy1, sy2 FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2 AND sheetname = ?3 "
                            "COLLATE NOCASE ORDER BY rowid LIMIT 1",
                            {ctx.zwork1_sjjdname, ctx.zwork1_bookname, sheet});
        if (!r.isEmpty())
            text = r[0][0].toString() + r[0][1].toString();
        return;
    }

    const QString source = lineAfter(m, label::source);
    QString knamec, klxText, table;
    zcallklxknamee(source, knamec, klxText, table);
    if (table.isEmpty())
        throw FetchError(QStringLiteral("数据来源“%1”不是已登记的数据库").arg(source));
    // Table and field names become part of the SQL text, because a name cannot be bound as a
    // parameter. Hence the plain-name test here and again for each field below.
    if (!query::isPlainName(table) || !tableExists(table))
        throw FetchError(QStringLiteral("数据来源“%1”的数据表%2不存在").arg(source, table));
    const int klx = klxText.toInt();
    if (klx == 5 && fetchHooks().zssphbinsertcol)
        fetchHooks().zssphbinsertcol(*this);

    // The take lines are those between the two labels. A missing condition label gives a negative
    // index, which the test cond < take catches together with labels in the wrong order.
    const int take = findLabel(m, label::take);
    const int cond = findLabel(m, label::condition);
    if (take < 0 || cond < take)
        throw FetchError(QStringLiteral("缺少“取数：------”或“条件：------”行"));
    // The pieces are joined by line breaks later. Fields a and b, the first one totalled, give
    // select, figure_total(a), a comma, b, from and the table. signs, absolute and types run
    // parallel to the selected columns and are read by the same index when the row comes back.
    QStringList statement = {"select "};
    QStringList signs, absolute;
    QVector<int> types;
    for (int i = take + 1; i < cond; ++i) {
        // Parts in order: sign, "y" for the absolute value, "y" for a total over all rows, and the
        // field's display name.
        const QStringList p = cutFields(m[i], 4);
        int zdlx = -1;
        QString field;
        zcallklxknamekzdzdlx(knamec, klx, zdlx, field, p[3]);
        if (field.isEmpty() || !query::isPlainName(field))
            throw FetchError(QStringLiteral("第%1行：字段“%2”不在“%3”中").arg(i + 1).arg(p[3], source));
        // Amounts add up in whole cents: the figure written is the books' own.
        statement << (p[2] == "y" ? "figure_total(" + field + ")" : field) << ",";
        signs << p[0];
        absolute << p[1];
        types << zdlx;
    }
    if (signs.isEmpty())
        throw FetchError(QStringLiteral("第%1行：没有取数行").arg(take + 1));
    // Each field was followed by a comma, so the last one must go before the from clause. The
    // check above makes sure that at least one field was added.
    statement.removeLast();
    statement << "from  " + table;

    // Conditions on fields the source does not have would be dropped
    // silently by the WHERE builder: refuse them.
    for (int i = cond + 1; i < m.size(); ++i) {
        // A line without a field, such as a bare bracket, has nothing to look up and passes.
        const QStringList p = cutFields(m[i], 6);
        if (p[2].isEmpty())
            continue;
        int zdlx = -1;
        QString field;
        zcallklxknamekzdzdlx(knamec, klx, zdlx, field, p[2]);
        if (field.isEmpty())
            throw FetchError(QStringLiteral("第%1行：条件字段“%2”不在“%3”中").arg(i + 1).arg(p[2], source));
    }
    QStringList wheres;
    zwhere(klx, knamec, wheres, int(m.size()) - 1, cond + 1);
    const QString month = ctx.currentMonth();
    for (QString &line : wheres) {
        const int at = int(line.indexOf(kMonthMarker));
        if (at < 0)
            continue;
        // The text before the marker is the field, perhaps after an opening bracket; the bracket
        // stays in front of the first test but must not be repeated in the other two. What follows
        // the marker on the line is dropped. With month 202403, "f月份字段" becomes f like '202403*'
        // plus the two not-like tests on f.
        const QString before = line.left(at);
        QString field = before;
        field.remove('(');
        field = field.trimmed();
        // Imported and inherited months share the month's prefix.
        line = before + " like '" + query::likeLiteral(month) + "*' and " + field + " not like '*导入' and " + field +
               " not like '*继承'";
    }
    statement << wheres;

    const QString jet = statement.join('\n');
    // The key is the complete statement, month and values included, so formulas with identical
    // text share one translation and any change makes a new entry.
    auto translated = m_translations.constFind(jet);
    if (translated == m_translations.constEnd()) {
        db::jet::Translator translator(&m_db);
        translated = m_translations.insert(jet, translator.translate(jet).statements.value(0));
    }
    auto q = m_db.prepare(*translated);
    // Only the first row is read. Without a row, number stays 0 and m_lastNumeric false, so the
    // cell keeps what it holds.
    if (!q.next())
        return;
    db::FigureSum figure;
    for (int k = 0; k < signs.size() && k < q.columnCount(); ++k) {
        const QVariant v = q.value(k);
        // A column adds to the figure only if it has a sign and a numeric type; the rest is
        // appended as text in column order. Columns of 100 with + and 30 with - give 70.
        const bool numeric = isNumericColumn(types[k]);
        if ((signs[k] == "+" || signs[k] == "-") && numeric) {
            // A null amount counts as zero yet still sets m_lastNumeric, so the cell gets 0. The
            // absolute value is taken before the sign: -30 marked "y" with sign - contributes -30,
            // and with sign + it contributes 30.
            double x = v.isNull() ? 0.0 : v.toDouble();
            if (absolute[k] == "y")
                x = std::fabs(x);
            figure.add(signs[k] == "+" ? x : -x);
            number = figure.value();
            m_lastNumeric = true;
        } else {
            text += valueText(v);
        }
    }
    // With both kinds of result the figure goes after the text, as "A" and 12.5 give "A12.5". A
    // zero figure is not appended.
    if (!text.isEmpty() && number != 0)
        text += numberText(number);
}

// Finds the workbook that a paper-area formula reads from. Null means the month or the file does
// not exist, which leads to an empty cell and not to an error. A book opened here stays open for
// later formulas.
office::Workbook *Tzworkf1::areaSourceBook()
{
    const QString phase = lineAfter(Memo1, label::phase);
    const QString book = lineAfter(Memo1, label::book);
    if (book == label::ownBook)  // the paper that carries the formula, whatever an earlier formula opened
        return m_book ? m_book : m_excel.activeWorkbook();
    QString file = paperFile(phase, book);
    if (const int at = findLabel(Memo1, label::monthStatement); at >= 0) {
        bool ok = false;
        int n = Memo1.value(at + 1).trimmed().toInt(&ok);
        if (!ok)
            n = 0;
        // Positions count from 1, negative ones from the end. With 12 months, -1 becomes 12, the
        // last, and -2 becomes 11. Zero and unreadable text become 13, which is out of range and
        // gives no book.
        if (n < 1)
            n += int(ctx.months.size()) + 1;
        const QString month = n >= 1 && n <= ctx.months.size() ? ctx.months[n - 1] : QString();
        if (month.isEmpty())
            return nullptr;
        file = paperFile(phase, month + QStringLiteral("月份计算报表"));
    }
    // An open book is preferred, so its unsaved values count. The file test keeps a missing paper
    // from being passed to open.
    int pos = m_excel.findByPath(file);
    if (pos < 0 && QFileInfo::exists(file))
        pos = m_excel.open(file);
    return pos < 0 ? nullptr : m_excel.item(pos);
}

// Copies the values of the first defined name that matches the area, ignoring case. On false,
// value is left untouched; a name that yields no values counts as not found.
bool Tzworkf1::zgzdgqs(QVector<QVector<office::CellValue>> &value)
{
    const QString area = lineAfter(Memo1, label::region);
    office::Workbook *source = areaSourceBook();
    if (!source)
        return false;
    for (const office::DefinedName &n : source->definedNames())
        if (n.name.toUpper() == area.toUpper()) {
            auto v = source->nameValues(n.name);
            if (v.isEmpty())
                return false;
            value = v;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Running a paper

QString Tzworkf1::where(const office::Worksheet &sheet, office::CellPos cell) const
{
    return QStringLiteral("工作表“%1”单元格%2：").arg(sheet.name(), office::cellName(cell));
}

QString Tzworkf1::cellFormula(const office::Worksheet &sheet, office::CellPos cell)
{
    const auto c = sheet.comment(cell.row, cell.col);
    return c ? c->text : QString();
}

// opened tells the caller whether this call opened the book. undoWrites depends on it: a book
// opened for the run may be closed again, one that was open before may not.
office::Workbook *Tzworkf1::openPaper(const QString &file, bool &opened)
{
    opened = false;
    int pos = m_excel.findByPath(file);
    if (pos < 0) {
        pos = m_excel.open(file);
        if (pos < 0)
            throw FetchError(QStringLiteral("打不开底稿%1：%2").arg(QFileInfo(file).fileName(), m_excel.lastError()));
        opened = true;
    }
    return m_excel.item(pos);
}

// Runs one paper and reports what was written. The report comes back with ran still false when the
// place is not a workbook or the sheet's registered type is neither 1 nor 4. Failures reach the
// caller as exceptions.
RunReport Tzworkf1::RUN()
{
    RunReport report;
    if (ctx.zwork1_dglx != 1 && ctx.zwork1_dglx != 4)
        return report;
    const QString &phase = ctx.zwork1_sjjdname;
    const QString &bookName = ctx.zwork1_bookname;
    // Without a sheet name the paper's first registered sheet, sheetbh 1, decides the type. A
    // paper that is not registered in zsjk2 is not run.
    const auto kind =
        ctx.zwork1_sheetname.isEmpty()
            ? rows("SELECT sheetlx FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND sheetbh = 1 ORDER BY rowid "
                   "LIMIT 1",
                   {bookName, phase})
            : rows("SELECT sheetlx FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND sheetname = ?3 COLLATE "
                   "NOCASE ORDER BY rowid LIMIT 1",
                   {bookName, phase, ctx.zwork1_sheetname});
    if (kind.isEmpty() || (kind[0][0].toString() != "1" && kind[0][0].toString() != "4"))
        return report;
    report.ran = true;

    // Stays -1 if the book name contains none of the stage words. Statement books are handled
    // completely by the hook and never reach the cell comments below.
    ctx.zwork1_bblx = -1;
    if (phase == kStatementPhase) {
        const QPair<QString, int> stages[] = {{QStringLiteral("月份计算报表"), 1},
                                              {QStringLiteral("录入报表"), 2},
                                              {QStringLiteral("试算报表"), 3},
                                              {QStringLiteral("审定报表"), 4}};
        // Reset however the stage ends: the report lives only in this call.
        statementReport = &report;
        struct Reset {
            RunReport *&to;
            ~Reset() { to = nullptr; }
        } reset{statementReport};
        for (const auto &[word, stage] : stages)
            if (bookName.contains(word)) {
                ctx.zwork1_bblx = stage;
                if (fetchHooks().statementStage)
                    fetchHooks().statementStage(*this, bookName);
                else
                    report.notes << QStringLiteral("会计报表的计算：") + kNotBuilt;
            }
        return report;
    }

    // zgetexeclgzdgs
    bool opened = false;
    office::Workbook *book = openPaper(paperFile(phase, bookName), opened);
    // Has to be read before the first write. It decides later whether the file on disk can serve
    // to restore the paper.
    const bool wasSaved = book->saved();
    const int activeIndex = book->activeSheetIndex();
    m_book = book;
    m_excel.book2.connect(book);
    m_excel.activate(book);

    // A sheet named in runSheet goes before the current-sheet switch, and with neither set the
    // whole book is run. A named sheet that is missing is an error.
    QList<office::Worksheet *> sheets;
    if (!ctx.runSheet.isEmpty()) {
        if (auto *s = book->sheet(ctx.runSheet))
            sheets << s;
        else
            throw FetchError(QStringLiteral("底稿%1中没有工作表“%2”").arg(bookName, ctx.runSheet));
    } else if (ctx.zwork1_dqy) {
        sheets << book->activeSheet();
    } else {
        for (int i = 0; i < book->sheetCount(); ++i)
            sheets << book->sheet(i);
    }

    // Every formula is read before anything is written: a malformed one
    // leaves the paper as it was.
    for (office::Worksheet *s : sheets)
        for (const office::Comment &c : s->comments()) {
            const FormulaCheck check = parseFormula(c.text);
            if (!check.ok())
                throw FetchError(where(*s, c.pos) + check.errors.first().text());
        }

    m_undo.clear();
    // Whole-sheet copies and name lists are needed only for a paper that was already open with
    // unsaved changes. In the other cases closing or reloading the book brings back the old state,
    // and keepSheetShape and keepNames do nothing.
    m_keepShapes = !opened && !wasSaved;
    try {
        // One transaction spans all sheets, so a failure on the third sheet does not commit the
        // work tables and ledger changes made for the first two.
        db::Transaction tx(m_db);
        for (office::Worksheet *s : sheets)
            runSheet(*s, report);
        tx.commit();
    } catch (...) {
        // Cleared before the undo, because closing or reloading the book can destroy the sheet it
        // points to.
        m_sheet = nullptr;
        undoWrites(book, opened, wasSaved);
        // Throwing again inside a second try sorts the error by type: database and office errors
        // become FetchError, and any other exception passes on unchanged. The undo has already
        // been done by then.
        try {
            throw;
        } catch (const FetchError &) {
            throw;
        } catch (const db::DbError &e) {
            throw FetchError(e.message());
        } catch (const office::OfficeError &e) {
            throw FetchError(e.message());
        }
    }
    m_sheet = nullptr;
    // Evaluators may have switched sheets. The switch back comes before the save so that the book
    // is saved with the sheet the user was on.
    if (book->activeSheetIndex() != activeIndex)
        book->setActiveSheet(activeIndex);
    if (!m_excel.save(book))
        throw FetchError(QStringLiteral("底稿%1保存失败：%2").arg(bookName, m_excel.lastError()));
    m_excel.book2.disconnect();
    return report;
}

// Restores the paper in the cheapest way that keeps the user's work: a book opened by the run is
// discarded, one without unsaved changes is reloaded from disk, and otherwise the recorded writes
// are taken back one by one.
void Tzworkf1::undoWrites(office::Workbook *book, bool opened, bool wasSaved)
{
    m_excel.book2.disconnect();
    if (opened) {
        m_excel.close(book, office::Appbook::CloseMode::Discard);
    } else if (wasSaved && m_excel.reload(book)) {
        // the file on disk is the paper as it was
    } else {
        // Backwards, so that the oldest state wins. A cell that went from 1 to 2 to 3 has entries
        // 1 and 2; going back sets 2 and then 1, while going forward would leave 2.
        for (auto it = m_undo.crbegin(); it != m_undo.crend(); ++it) {
            if (!it->sheet)
                continue;
            // An entry is one of three things: a list of names, a sheet copy or a single cell. For
            // names, all present ones are removed first so that names added during the run
            // disappear too; the sheet in the entry only leads to its workbook.
            if (it->names) {
                office::Workbook &wb = it->sheet->workbook();
                for (const office::DefinedName &n : wb.definedNames())
                    wb.removeDefinedName(n.name, n.localSheet);
                for (const office::DefinedName &n : *it->names)
                    wb.setDefinedName(n);
            } else if (it->shape)
                it->sheet->copyCellsFrom(*it->shape->sheet(0));
            else if (!it->formula.isEmpty())
                it->sheet->setFormula(it->pos.row, it->pos.col, it->formula);
            else
                it->sheet->setValue(it->pos.row, it->pos.col, it->value);
        }
    }
    m_book = nullptr;
    m_undo.clear();
}

// Evaluators must write through here, or undoWrites will not know about the change. An invalid
// position is ignored without an undo entry.
void Tzworkf1::writeCell(office::Worksheet &sheet, office::CellPos p, const office::CellValue &v)
{
    if (!p.valid())
        return;
    // The stored value and formula as they are: reading value() would
    // recalculate the workbook after every write.
    const office::Cell *was = sheet.cell(p.row, p.col);
    // A cell that did not exist is recorded as an empty value without a formula, so undo leaves it
    // empty.
    m_undo.push_back({&sheet, p, was ? was->value : office::CellValue{}, was ? was->formula : QString(), nullptr,
                      std::nullopt});
    sheet.setValue(p.row, p.col, v);
}

// To be called before rows or columns of the sheet are moved, since cell entries name positions
// and cannot put moved cells back.
void Tzworkf1::keepSheetShape(office::Worksheet &sheet)
{
    if (!m_keepShapes)
        return;
    for (const Undo &u : m_undo)
        if (u.shape && u.sheet == &sheet)
            return;  // restoring the whole sheet covers every later change
    // The new book starts with a sheet of its own. Deleting index 0 after the copy moves the
    // copied sheet to index 0, where undoWrites looks for it.
    std::shared_ptr<office::Workbook> copy = office::Workbook::create(sheet.workbook().path() + ".undo");
    sheet.workbook().copySheet(sheet.index(), *copy);
    copy->deleteSheet(0);
    m_undo.push_back({&sheet, {}, {}, {}, copy, std::nullopt});
}

// Call before changing defined names. One entry per book is enough, because the first holds the
// earliest list. The entry needs a sheet to reach the book, so a book without sheets is skipped.
void Tzworkf1::keepNames(office::Workbook &book)
{
    if (!m_keepShapes || book.sheetCount() == 0)
        return;
    for (const Undo &u : m_undo)
        if (u.names && &u.sheet->workbook() == &book)
            return;
    m_undo.push_back({book.sheet(0), {}, {}, {}, nullptr, book.definedNames()});
}

QString RunReport::summary() const
{
    QString s = QStringLiteral("完成取数：%1个公式，%2个单元格").arg(formulas).arg(cellsWritten);
    if (blocks > 0)
        s += QStringLiteral("，%1个数据块共%2行").arg(blocks).arg(blockRows);
    return s;
}

// Runs the comments of one sheet in the order the sheet lists them. Finding the place again after
// a reload relies on that order being by row and then by column.
void Tzworkf1::runSheet(office::Worksheet &sheet, RunReport &report)
{
    m_sheet = &sheet;
    // Column and group formulas move the comments below them: after one of
    // them the next comment is looked up again past the cell just run.
    QList<office::Comment> comments = sheet.comments();
    office::CellPos last{0, 0};
    for (int i = 0; i < comments.size(); ++i) {
        const office::Comment c = comments[i];
        last = c.pos;
        runComment(sheet, c, report);
        if (!c.text.contains(label::column) && !c.text.contains(label::group))
            continue;
        comments = sheet.comments();
        // Starts over before the first comment and stops at the last one not past the cell just
        // run; the loop's own increment then moves on. After running row 5, column 2, with
        // comments at (1,1), (5,2) and (9,1), i stops at 1 and (9,1) is next.
        i = -1;
        while (i + 1 < comments.size() && (comments[i + 1].pos.row < last.row ||
                                           (comments[i + 1].pos.row == last.row && comments[i + 1].pos.col <= last.col)))
            ++i;
    }
}

// Evaluates one comment. A comment may hold several formula parts; those present run in the order
// single cell, area, column, group, all anchored at the same cell. Plain remarks have no part and
// change nothing.
void Tzworkf1::runComment(office::Worksheet &sheet, const office::Comment &comment, RunReport &report)
{
    if (comment.text.isEmpty())
        return;
    const FormulaCheck check = parseFormula(comment.text);
    const FetchFormula &f = check.formula;
    // The evaluators take their input from here, not from arguments, so it must be set before any
    // of them is called.
    Memo1 = f.lines;
    const office::CellPos cell = comment.pos;
    try {
        if (f.hasSingle) {
            ++report.formulas;
            double number = 0;
            QString text;
            m_lastNumeric = false;
            zdgqs(number, text);
            // Text goes first because zdgqs has already appended a non-zero figure to it; writing
            // the number as well would overwrite the text.
            if (!text.isEmpty()) {
                writeCell(sheet, cell, office::CellValue::fromText(text));
                ++report.cellsWritten;
            } else if (number != 0 || m_lastNumeric) {
                // A figure that fell to zero is written too.
                writeCell(sheet, cell, office::CellValue::fromNumber(number));
                ++report.cellsWritten;
            }
            const office::CellRange r{cell, cell};
            // The style is compared first, so a cell that is already centred and wrapped is not
            // touched again.
            const office::CellStyle st = sheet.style(cell.row, cell.col);
            if (st.hAlign != "center" || st.vAlign != "center")
                sheet.setAlignment(r, "center", "center");
            if (!st.wrap)
                sheet.setWrap(r, true);
        }
        if (f.hasArea) {
            ++report.formulas;
            QVector<QVector<office::CellValue>> value;
            // A missing area clears the formula's own cell, so no old value stays there as if it
            // were current. This write does not count in cellsWritten.
            if (!zgzdgqs(value)) {
                writeCell(sheet, cell, office::CellValue{});
            } else {
                for (int i = 0; i < value.size(); ++i)
                    for (int j = 0; j < value[i].size(); ++j) {
                        // The formula's cell is the top left corner of the block: from row 5,
                        // column 3, value[1][2] lands in row 6, column 5.
                        writeCell(sheet, {cell.row + i, cell.col + j}, value[i][j]);
                        ++report.cellsWritten;
                    }
            }
        }
        // The table points at the hooks themselves, so the note below can tell by address which
        // one is unset. An unset hook adds a note and the run goes on.
        const QPair<bool, const std::function<void(Tzworkf1 &, office::Worksheet &, office::CellPos)> *> evaluators[] =
            {{f.hasColumn, &fetchHooks().zlqs}, {f.hasGroup, &fetchHooks().zfzqs}};
        for (const auto &[present, evaluator] : evaluators) {
            if (!present)
                continue;
            ++report.formulas;
            if (*evaluator) {
                // The evaluator reports its work through this tally. Without the reset, the cells
                // of the block before would be counted twice.
                blockTally = {};
                (*evaluator)(*this, sheet, cell);
                report.cellsWritten += blockTally.cells;
                report.blocks += blockTally.blocks;
                report.blockRows += blockTally.rows;
            }
            else
                report.notes << where(sheet, cell) + (evaluator == &fetchHooks().zlqs ? QStringLiteral("列取数")
                                                                                      : QStringLiteral("分组取数")) +
                                    kNotBuilt;
        }
    } catch (const FetchError &e) {
        // The position is added here, where sheet and cell are known, so evaluators can throw
        // plain messages.
        throw FetchError(where(sheet, cell) + e.message());
    } catch (const db::DbError &e) {
        throw FetchError(where(sheet, cell) + e.message());
    } catch (const office::OfficeError &e) {
        throw FetchError(where(sheet, cell) + e.message());
    }
}

// ---------------------------------------------------------------------------
// Writing a formula

void Tzworkf1::zsetcommmemo1(office::Worksheet &sheet, int n, const QString &text, office::CellPos cell)
{
    sheet.deleteComment(cell.row, cell.col);
    sheet.setComment(cell.row, cell.col, text);
    // The height grows with the estimated number of lines but never falls below five: n = 3 gives
    // 110 and n = 8 gives 176.
    sheet.setCommentSize(cell.row, cell.col, 200, 22 * qMax(n, 5));
    // Label positions are counted in the text as the sheet returns it, since the colours apply to
    // that text and it may differ from what was passed in.
    const auto stored = sheet.comment(cell.row, cell.col);
    QVector<office::CommentColour> colours;
    for (const LabelSpan &s : labelSpans(stored ? stored->text : text))
        colours.append({s.start, s.length, 33});
    if (!colours.isEmpty())
        sheet.setCommentColours(cell.row, cell.col, colours);
    sheet.setCommentVisible(cell.row, cell.col, false);
}

namespace {

// 0-based indices of the comments at a place: going back from one character
// after an anchor's start lands on that start, so a comment is at p when its
// anchor starts at p or one character before.
QVector<int> commentsAt(const office::Document &doc, const office::TextRange &at)
{
    QVector<int> found;
    const int n = int(doc.comments().size());
    for (int i = 0; i < n; ++i) {
        const auto r = doc.commentRange(i);
        if (r && r->firstParagraph == at.firstParagraph && r->start <= at.start && at.start <= r->start + 1)
            found << i;
    }
    return found;
}

} // namespace

// Gives a 1-based number, with 0 for no comment, so callers subtract one before indexing. Of
// several comments at the place the first is taken.
int Tzworkf1::zwordgetcomment(const office::Document &doc, const office::TextRange &at)
{
    const QVector<int> found = commentsAt(doc, at);
    return found.isEmpty() ? 0 : found.first() + 1;
}

void Tzworkf1::zwordcommentdel(office::Document &doc, const office::TextRange &at)
{
    const QVector<int> found = commentsAt(doc, at);
    // From the highest index down, because deleting a comment shifts the ones after it: with 2 and
    // 3 found, deleting 2 first would turn 3 into 2.
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        doc.deleteComment(*it);
}

// Loads the formula already at the target place into Memo1 and gives its kind. It also fixes the
// target: m_doc for a Word paper, otherwise book1. False means that no workbook is open; trouble
// with a Word paper throws.
bool Tzworkf1::readOldText(int &oldKind)
{
    oldKind = NoFormula;
    // A leftover document would send the next workbook formula down the Word branch of
    // writeAtPlace.
    m_doc = nullptr;
    if (ctx.zwork1_dglx == 2 || ctx.zwork1_dglx == 3) {
        if (!m_word)
            throw FetchError(QStringLiteral("没有打开文字处理程序"));
        const int pos = m_word->open(paperFile(ctx.zwork1_sjjdname, ctx.zwork1_bookname, true));
        if (pos < 0)
            throw FetchError(QStringLiteral("打不开底稿%1").arg(ctx.zwork1_bookname));
        m_word->activate(pos);
        m_doc = m_word->item(pos);
        if (const int i = zwordgetcomment(*m_doc, ctx.wordAt); i > 0)
            Memo1 = formulaLines(m_doc->comments().value(i - 1).text);
    } else {
        office::Workbook *book = m_excel.activeWorkbook();
        office::Worksheet *sheet = m_excel.activeSheet();
        if (!book || !sheet) {
            message(QStringLiteral("没有打开工作底稿"));
            return false;
        }
        m_excel.book1.connect(book);
        Memo1 = formulaLines(cellFormula(*sheet, m_excel.activeCell()));
    }
    oldKind = formulaKind(Memo1);
    return true;
}

// Common checks before a formula is written. On true, Memo1 holds the old formula if it is of the
// same kind, ready for editing, and the target is set; on false the user has been told or has
// declined.
bool Tzworkf1::prepareWrite(int kind)
{
    if (ctx.zwork1_sjjdname == kStatementPhase && !ctx.zwork1_bookname.contains(QStringLiteral("报表模板"))) {
        message(QStringLiteral("请选报表模板"));
        return false;
    }
    Memo1.clear();
    int oldKind = NoFormula;
    if (!readOldText(oldKind))
        return false;
    // A block formula written anew keeps the height of the block its last
    // run left, so that the next run replaces that block.
    m_oldRowMemory.clear();
    // Taken before Memo1 can be cleared below, so the remembered height also survives a change
    // between column and group formulas.
    if ((oldKind == ColumnFetch || oldKind == GroupFetch) && !Memo1.isEmpty() && Memo1.last().startsWith(label::rowsTaken))
        m_oldRowMemory = Memo1.last();
    if (oldKind != NoFormula && oldKind != kind) {
        if (!confirm(QStringLiteral("新取数公式类型与原类型不一致，是否做？")))
            return false;
        Memo1.clear();  // the dialog starts from nothing
    }
    if (kind == StatementColumn && ctx.zwork1_sjjdname != kStatementPhase) {
        message(QStringLiteral("应选会计报表功能"));
        return false;
    }
    return true;
}

// Makes a formula of the given kind by dialog and writes it at the current place. The dialog
// leaves its choices in ctx and the setting tables, from which buildText composes the text.
void Tzworkf1::zsetexeclgs(int kind)
{
    if (ctx.zwork1_dglx < 1 || ctx.zwork1_dglx > 4)
        return;
    if (!prepareWrite(kind))
        return;
    // These kinds are written completely by their hook, so nothing below applies to them.
    if (kind >= AdjustingEntry && kind <= AuditIssue) {
        if (!fetchHooks().entryAndLocation) {
            message(kNotBuilt);
            return;
        }
        fetchHooks().entryAndLocation(*this, kind);
        return;
    }
    if (kind == StatementColumn && m_excel.activeCell().row != 1) {
        message(QStringLiteral("首行有此功能"));
        return;
    }
    if ((kind >= SingleCell && kind <= PaperArea) || kind == StatementColumn || kind == 8) {
        if (!fetchHooks().dialog || !fetchHooks().dialog(*this, kind)) {
            message(kNotBuilt);
            return;
        }
    }
    // Tested after the dialog has run, so a -1 left there still stops the write.
    if (ctx.zwork1_qdbz == -1)
        return;
    int estimate = 0;
    const QString text = buildText(kind, estimate);
    if (text.isEmpty())
        return;
    writeAtPlace(kind, text, estimate);
}

// Writes ready-made formula text without a dialog. Malformed text throws before anything is
// touched, while a refusal in prepareWrite or a wrong row just returns after a message or the
// user's no.
void Tzworkf1::writeFormulaText(const QString &text)
{
    const FormulaCheck check = parseFormula(text);
    if (!check.ok())
        throw FetchError(check.errors.first().text());
    const int kind = check.formula.kind;
    if (kind == NoFormula)
        throw FetchError(QStringLiteral("不是取数公式：第一行应为“---单格取数---”等标题"));
    // These carry tables and location rows of their own besides the text.
    if (kind >= AdjustingEntry && kind <= AuditIssue)
        throw FetchError(QStringLiteral("调整分录、报表附注和审计问题只能用各自的“制作”命令写入"));
    if (!prepareWrite(kind))
        return;
    if (kind == StatementColumn && m_excel.activeCell().row != 1) {
        message(QStringLiteral("首行有此功能"));
        return;
    }
    // Only now, because prepareWrite has filled Memo1 with the old formula.
    Memo1 = check.formula.lines;
    writeAtPlace(kind, text, lineEstimate(check.formula));
}

// Relies on prepareWrite having run: it chose between m_doc and book1 and set m_oldRowMemory. Both
// targets are let go after a successful write, so each write needs its own preparation.
void Tzworkf1::writeAtPlace(int kind, const QString &newText, int estimate)
{
    QString text = newText;
    const QStringList lines = formulaLines(text);
    // The old height line is added only if the new text does not end with one, so the formula
    // never carries two.
    if ((kind == ColumnFetch || kind == GroupFetch) && !m_oldRowMemory.isEmpty() && !lines.isEmpty() &&
        !lines.last().startsWith(label::rowsTaken))
        text += joinLines({m_oldRowMemory});
    if (m_doc) {
        // The old comments go first; otherwise the place would hold two formulas, and the next
        // look-up would return only the first.
        zwordcommentdel(*m_doc, ctx.wordAt);
        QString body = formulaLines(text).join('\n');
        const office::TextRange at = office::TextRange::within(ctx.wordAt.firstParagraph, ctx.wordAt.start,
                                                               ctx.wordAt.start);
        m_doc->addComment(at, body);
        m_doc = nullptr;
        return;
    }
    office::Workbook *book = m_excel.book1.get();
    if (!book)
        throw FetchError(QStringLiteral("没有打开工作底稿"));
    // A dialog may have opened another paper (its names): the formula goes
    // to the cell of the paper it was made on.
    m_excel.activate(book);
    office::Worksheet *sheet = m_excel.activeSheet();
    if (!sheet)
        throw FetchError(QStringLiteral("没有打开工作底稿"));
    zsetcommmemo1(*sheet, estimate, text, m_excel.activeCell());
    if (!m_excel.save(book))
        throw FetchError(QStringLiteral("底稿保存失败：%1").arg(m_excel.lastError()));
    m_excel.book1.disconnect();
}

// Composes formula text from ctx and the three setting tables: taken fields, conditions, and sort
// fields or remarks. estimate is the line count used for the comment's height. An unknown kind
// gives empty text, on which zsetexeclgs writes nothing.
QString Tzworkf1::buildText(int kind, int &estimate)
{
    auto conditions = [&] {
        QVector<ConditionLine> out;
        for (const QVariantList &r :
             rows("SELECT andor, kh1, zdnamec, zdtj, zdtjval, kh2, bh FROM zgzdgqsset2 ORDER BY bh"))
            out.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
                        r[5].toString()});
        return out;
    };
    auto thirdList = [&] {
        QStringList out;
        for (const QVariantList &r : rows("SELECT zdnamec FROM zgzdgqsset3 ORDER BY bh"))
            out << r[0].toString();
        return out;
    };
    // Rows with a name but no field are column headers; the others are fields under the header
    // before them, which is why sorting by bh1 and then bh matters. A "+" on a header marks it as
    // grouped only for group formulas.
    auto columnRows = [&](bool grouped, int &lineCount) {
        QVector<ColumnLine> out;
        for (const QVariantList &r : rows("SELECT bh1, kname, adddel, zdnamec FROM zgzdgqsset1 ORDER BY bh1, bh")) {
            ColumnLine c;
            if (!r[1].toString().isEmpty() && r[3].toString().isEmpty()) {
                c.header = r[1].toString();
                c.grouped = grouped && r[2].toString() == "+";
            } else {
                c.sign = r[2].toString();
                c.field = r[3].toString();
            }
            out << c;
        }
        lineCount = int(out.size());
        return out;
    };
    switch (kind) {
    case SingleCell: {
        QVector<TakeLine> takes;
        for (const QVariantList &r : rows("SELECT adddel, kname, knamee, zdnamec FROM zgzdgqsset1 ORDER BY bh"))
            takes.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()});
        const auto conds = conditions();
        // A condition counts as two lines. Three fields and two conditions give 7, hence a height
        // of 154; one field and one condition give 3 and fall under the minimum of five.
        estimate = int(takes.size() + 2 * conds.size());
        return renderSingleCell(ctx.zwork1_sjk, takes, conds);
    }
    case ColumnFetch:
    case GroupFetch: {
        int n = 0;
        const auto cols = columnRows(kind == GroupFetch, n);
        const auto conds = conditions();
        const QStringList sorts = thirdList();
        estimate = int(n + 2 * conds.size() + sorts.size());
        return kind == ColumnFetch ? renderColumn(ctx.zwork1_btyn, ctx.zwork1_sjk, cols, conds, sorts)
                                   : renderGroup(ctx.zwork1_sjk, cols, conds, sorts);
    }
    case PaperArea: {
        std::optional<int> pos;
        // A negative index means no month statement. Positions from the start go from 0-based to
        // 1-based, so 0 is stored as 1, while negative ones stay as they are, the form
        // areaSourceBook counts from the end.
        if (ctx.zwork1_gzyfindex >= 0)
            pos = ctx.zwork1_gzyfpos < 0 ? ctx.zwork1_gzyfpos : ctx.zwork1_gzyfpos + 1;
        estimate = pos ? 10 : 8;
        return renderPaperArea(ctx.zwork1_gzsjjdname, ctx.zwork1_gzdqbook ? label::ownBook : ctx.zwork1_gzbookname,
                               ctx.zwork1_gzqy, pos);
    }
    case StatementColumn: {
        QStringList l = {label::statement};
        if (ctx.zwork1_bbtzyx == 1)
            l << QStringLiteral("调整分录有效：------");
        if (ctx.zwork1_bbkmsx == 1)
            l << QStringLiteral("科目属性：借------");
        else if (ctx.zwork1_bbkmsx == 2)
            l << QStringLiteral("科目属性：贷------");
        // The guide line and its column numbers are a pair and appear only for values 1 and 2. Any
        // other value leaves out both.
        if (ctx.zwork1_bbxd == 1 || ctx.zwork1_bbxd == 2)
            l << (ctx.zwork1_bbxd == 1 ? QStringLiteral("资产类向导：------") : QStringLiteral("负债类向导：------"))
              << QStringLiteral("期初列:%1,期末列:%2,标题列:%3")
                     .arg(ctx.zwork1_bbqccol)
                     .arg(ctx.zwork1_bbqmcol)
                     .arg(ctx.zwork1_bbbtcol);
        l << label::source << ctx.zwork1_sjk << label::take;
        int takes = 0;
        for (const QVariantList &r : rows("SELECT adddel, kname, zdnamec FROM zgzdgqsset1 ORDER BY bh")) {
            l << QStringList{r[0].toString(), r[1].toString(), r[2].toString()}.join(',');
            ++takes;
        }
        const QStringList remarks = thirdList();
        l << label::remark << remarks << label::condition;
        const auto conds = conditions();
        for (const ConditionLine &c : conds)
            l << QStringList{c.andor, c.kh1, c.field, c.op, c.value, c.kh2}.join(',');
        estimate = int(takes + remarks.size() + 2 * conds.size());
        return joinLines(l);
    }
    default:
        if (kind >= RunDate && kind <= CurrentMonth) {
            estimate = 3;
            return renderSpecial(kind);
        }
        return {};
    }
}

// ---------------------------------------------------------------------------
// Paper index registration

void Tzworkf1::zinsertbookname(const QString &phase, const QString &book, const QString &number)
{
    // Delete and insert share a transaction, so the book never loses its entry halfway. A number
    // that cannot be read is stored as 0.
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book});
    m_db.execute("INSERT INTO zsjk1 (sjjdname, bookname, bookbh, onlyone) VALUES (?1, ?2, ?3, 1)",
                 {phase, book, number.toInt()});
    tx.commit();
}

// Takes the path without its extension and replaces the book's sheet list with the sheets now in
// the file. If the workbook cannot be opened it returns quietly and the registered rows stay as
// they were.
void Tzworkf1::zinsertbooksheetname(const QString &phase, const QString &book, const QString &file)
{
    const QString path = file + QString::fromLatin1(papers::WorkbookExtension);
    int pos = m_excel.findByPath(path);
    if (pos < 0)
        pos = m_excel.open(path);
    if (pos < 0)
        return;
    office::Workbook *wb = m_excel.item(pos);
    m_excel.book1.connect(wb);
    m_excel.activate(wb);
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book});
    // Sheets are numbered from 1, which is the number RUN looks for when no sheet name is given,
    // and type "4" is one of the two types it accepts.
    for (int i = 0; i < wb->sheetCount(); ++i)
        zinsertsheetname(phase, book, "4", i + 1, papers::normaliseSheetName(wb->sheet(i)->name()));
    tx.commit();
    m_excel.book1.disconnect();
}

// Only adds a row and does not clear an earlier one for the same sheet, so a caller that registers
// a book again has to delete its old rows first, as zinsertbooksheetname does.
void Tzworkf1::zinsertsheetname(const QString &phase, const QString &book, const QString &type, int number,
                                const QString &sheet)
{
    m_db.execute("INSERT INTO zsjk2 (sjjdname, bookname, sheetname, sheetbh, sheetlx) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {phase, book, sheet, number, type.toInt()});
}

} // namespace ad::fetch
