#pragma once

#include <QString>
#include <QVariant>

namespace ad::import {

// The text of a value item as the mapping editor shows it:
// sign, client table (or "自定义"), "->", field (or a fixed value), then
// optionally "{start,end}" and "(拆分n)" or "(透视)". Only marks at the
// end of the text count, so a fixed value such as "(借)" stays whole.
struct ItemText {
    QChar sign = QLatin1Char('+');
    QString table;
    QString field;
    int start = 0, end = 0;   // both 0 without a "{start,end}" part
    int pass = 0;             // n of "(拆分n)", 0 without the mark
    bool seeThrough = false;  // "(透视)"

    static ItemText parse(const QString &text);
    QString format() const;

    bool isConstant() const;
    bool hasPart() const { return start != 0 || end != 0; }
    void swapSign() { sign = sign == QLatin1Char('-') ? QLatin1Char('+') : QLatin1Char('-'); }
};

// The stored form of an item (one SJDY row) and back. `size` is the client
// field's declared size (the tree node's data); 0 for fixed values.
struct ItemRow {
    QString andor, kkmc, kzmc;
    QVariant id1, id3, id4;  // null when not written
    QString tj;              // "0" / "1"
    int nowrec = 0;
};
ItemRow itemRow(const ItemText &item, int size);
ItemText itemFromRow(const QString &andor, const QString &kkmc, const QString &kzmc, const QVariant &id1,
                     const QVariant &id3, const QVariant &id4, const QString &tj, int nowrec);

} // namespace ad::import
