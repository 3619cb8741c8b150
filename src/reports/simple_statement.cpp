// The simple-statement model: the item trees of zjsbb1, their write-back,
// the group of unmatched accounts and the checks on edits.
#include "reports/simple_statement.h"

#include "app/input_checks.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace ad::reports {

namespace {

const char *const kLevelFields[] = {"cc1", "cc2", "cc3", "cc4", "cc5", "cc6", "cc7"};

// The texts spell out the limits that maxLevels returns as numbers, so a change to one needs the
// same change to the other.
QString levelsWord(int bname)
{
    return bname == kBalanceSheet ? QStringLiteral("资产负债表最多五级") : QStringLiteral("利润表最多七级");
}

// The top item that holds an item (itself for a top item).
const SimpleItem *topOf(const SimpleItem &item)
{
    const SimpleItem *t = &item;
    // The climb ends at the item whose parent is the root, because only the root has no parent.
    // From 010203 it goes through 0102 to 01; called on the root it returns the root.
    while (t->parent && t->parent->parent)
        t = t->parent;
    return t;
}

} // namespace

QVector<ValueColumn> valueColumns(const QVector<SimpleColumn> &columns)
{
    QVector<ValueColumn> out;
    for (int i = 0; i < columns.size(); ++i) {
        const SimpleColumn &c = columns[i];
        if (!c.isValue())
            continue;
        bool ok = false;
        // qslbh both marks a value column and names the cell that shows it. Text that is no
        // number, or a negative one, falls back to the column's own index: at index 2, "4" gives
        // position 4 and "x" gives 2.
        int position = c.qslbh.trimmed().toInt(&ok);
        if (!ok || position < 0)
            position = i;
        out.append({position, c.hzzdname.trimmed(), {c.lqsgs1, c.lqsgs2, c.lqsgs3}, c.bt});
    }
    return out;
}

int SimpleItem::depth() const
{
    // Starting at -1 makes the root -1 and a top item 0. checkPlacement counts on this when the
    // parent is the root.
    int d = -1;
    for (const SimpleItem *p = parent; p; p = p->parent)
        ++d;
    return d;
}

int SimpleItem::row() const
{
    if (!parent)
        return 0;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return -1;
}

// Built from the codes as last stored, not from the positions. After an edit the paths stay as
// they were until writeBack renumbers the tree, and a new item without a code has the same path as
// its parent.
QString SimpleItem::path() const
{
    return parent ? parent->path() + code : QString();
}

QString SimpleItem::account() const
{
    // Spaces are dropped before and after the sign, so " - 1001" gives "1001". One minus is
    // removed, no more.
    const QString c = signedCode.trimmed();
    return c.startsWith('-') ? c.mid(1).trimmed() : c;
}

QString itemInputProblem(db::Database &project, const QString &name, const QString &signedCode)
{
    if (const QString p = app::nameProblem(name, QStringLiteral("报表项名称")); !p.isEmpty())
        return p;
    // The probe item lets account() strip the sign exactly as it does for items in a tree. A blank
    // code, or a sign alone, passes without a look at the chart.
    SimpleItem probe;
    probe.signedCode = signedCode;
    return probe.account().isEmpty() ? QString() : app::accountProblem(project, probe.account());
}

QString SimpleItem::sign() const
{
    return signedCode.trimmed().startsWith('-') ? QStringLiteral("-") : QString();
}

int SimpleItem::height() const
{
    int h = 0;
    for (const auto &c : children)
        h = std::max(h, c->height());
    return h + 1;
}

SimpleItem *SimpleItem::addChild(std::unique_ptr<SimpleItem> child, int at)
{
    child->parent = this;
    // The pointer is read before the move empties `child`. It stays valid when the list grows,
    // since the vector moves its unique_ptrs and not the items they own.
    SimpleItem *raw = child.get();
    // A position outside the list, such as the default -1, appends.
    if (at < 0 || at > int(children.size()))
        children.push_back(std::move(child));
    else
        children.insert(children.begin() + at, std::move(child));
    return raw;
}

std::unique_ptr<SimpleItem> SimpleItem::take()
{
    if (!parent)
        return {};
    auto &list = parent->children;
    // Found by address, so equal names or codes do not matter. The item must be in the list of its
    // parent, as addChild leaves it.
    auto it = std::find_if(list.begin(), list.end(), [this](const auto &p) { return p.get() == this; });
    // Ownership leaves the list before the slot is erased; erasing first would destroy the item
    // this method is running on.
    std::unique_ptr<SimpleItem> self = std::move(*it);
    list.erase(it);
    parent = nullptr;
    return self;
}

