/*
 * Turns a table's field mappings into a plan and runs that plan on client records to produce
 * output values. build() resolves client field names to catalogue indexes and parses constants
 * once, so evaluate() can work on a record array by index; that array must therefore follow the
 * order of the catalogue given to build(). A mapping fault either drops one field with a warning
 * or fails the whole build through the error string. Entries that copy one field unchanged can
 * take the shorter route through plainField() and evaluatePlain(), which hands back to evaluate()
 * by returning false. usedFields(), digitFields() and keyFields() summarise how the planned
 * entries read the catalogue, and the problem collectors gather readable messages along the way.
 */
#include "import/conversion_plan.h"

#include "platform/sources/data_source.h"

#include <QSet>
#include <cmath>

namespace ad::import {

namespace {

const QString kCustom = QStringLiteral("自定义");

// The order must match operatorWords() entry for entry, because operatorNumber() returns a list
// position that is stored as the operator and compared with these values.
enum Op { Eq, Ne, Gt, Ge, Lt, Le, Contains, NotContains, IsNull, NotNull, BeginsWith, Visible };

bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Trims the wanted name but not the catalogue names, ignores case, and lets the first match win.
// The result is an index into the catalogue, or -1 when nothing matches.
int findField(const QVector<ClientField> &catalogue, const QString &name)
{
    const QString n = name.trimmed();
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// yyyyMMdd without the calendar's formatter, which dominated reading dBASE dates.
QString dateText(const QDate &d)
{
    // Years that do not fit four digits, and invalid dates, go to Qt's formatter, since the fixed
    // buffer below holds exactly eight characters.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return d.toString("yyyyMMdd");
    char16_t out[8];
    // Packs the date into one number and peels its digits off from the right: 5 March 2024 becomes
    // 20240305, with the zeros of month and day already in place.
    int n = d.year() * 10000 + d.month() * 100 + d.day();
    for (int i = 7; i >= 0; --i, n /= 10)
        out[i] = char16_t(u'0' + n % 10);
    return QString(reinterpret_cast<const QChar *>(out), 8);
}

// The common text form used by text comparisons, text output and problem examples. An untyped or
// null value gives an empty string, and a date-time loses its time of day.
QString valueText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::UnknownType: return {};
    case QMetaType::QDate: return dateText(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? dateText(t.date()) : t.toString("yyyyMMdd");
    }
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads as 0.3 and not
    // 0.30000000000000004.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.isNull() ? QString() : v.toString();
    }
}

// A client value as a number: null and blank read 0; unreadable text fails.
bool valueNumber(const QVariant &v, double *out)
{
    switch (v.typeId()) {
    case QMetaType::Double: *out = v.toDouble(); return true;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt: *out = v.toDouble(); return true;
    case QMetaType::UnknownType: *out = 0; return true;
    case QMetaType::Bool: *out = v.toBool() ? 1 : 0; return true;
    default: break;
    }
    QString s = valueText(v).trimmed();
    if (s.isEmpty()) {
        *out = 0;
        return true;
    }
    // On failure the output is set to 0 and false is returned, so a caller may report the text and
    // still carry on with a defined number.
    const auto d = sources::readClientNumber(s);
    *out = d.value_or(0);
    return d.has_value();
}

// Tries the date-only layouts first, then those with a time. The whole text has to fit a layout; a
// bare date becomes midnight, and text that fits none gives an invalid QDateTime, which callers
// test with isValid().
QDateTime parseDateTime(const QString &text)
{
    const QString s = text.trimmed();
    for (const char *f : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyyMMdd", "yyyy.MM.dd", "yyyy-M-d", "yyyy/M/d"}) {
        QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy/MM/dd hh:mm:ss"}) {
        QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

QDateTime valueDate(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return parseDateTime(valueText(v));
}

// Null and whitespace-only text count as empty, but a numeric 0 does not, although valueNumber()
// reads a null as 0 too.
bool isEmptyValue(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Handles the six ordering operators. The others return false, so a condition such as 含有 on a
// numeric or date field does not hold for any record.
template <typename T>
bool compareBy(int op, const T &l, const T &r)
{
    switch (op) {
    case Eq: return l == r;
    case Ne: return l != r;
    case Gt: return l > r;
    case Ge: return l >= r;
    case Lt: return l < r;
    case Le: return l <= r;
    default: return false;
    }
}

// Rounds to two decimals with halves going away from zero: 0.125 gives 0.13 and -0.125 gives
// -0.13.
double round2(double x)
{
    return std::round(x * 100.0) / 100.0;
}

} // namespace

// The position of a word is its operator number, so a word may not be moved or inserted without
// the same change to Op.
const QStringList &operatorWords()
{
    static const QStringList words{"等于", "不等于", "大于", "大于等于", "小于", "小于等于",
                                   "含有", "不含有", "为空", "不为空", "象",     "可视"};
    return words;
}

int operatorNumber(const QString &word)
{
    return operatorWords().indexOf(word.trimmed());
}

// Maps character codes 0 to 19 onto the characters from '0' upward, so code 7 becomes the digit 7
// and code 19 becomes 'C'. Codes from 20 up stay as they are.
QString turnDigits(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() < 20)
            c = QChar(c.unicode() + 48);
    return out;
}

// Strips spaces and control characters from both ends. Raw codes that turnDigits() converts lie in
// the same range, so turning has to come before trimming or those characters would be lost.
QString trimControl(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// Sorts mapped fields by where their values come from: the main table or constants alone, another
// table joined through conditions, or another table with no usable join. With main table A, an
// item from B is a lookup field if the conditions name both A and B, and is left out if there are
// none. Fields without items appear in no list.
FieldSorting sortFields(const TargetTable &table)
{
    FieldSorting out;
    for (const auto &f : table.fields) {
        const auto items = table.itemsOf(f.chinese);
        if (items.isEmpty())
            continue;
        // Names are gathered in upper case so that the lookups below ignore case.
        QSet<QString> condTables;
        for (const auto &c : table.conditionsOf(f.chinese)) {
            if (!c.leftTable.isEmpty())
                condTables.insert(c.leftTable.toUpper());
            if (!c.rightTable.isEmpty())
                condTables.insert(c.rightTable.toUpper());
        }
        bool other = false, unjoined = false;
        for (const auto &i : items) {
            // Constants and main-table items need no join, so they cannot make a field a lookup or
            // leave it out here.
            if (i.isConstant() || sameName(i.clientTable, table.mainTable))
                continue;
            other = true;
            if (!condTables.contains(i.clientTable.trimmed().toUpper()))
                unjoined = true;
        }
        // Conditions that name client tables but never the main table join nothing to it.
        if (!condTables.isEmpty() && !condTables.contains(table.mainTable.toUpper()))
            unjoined = true;
        if (unjoined)
            out.leftOut << f.chinese;
        else if (other)
            out.lookupFields << f.chinese;
        else
            out.mainFields << f.chinese;
    }
    return out;
}

// Counts each reported value but keeps just the first three examples, so memory stays bounded on
// large inputs. The order list remembers when a field was first seen, which fixes the order of the
// messages.
void ValueProblems::add(const QString &field, const QString &example)
{
    auto it = byField.find(field);
    if (it == byField.end()) {
        order << field;
        it = byField.insert(field, {});
    }
    ++it->count;
    if (it->examples.size() < 3)
        it->examples.append({where ? where() : QString(), example});
}

QStringList ValueProblems::messages() const
{
    QStringList out;
    for (const auto &f : order) {
        const auto &p = byField[f];
        QStringList shown;
        for (const auto &[place, text] : p.examples)
            shown << (place.isEmpty() ? QStringLiteral("“%1”").arg(text) : QStringLiteral("%1“%2”").arg(place, text));
        // The joined examples and the ellipsis go in with one arg() call, so a sequence like %4
        // inside a client value is not taken for a placeholder. The ellipsis appears when more
        // values were counted than kept.
        out << QStringLiteral("字段“%1”有%2个值无法读取为数值，按0计：%3%4")
                   .arg(f)
                   .arg(p.count)
                   .arg(shown.join(QStringLiteral("，")), p.count > p.examples.size() ? QStringLiteral("…") : QString());
    }
    return out;
}

// Has two ways to fail. Returning false with the error set stops the whole build; returning true
// with drop set leaves out this field and adds a warning. Both error and drop are written without
// a null check, so callers must pass valid pointers.
bool ConversionPlan::planConditions(const QString &field, const QVector<Condition> &conds, PlanEntry &entry,
                                    QString *error, bool *drop)
{
    for (const auto &c : conds) {
        PlannedCondition pc;
        // The connective must be exactly AND or OR in upper case, without surrounding spaces.
        if (c.connective != QLatin1String("AND") && c.connective != QLatin1String("OR")) {
            m_warnings << QStringLiteral("字段“%1”的条件连接词“%2”无效（应为AND或OR），该字段不转换").arg(field, c.connective);
            *drop = true;
            return true;
        }
        pc.isAnd = c.connective == QLatin1String("AND");
        pc.left = findField(m_catalogue, c.leftField);
        if (pc.left < 0) {
            *error = QStringLiteral("字段“%1”的条件引用了客户表“%2”中不存在的字段“%3”")
                         .arg(field, m_mainTable, c.leftField);
            return false;
        }
        // The left field's kind decides how both sides are compared later; the right field's kind
        // is not consulted.
        pc.leftKind = m_catalogue[pc.left].kind;
        pc.op = operatorNumber(c.op);
        if (pc.op < 0) {
            m_warnings << QStringLiteral("字段“%1”的条件运算符“%2”无效，该字段不转换").arg(field, c.op);
            *drop = true;
            return true;
        }
        // The two emptiness tests have no right side, so whatever was entered there is neither
        // looked up nor checked.
        if (pc.op != IsNull && pc.op != NotNull) {
            if (c.hasRightField()) {
                pc.right = findField(m_catalogue, c.rightField);
                if (pc.right < 0) {
                    *error = QStringLiteral("字段“%1”的条件引用了客户表“%2”中不存在的字段“%3”")
                                 .arg(field, m_mainTable, c.rightField);
                    return false;
                }
            } else {
                pc.constText = c.right;
                bool ok = true;
                // The constant is parsed here once, by the left field's kind, so conditionsHold()
                // need not parse it again for each record.
                switch (pc.leftKind) {
                case KindText: break;
                case KindDate:
                    pc.constDate = parseDateTime(c.right);
                    ok = pc.constDate.isValid();
                    break;
                case KindInteger:
                case KindNumber: pc.constNumber = c.right.trimmed().toDouble(&ok); break;
                default: ok = false;
                }
                // Visible compares text whatever the kind, so a constant that does not parse as a
                // date or number is still acceptable to it.
                if (!ok && pc.op != Visible) {
                    m_warnings << QStringLiteral("字段“%1”的条件值“%2”与字段“%3”的类型不符，该字段不转换")
                                      .arg(field, c.right, c.leftField);
                    *drop = true;
                    return true;
                }
            }
        }
        entry.conditions << pc;
    }
    return true;
}

// Follows the same failure rules as planConditions(): false with an error stops the build, while
// drop with true skips the field.
bool ConversionPlan::planItems(const QString &field, const QVector<ValueItem> &items, int typeCode,
                               PlanEntry &entry, QString *error, bool *drop)
{
    for (const auto &item : items) {
        PlannedItem pi;
        pi.subtract = item.subtract;
        pi.digitTurn = item.digitTurn;
        pi.pass = item.pass;
        pi.replacements = item.replacements;
        if (item.clientField.trimmed().isEmpty()) {
            m_warnings << QStringLiteral("字段“%1”有空的对应项，该字段不转换").arg(field);
            *drop = true;
            return true;
        }
        pi.field = findField(m_catalogue, item.clientField);
        if (pi.field < 0 && !item.isConstant()) {
            *error = QStringLiteral("字段“%1”的对应项引用了客户表“%2”中不存在的字段“%3”")
                         .arg(field, m_mainTable, item.clientField);
            return false;
        }
        // A constant item, whose text matched no catalogue field. The negative index is how
        // evaluate() recognises it.
        if (pi.field < 0) {
            pi.constant = item.clientField;
            bool ok = true;
            // Types 2 and 5 are summed as reals and type 4 as whole numbers, so their constants
            // must parse now; for other types the text is used as it stands.
            if (typeCode == 2 || typeCode == 5)
                pi.number = item.clientField.trimmed().toDouble(&ok);
            else if (typeCode == 4)
                pi.integer = item.clientField.trimmed().toLongLong(&ok);
            if (!ok) {
                m_warnings << QStringLiteral("字段“%1”的自定义值“%2”不是%3，该字段不转换")
                                  .arg(field, item.clientField, typeCode == 4 ? "整数" : "数值");
                *drop = true;
                return true;
            }
        }
        // A size of 0, a range covering the full size, a start below 1 or a start not before the
        // end all mean the whole value is taken.
        bool whole = item.size == 0 || (item.start == 1 && item.end == item.size) || item.start < 1
            || item.start >= item.end;
        if (!whole) {
            // Positions in the mapping count from 1 and include the end, while mid() wants an
            // offset and a length: 3 to 6 of 10 becomes offset 2, count 4.
            pi.partStart = item.start - 1;
            pi.partCount = item.end - item.start + 1;
        }
        entry.items << pi;
    }
    return true;
}

// Starts afresh, so earlier entries and warnings are lost, including those from addTemporary().
// Requested names unknown to the table are skipped without a warning. When it returns false, the
// entries planned before the failing field are still in the list, so the plan should not be used.
bool ConversionPlan::build(const TargetTable &table, const QStringList &fields,
                           const QVector<ClientField> &catalogue, QString *error)
{
    m_catalogue = catalogue;
    m_mainTable = table.mainTable;
    m_entries.clear();
    m_warnings.clear();
    dates = table.dates;
    for (const auto &name : fields) {
        const TargetField *f = table.field(name);
        if (!f)
            continue;
        PlanEntry entry;
        entry.field = f->chinese;
        entry.column = f->physical;
        entry.typeCode = f->typeCode;
        bool drop = false;
        if (!planConditions(f->chinese, table.conditionsOf(f->chinese), entry, error, &drop))
            return false;
        if (!drop && !planItems(f->chinese, table.itemsOf(f->chinese), f->typeCode, entry, error, &drop))
            return false;
        if (!drop)
            m_entries << entry;
    }
    return true;
}

// Appends an unconditional copy of one catalogue field. It has to follow build(), which clears the
// entries and supplies the catalogue the index refers to.
void ConversionPlan::addTemporary(const QString &column, int catalogueIndex, int kind)
{
    PlanEntry entry;
    entry.field = m_catalogue.value(catalogueIndex).name;
    entry.column = column;
    // Kinds other than KindInteger serve directly as type codes, so the numbering of the kinds
    // must stay in step with the codes evaluate() switches on.
    entry.typeCode = kind == KindInteger ? 4 : kind;
    entry.temporary = true;
    PlannedItem item;
    item.field = catalogueIndex;
    entry.items << item;
    m_entries << entry;
}

// Returns the catalogue index if the entry is a bare copy of one field, otherwise -1.
// evaluatePlain() applies no conditions, parts, replacements, passes or sign, so any new item
// option that alters a value must be ruled out here as well.
int ConversionPlan::plainField(int e) const
{
    const PlanEntry &entry = m_entries[e];
    if (entry.typeCode == 0 || !entry.conditions.isEmpty() || entry.items.size() != 1)
        return -1;
    const PlannedItem &i = entry.items[0];
    if (i.field < 0 || i.subtract || i.partStart >= 0 || i.digitTurn || i.pass != 0 || !i.replacements.isEmpty())
        return -1;
    return i.field;
}

// Lists the catalogue indexes the plan reads, ascending and without duplicates. With plainToo
// false, plain entries are passed over, but a field they share with another entry is still listed.
QVector<int> ConversionPlan::usedFields(bool plainToo) const
{
    QSet<int> used;
    for (int n = 0; n < m_entries.size(); ++n) {
        if (!plainToo && plainField(n) >= 0)
            continue;
        const PlanEntry &e = m_entries[n];
        for (const auto &i : e.items)
            if (i.field >= 0)
                used.insert(i.field);
        for (const auto &c : e.conditions) {
            used.insert(c.left);
            if (c.right >= 0)
                used.insert(c.right);
        }
    }
    QVector<int> out(used.begin(), used.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Marks a field if it is read for digit turning or as the left side of a Visible condition and in
// no other way. One ordinary use elsewhere clears it.
QVector<bool> ConversionPlan::digitFields() const
{
    QVector<bool> digits(m_catalogue.size(), false), other(m_catalogue.size(), false);
    for (const PlanEntry &e : m_entries) {
        for (const auto &i : e.items)
            if (i.field >= 0)
                (i.digitTurn ? digits : other)[i.field] = true;
        for (const auto &c : e.conditions) {
            if (c.left >= 0)
                (c.op == Visible ? digits : other)[c.left] = true;
            if (c.right >= 0)
                other[c.right] = true;
        }
    }
    for (int i = 0; i < digits.size(); ++i)
        digits[i] = digits[i] && !other[i];
    return digits;
}

// Marks fields whose content matters beyond free text: those feeding an entry not judged free
// text, and those tested by a condition. Temporary entries skip the free-text test and so mark
// their field.
QVector<bool> ConversionPlan::keyFields() const
{
    QVector<bool> key(m_catalogue.size(), false);
    for (const PlanEntry &e : m_entries) {
        const bool freeText = !e.temporary && isFreeTextField(e.field, e.typeCode);
        for (const auto &i : e.items)
            if (i.field >= 0 && !freeText)
                key[i.field] = true;
        for (const auto &c : e.conditions) {
            if (c.left >= 0)
                key[c.left] = true;
            if (c.right >= 0)
                key[c.right] = true;
        }
    }
    return key;
}

bool isFreeTextField(const QString &chinese, int typeCode)
{
    if (typeCode != 1 && typeCode != 6)
        return false;
    // Code-like words are tested before the descriptive ones, so a name holding both, such as
    // 名称编码, is not free text. With neither kind of word, type 6 counts as free text and type 1
    // does not.
    for (const char *code : {"编码", "编号", "代码", "代号", "号码", "类型", "方向"})
        if (chinese.contains(QString::fromUtf8(code)))
            return false;
    for (const char *text : {"摘要", "名称", "说明", "备注", "附注", "内容", "用途", "姓名", "地址"})
        if (chinese.contains(QString::fromUtf8(text)))
            return true;
    return typeCode == 6;
}

// Prefers the line number; a line of 0 or less means there is none, and the record number is shown
// instead.
QString clientPlace(const QString &table, qint64 record, qint64 line)
{
    return line > 0 ? QStringLiteral("%1 第 %2 行").arg(table).arg(line)
                    : QStringLiteral("%1 第 %2 条记录").arg(table).arg(record);
}

// Falls back to the caller's table name and running count where the cursor gives no source file or
// record number.
QString clientPlace(const ClientCursor &cursor, const QString &shown, qint64 read)
{
    const QString file = cursor.sourceFile();
    const qint64 record = cursor.sourceRecord();
    return clientPlace(file.isEmpty() ? shown : file, record > 0 ? record : read, cursor.sourceLine());
}

// Keeps a full count but at most three places, in the same way as ValueProblems::add().
void GarbledText::add(const QString &field, const QString &place)
{
    auto it = byField.find(field);
    if (it == byField.end()) {
        order << field;
        it = byField.insert(field, {});
    }
    ++it->count;
    if (it->places.size() < 3)
        it->places << place;
}

QStringList GarbledText::messages() const
{
    QStringList out;
    for (const auto &f : order) {
        const Field &g = byField[f];
        if (g.count == 0)
            continue;  // a lookup record no row took
        out << QStringLiteral("字段“%1”有 %2 个值含有按文件编码无法识别的字节，已保留并以“\uFFFD”标出：%3%4")
                   .arg(f)
                   .arg(g.count)
                   .arg(g.places.join(QStringLiteral("，")), g.count > g.places.size() ? QStringLiteral("…") : QString());
    }
    return out;
}

// Each connective links its condition to everything after it, so the list groups from the right: A
// AND B OR C means A AND (B OR C), and A OR B AND C means A OR (B AND C). That is why a false AND
// or a true OR can end the loop at once. An empty list holds, and the last condition's own
// connective has no effect.
bool ConversionPlan::conditionsHold(const PlanEntry &entry, const QVariant *record) const
{
    bool result = true;
    for (const auto &c : entry.conditions) {
        const QVariant &left = record[c.left];
        bool r = false;
        if (c.op == IsNull) {
            r = isEmptyValue(left);
        } else if (c.op == NotNull) {
            r = !isEmptyValue(left);
        } else if (c.op == Visible) {
            QString rt = c.right >= 0 ? valueText(record[c.right]) : c.constText;
            r = c.leftKind != KindUnusable && turnDigits(valueText(left)) == rt;
        } else if (c.leftKind == KindInteger || c.leftKind == KindNumber) {
            double l = 0, rv = c.constNumber;
            // An unreadable number on either side makes the condition false, even for 不等于. A blank
            // reads as 0, so it equals a constant 0.
            bool ok = valueNumber(left, &l) && (c.right < 0 || valueNumber(record[c.right], &rv));
            r = ok && compareBy(c.op, l, rv);
        } else if (c.leftKind == KindDate) {
            QDateTime l = valueDate(left);
            QDateTime rv = c.right >= 0 ? valueDate(record[c.right]) : c.constDate;
            // Invalid dates are excluded before comparing, so an unreadable date fails under 不等于
            // too.
            r = l.isValid() && rv.isValid() && compareBy(c.op, l, rv);
        } else if (c.leftKind == KindText) {
            // Text is compared as it stands, with case and surrounding spaces significant.
            QString l = valueText(left);
            QString rv = c.right >= 0 ? valueText(record[c.right]) : c.constText;
            switch (c.op) {
            case Contains: r = l.contains(rv); break;
            case NotContains: r = !l.contains(rv); break;
            case BeginsWith: r = l.startsWith(rv); break;
            default: r = compareBy(c.op, l, rv);
            }
        }
        result = r;
        if (c.isAnd && !r)
            return false;
        if (!c.isAnd && r)
            return true;
    }
    return result;
}

// Reads a plain entry straight from the cursor without building a QVariant. False means no result
// was produced and the caller must use evaluate(). For text, the value is left in the utf8 buffer
// and out receives just the kind, so the buffer must be used before the next call clears it.
bool ConversionPlan::evaluatePlain(int e, const ClientCursor &cursor, int column, PlainValue &out,
                                   std::string &utf8) const
{
    const PlanEntry &entry = m_entries[e];
    switch (entry.typeCode) {
    case 2:
    case 5:
    case 4: {
        double v = 0;
        if (!cursor.plainNumber(column, &v))
            return false;
        // Summed from 0 as evaluate() sums, so that -0 comes out as 0.
        if (entry.typeCode == 4) {
            qint64 isum = 0;
            isum += qint64(std::llround(v));
            out.kind = OutValue::Integer;
            out.integer = isum;
        } else {
            double sum = 0;
            sum += v;
            out.kind = OutValue::Real;
            out.real = round2(sum);
        }
        return true;
    }
    default: {
        utf8.clear();
        if (!cursor.plainText(column, utf8))
            return false;
        if (utf8.empty()) {
            out.kind = OutValue::Null;
            return true;
        }
        // A date other than eight digits under the layout yyyyMMdd is
        // rewritten by evaluate(); one that names no day is judged there.
        if (entry.typeCode == 3
            && (dates.hasSeparator() || dates.format != QLatin1String("YYYYMMDD")
                || !isDay(utf8.data(), qsizetype(utf8.size()), true)))
            return false;
        out.kind = OutValue::Text;
        return true;
    }
    }
}

// Computes one entry for one record. A type of 0, failed conditions, no item in this pass, or text
// that ends up empty all return the untouched default value. Unreadable numbers are reported to
// problems and counted as 0.
OutValue ConversionPlan::evaluate(int e, const QVariant *record, int pass, int passes,
                                  ValueProblems &problems) const
{
    const PlanEntry &entry = m_entries[e];
    OutValue out;
    if (entry.typeCode == 0 || !conditionsHold(entry, record))
        return out;
    // A split record's pass takes its own items and those that are not split.
    auto inPass = [&](const PlannedItem &i) { return passes <= 1 || i.pass == 0 || i.pass == pass; };
    // Tells a sum of 0 apart from having had nothing to add in this pass.
    bool any = false;
    switch (entry.typeCode) {
    case 2:
    case 5:
    case 4: {
        double sum = 0;
        qint64 isum = 0;
        for (const auto &i : entry.items) {
            if (!inPass(i))
                continue;
            any = true;
            double v = 0;
            if (i.field < 0) {
                v = entry.typeCode == 4 ? double(i.integer) : i.number;
            } else if (!i.replacements.isEmpty()) {
                // Replacements come before the number is read, so they can turn client text into
                // something readable; a reported example therefore shows the replaced text.
                const QString s = applyReplacements(i.replacements, valueText(record[i.field]));
                if (!valueNumber(s, &v)) {
                    problems.add(entry.field, s);
                    v = 0;
                }
            } else if (!valueNumber(record[i.field], &v)) {
                problems.add(entry.field, valueText(record[i.field]));
                v = 0;
            }
            if (entry.typeCode == 4) {
                // Whole numbers are rounded item by item before adding, so 1.5 + 1.5 gives 4.
                // Reals are added first and rounded once at the end, so 0.004 + 0.004 gives 0.01.
                qint64 n = qint64(std::llround(v));
                isum += i.subtract ? -n : n;
            } else {
                sum += i.subtract ? -v : v;
            }
        }
        if (!any)
            return out;
        if (entry.typeCode == 4) {
            out.kind = OutValue::Integer;
            out.integer = isum;
        } else {
            out.kind = OutValue::Real;
            out.real = round2(sum);
        }
        return out;
    }
    default: {
        QString s;
        for (const auto &i : entry.items) {
            if (!inPass(i))
                continue;
            QString piece = i.field < 0 ? i.constant : valueText(record[i.field]);
            // The order matters: the part is cut by its position in the client's value, so digit
            // turning and replacements, which may change the length, come afterwards.
            if (i.partStart >= 0)
                piece = piece.mid(i.partStart, i.partCount);
            if (i.digitTurn)
                piece = turnDigits(piece);
            if (i.field >= 0)
                piece = applyReplacements(i.replacements, piece);
            // Lets a date be assembled from separate fields: 2024, 3 and 5 join as 20240305 and
            // not 202435.
            if (entry.typeCode == 3 && piece.size() == 1)
                piece.prepend(QLatin1Char('0'));
            s += piece;
        }
        // Trimming waits until the pieces are joined, so spaces between pieces survive and just
        // the outer ends are cleaned.
        s = trimControl(s);
        // The date is rewritten after joining because its parts may come from several items; an
        // empty result is left alone and becomes the default value below.
        if (entry.typeCode == 3 && !s.isEmpty())
            s = trimControl(rewriteDate(s, dates));
        if (s.isEmpty())
            return out;
        out.kind = OutValue::Text;
        out.text = s;
        return out;
    }
    }
}

} // namespace ad::import
