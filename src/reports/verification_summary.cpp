/*
 * Adds up a project's findings by classification, lays the results out as the three-column rows of
 * a summary page, writes that page as HTML lines, and reads saved pages back to total several
 * projects. Sums and rows are made separately and meet by id: a row cell holds an id, and the
 * caller supplies the amount shown for it. Writing and reading depend on the same input names, a
 * category digit followed by the id, so a change to one side has to be made on the other. The
 * multi-project run reads its pages first and then works from the tables it refills.
 */
#include "reports/verification_summary.h"

#include <QFile>
#include <QFileInfo>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace ad::reports {

// A classification and its amount are separate rows of zhtml13 that share sjjd, sjx and sjxx. The
// amount is first copied onto the classification's row, so that grouping by VAL can add it up.
// With 少计收入 in xcomb1 and 500 with lx1 = 1 in sjrdje3, the 500 counts under 少计收入 and under 潜盈合计.
QMap<QString, double> rebuildSums(db::Database &project)
{
    db::Transaction tx(project);
    // Done before the copying, so that a blank amount reaches its classification as 0.
    project.execute("UPDATE zhtml13 SET VAL1 = 0 WHERE VAL1 IS NULL OR VAL1 = ''");
    // These names must be lower case, because the SQL compares them with LOWER(ID).
    const char *pairs[][2] = {{"xcomb1", "sjrdje3"}, {"xcomb2", "sjrdje1"}, {"xcomb3", "sjrdje2"}};
    // Inside the subqueries zhtml13 is the row being updated and t2 the amount's row. The text is
    // used three times in one statement, so ?2 means the amount's ID in each place.
    const QString partner = QStringLiteral(
        "FROM zhtml13 t2 WHERE t2.sjjd = zhtml13.sjjd AND t2.sjx = zhtml13.sjx AND t2.sjxx = zhtml13.sjxx "
        "AND LOWER(t2.ID) = ?2");
    // EXISTS leaves a classification without an amount row as it is; otherwise the empty
    // subqueries would set its VAL1 and lx1 to NULL. lx1 is copied too, since the category totals
    // below select by it.
    for (const auto &p : pairs)
        project.execute(QStringLiteral("UPDATE zhtml13 SET VAL1 = (SELECT t2.VAL1 %1 LIMIT 1), "
                                       "lx1 = (SELECT t2.lx1 %1 LIMIT 1) "
                                       "WHERE LOWER(ID) = ?1 AND EXISTS (SELECT 1 %1)")
                            .arg(partner),
                        {QString(p[0]), QString(p[1])});
    project.execute("DELETE FROM zhtml21");
    project.execute("INSERT INTO zhtml21 (val, val1) SELECT VAL, money(SUM(VAL1)) FROM zhtml13 "
                    "WHERE VAL IS NOT NULL AND VAL <> '' GROUP BY VAL");
    // Without GROUP BY a total gets its row even when nothing matches, and SUM is then NULL. The
    // read below passes over a stored NULL, so such a total is missing from the map.
    const std::pair<int, const char *> totals[] = {{1, "潜盈合计"}, {2, "潜亏合计"}, {3, "违纪违规合计"}};
    for (const auto &[lx1, name] : totals)
        project.execute("INSERT INTO zhtml21 (val, val1) SELECT ?1, money(SUM(VAL1)) FROM zhtml13 "
                        "WHERE lx1 = ?2 AND VAL IS NOT NULL AND VAL <> ''",
                        {QString::fromUtf8(name), lx1});
    tx.commit();
    QMap<QString, double> sums;
    // A classification worded like a total gives two rows with one key; the first one read is kept
    // and the other is not added to it.
    for (const QVariantList &r : project.rows("SELECT val, val1 FROM zhtml21 WHERE val1 IS NOT NULL"))
        if (!sums.contains(r[0].toString()))
            sums.insert(r[0].toString(), r[1].toDouble());
    return sums;
}

