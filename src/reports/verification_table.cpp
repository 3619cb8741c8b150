/*
 * Loads, checks and stores the values, category mode and item lists of a verification table, and
 * builds its static copy. Element ids are matched in lower case, and the kind number lx decides
 * whether a value is a text, a list item or an amount. The mode is not stored by itself: saveTable
 * writes a category beside each finding, and storedMode works the mode out from these. saveTable
 * replaces all values of a key, so a caller changing one value must pass the whole set. The static
 * copy puts the values between the stored pieces of the page.
 */
#include "reports/verification_table.h"

#include "app/input_checks.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace ad::reports {

bool isListKind(int lx)
{
    return lx == 2 || lx == 4 || lx == 6;
}

bool isAmountKind(int lx)
{
    return lx == 3 || lx == 5 || lx == 7;
}

QVector<PageElement> pageElements(db::Database &project)
{
    QVector<PageElement> out;
    for (const QVariantList &r : project.rows("SELECT id, lx, bh FROM zhtml10 ORDER BY bh"))
        out.append({r[0].toString(), r[1].toInt(), r[2].toInt()});
    return out;
}

const QStringList &ItemLists::of(int category) const
{
    // Static because a reference is returned: an unknown category gets this shared empty list, so
    // callers can ask contains() or size() without checking the category.
    static const QStringList none;
    switch (category) {
    case Gain: return gain;
    case Loss: return loss;
    case Violation: return violation;
    case Basic: return basic;
    default: return none;
    }
}

ItemLists itemLists(db::Database &project)
{
    ItemLists l;
    // In category order, so that lists[lx - 1] is the list of category lx: Gain is 1 and stands at
    // index 0.
    QStringList *lists[] = {&l.gain, &l.loss, &l.violation, &l.basic};
    for (int lx = 1; lx <= 4; ++lx)
        for (const QVariantList &r : project.rows("SELECT bt FROM zhtml15 WHERE lx = ?1 ORDER BY bh", {lx}))
            lists[lx - 1]->append(r[0].toString());
    return l;
}

void saveItemLists(db::Database &project, const ItemLists &lists)
{
    // The delete and the inserts belong to one transaction, so a failing insert is never followed
    // by the commit of an emptied table.
    db::Transaction tx(project);
    project.execute("DELETE FROM zhtml15");
    db::Statement insert = project.prepare("INSERT INTO zhtml15 (lx, bt, bh) VALUES (?1, ?2, ?3)");
    for (int lx = 1; lx <= 4; ++lx) {
        const QStringList &items = lists.of(lx);
        for (int i = 0; i < items.size(); ++i) {
            // bh is numbered anew from 1 in each list; itemLists sorts by it, which is how the
            // order of the items survives.
            insert.bindAll({lx, items[i], i + 1});
            insert.run();
            insert.reset();
        }
    }
    tx.commit();
}

CategoryMode storedMode(db::Database &project, const VerificationKey &key)
{
    // A mixed table whose findings all fell into one category comes back as single: with only
    // xcomb3 and sjrdje2 filled, both rows hold 2 and the result is {false, Loss}.
    const auto rows = project.rows("SELECT DISTINCT lx1 FROM zhtml13 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3",
                                   {key.sjjd, key.sjx, key.sjxx});
    if (rows.size() >= 2)
        return {true, NoCategory};
    return {false, rows.isEmpty() ? int(NoCategory) : rows.first()[0].toInt()};
}

int listCategory(const CategoryMode &mode, int kind)
{
    // A single mode without a category falls through to the kinds as well: kind 2 gives Gain in
    // {false, Gain}, but Violation in {false, NoCategory}.
    if (!mode.mixed && mode.category >= Gain && mode.category <= Violation)
        return mode.category;
    switch (kind) {
    case 2: return Violation;
    case 4: return Gain;
    case 6: return Loss;
    default: return NoCategory;
    }
}

bool listOffers(const ItemLists &lists, const CategoryMode &mode, int kind, const QString &value)
{
    // The comparison is exact, without trimming. saveTable does not ask this, so a caller that
    // wants only listed items must check before saving.
    return !isListKind(kind) || value.isEmpty() || lists.of(listCategory(mode, kind)).contains(value);
}

