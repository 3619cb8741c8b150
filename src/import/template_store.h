#pragma once

#include "import/date_rules.h"
#include "platform/db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ad::import {

// One field of a target table (SJMB field row).
struct TargetField {
    int number = 0;        // XZBH: column order
    QString physical;      // XZMC
    QString chinese;       // XZZC: the key of items and conditions
    int typeCode = 1;      // XZLX
    int length = 0;        // XZCD
    QString typeWord;      // XZLZ
    QString displayMark;   // XZBS
    QString indexed;       // XZSY
};

// One value item of a target field (SJDY).
struct ValueItem {
    int order = 0;           // ID2
    bool subtract = false;   // ANDOR "-"
    QString clientTable;     // KKMC, or "自定义"
    QString clientField;     // KZMC: field name or the constant itself
    int start = 0, end = 0, size = 0;  // ID1, ID3, ID4 (empty reads 0)
    bool digitTurn = false;  // TJ "1"
    int pass = 0;            // NOWREC: 0 = every pass
    // "替换" rules (SJZDCL) of the item: a value equal to the first becomes the second.
    QVector<QPair<QString, QString>> replacements;

    bool isConstant() const;
};

// The value after substitution rules; `value` itself when none applies.
QString applyReplacements(const QVector<QPair<QString, QString>> &rules, const QString &value);

// One condition of a target field (SJTJ).
struct Condition {
    int order = 0;       // TJID
    QString connective;  // ANDOR: "AND" / "OR"
    QString op;          // TJ: one of the twelve words
    QString leftTable, leftField;    // KKMC1, KZMC1
    QString right;                   // TJ2 as written
    QString rightTable, rightField;  // KKMC2, KZMC2 (empty for a constant)

    bool hasRightField() const { return !rightField.isEmpty(); }
};

// One target table of a template with its mapping.
struct TargetTable {
    int number = 0;      // XKBH
    QString physical;    // XKMC
    QString chinese;     // XKZC
    bool convert = false;  // ZHYN "是"
    QVector<TargetField> fields;  // in XZBH order

    QString mainTable;  // SJZK.KKMC of the ID1 = 0 row; empty when none
    bool hasMainRow = false;
    int maxrec = 0;     // SJZK.MAXREC
    QStringList chained;  // SJCL.CLMC in name order
    DateLayout dates;     // first SJCS row
    QHash<QString, QVector<ValueItem>> items;       // by target field (upper-cased)
    QHash<QString, QVector<Condition>> conditions;  // by target field (upper-cased)

    int passes() const { return maxrec >= 2 ? maxrec : 1; }
    const TargetField *field(const QString &chinese) const;
    QVector<ValueItem> itemsOf(const QString &field) const { return items.value(field.toUpper()); }
    QVector<Condition> conditionsOf(const QString &field) const { return conditions.value(field.toUpper()); }
};

// The client data source a template names (SJLY).
struct DataSourceSettings {
    QString type, path, connection, user, password;
};
// What names one client source whatever spelling leads to it: a folder or
// file by its real path, an ODBC source by its name and connection; empty
// when none is set.
QString sourceKey(const DataSourceSettings &source);

// A conversion template read as plain structures.
struct ConversionTemplate {
    QString name;
    QString extent;  // SJLY.ZHLX: "全转" (also empty), "预转" or another word
    DataSourceSettings source;
    // The source as the template names it (sourceKey), kept when a text
    // import's database stands in for `source`: a run records it.
    QString sourceKey;
    QVector<TargetTable> tables;  // in XKBH order
    // SJCL rows by KKMC (upper-cased): a target's Chinese name, or a client
    // table whose lookup copy also reads the chained tables.
    QHash<QString, QStringList> chains;

    const TargetTable *table(const QString &chinese) const;
    bool fullRecreate() const;  // 全转 or 预转
    bool preview() const { return extent.trimmed() == QStringLiteral("预转"); }
};

// Reads conversion templates from the system database.
class TemplateStore {
public:
    explicit TemplateStore(db::Database &system, const QString &schema = "main");

    bool exists(const QString &name);
    QStringList names();
    // Throws DbError with a Chinese message when the template does not exist.
    ConversionTemplate load(const QString &name);

private:
    QString t(const char *table) const;
    db::Database &m_db;
    QString m_schema;
};

} // namespace ad::import