double auditTotal(const QMap<QString, double> &sums)
{
    // value() gives 0 for a total that is not in the map, so an empty map adds up to 0.
    return sums.value(QStringLiteral("潜盈合计")) + sums.value(QStringLiteral("潜亏合计")) +
           sums.value(QStringLiteral("违纪违规合计"));
}

namespace {

// The left column holds the basic items, the 潜盈 header and the gain items, one below the other;
// the other columns start at the top. With 2 basic and 4 gain entries and p = 5 there are 7 rows:
// items in 1 and 2, the header in 3, gain[0] to gain[3] in 4 to 7. Cells past the end of a list
// stay Empty.
QVector<SummaryRow> plan(const QStringList &basic, const QStringList &gain, const QStringList &loss,
                         const QStringList &violation, int p)
{
    QVector<SummaryRow> rows;
    for (int w = 1; w <= p + 2; ++w) {
        SummaryRow r;
        if (w <= basic.size())
            r.left = {SummaryCell::Item, basic[w - 1], 4};
        else if (w == basic.size() + 1)
            r.left = {SummaryCell::GainHeader, {}, 0};
        else if (w - basic.size() - 2 < gain.size())
            r.left = {SummaryCell::Item, gain[w - basic.size() - 2], 1};
        if (w <= loss.size())
            r.middle = {SummaryCell::Item, loss[w - 1], 2};
        if (w <= violation.size())
            r.right = {SummaryCell::Item, violation[w - 1], 3};
        rows.append(r);
    }
    return rows;
}

} // namespace

// Counts of 3, 4, 1 and 2 store a fifth row of 3 + 2 = 5, and 5 is returned. The earlier contents
// of zhtmltemp are replaced.
int planLength(db::Database &project, int c1, int c2, int c3, int c4)
{
    db::Transaction tx(project);
    project.execute("DELETE FROM zhtmltemp");
    const int counts[] = {c1, c2, c3, c4};
    for (int lx = 1; lx <= 4; ++lx)
        project.execute("INSERT INTO zhtmltemp (lx, bh) VALUES (?1, ?2)", {lx, counts[lx - 1]});
    // Categories 1 and 4 share the left column, so their counts are added.
    project.execute("INSERT INTO zhtmltemp (lx, bh) SELECT 5, SUM(bh) FROM zhtmltemp WHERE lx = 1 OR lx = 4");
    // Sorted by bh, the last row holds the largest count.
    const auto rows = project.rows("SELECT lx, bh FROM zhtmltemp ORDER BY bh, lx");
    tx.commit();
    return rows.isEmpty() ? 0 : rows.last()[1].toInt();
}

QVector<SummaryRow> summaryRows(const ItemLists &lists)
{
    // p leaves out the 潜盈合计 line put in front of the gain items below. That line and the header
    // take up the two rows that plan adds to p.
    const int p = std::max({lists.gain.size() + lists.basic.size(), lists.loss.size(), lists.violation.size()});
    return plan(lists.basic, QStringList{QStringLiteral("潜盈合计")} + lists.gain, lists.loss, lists.violation, p);
}

QVector<SummaryRow> multiSummaryRows(const QStringList &basic, const QStringList &gain, const QStringList &loss,
                                     const QStringList &violation)
{
    // 潜盈合计 is expected among the ids read, so nothing is put in front here. The header takes one
    // of the two extra rows and the last row stays blank.
    const int p = std::max({gain.size() + basic.size(), loss.size(), violation.size()});
    return plan(basic, gain, loss, violation, p);
}