bool SimpleItem::contains(const SimpleItem *other) const
{
    // Climbs from `other` towards the root instead of searching the subtree, so the cost is the
    // depth of `other`. Null gives false, the item itself gives true.
    for (const SimpleItem *p = other; p; p = p->parent)
        if (p == this)
            return true;
    return false;
}

// Paths are cut into pairs of characters, so a counter must not pass 99: 100 would give three. The
// leading zero makes text order equal number order ("09" before "10"), which the ORDER BY in
// tree() needs.
QString levelCode(int counter)
{
    if (counter <= 0)
        return {};
    return counter < 10 ? QStringLiteral("0%1").arg(counter) : QString::number(counter);
}

int maxLevels(int bname)
{
    return bname == kBalanceSheet ? 5 : 7;
}

QString checkPlacement(int bname, const SimpleItem &root, const SimpleItem &parent, int height,
                       const SimpleItem *moving)
{
    // Putting an item under its own descendant would cut the subtree off from the root and close a
    // ring of parents.
    if (moving && moving->contains(&parent))
        return QStringLiteral("项目不能移到它自己的下级");
    if (bname == kBalanceSheet) {
        // The sides 01 and 02 and the group 03 carry the computation; the
        // group is rebuilt from the accounts no item covers.
        if (&parent == &root)
            return QStringLiteral("资产负债表顶层只有资产方和负债及所有者权益方两项（及报表末涉及一级科目），"
                                  "不能在顶层加入项目，请加在其下级");
        // The group is known by its position, third or later among the top items, not by its code
        // or name. The root was refused just above, so topOf gives a real top item here.
        if (topOf(parent)->row() >= 2)
            return QStringLiteral("“%1”由系统按未对应的一级科目重建，不能在其中加入项目").arg(kUnmatchedGroup);
    }
    // The whole subtree must fit, not just its top. In the balance sheet, under 010203 (depth 2),
    // a subtree of height 2 reaches 2 + 1 + 2 = 5 and is allowed; height 3 reaches 6 and is
    // refused.
    if (parent.depth() + 1 + height > maxLevels(bname))
        return levelsWord(bname) + QStringLiteral("，项目不能再往下加");
    // A move among the same siblings does not change their number, so a full list of 99 can still
    // be reordered.
    const bool sameParent = moving && moving->parent == &parent;
    if (!sameParent && parent.children.size() >= 99)
        return QStringLiteral("一个项目最多有99个下级项目");
    return {};
}

QString SimpleEdits::insertBefore(int bname, SimpleItem &root, SimpleItem &target, std::unique_ptr<SimpleItem> item,
                                  SimpleItem **placed)
{
    // The target must not be the root, which has no parent. On a refusal the new item is destroyed
    // with the parameter and `placed` is left untouched.
    SimpleItem &parent = *target.parent;
    const QString refusal = checkPlacement(bname, root, parent, item->height());
    if (!refusal.isEmpty())
        return refusal;
    // The new item takes the target's position, and the target and those after it move down by
    // one.
    SimpleItem *p = parent.addChild(std::move(item), target.row());
    if (placed)
        *placed = p;
    return {};
}

QString SimpleEdits::addUnder(int bname, SimpleItem &root, SimpleItem &target, std::unique_ptr<SimpleItem> item,
                              SimpleItem **placed)
{
    const QString refusal = checkPlacement(bname, root, target, item->height());
    if (!refusal.isEmpty())
        return refusal;
    // Position 0 makes it the first sub-item, ahead of those already there.
    SimpleItem *p = target.addChild(std::move(item), 0);
    if (placed)
        *placed = p;
    return {};
}

QString SimpleEdits::moveBefore(int bname, SimpleItem &root, SimpleItem &item, SimpleItem &target)
{
    if (&item == &target)
        return {};
    SimpleItem &parent = *target.parent;
    const QString refusal = checkPlacement(bname, root, parent, item.height(), &item);
    if (!refusal.isEmpty())
        return refusal;
    // Taken out before the target's row is read, because the removal can shift the target. Moving
    // A before C in A B C D: without A, C is at row 1, giving B A C D; the earlier row 2 would put
    // A behind C.
    std::unique_ptr<SimpleItem> moved = item.take();
    parent.addChild(std::move(moved), target.row());
    return {};
}

