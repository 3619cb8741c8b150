/*
 * Rebuilds a conversion template from its rows in the system database as one in-memory
 * ConversionTemplate. load() works from the outside in: source row, chains, target tables, then
 * for each table its fields, main table, dates, value items, replacement rules and conditions. The
 * order counts, since a table draws its chained tables from the chains, and replacement rules
 * attach to value items already in place. Loading can also write: a password found in the source
 * row goes to PasswordStore and is blanked in the database.
 */
#include "import/template_store.h"

#include "import/data_interface_form.h"
#include "import/password_store.h"

#include <QFileInfo>
#include <QSet>

namespace ad::import {

namespace {

const QString kCustom = QStringLiteral("自定义");

// Whole numbers are read directly, other numbers through a double cut toward zero: "3" gives 3,
// "2.7" gives 2, and NULL, blanks or words give 0.
int toInt(const QVariant &v)
{
    bool ok = false;
    int n = v.toString().trimmed().toInt(&ok);
    if (ok)
        return n;
    double d = v.toString().trimmed().toDouble(&ok);
    return ok ? int(d) : 0;
}

// Folds NULL into an empty string, so code that must tell the two apart tests the QVariant itself,
// as the condition loop in load() does.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// "凭证表->KMBH" → table, field; a constant gives two empty parts.
std::pair<QString, QString> splitOperand(const QString &operand)
{
    // The first arrow splits, so "A->B->C" gives "A" and "B->C".
    int at = operand.indexOf(QStringLiteral("->"));
    if (at < 0)
        return {};
    return {operand.left(at).trimmed(), operand.mid(at + 2).trimmed()};
}

} // namespace

bool ValueItem::isConstant() const
{
    return clientTable.trimmed() == kCustom;
}

// The first matching rule wins and its result is not fed to later rules: with A→B and B→C, "A"
// becomes "B". Both sides are trimmed for the comparison, which respects case, but the returned
// text keeps its spaces.
QString applyReplacements(const QVector<QPair<QString, QString>> &rules, const QString &value)
{
    for (const auto &[from, to] : rules)
        if (value.trimmed() == from.trimmed())
            return to;
    return value;
}

// The pointer leads into `fields`, so it holds only while that vector is unchanged. Null when no
// field has the name.
const TargetField *TargetTable::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.chinese.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TargetTable *ConversionTemplate::table(const QString &chinese) const
{
    for (const auto &t : tables)
        if (t.chinese.compare(chinese, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// A template without a source row keeps an empty extent and therefore also counts as a full
// conversion.
bool ConversionTemplate::fullRecreate() const
{
    QString e = extent.trimmed();
    return e.isEmpty() || e == QStringLiteral("全转") || e == QStringLiteral("预转");
}

TemplateStore::TemplateStore(db::Database &system, const QString &schema) : m_db(system), m_schema(schema) {}

// Only the schema is quoted; the table name goes into the SQL as it stands, so pass literals.
QString TemplateStore::t(const char *table) const
{
    return db::quoteIdentifier(m_schema) + "." + QLatin1String(table);
}

// A row in either table is enough. A template with structure rows in SJMB but no MBXMK entry can
// thus be loaded although names() does not list it.
bool TemplateStore::exists(const QString &name)
{
    return m_db.scalar("SELECT count(*) FROM " + t("SJMB") + " WHERE MBMC = ? COLLATE NOCASE", {name}).toInt() > 0
        || m_db.scalar("SELECT count(*) FROM " + t("MBXMK") + " WHERE MBMC = ? COLLATE NOCASE", {name}).toInt() > 0;
}

QStringList TemplateStore::names()
{
    QStringList out;
    for (const auto &r : m_db.rows("SELECT MBMC FROM " + t("MBXMK") + " ORDER BY BH, MBMC"))
        out << text(r[0]);
    return out;
}

QString sourceKey(const DataSourceSettings &source)
{
    // A path takes precedence over type and connection. canonicalFilePath() is empty for a path
    // that does not exist, hence the fallback to the absolute path.
    if (!source.path.trimmed().isEmpty()) {
        const QFileInfo fi(source.path.trimmed());
        const QString real = fi.canonicalFilePath();
        return real.isEmpty() ? fi.absoluteFilePath() : real;
    }
    if (source.type.trimmed().isEmpty() && source.connection.trimmed().isEmpty())
        return {};
    // The password is left out, so the key neither reveals it nor changes when load() moves it out
    // of the connection string.
    return source.type.trimmed() + '|' + DataLink::splitPassword(source.connection).first.trimmed();
}

ConversionTemplate TemplateStore::load(const QString &name)
{
    if (!exists(name))
        throw db::DbError(QStringLiteral("没有转换模板“%1”").arg(name));
    ConversionTemplate tpl;
    tpl.name = name;

    auto source = m_db.rows("SELECT TYPE, PATH, CONSTR, YH, KL, ZHLX FROM " + t("SJLY")
                                + " WHERE MBMC = ? COLLATE NOCASE",
                            {name});
    if (!source.isEmpty()) {
        const auto &r = source.first();
        // The values are positional: the SELECT order must stay the member order of
        // DataSourceSettings.
        tpl.source = {text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4])};
        tpl.extent = text(r[5]);
        // A password left in clear by older data moves to the secret store.
        auto [constr, inString] = DataLink::splitPassword(tpl.source.connection);
        // A password in its own column wins over one inside the connection string.
        const QString password = tpl.source.password.isEmpty() ? inString : tpl.source.password;
        if (!password.isEmpty() || constr != tpl.source.connection) {
            // Stored before the row is blanked: if storing throws, the database still holds the
            // password.
            PasswordStore::instance().store(name, password);
            m_db.execute("UPDATE " + t("SJLY") + " SET CONSTR = ?, KL = '' WHERE MBMC = ? COLLATE NOCASE",
                         {constr, name});
            tpl.source.connection = constr;
            tpl.source.password = password;  // for this run only
        }
        tpl.sourceKey = sourceKey(tpl.source);
    }

    for (const auto &r : m_db.rows("SELECT KKMC, CLMC FROM " + t("SJCL")
                                       + " WHERE MBMC = ? COLLATE NOCASE ORDER BY CLMC",
                                   {name})) {
        QString key = text(r[0]).trimmed().toUpper(), c = text(r[1]).trimmed();
        // The entry is created even if the row's CLMC turns out blank. Names differing only in
        // case are kept once, in the first spelling read.
        auto &list = tpl.chains[key];
        bool dup = false;
        for (const auto &x : list)
            dup = dup || x.compare(c, Qt::CaseInsensitive) == 0;
        if (!c.isEmpty() && !dup)
            list << c;
    }

    // Table rows, then field rows; a table is addressed by its Chinese name.
    for (const auto &r : m_db.rows("SELECT XKBH, XKMC, XKZC, ZHYN FROM " + t("SJMB")
                                       + " WHERE MBMC = ? COLLATE NOCASE AND XZBH IS NULL ORDER BY XKBH",
                                   {name})) {
        // A NULL XZBH marks the row of the table itself; the rows with a number are its fields,
        // tied to it by XKBH.
        TargetTable table;
        table.number = toInt(r[0]);
        table.physical = text(r[1]).trimmed();
        table.chinese = text(r[2]).trimmed();
        table.convert = text(r[3]).trimmed() == QStringLiteral("是");
        tpl.tables << table;
    }
    for (auto &table : tpl.tables) {
        for (const auto &r : m_db.rows("SELECT XZBH, XZMC, XZZC, XZLX, XZCD, XZLZ, XZBS, XZSY FROM " + t("SJMB")
                                           + " WHERE MBMC = ? COLLATE NOCASE AND XKBH = ? AND XZBH IS NOT NULL"
                                             " ORDER BY XZBH",
                                       {name, table.number})) {
            TargetField f;
            f.number = toInt(r[0]);
            f.physical = text(r[1]).trimmed();
            f.chinese = text(r[2]).trimmed();
            f.typeCode = toInt(r[3]);
            f.length = toInt(r[4]);
            f.typeWord = text(r[5]);
            f.displayMark = text(r[6]);
            f.indexed = text(r[7]);
            table.fields << f;
        }

        auto main = m_db.rows("SELECT KKMC, MAXREC FROM " + t("SJZK")
                                  + " WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE AND ID1 = 0"
                                    " ORDER BY rowid LIMIT 1",
                              {name, table.chinese});
        if (!main.isEmpty()) {
            table.mainTable = text(main[0][0]).trimmed();
            // The word "NULL" stored as text also means no main table, though mainTable keeps it.
            table.hasMainRow = !table.mainTable.isEmpty() && table.mainTable.toUpper() != QLatin1String("NULL");
            table.maxrec = toInt(main[0][1]);
        }

        // The main table is left out of its own chain, so `chained` holds only the additional
        // tables.
        for (const auto &c : tpl.chains.value(table.chinese.toUpper()))
            if (c.compare(table.mainTable, Qt::CaseInsensitive) != 0)
                table.chained << c;

        auto dates = m_db.rows("SELECT RQ, RQF FROM " + t("SJCS")
                                   + " WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE"
                                     " ORDER BY rowid LIMIT 1",
                               {name, table.chinese});
        if (!dates.isEmpty())
            table.dates = DateLayout::from(text(dates[0][0]), text(dates[0][1]));

        for (const auto &r : m_db.rows("SELECT XZZC, ID2, ANDOR, KKMC, KZMC, ID1, ID3, ID4, TJ, NOWREC FROM "
                                           + t("SJDY")
                                           + " WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE"
                                             " AND XZZC IS NOT NULL ORDER BY XZZC, ID2, rowid",
                                       {name, table.chinese})) {
            ValueItem item;
            item.order = toInt(r[1]);
            item.subtract = text(r[2]).trimmed() == QLatin1String("-");
            item.clientTable = text(r[3]).trimmed();
            // Not trimmed, because for a constant this is the value itself and its spaces count.
            item.clientField = text(r[4]);
            item.start = toInt(r[5]);
            item.end = toInt(r[6]);
            item.size = toInt(r[7]);
            item.digitTurn = text(r[8]).trimmed() == QLatin1String("1");
            item.pass = toInt(r[9]);
            // Rows arrive sorted by ID2 within a field, so appending keeps the items in that
            // order. itemsOf() upper-cases its argument to match this key.
            table.items[text(r[0]).trimmed().toUpper()] << item;
        }

        for (const auto &r : m_db.rows("SELECT XZZC, KKMC, KZMC, CLNR FROM " + t("SJZDCL")
                                           + " WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE"
                                             " AND CLLX = '替换' ORDER BY rowid",
                                       {name, table.chinese})) {
            const QString rule = text(r[3]);
            // Splits at the first equals sign: "01=A=B" turns "01" into "A=B".
            const int eq = rule.indexOf(QLatin1Char('='));
            // find() rather than operator[], so a rule for a field without items adds no empty
            // entry.
            auto found = table.items.find(text(r[0]).trimmed().toUpper());
            if (eq < 0 || found == table.items.end())
                continue;
            // The rule goes to every item of the field that reads the same client table and field.
            for (auto &item : *found)
                if (item.clientTable.compare(text(r[1]).trimmed(), Qt::CaseInsensitive) == 0
                    && item.clientField.trimmed().compare(text(r[2]).trimmed(), Qt::CaseInsensitive) == 0)
                    item.replacements << qMakePair(rule.left(eq), rule.mid(eq + 1));
        }

        // Conditions are selected by ZDZC; incomplete ones (no connective, left
        // operand or operator, or no right operand where one is needed) do not count.
        for (const auto &r : m_db.rows("SELECT ZDZC, XZZC, TJID, ANDOR, TJ1, TJ, TJ2, KKMC1, KZMC1, KKMC2, KZMC2 FROM "
                                           + t("SJTJ")
                                           + " WHERE MBMC = ? COLLATE NOCASE AND XKZC = ? COLLATE NOCASE"
                                             " ORDER BY TJID, rowid",
                                       {name, table.chinese})) {
            QString field = text(r[0]).trimmed();
            if (field.isEmpty())
                field = text(r[1]).trimmed();
            Condition c;
            c.order = toInt(r[2]);
            c.connective = text(r[3]).trimmed();
            QString tj1 = text(r[4]);
            c.op = text(r[5]).trimmed();
            c.right = text(r[6]);
            // Tested on the raw columns because text() hides NULL. An empty string stored there
            // passes.
            if (r[3].isNull() || r[4].isNull() || r[5].isNull())
                continue;
            bool unary = c.op == QStringLiteral("为空") || c.op == QStringLiteral("不为空");
            if (r[6].isNull() && !unary)
                continue;
            c.leftTable = text(r[7]).trimmed();
            c.leftField = text(r[8]).trimmed();
            // The separate columns win; only without a field name is the operand text parsed, and
            // then the table is replaced too.
            if (c.leftField.isEmpty())
                std::tie(c.leftTable, c.leftField) = splitOperand(tj1);
            c.rightTable = text(r[9]).trimmed();
            c.rightField = text(r[10]).trimmed();
            // A constant such as "100" has no arrow, so both parts end up empty, hasRightField()
            // is false and `right` carries the value.
            if (c.rightField.isEmpty())
                std::tie(c.rightTable, c.rightField) = splitOperand(c.right);
            table.conditions[field.toUpper()] << c;
        }
    }
    return tpl;
}

} // namespace ad::import