int findingCategory(const CategoryMode &mode, int kind)
{
    // Unlike listCategory, a single mode without a category is kept as 0 here and does not fall
    // back to the kind.
    if (!mode.mixed)
        return mode.category;
    switch (kind) {
    case 2: return Violation;
    case 4: return Gain;
    case 6: return Loss;
    // The amounts are not paired with the list number before them: amount 3 goes with list 4, 5
    // with list 6, and 7 with list 2.
    case 3: return Gain;
    case 5: return Loss;
    case 7: return Violation;
    default: return NoCategory;
    }
}

QString gainCaption()
{
    // Two full-width spaces fill the caption to four characters, the width of 违纪违规.
    return QStringLiteral("潜\u3000\u3000盈：");
}

QString lossCaption()
{
    return QStringLiteral("潜\u3000\u3000亏：");
}

QStringList categoryCaptions(const CategoryMode &mode)
{
    const QString violation = QStringLiteral("违纪违规:");
    // The order is that of xcomb1 to xcomb3, whose kinds 2, 4 and 6 stand for violation, gain and
    // loss in mixed mode.
    if (mode.mixed)
        return {violation, gainCaption(), lossCaption()};
    switch (mode.category) {
    case Gain: return {gainCaption(), gainCaption(), gainCaption()};
    case Loss: return {lossCaption(), lossCaption(), lossCaption()};
    case Violation: return {violation, violation, violation};
    default: return {};
    }
}

QString formatAmount(double v)
{
    // The C locale keeps the text independent of the user's settings, so parseAmount can read it
    // back. 30 becomes "30.00" and then "30"; 1200.5 becomes "1200.50" and then "1200.5".
    QString s = QLocale::c().toString(v, 'f', 2);
    if (s.endsWith(".00"))
        s.chop(3);
    else if (s.contains('.') && s.endsWith('0'))
        s.chop(1);
    // A small negative such as -0.001 rounds to "-0.00" and is cut to "-0".
    return s == "-0" ? QStringLiteral("0") : s;
}

bool parseAmount(const QString &text, double *value)
{
    QString t = text.trimmed();
    // Commas are dropped wherever they stand, so "1,200" is read as 1200. On failure *value is
    // left untouched, and value may be null when only the check is wanted.
    t.remove(',');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok && value)
        *value = v;
    return ok;
}

QHash<QString, QString> storedValues(db::Database &project, const VerificationKey &key)
{
    QHash<QString, QString> values;
    const QVariantList k{key.sjjd, key.sjx, key.sjxx};
    for (const QVariantList &r : project.rows("SELECT ID, VAL FROM zhtml12 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3", k))
        values.insert(r[0].toString().toLower(), r[1].toString());
    // A row's kind must match the element's own kind, as the page asks.
    QHash<QString, int> kinds;
    for (const PageElement &e : pageElements(project))
        kinds.insert(e.id.toLower(), e.lx);
    for (const QVariantList &r :
         project.rows("SELECT ID, VAL, VAL1, lx FROM zhtml13 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3", k)) {
        const QString id = r[0].toString().toLower();
        const int lx = r[3].toInt();
        // An id the page does not know falls back to the row's own kind and is therefore kept;
        // only a known element with another kind is skipped.
        if (kinds.value(id, lx) != lx)
            continue;
        if (isListKind(lx))
            values.insert(id, r[1].toString());
        else if (isAmountKind(lx) && !r[2].isNull() && !r[2].toString().isEmpty())
            values.insert(id, formatAmount(r[2].toDouble()));
    }
    return values;
}