namespace {

// The tag is left open; cellLines adds id and name, and the value if there is one, and closes it.
const char *kInputTag =
    "<input class=inputmodify onKeyUp=\"value=value.replace(/[^{0-9}.]/g,'') "
    "\"onbeforepaste=\"clipboardData.setData('text',clipboardData.getData('text').replace(/[^{0-9}.]/g,''))\"";

// Column 0 left, 1 middle, 2 right.
void cellLines(QStringList &out, const SummaryCell &c, int column,
               const std::function<QString(const QString &)> &shown)
{
    static const char *captionCells[] = {"<td width=\"20%\" height=\"23\"><font size=\"2\" face=\"宋体\">",
                                         "<td width=\"24%\" height=\"23\"><font size=\"2\" face=\"宋体\">",
                                         "<td width=\"16%\" height=\"23\"><font size=\"2\" face=\"宋体\">"};
    static const char *inputCells[] = {
        "</font></td> <td width=\"13%\" height=\"23\"><font face=\"宋体\" size=\"2\">",
        "</font></td> <td width=\"13%\" height=\"23\"><font face=\"宋体\" size=\"2\">",
        "</font></td> <td width=\"14%\" height=\"23\"><font face=\"宋体\" size=\"2\">"};
    static const char *empties[][2] = {{"<td width=\"20%\">&nbsp;</td>", "<td width=\"13%\">&nbsp;</td>"},
                                       {"<td width=\"24%\">&nbsp;</td>", "<td width=\"13%\">&nbsp;</td>"},
                                       {"<td width=\"16%\">&nbsp;</td>", "<td width=\"14%\">&nbsp;</td>"}};
    if (c.kind == SummaryCell::GainHeader) {
        out << QStringLiteral(
            " <td colspan=\"2\"> <div align=\"center\"><font size=\"2\" face=\"宋体\"><b>潜 盈</b></font></div> </td>");
        return;
    }
    // An empty place still writes two cells, which keeps the cells after it under their own
    // headings.
    if (c.kind == SummaryCell::Empty) {
        out << "  " + QString::fromUtf8(empties[column][0]) + " " << "  " + QString::fromUtf8(empties[column][1]) + " ";
        return;
    }
    out << QString::fromUtf8(captionCells[column]) << c.id << QString::fromUtf8(inputCells[column]);
    out << QString::fromUtf8(kInputTag) + (column == 0 ? "" : " ");
    // The name is the code followed by the id: 潜亏合计 with code 2 becomes 2潜亏合计.
    const QString id = (column == 0 ? " " : "") + QStringLiteral("id=\"%1\" name=\"%2%1\" size=\"14\" maxlength=\"14\"")
                                                      .arg(c.id)
                                                      .arg(c.nameCode);
    // Without a `shown` function the input is written with no value attribute.
    if (!shown) {
        out << id + "> </font></td>";
        return;
    }
    // Escaped because the text stands inside quotes, where a quote mark in it would end the
    // attribute.
    out << id << QStringLiteral("value=\"%1\"  > </font></td>").arg(shown(c.id).toHtmlEscaped());
}

} // namespace

namespace {

// zhtml51 row 3, the rows, zhtml51 row 2.
QStringList copyLines(db::Database &project, const QVector<SummaryRow> &rows,
                      const std::function<QString(const QString &)> &shown)
{
    const auto piece = [&](int bh) {
        return project.scalar("SELECT bt FROM zhtml51 WHERE bh = ?1", {bh}).toString();
    };
    // Row 3 and not row 1, as the totals are already among the rows passed in.
    QStringList out{piece(3)};
    for (const SummaryRow &r : rows) {
        out << QStringLiteral("<tr valign=\"middle\">");
        cellLines(out, r.left, 0, shown);
        cellLines(out, r.middle, 1, shown);
        cellLines(out, r.right, 2, shown);
        out << QStringLiteral(" </tr> ");
    }
    out << piece(2);
    return out;
}

} // namespace

QStringList summaryCopyLines(db::Database &project, const QVector<SummaryRow> &rows,
                             const std::function<QString(const QString &)> &shown, int totalNameCode)
{
    QVector<SummaryRow> all{{{SummaryCell::Item, QStringLiteral("审计总金额"), totalNameCode},
                             {SummaryCell::Item, QStringLiteral("潜亏合计"), 2},
                             {SummaryCell::Item, QStringLiteral("违纪违规合计"), 3}}};
    all += rows;
    return copyLines(project, all, shown);
}

