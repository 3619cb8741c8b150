/*
 * Writes a template's mapping as tab-separated lines and reads such text back. Loading has two
 * stages: all lines are first parsed into one block per target table without touching the
 * database, then the blocks are applied in a single transaction. Items, rules and conditions
 * belong to the field or item read last, so the order of the lines carries meaning. Writer and
 * reader must agree on keywords and column positions, and values that already match are mostly
 * left alone so that an unedited text changes no row.
 */
#include "import/mapping_text.h"

namespace ad::import {

namespace {

const QString kTab = QStringLiteral("\t");

// What the text says about one target table. The flags tell a missing line, which leaves the
// stored value alone, from one that is present but empty. maxrec needs no flag, since 0 means
// there is nothing to write.
struct TableBlock {
    QString name;
    bool hasMain = false, hasDates = false, hasChain = false;
    QString main, layout, separator;
    QStringList chained;
    int maxrec = 0;
    QVector<MappingField> tree;
    QHash<QString, QVector<ConditionRow>> conditions;  // by field
    struct Rule {
        QString field, kkmc, kzmc, from, to;
    };
    QVector<Rule> rules;
};

} // namespace

QString mappingText(MappingStore &store, const QStringList &tables)
{
    QString out;
    for (const QString &table : tables) {
        out += QStringLiteral("转入库") + kTab + table + "\n";
        const QString main = store.mainTable(table);
        if (!main.isEmpty())
            out += QStringLiteral("  主库") + kTab + main + "\n";
        const auto dates = store.dates(table);
        if (dates.exists)
            out += QStringLiteral("  日期格式") + kTab + dates.layout + kTab + QStringLiteral("分隔符") + kTab
                + dates.separator + "\n";
        for (const auto &c : store.chained(table))
            out += QStringLiteral("  串联") + kTab + c + "\n";
        const auto tree = store.treeshow(table);
        // The total is printed above the fields, so the tree is searched for a split item first.
        // Without one no total is written, in line with the save, which resets it to 0.
        bool split = false;
        for (const auto &f : tree)
            for (const auto &i : f.items)
                split = split || i.text.pass > 0;
        if (split)
            out += QStringLiteral("  拆分总计") + kTab + QString::number(store.getmaxrec(table)) + "\n";
        for (const auto &f : tree) {
            out += QStringLiteral("  字段") + kTab + f.name + "\n";
            for (const auto &i : f.items) {
                out += "    " + i.text.format() + kTab + QString::number(i.size) + "\n";
                // Rules are found by the item's client table and field and printed under it. Two
                // items on the same client field both list them; on loading, addReplacement turns
                // the second copy down.
                for (const auto &r : store.rules(table, f.name, i.text.table, i.text.field)) {
                    // Cuts at the first "=" only: "借=1" gives 借 and 1, "a=b=c" gives a and b=c,
                    // and "=0" gives an empty original value.
                    const int eq = r.clnr.indexOf(QLatin1Char('='));
                    if (r.cllx == QStringLiteral("替换") && eq >= 0)
                        out += QStringLiteral("      替换") + kTab + r.clnr.left(eq) + kTab + r.clnr.mid(eq + 1) + "\n";
                }
            }
            for (const auto &c : store.conditions(table, f.name))
                out += QStringLiteral("    条件") + kTab + QString::number(c.tjid) + kTab + c.andor + kTab + c.tj1 + kTab
                    + c.tj + kTab + c.tj2 + "\n";
        }
    }
    return out;
}

void loadMappingText(MappingStore &store, const QString &text)
{
    QVector<TableBlock> blocks;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // A line from a file with CRLF endings would otherwise keep the \r in its last column, and
        // condition values aren't trimmed later.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Strips leading spaces only. Tabs separate columns, and trailing ones stand for empty
        // values, so the line is never trimmed as a whole.
        while (line.startsWith(QLatin1Char(' ')))
            line = line.mid(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList cols = line.split(kTab);
        // Always throws, so the code after a failed check can rely on the condition. n counts from
        // 0, the message from 1.
        auto fail = [&](const QString &why) {
            throw db::DbError(QStringLiteral("第%1行：%2").arg(n + 1).arg(why));
        };
        const QString key = cols[0];
        if (key == QStringLiteral("转入库")) {
            if (cols.size() < 2 || cols[1].trimmed().isEmpty())
                fail(QStringLiteral("缺少转入库名称"));
            blocks << TableBlock{};
            blocks.last().name = cols[1].trimmed();
            continue;
        }
        if (blocks.isEmpty())
            fail(QStringLiteral("须先写“转入库”"));
        // Fetched anew for each line, because adding a block may move the others in memory.
        TableBlock &b = blocks.last();
        if (key == QStringLiteral("主库")) {
            b.hasMain = true;
            b.main = cols.value(1).trimmed();
        } else if (key == QStringLiteral("日期格式")) {
            b.hasDates = true;
            b.layout = cols.value(1);
            // Column 2 holds the word 分隔符, so the separator is in column 3. A missing column reads
            // as empty.
            b.separator = cols.value(3);
        } else if (key == QStringLiteral("串联")) {
            b.hasChain = true;
            b.chained << cols.value(1).trimmed();
        } else if (key == QStringLiteral("拆分总计")) {
            bool ok = false;
            b.maxrec = cols.value(1).toInt(&ok);
            if (!ok)
                fail(QStringLiteral("拆分总计应为整数"));
        } else if (key == QStringLiteral("字段")) {
            b.tree << MappingField{0, cols.value(1).trimmed(), {}};
        } else if (key.startsWith(QLatin1Char('+')) || key.startsWith(QLatin1Char('-'))) {
            if (b.tree.isEmpty())
                fail(QStringLiteral("对应项须写在“字段”之下"));
            if (!key.contains(QStringLiteral("->")))
                fail(QStringLiteral("对应项应写成 符号 客户库->字段：%1").arg(key));
            bool ok = true;
            // The size may be left out and is then 0, which is why ok starts as true.
            const int size = cols.size() > 1 ? cols[1].trimmed().toInt(&ok) : 0;
            if (!ok)
                fail(QStringLiteral("字段长度应为整数：%1").arg(cols[1]));
            b.tree.last().items << MappingItem{ItemText::parse(key), size};
        } else if (key == QStringLiteral("替换")) {
            if (b.tree.isEmpty() || b.tree.last().items.isEmpty() || cols.size() < 3)
                fail(QStringLiteral("替换须写在对应项之下，并给出原值和替换为"));
            const ItemText &item = b.tree.last().items.last().text;
            b.rules << TableBlock::Rule{b.tree.last().name, item.table, item.field, cols[1], cols[2]};
        } else if (key == QStringLiteral("条件")) {
            // Five columns are enough: an operator such as 为空 needs no value, and the sixth then
            // reads as empty.
            if (b.tree.isEmpty() || cols.size() < 5)
                fail(QStringLiteral("条件须写在“字段”之下：序号、AND/OR、字段名、条件、字段名或值"));
            bool ok = false;
            ConditionRow c;
            c.tjid = cols[1].toInt(&ok);
            if (!ok)
                fail(QStringLiteral("条件序号应为整数：%1").arg(cols[1]));
            c.andor = cols[2];
            c.tj1 = cols[3];
            c.tj = cols[4];
            c.tj2 = cols.value(5);
            b.conditions[b.tree.last().name] << c;
        } else {
            fail(QStringLiteral("不认识的行：%1").arg(key));
        }
    }

    db::Database &db = store.database();
    // Spans all blocks. An unknown name in a later table leaves before the commit, so earlier
    // tables aren't kept either.
    db::Transaction tx(db);
    const QStringList known = store.targetTables();
    for (auto &b : blocks) {
        // Table names must match exactly, while field names below are compared without regard to
        // case.
        const int at = known.indexOf(b.name);
        if (at < 0)
            throw db::DbError(QStringLiteral("模板“%1”没有转入库“%2”").arg(store.templateName(), b.name));
        b.name = known[at];
        // Fields keep the editor's order; a field the text leaves out has no items.
        QVector<MappingField> tree = store.treeshow(b.name);
        for (auto &f : tree)
            f.items.clear();
        for (const auto &given : b.tree) {
            auto found = std::find_if(tree.begin(), tree.end(), [&](const MappingField &f) {
                return f.name.compare(given.name, Qt::CaseInsensitive) == 0;
            });
            if (found == tree.end())
                throw db::DbError(QStringLiteral("转入库“%1”没有字段“%2”").arg(b.name, given.name));
            // Replaces the whole list, so if a field appears twice in the text, its last listing
            // counts.
            found->items = given.items;
        }
        // Skipped when the name is unchanged, because writeZK leaves MAXREC NULL and would lose a
        // stored split total.
        if (b.hasMain && b.main != store.mainTable(b.name))
            store.writeZK(b.name, b.main);
        if (b.hasDates) {
            const auto now = store.dates(b.name);
            if (!now.exists || now.layout != b.layout || now.separator != b.separator)
                store.setDates(b.name, b.layout, b.separator);
        }
        if (b.hasChain && b.chained != store.chained(b.name))
            store.saveChained(b.name, b.chained);
        for (const auto &f : b.tree) {
            const auto wanted = b.conditions.value(f.name);
            const auto stored = store.conditions(b.name, f.name);
            // Compares position by position, TJID included. A single difference, or a field listed
            // without its stored conditions, replaces all conditions of that field.
            bool same = wanted.size() == stored.size();
            for (int i = 0; same && i < wanted.size(); ++i)
                same = wanted[i].tjid == stored[i].tjid && wanted[i].andor == stored[i].andor
                    && wanted[i].tj1 == stored[i].tj1 && wanted[i].tj == stored[i].tj && wanted[i].tj2 == stored[i].tj2;
            if (same)
                continue;
            store.deleteFieldConditions(b.name, f.name);
            // Inserted directly because addCondition and pasteConditions assign numbers of their
            // own, and the TJID in the text has to be kept.
            for (const auto &c : wanted)
                db.execute("INSERT INTO SJTJ (MBMC, XKZC, XZZC, TJID, ID1, ANDOR, TJ1, TJ, TJ2)"
                           " VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)",
                           {store.templateName(), b.name, f.name, c.tjid, c.andor, c.tj1, c.tj, c.tj2});
        }
        // Comes after the conditions, as this save fills their derived columns, and before the
        // total, which it may reset to 0.
        store.ZINSERTTBLTREE(b.name, tree);
        if (b.maxrec > 0)
            store.upmaxrec(b.name, b.maxrec);
        // Only adds: a rule already stored is passed over, and one missing from the text stays.
        for (const auto &r : b.rules)
            store.addReplacement(b.name, r.field, r.kkmc, r.kzmc, r.from, r.to);
    }
    tx.commit();
}

} // namespace ad::import