void saveTable(db::Database &project, const VerificationKey &key, const CategoryMode &mode,
               const QHash<QString, QString> &values)
{
    struct Row {
        QString id;
        int lx;
        QString text;
        double amount;
    };
    // Everything is read and checked before the stored rows are touched.
    QHash<QString, QString> byId;
    for (auto it = values.begin(); it != values.end(); ++it)
        byId.insert(it.key().toLower(), it.value());
    QVector<Row> rows;
    // The page's elements lead, not the values passed in: a value whose id matches no element is
    // dropped without a message.
    for (const PageElement &e : pageElements(project)) {
        const QString v = byId.value(e.id.toLower());
        // This must come before parseAmount, which refuses blank text: a blank amount means no
        // row, not an error. The text itself is stored untrimmed.
        if (v.trimmed().isEmpty() || (e.lx < 1 || e.lx > 7))
            continue;
        Row r{e.id, e.lx, v, 0};
        if (isAmountKind(e.lx) && !parseAmount(v, &r.amount))
            throw VerificationError(
                QStringLiteral("“%1”的金额“%2”不是数字，查证表未保存").arg(e.id, v.left(app::kMaxNameLength)));
        if (isAmountKind(e.lx))
            if (const QString p = app::amountProblem(r.amount, QStringLiteral("“%1”的金额").arg(e.id)); !p.isEmpty())
                throw VerificationError(p + QStringLiteral("，查证表未保存"));
        rows.append(r);
    }
    // Both refusals above throw before this point, so a bad amount leaves the old rows as they
    // were.
    db::Transaction tx(project);
    const QVariantList k{key.sjjd, key.sjx, key.sjxx};
    project.execute("DELETE FROM zhtml12 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3", k);
    project.execute("DELETE FROM zhtml13 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3", k);
    db::Statement text = project.prepare("INSERT INTO zhtml12 (SJJD, SJX, SJXX, ID, VAL) VALUES (?1, ?2, ?3, ?4, ?5)");
    db::Statement list =
        project.prepare("INSERT INTO zhtml13 (SJJD, SJX, SJXX, ID, VAL, lx, lx1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    db::Statement amount =
        project.prepare("INSERT INTO zhtml13 (SJJD, SJX, SJXX, ID, VAL1, lx, lx1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const Row &r : rows) {
        // The three statements differ in where the value goes: zhtml12.VAL for texts, zhtml13.VAL
        // for list items, zhtml13.VAL1 for amounts. In mixed mode 8000 in an element of kind 7 is
        // bound as VAL1 = 8000, lx = 7, lx1 = 3.
        db::Statement &s = r.lx == 1 ? text : isListKind(r.lx) ? list : amount;
        QVariantList p = k;
        p << r.id;
        if (r.lx == 1)
            p << r.text;
        else
            p << (isListKind(r.lx) ? QVariant(r.text) : QVariant(r.amount)) << r.lx << findingCategory(mode, r.lx);
        s.bindAll(p);
        s.run();
        s.reset();
    }
    tx.commit();
}

namespace {

QString entryLine(const fetch::EntryLine &l)
{
    // The formatted texts are compared, not the numbers, so an amount that rounds to 0.00 counts
    // as none. A line with both sides, or with neither, shows both.
    const QString jf = formatAmount(l.jf), df = formatAmount(l.df);
    if (jf == "0" && df != "0")
        return QStringLiteral("  贷：") + l.kmmc + "(" + l.dbt + ")  " + df;
    if (df == "0" && jf != "0")
        return QStringLiteral(" 借：") + l.kmmc + "(" + l.dbt + ")  " + jf;
    return l.kmmc + "(" + l.dbt + ")  " + QStringLiteral(" 借：") + jf + QStringLiteral(" 贷：") + df;
}

} // namespace

QString readableEntryText(const fetch::EditedEntry &entry)
{
    QStringList lines;
    for (const fetch::EntryLine &l : entry.adjusting)
        lines << entryLine(l);
    // The remark is a list of lines: an empty one adds nothing, and the next heading follows
    // directly.
    lines << QStringLiteral("调整分录备注：------") << entry.remark;
    lines << QStringLiteral("调整分录有效：------") + entry.tzyn;
    lines << QStringLiteral("重分类：------");
    for (const fetch::EntryLine &l : entry.reclassification)
        lines << entryLine(l);
    lines << QStringLiteral("重分类备注：------") << entry.reclassificationRemark;
    lines << QStringLiteral("重分类有效：------") + entry.cflyn;
    return lines.join("\r\n") + "\r\n";
}

QStringList staticCopyLines(db::Database &project, const std::function<QString(const QString &, int)> &shown)
{
    const auto rows = project.rows("SELECT id, lx, body FROM zhtml16 ORDER BY bh");
    QStringList lines;
    for (int i = 0; i < rows.size(); ++i) {
        lines << rows[i][2].toString();
        // No value follows the last piece, so n pieces give 2n - 1 lines. Only the values are
        // escaped; the pieces are HTML already.
        if (i + 1 < rows.size())
            lines << shown(rows[i][0].toString(), rows[i][1].toInt()).toHtmlEscaped();
    }
    return lines;
}

QStringList staticCopyOfStored(db::Database &project, const VerificationKey &key)
{
    const QHash<QString, QString> values = storedValues(project, key);
    const QStringList captions = categoryCaptions(storedMode(project, key));
    return staticCopyLines(project, [&](const QString &id, int) {
        const QString lower = id.toLower();
        if (lower.contains("xbt")) {
            // The number behind "xbt" counts from 1: xbt2 takes captions[1]. A missing number, or
            // a mode without captions, gives an empty text through value().
            const int n = lower.mid(lower.indexOf("xbt") + 3).toInt();
            return captions.value(n - 1);
        }
        return values.value(lower);
    });
}

QString checkedCopyName(const QString &chosen)
{
    // Only the file's own name counts: a folder may well hold a dot.
    const int slash = std::max(chosen.lastIndexOf('/'), chosen.lastIndexOf('\\'));
    const QString name = chosen.mid(slash + 1);
    const QString what = QStringLiteral("另存文件");
    if (const QString problem = app::outputFileProblem(chosen, what); !problem.isEmpty())
        throw VerificationError(problem);
    if (name.toUpper().endsWith(".HTM"))
        return chosen;
    if (name.contains('.'))
        throw VerificationError(
            QStringLiteral("文件类型不对：%1“%2”不是 .HTM 文件").arg(what, QDir::toNativeSeparators(chosen)));
    // The appended extension makes a different path, which the first check has not seen.
    if (const QString problem = app::outputFileProblem(chosen + ".HTM", what); !problem.isEmpty())
        throw VerificationError(problem);
    return chosen + ".HTM";
}

void writeLines(const QString &path, const QStringList &lines)
{
    if (const QString problem = app::outputFileProblem(path, QStringLiteral("另存文件")); !problem.isEmpty())
        throw VerificationError(problem);
    sys::SaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines.join("\r\n").toUtf8()) < 0 || !f.commit())
        throw VerificationError(f.problem());
}