QStringList multiSummaryCopyLines(db::Database &project, const QVector<SummaryRow> &rows,
                                  const std::function<QString(const QString &)> &shown)
{
    // Works on a copy, so the caller's rows keep their codes. A page saved from one project names
    // the grand total 4审计总金额, which puts it among the basic items; written as 1审计总金额 it is read
    // back into category 1.
    QVector<SummaryRow> named = rows;
    for (SummaryRow &r : named)
        if (r.left.kind == SummaryCell::Item && r.left.id == QStringLiteral("审计总金额"))
            r.left.nameCode = 1;
    return copyLines(project, named, shown);
}

namespace {

// xmlGetProp returns allocated memory that the caller must release with xmlFree. A missing
// attribute and an empty one both come back as an empty string.
QString attr(xmlNode *n, const char *name)
{
    xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

QString nodeName(xmlNode *n)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(n->name)).toLower();
}

QString textOf(xmlNode *n)
{
    xmlChar *v = xmlNodeGetContent(n);
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

// The form's controls in document order.
void controls(xmlNode *n, QVector<xmlNode *> &out)
{
    // A control is added before its children are searched, which gives document order. The index
    // in this list becomes CopyInput::bh.
    for (xmlNode *c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const QString name = nodeName(c);
        if (name == "input" || name == "select" || name == "textarea" || name == "button")
            out.append(c);
        if (name != "select" && name != "textarea")
            controls(c, out);
    }
}

void forms(xmlNode *n, QVector<xmlNode *> &out)
{
    // A null start, as from a document without a root, ends the loop at once. A form that is found
    // is not searched for further forms.
    for (xmlNode *c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (nodeName(c) == "form")
            out.append(c);
        else
            forms(c->children, out);
    }
}

QString controlValue(xmlNode *c)
{
    const QString name = nodeName(c);
    if (name == "textarea")
        return textOf(c);
    // As in a browser, the option marked selected counts, or else the first one. `any` is needed
    // because the first option's value may itself be empty.
    if (name == "select") {
        QString first;
        bool any = false;
        for (xmlNode *o = c->children; o; o = o->next)
            if (o->type == XML_ELEMENT_NODE && nodeName(o) == "option") {
                const QString v = xmlHasProp(o, reinterpret_cast<const xmlChar *>("value")) ? attr(o, "value")
                                                                                            : textOf(o).trimmed();
                if (xmlHasProp(o, reinterpret_cast<const xmlChar *>("selected")))
                    return v;
                if (!any)
                    first = v;
                any = true;
            }
        return first;
    }
    return attr(c, "value");
}

} // namespace

// A failure gives an empty list and sets `error`, which is not touched otherwise, so the caller
// has to pass it in empty.
QVector<CopyInput> readSummaryCopy(const QString &file, bool *hasForm, QString *error)
{
    QVector<CopyInput> inputs;
    *hasForm = false;
    // A saved summary page is some tens of KB: anything much larger, or no
    // regular file, is no such page and is not read whole.
    constexpr qint64 kMaxPageBytes = qint64(16) << 20;
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("读不到文件：%1").arg(file);
        return inputs;
    }
    // One byte more than the limit is asked for: a page of exactly 16 MB passes, and a longer one
    // shows itself without being read to its end.
    const QByteArray bytes = f.read(kMaxPageBytes + 1);
    if (bytes.size() > kMaxPageBytes) {
        if (error)
            *error = QStringLiteral("文件“%1”超过 16 MB，不是另存的审计查证汇总页").arg(file);
        return inputs;
    }
    // RECOVER accepts incomplete markup and NONET keeps the parser off the network. No encoding is
    // given, so the page's own charset declaration decides.
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) {
        if (error)
            *error = QStringLiteral("无法解析网页：%1").arg(file);
        return inputs;
    }
    QVector<xmlNode *> found;
    forms(xmlDocGetRootElement(doc), found);
    *hasForm = !found.isEmpty();
    for (xmlNode *form : found) {
        QVector<xmlNode *> list;
        controls(form, list);
        for (int p = 0; p < list.size(); ++p) {
            const QString id = attr(list[p], "id"), name = attr(list[p], "name");
            // A control without id or name is passed over but has used up its position, so bh can
            // have gaps.
            if (id.isEmpty() || name.isEmpty())
                continue;
            // The category is the digit that opens the name, 3 for 3违纪违规合计. A name without a
            // digit, or with 0, is no summary input.
            const int lx = name.at(0).isDigit() ? name.at(0).digitValue() : 0;
            if (lx == 0)
                continue;
            double v = 0;
            // An amount that cannot be read counts as 0, and the input is still listed so that its
            // item keeps its row.
            if (!parseAmount(controlValue(list[p]), &v))
                v = 0;
            inputs.append({p, lx, id, v});
        }
    }
    xmlFreeDoc(doc);
    return inputs;
}

