/*
 * Converts a value item between its editor text, the ItemText fields and a stored row. parse peels
 * the sign and table off the front and the marks off the end, and what is left is the field;
 * format puts them together again. In a row a whole field is stored as an explicit range, which
 * itemFromRow has to recognise so that the text comes back without braces.
 */
#include "import/item_text.h"
#include "import/template_rows.h"

#include <QRegularExpression>

namespace ad::import {

namespace {

const QString kCustom = QStringLiteral("自定义");

} // namespace

bool ItemText::isConstant() const
{
    return table.trimmed() == kCustom;
}

ItemText ItemText::parse(const QString &text)
{
    static const QRegularExpression passMark(QStringLiteral("\\(拆分(\\d+)\\)$"));
    // The closing bracket is optional, so a text ending in "(透视" counts as marked too.
    static const QRegularExpression seeMark(QStringLiteral("\\(透视\\)?$"));
    static const QRegularExpression partMark(QStringLiteral("\\{\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*\\}$"));
    ItemText item;
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-'))) {
        item.sign = rest[0];
        rest = rest.mid(1);
    }
    const int arrow = rest.indexOf(QStringLiteral("->"));
    if (arrow >= 0) {
        item.table = rest.left(arrow);
        rest = rest.mid(arrow + 2);
    }
    // This mark follows the part, so it is removed first. In "+PZ->KMDM{3,5}(拆分2)" the braces
    // reach the end, where partMark looks, only after "(拆分2)" is gone.
    if (auto m = passMark.match(rest); m.hasMatch()) {
        item.pass = m.captured(1).toInt();
        rest.chop(m.capturedLength());
    } else if (auto s = seeMark.match(rest); s.hasMatch()) {
        item.seeThrough = true;
        rest.chop(s.capturedLength());
    }
    // A fixed value has no size, so braces belong to the value itself.
    if (item.table.trimmed() != kCustom) {
        if (auto m = partMark.match(rest); m.hasMatch()) {
            item.start = m.captured(1).toInt();
            item.end = m.captured(2).toInt();
            rest.chop(m.capturedLength());
        }
    }
    item.field = rest;
    return item;
}

QString ItemText::format() const
{
    QString s = sign + table + QStringLiteral("->") + field;
    if (hasPart() && !isConstant())
        s += QStringLiteral("{%1,%2}").arg(start).arg(end);
    if (pass > 0)
        s += QStringLiteral("(拆分%1)").arg(pass);
    else if (seeThrough)
        s += QStringLiteral("(透视)");
    return s;
}

ItemRow itemRow(const ItemText &item, int size)
{
    ItemRow row;
    row.andor = QString(item.sign);
    row.kkmc = item.table;
    row.kzmc = item.field;
    row.nowrec = item.pass;
    row.tj = item.pass > 0 || item.seeThrough ? QStringLiteral("1") : QStringLiteral("0");
    if (size != 0) {
        row.id1 = item.hasPart() ? item.start : 1;
        row.id3 = item.hasPart() ? item.end : size;
        row.id4 = size;
    }
    return row;
}

ItemText itemFromRow(const QString &andor, const QString &kkmc, const QString &kzmc, const QVariant &id1,
                     const QVariant &id3, const QVariant &id4, const QString &tj, int nowrec)
{
    ItemText item;
    item.sign = andor.trimmed() == QLatin1String("-") ? QLatin1Char('-') : QLatin1Char('+');
    item.table = kkmc;
    item.field = kzmc;
    const int start = rows::number(id1), end = rows::number(id3), size = rows::number(id4);
    // A range that ends at the size and starts below 2 is the whole field: 1, 20, 20 gives no
    // part, while 3, 5, 20 gives {3,5}.
    if (!(end == size && start < 2) && !item.isConstant()) {
        item.start = start;
        item.end = end;
    }
    if (nowrec > 0)
        item.pass = nowrec;
    else if (tj.trimmed() == QLatin1String("1") && nowrec == 0)
        item.seeThrough = true;  // kept so that saving again writes the same TJ
    return item;
}

} // namespace ad::import