namespace {

// The page's piece in front of the element's value.
QString pieceBefore(db::Database &project, const QString &id)
{
    // Ids are compared without case because callers pass them both as the page spells them and
    // lower-cased.
    return project.scalar("SELECT body FROM zhtml16 WHERE LOWER(id) = LOWER(?1) ORDER BY bh LIMIT 1", {id}).toString();
}

} // namespace

QString fieldCaption(db::Database &project, const QString &id)
{
    const QString body = pieceBefore(project, id);
    QString text = body;
    // Each tag becomes a line break, so texts in neighbouring cells stay apart: "<td>甲</td><td>乙："
    // leaves 甲 and 乙：, and the search from the end finds 乙：.
    text.replace(QRegularExpression("<[^>]*>"), "\n");
    const QStringList parts = text.split('\n', Qt::SkipEmptyParts);
    for (int i = parts.size() - 1; i >= 0; --i)
        if (!parts[i].trimmed().isEmpty())
            return parts[i].trimmed();
    return id;
}

FieldLook fieldLook(db::Database &project, const QString &id)
{
    const QString body = pieceBefore(project, id);
    // The class of the last tag of that name in front of the value.
    const auto lastHas = [&body](const QString &tag, const QString &name) {
        // The piece ends where the value begins, so the last opening tag is the row or cell
        // holding the value; classes of earlier rows do not count.
        const int at = body.lastIndexOf('<' + tag, -1, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        const QString open = body.mid(at, body.indexOf('>', at) - at);
        // The name must come first in the class attribute, and \b keeps a longer word such as
        // "notes" from matching "note".
        return open.contains(QRegularExpression(QStringLiteral("class\\s*=\\s*\"?%1\\b").arg(name),
                                                QRegularExpression::CaseInsensitiveOption));
    };
    return {lastHas(QStringLiteral("tr"), QStringLiteral("hidden")), lastHas(QStringLiteral("td"), QStringLiteral("note"))};
}

} // namespace ad::reports