SimpleItem *findByPath(SimpleItem &root, const QString &path)
{
    // An empty path finds nothing, not the root, and an odd length cannot be made of two-character
    // codes.
    if (path.isEmpty() || path.size() % 2)
        return nullptr;
    SimpleItem *at = &root;
    for (int i = 0; i < path.size(); i += 2) {
        const QString code = path.mid(i, 2);
        SimpleItem *next = nullptr;
        for (const auto &c : at->children)
            if (c->code == code) {
                next = c.get();
                break;
            }
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

// ---- SimpleStatements: the model tables

SimpleStatements::SimpleStatements(db::Database &project, QString systemPath)
    : m_db(project), m_systemPath(std::move(systemPath))
{
}

QVector<SimpleColumn> SimpleStatements::columns(int bname)
{
    QVector<SimpleColumn> out;
    auto st = m_db.prepare("SELECT bt, lqsgs, lqsgs1, lqsgs2, lqsgs3, wide, qslbh, hzzdname FROM zjsbbbt1 "
                           "WHERE blx = ?1 AND bname = ?2 ORDER BY bh");
    st.bind(1, kSimpleStyle.toInt()).bind(2, bname);
    // The indexes follow the member order of SimpleColumn, not the order of the SELECT: wide,
    // qslbh and hzzdname are read last but stand before the expressions. A new member or column
    // must keep both in step.
    while (st.next())
        out.append({st.text(0), int(st.integer(5)), st.text(6), st.text(7), st.text(1), st.text(2), st.text(3),
                    st.text(4)});
    return out;
}

int SimpleStatements::kind()
{
    return m_db.scalar("SELECT lx FROM zjsbblx").toInt();
}

QString SimpleStatements::secondCaption()
{
    return kind() == 1 ? QStringLiteral("收入支出表") : QStringLiteral("利润表");
}

bool SimpleStatements::isEmpty()
{
    return m_db.scalar("SELECT COUNT(*) FROM zjsbb1 WHERE BLX = ?1", {kSimpleStyle.toInt()}).toInt() == 0;
}

std::unique_ptr<SimpleItem> SimpleStatements::tree(int bname)
{
    auto root = std::make_unique<SimpleItem>();
    const int valueCount = valueColumns(columns(bname)).size();
    // Rows in code order: a parent's row comes before its sub-items'.
    auto st = m_db.prepare("SELECT bt, gs1, adddel, lx, cc1, cc2, cc3, cc4, cc5, cc6, cc7 FROM zjsbb1 "
                           "WHERE blx = ?1 AND bname = ?2 AND length(cc1) > 0 "
                           "ORDER BY cc1, cc2, cc3, cc4, cc5, cc6, cc7, bh");
    st.bind(1, kSimpleStyle.toInt()).bind(2, bname);
    QHash<QString, SimpleItem *> byPath;
    // Separates items that got their own row from those created only as a step on the way to a
    // deeper one. If a parent has no row, it still appears in the tree, without a name.
    QHash<SimpleItem *, bool> filled;
    while (st.next()) {
        SimpleItem *at = root.get();
        QString path;
        for (int level = 0; level < 7; ++level) {
            const QString code = st.text(4 + level).trimmed();
            if (code.isEmpty())
                break;
            path += code;
            // A reference into the hash: the new item's pointer is stored through it, so nothing
            // may be inserted into byPath before `node` is set.
            SimpleItem *&node = byPath[path];
            if (!node) {
                auto item = std::make_unique<SimpleItem>();
                item->code = code;
                item->values.resize(valueCount);
                node = at->addChild(std::move(item));
            }
            at = node;
        }
        if (filled.value(at))
            continue;  // the first row of a path fills it
        filled[at] = true;
        at->name = st.text(0);
        const QString code = st.text(1);
        // The sign joins the code here and writeBack splits them again through account() and
        // sign(). An item without an account keeps its sign as a bare "-".
        at->signedCode = st.text(2).trimmed() == "-" ? "-" + code : code;
        at->lx = int(st.integer(3));
    }
    return root;
}

void SimpleStatements::writeBack(int bname, SimpleItem &root)
{
    const int levels = maxLevels(bname);
    // Limits first, so that a refused tree leaves the stored one alone.
    std::function<void(const SimpleItem &, int)> check = [&](const SimpleItem &item, int depth) {
        if (item.children.size() > 99)
            throw SimpleStatementError(QStringLiteral("“%1”有%2个下级项目，最多99个").arg(item.name).arg(item.children.size()));
        for (const auto &c : item.children) {
            // The root counts as depth 0 and top items as 1. Beyond the limit, the walk below
            // would index past the end of `counters`.
            if (depth + 1 > levels)
                throw SimpleStatementError(levelsWord(bname) + QStringLiteral("：“%1”太深").arg(c->name));
            check(*c, depth + 1);
        }
    };
    check(root, 0);

    db::Transaction tx(m_db);
    // Only this statement in the working style is replaced. The insert leaves lx out, so the marks
    // of codes used twice have to be set again by zsetcfkm.
    m_db.execute("DELETE FROM zjsbb1 WHERE BLX = ?1 AND bname = ?2", {kSimpleStyle.toInt(), bname});
    auto insert = m_db.prepare(
        "INSERT INTO zjsbb1 (bname, QSH, BLX, bt, bh, gs1, cc1, cc2, cc3, cc4, cc5, cc6, cc7, adddel) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    QVector<int> counters(levels, 0);
    int bh = 0;
    std::function<void(SimpleItem &, int)> walk = [&](SimpleItem &item, int level) {
        for (auto &child : item.children) {
            counters[level] += 1;
            // Deeper counters restart under each new item. After 010203 the next second-level item
            // makes the counters 1, 3, 0, which is written as "01", "03" and an empty third level.
            for (int deeper = level + 1; deeper < levels; ++deeper)
                counters[deeper] = 0;
            SimpleItem &c = *child;
            // The tree takes the new codes at once, so a path noted before the call may afterwards
            // name another item.
            c.code = levelCode(counters[level]);
            // QSH is 0 just for an item that has sub-items and no account of its own. bh counts
            // from 0 in depth-first order, each item before its sub-items.
            QVariantList values{bname, (!c.account().isEmpty() || c.children.empty()) ? 1 : 0,
                                kSimpleStyle.toInt(), c.name, bh++, c.account()};
            for (int l = 0; l < 7; ++l)
                values << (l < levels ? QVariant(levelCode(counters[l])) : QVariant());
            values << c.sign();
            insert.reset();
            insert.bindAll(values).run();
            walk(c, level + 1);
        }
    };
    walk(root, 0);
    tx.commit();
}

void SimpleStatements::zsetcfkm(const QString &style)
{
    const int s = style.toInt();
    db::Transaction tx(m_db);
    // The old group goes first. Its rows carry account codes, so if they stayed, the accounts
    // listed last time would count as covered below and drop out of the new group.
    m_db.execute("DELETE FROM zjsbb1 WHERE cc1 = '03' AND blx = ?1 AND bname = 1", {s});
    // Without balance-sheet columns no group is built, but the removal of the old one is still
    // committed.
    if (m_db.scalar("SELECT COUNT(*) FROM zjsbbbt1 WHERE bname = 1 AND blx = ?1", {s}).toInt() == 0) {
        tx.commit();
        return;
    }
    // Codes used by two balance-sheet items.
    m_db.exec("DELETE FROM zbbxdk4");
    // The self-join pairs rows with the same code and different bh: 1001 at bh 3 and bh 8 is
    // listed once, and both rows then get lx 10.
    m_db.execute("INSERT INTO zbbxdk4 (kmbh) SELECT DISTINCT t1.gs1 FROM zjsbb1 AS t1, zjsbb1 AS t2 "
                 "WHERE t1.gs1 = t2.gs1 AND t1.bh <> t2.bh AND length(t1.gs1) > 0 "
                 "AND t1.blx = ?1 AND t2.blx = ?1 AND t1.bname = 1 AND t2.bname = 1",
                 {s});
    m_db.execute("UPDATE zjsbb1 SET lx = 0 WHERE blx = ?1", {s});
    m_db.execute("UPDATE zjsbb1 SET lx = 10 WHERE bname = 1 AND blx = ?1 AND gs1 IN (SELECT kmbh FROM zbbxdk4)", {s});

    // Level-1 accounts that no item of either statement covers.
    m_db.exec("DELETE FROM zbbxdk3");
    // The first KMCD row gives the length of a level-1 code. Without a positive length no accounts
    // are collected and the group consists of its heading alone.
    const QVariant first = m_db.scalar("SELECT KMCD FROM KMCD ORDER BY BH LIMIT 1");
    if (first.isValid() && first.toInt() > 0) {
        m_db.execute("INSERT INTO zbbxdk3 (kmbh) SELECT DISTINCT kmbh FROM KMK WHERE length(kmbh) = ?1",
                     {first.toInt()});
        m_db.exec("UPDATE zbbxdk3 SET lx = '1'");
        // Both statements count, as bname is not tested, and the match is exact: an item on 100201
        // does not cover 1002. Marking all accounts '1' first and clearing the matches also works
        // when some gs1 are null, where NOT IN would match nothing.
        m_db.execute("UPDATE zbbxdk3 SET lx = '0' WHERE kmbh IN (SELECT gs1 FROM zjsbb1 WHERE blx = ?1)", {s});
        m_db.exec("UPDATE zbbxdk3 SET kmmc = (SELECT k.kmmc FROM KMK AS k WHERE k.kmbh = zbbxdk3.kmbh LIMIT 1)");
    }
    // The group is numbered after the existing rows: with a highest bh of 40 the heading gets 41
    // and the first account 42, with cc2 "01". With no rows MAX is null and n is 0.
    const int n = m_db.scalar("SELECT MAX(bh) FROM zjsbb1 WHERE bname = 1 AND blx = ?1", {s}).toInt();
    m_db.execute("INSERT INTO zjsbb1 (bname, blx, bt, cc1, bh) VALUES (1, ?1, ?2, '03', ?3)", {s, kUnmatchedGroup, n + 1});
    auto insert = m_db.prepare("INSERT INTO zjsbb1 (bname, blx, bt, gs1, cc1, bh, cc2) VALUES (1, ?1, ?2, ?3, '03', ?4, ?5)");
    const QVector<QVariantList> rows = m_db.rows("SELECT kmbh, kmmc FROM zbbxdk3 WHERE lx = '1' ORDER BY kmbh");
    // Two characters per level: a group holds 99 accounts at most.
    for (int i = 0; i < rows.size() && i < 99; ++i) {
        insert.reset();
        insert.bindAll({s, rows[i][1].toString(), rows[i][0].toString(), n + 2 + i, levelCode(i + 1)}).run();
    }
    tx.commit();
}

QVector<UnmatchedAccount> SimpleStatements::unmatchedAccounts()
{
    QVector<UnmatchedAccount> out;
    if (m_db.scalar("SELECT COUNT(*) FROM zjsbbbt1 WHERE bname = 1 AND blx = ?1", {kSimpleStyle.toInt()}).toInt() == 0)
        return out;
    // The heading row has no cc2, so the length test leaves just the accounts.
    for (const QVariantList &r : m_db.rows("SELECT bt, gs1 FROM zjsbb1 WHERE cc1 = '03' AND length(cc2) > 0 "
                                           "AND blx = ?1 AND bname = 1 ORDER BY bh",
                                           {kSimpleStyle.toInt()}))
        out.append({r[0].toString(), r[1].toString()});
    return out;
}

QString SimpleStatements::industryTemplate(const QString &industry)
{
    return industry + QStringLiteral("简式报表");
}

SimpleOpening prepareSimpleStatements(SimpleStatements &s, const QString &industry)
{
    SimpleOpening opening;
    if (s.isEmpty()) {
        // Templates are looked up only for a project without items, so one that has items opens
        // without needing the system database.
        const QStringList names = s.templateNames();
        const QString name = SimpleStatements::industryTemplate(industry);
        // A project registered without an industry, or with one that has no
        // template of its own, starts from the general template.
        const QString general = SimpleStatements::industryTemplate(QStringLiteral("企业会计准则"));
        if (!industry.isEmpty() && names.contains(name)) {
            s.loadTemplate(name);
            opening.notice = QStringLiteral("本项目尚无简式报表，已按行业“%1”调入报表模板“%2”").arg(industry, name);
        } else if (names.contains(general)) {
            // When the general template is missing too, nothing is loaded and the notice stays
            // empty.
            s.loadTemplate(general);
            opening.notice = (industry.isEmpty() ? QStringLiteral("本项目尚无简式报表，项目未登记行业，")
                                                 : QStringLiteral("本项目尚无简式报表，行业“%1”没有简式报表模板，")
                                                       .arg(industry)) +
                             QStringLiteral("已调入报表模板“%1”；可用 工具 > 更换报表模板 另选").arg(general);
        }
    }
    // Runs on every opening and after any template load, because the group depends on the client's
    // own accounts and on the items now stored.
    s.zsetcfkm();
    return opening;
}

} // namespace ad::reports