MultiSummary runMultiSummary(db::Database &project, const QStringList &files,
                             const std::function<void(int, const QString &)> &progress)
{
    // Every page is read before anything is stored: a file that is no
    // saved summary page stops the run with its name and changes nothing.
    QVector<QVector<CopyInput>> pages;
    for (int i = 0; i < files.size(); ++i) {
        if (progress)
            progress(i, files[i]);
        bool hasForm = false;
        QString error;
        QVector<CopyInput> inputs = readSummaryCopy(files[i], &hasForm, &error);
        if (!error.isEmpty())
            throw VerificationError(error + QStringLiteral("，未汇总"));
        if (!hasForm || inputs.isEmpty())
            throw VerificationError(
                QStringLiteral("“%1”不是另存的审计查证汇总页（网页中没有查证表的表单），未汇总").arg(files[i]));
        pages << inputs;
    }
    MultiSummary m;
    // The pages' figures and the lists and sums made of them, together or
    // not at all.
    db::Transaction tx(project);
    {
        project.execute("DELETE FROM zhtml31");
        // Prepared once for all pages; the block ends its life before the statements that follow.
        db::Statement insert = project.prepare("INSERT INTO zhtml31 (bh, lx, id, val) VALUES (?1, ?2, ?3, ?4)");
        for (const QVector<CopyInput> &inputs : pages)
            for (const CopyInput &in : inputs) {
                insert.bindAll({in.bh, in.lx, in.id, in.val});
                insert.run();
                insert.reset();
            }
    }
    project.execute("DELETE FROM zhtml33");
    // The position is part of what DISTINCT compares: pages of the same layout give one entry for
    // an id.
    project.execute("INSERT INTO zhtml33 (lx, id, bh) SELECT DISTINCT lx, id, bh FROM zhtml31");
    project.execute("DELETE FROM zhtml32");
    // Amounts are added by id over the pages, whatever their category: 100 on one page and 250 on
    // another give 350.
    project.execute("INSERT INTO zhtml32 (id, val) SELECT id, money(SUM(val)) FROM zhtml31 GROUP BY id");
    tx.commit();
    QStringList lists[5];
    // The index is the category and lists[0] stays empty. Inputs with a digit above 4 get no row,
    // though their sums are in zhtml32.
    for (const QVariantList &r : project.rows("SELECT lx, id FROM zhtml33 ORDER BY bh, rowid"))
        if (r[0].toInt() >= 1 && r[0].toInt() <= 4)
            lists[r[0].toInt()] << r[1].toString();
    // Called for the counts it leaves in zhtmltemp; multiSummaryRows works out the length of the
    // plan itself.
    planLength(project, lists[1].size(), lists[2].size(), lists[3].size(), lists[4].size());
    m.rows = multiSummaryRows(lists[4], lists[1], lists[2], lists[3]);
    for (const QVariantList &r : project.rows("SELECT id, val FROM zhtml32"))
        m.sums.insert(r[0].toString(), r[1].toDouble());
    return m;
}

} // namespace ad::reports
