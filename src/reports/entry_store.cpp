/*
 * Keeps adjusting and reclassifying entries in the project database, in one pair of tables for
 * editing and one for storage. The editor fills the editing tables with loadEditing, changes lines
 * there, and saveAtPlace checks the balance and moves them to storage. A stored entry is a header
 * row with its place, followed by line rows without one; all share bh, bh1 and bh2, and a filled
 * sjjd marks the header. Changes to stored entries also set the ztzflhzwork flag in ztzflk3.
 */
#include "reports/entry_store.h"

#include "papers/paper_name.h"

#include <cmath>

namespace ad::reports {

namespace {

const QString kYes = QStringLiteral("是");
constexpr double kBalanceTolerance = 0.01;

// More than 0.01 apart, with room for the binary representation of cents.
bool unbalanced(double debit, double credit)
{
    // 100.01 against 100.00 comes out slightly above 0.01 in binary; the extra 1e-9 lets it pass,
    // while a gap of 0.02 does not.
    return std::fabs(debit - credit) > kBalanceTolerance + 1e-9;
}

QVariant id(int v)
{
    return QVariant(v);
}

} // namespace

// Ends every line with CR LF, the last one too. noteLines relies on this to turn the text back
// into the same list.
QString noteText(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + QStringLiteral("\r\n");
    return s;
}

QStringList noteLines(const QString &sm)
{
    if (sm.isEmpty())
        return {};
    QString t = sm;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Removes just the final line end, so a note whose last line is blank keeps that line. Text
    // without a closing line end is accepted as well.
    if (t.endsWith('\n'))
        t.chop(1);
    return t.split('\n');
}

// sjjd and sheetname must be spelled as the gathering spells them, for example "Sheet!r8c4", or
// entryAt will not find a gathered entry. The sheet name therefore has to come in normalised form.
EntryPlace EntryPlace::paperCell(const QString &workpath, const QString &key, const QString &phase,
                                 const QString &book, const QString &sheet, office::CellPos cell)
{
    const QString at = sheet + "!r" + QString::number(cell.row) + "c" + QString::number(cell.col);
    EntryPlace p;
    p.zlinkB = workpath + key + "-" + phase + "-" + book + QString::fromLatin1(papers::WorkbookExtension);
    p.ZLINKS = at;
    p.sjjd = phase + "-" + book + "-" + sheet;
    p.bookname = "-" + phase + "-" + book;
    p.sheetname = at;
    return p;
}

// An item has no cell of its own, so r1c1 is fixed and sjjd tells the items apart. ZLINKS stays
// empty.
EntryPlace EntryPlace::verificationItem(const QString &htmfile, const QString &stage, const QString &item,
                                        const QString &subItem)
{
    EntryPlace p;
    p.zlinkB = htmfile;
    p.sjjd = stage + "-" + item + "-" + subItem;
    p.bookname = "-" + stage + "-" + item;
    p.sheetname = subItem + "!r1c1";
    return p;
}

EntryStore::EntryStore(db::Database &project) : m_db(project) {}

QString EntryStore::storedTable(EntryKind kind)
{
    return kind == EntryKind::Adjusting ? QStringLiteral("ztzflk2") : QStringLiteral("ztzflk2cfl");
}

QString EntryStore::editingTable(EntryKind kind)
{
    return kind == EntryKind::Adjusting ? QStringLiteral("ztzflk1") : QStringLiteral("ztzflk1cfl");
}

// Replaces both editing tables, so an empty list clears its side. Lines are renumbered from 1 in
// list order, whatever bh they arrive with.
void EntryStore::loadEditing(const fetch::EditedEntry &entry)
{
    db::Transaction tx(m_db);
    for (EntryKind kind : {EntryKind::Adjusting, EntryKind::Reclassifying}) {
        const QString table = editingTable(kind);
        m_db.exec("DELETE FROM " + table);
        const auto &lines = kind == EntryKind::Adjusting ? entry.adjusting : entry.reclassification;
        int n = 0;
        for (const fetch::EntryLine &l : lines)
            m_db.execute("INSERT INTO " + table + " (kmbh, kmmc, dbt, jf, df, bh) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         {l.kmbh, l.kmmc, l.dbt, l.jf, l.df, ++n});
    }
    tx.commit();
}

// Returns the new line's bh, or 0 when code and name are both empty and nothing is added.
int EntryStore::addEditingLine(EntryKind kind, const QString &code, const QString &name)
{
    if (code.isEmpty() && name.isEmpty())
        return 0;
    const QString table = editingTable(kind);
    db::Transaction tx(m_db);
    const int n = m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM " + table).toInt();
    m_db.execute("INSERT INTO " + table + " (kmbh, kmmc, dbt, jf, df, bh) VALUES (?1, ?2, '调', 0, 0, ?3)",
                 {code, name, n});
    tx.commit();
    return n;
}

// The remaining lines keep their numbers, so a bh held by a caller still names the same line.
void EntryStore::deleteEditingLine(EntryKind kind, int bh)
{
    m_db.execute("DELETE FROM " + editingTable(kind) + " WHERE bh = ?1", {bh});
}

// An empty table gives 0 on both sides, as a missing value converts to 0.
QPair<double, double> EntryStore::editingSums(EntryKind kind) const
{
    const auto r = m_db.rows("SELECT money_total(jf), money_total(df) FROM " + editingTable(kind));
    return {r.value(0).value(0).toDouble(), r.value(0).value(1).toDouble()};
}

// Reports the adjusting side first, and an empty string when both balance. Two empty tables count
// as balanced.
QString EntryStore::balanceProblem() const
{
    const auto a = editingSums(EntryKind::Adjusting);
    if (unbalanced(a.first, a.second))
        return QStringLiteral("借贷不平");
    const auto c = editingSums(EntryKind::Reclassifying);
    if (unbalanced(c.first, c.second))
        return QStringLiteral("重分类借贷不平");
    return {};
}

// Each kind is numbered on its own, so the two entries of one place can get different numbers.
int EntryStore::nextNumber(EntryKind kind) const
{
    return m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM " + storedTable(kind)).toInt();
}

std::optional<EntryId> EntryStore::entryAt(EntryKind kind, const EntryPlace &place) const
{
    // The length test limits the search to header rows. If several match, the one with the lowest
    // id is taken.
    const auto r = m_db.rows("SELECT bh, bh1, bh2 FROM " + storedTable(kind) +
                                 " WHERE length(sjjd) > 0 AND sjjd = ?1 AND sheetname = ?2 ORDER BY bh, bh1, bh2 "
                                 "LIMIT 1",
                             {place.sjjd, place.sheetname});
    if (r.isEmpty())
        return std::nullopt;
    return EntryId{r[0][0].toInt(), r[0][1].toInt(), r[0][2].toInt()};
}

// The lines come from the editing tables, while notes and flags come from the argument; the lines
// inside entry are not read. Callers must have the editing tables filled beforehand.
fetch::EditedEntry EntryStore::saveAtPlace(const EntryPlace &place, const fetch::EditedEntry &entry)
{
    fetch::EditedEntry saved = entry;
    db::Transaction tx(m_db);
    // Checked before any row changes, so an unbalanced entry leaves the stored one at this place
    // untouched.
    if (const QString problem = balanceProblem(); !problem.isEmpty())
        throw db::DbError(problem);
    markStale();
    for (EntryKind kind : {EntryKind::Adjusting, EntryKind::Reclassifying}) {
        // Only the entry of this place goes: after gathering, the other
        // entries of its workbook share its bh.
        if (const auto old = entryAt(kind, place))
            deleteEntry(kind, *old);
        StoredEntry e;
        e.place = place;
        // Taken after the old entry is gone. Remaking one of several gathered entries with bh 1,
        // where 1 is the highest, gives it bh 2 of its own; the others keep 1.
        e.id = {nextNumber(kind), 1, 1};
        const bool adjusting = kind == EntryKind::Adjusting;
        e.sm = noteText(adjusting ? entry.remark : entry.reclassificationRemark);
        e.yn = adjusting ? entry.tzyn : entry.cflyn;
        for (const QVariantList &r :
             m_db.rows("SELECT kmbh, kmmc, dbt, jf, df, bh FROM " + editingTable(kind) + " ORDER BY bh")) {
            fetch::EntryLine l{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toDouble(),
                               r[4].toDouble(), r[5].toInt() + 1};
            e.lines.append(l);
        }
        // Without editing lines writeEntry stores nothing, so clearing a grid and saving removes
        // the entry from this place.
        writeEntry(kind, e);
        (adjusting ? saved.adjustingNumber : saved.reclassificationNumber) = e.id.bh;
    }
    tx.commit();
    return saved;
}

// Rebuilds entries from their rows. Without a value for adopted all are returned; otherwise YN
// must equal one of the two flags, which works for whole entries because header and lines carry
// the same YN.
QVector<StoredEntry> EntryStore::entries(EntryKind kind, std::optional<bool> adopted) const
{
    QString where;
    QVariantList params;
    if (adopted) {
        where = " WHERE YN = ?1";
        params << (*adopted ? QStringLiteral("调整") : QStringLiteral("不调整"));
    }
    QVector<StoredEntry> out;
    for (const QVariantList &r :
         m_db.rows("SELECT zlinkB, ZLINKS, sjjd, bookname, sheetname, kmbh, kmmc, dbt, jf, df, sm, YN, bh, bh1, "
                   "bh2, bh3 FROM " +
                       storedTable(kind) + where + " ORDER BY bh, bh1, bh2, bh3",
                   params)) {
        const EntryId rid{r[12].toInt(), r[13].toInt(), r[14].toInt()};
        const bool header = !r[2].toString().isEmpty();
        // The header is inserted without bh3 and sorts ahead of its lines, so it normally opens
        // the entry. Lines with no header still form an entry when their id changes, with an empty
        // place.
        if (header || out.isEmpty() || !(out.last().id == rid)) {
            StoredEntry e;
            e.id = rid;
            e.sm = r[10].toString();
            e.yn = r[11].toString();
            out.append(e);
        }
        StoredEntry &e = out.last();
        if (header) {
            e.place = {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
        } else {
            e.lines.append({r[5].toString(), r[6].toString(), r[7].toString(), r[8].toDouble(), r[9].toDouble(),
                            r[15].toInt()});
        }
    }
    return out;
}

// Header and lines share the three numbers, so one statement removes both. False means no such
// entry, and the flag is then left alone.
bool EntryStore::deleteEntry(EntryKind kind, EntryId e)
{
    db::Transaction tx(m_db);
    const int n = m_db.execute("DELETE FROM " + storedTable(kind) + " WHERE bh = ?1 AND bh1 = ?2 AND bh2 = ?3",
                               {id(e.bh), id(e.bh1), id(e.bh2)});
    if (n > 0)
        markStale();
    tx.commit();
    return n > 0;
}

bool EntryStore::deleteLine(EntryKind kind, EntryId e, int bh3)
{
    db::Transaction tx(m_db);
    // The sjjd condition keeps the header from being deleted as a line. Removing the last line
    // leaves the header in place.
    const int n = m_db.execute("DELETE FROM " + storedTable(kind) +
                                   " WHERE bh = ?1 AND bh1 = ?2 AND bh2 = ?3 AND bh3 = ?4 AND "
                                   "(sjjd IS NULL OR length(sjjd) = 0)",
                               {id(e.bh), id(e.bh1), id(e.bh2), bh3});
    if (n > 0)
        markStale();
    tx.commit();
    return n > 0;
}

namespace {

// The two inserts of stored entries into one table, prepared once.
struct EntryInserts {
    db::Statement header, line;
    EntryInserts(db::Database &db, const QString &table)
        : header(db.prepare("INSERT INTO " + table +
                            " (zlinkB, ZLINKS, sjjd, bookname, sheetname, sm, YN, bh, bh1, bh2) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")),
          line(db.prepare("INSERT INTO " + table +
                          " (kmbh, kmmc, dbt, jf, df, sm, YN, bh, bh1, bh2, bh3) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"))
    {
    }
    void write(const StoredEntry &e)
    {
        // Keeps a header from being written without lines.
        if (e.lines.isEmpty())
            return;
        header
            .bindAll({e.place.zlinkB, e.place.ZLINKS, e.place.sjjd, e.place.bookname, e.place.sheetname, e.sm, e.yn,
                      e.id.bh, e.id.bh1, e.id.bh2})
            .run();
        // Note and flag are repeated on each line row, which lets entries() filter rows by YN
        // without losing lines.
        for (const fetch::EntryLine &l : e.lines)
            line.bindAll({l.kmbh, l.kmmc, l.dbt, l.jf, l.df, e.sm, e.yn, e.id.bh, e.id.bh1, e.id.bh2, l.bh}).run();
    }
};

} // namespace

// Adds without looking for an existing entry of the same id or place; saveAtPlace deletes the old
// one first. An entry without lines changes nothing, the flag included.
void EntryStore::writeEntry(EntryKind kind, const StoredEntry &e)
{
    if (e.lines.isEmpty())
        return;
    db::Transaction tx(m_db);
    EntryInserts(m_db, storedTable(kind)).write(e);
    markStale();
    tx.commit();
}

void EntryStore::replaceAll(const QVector<StoredEntry> &adjusting, const QVector<StoredEntry> &reclassifying)
{
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM ztzflk2");
    m_db.exec("DELETE FROM ztzflk2cfl");
    {
        EntryInserts a(m_db, storedTable(EntryKind::Adjusting));
        for (const StoredEntry &e : adjusting)
            a.write(e);
        EntryInserts r(m_db, storedTable(EntryKind::Reclassifying));
        for (const StoredEntry &e : reclassifying)
            r.write(e);
    }
    markStale();
    tx.commit();
}

// The updates of ztzflk3 have no insert of their own, so a row must exist before they run.
void EntryStore::ensureSettings()
{
    if (m_db.scalar("SELECT COUNT(*) FROM ztzflk3").toLongLong() == 0)
        m_db.exec("INSERT INTO ztzflk3 (ztzflhz, ztzflhzwork) VALUES ('否', '是')");
}

// Sets the flag on all rows of ztzflk3. Callers run it inside their transaction, so flag and
// entries change together.
void EntryStore::markStale()
{
    ensureSettings();
    m_db.exec("UPDATE ztzflk3 SET ztzflhzwork = '是'");
}

// An empty settings table reads as an empty string and so as false.
bool EntryStore::levelOne() const
{
    return m_db.scalar("SELECT ztzflhz FROM ztzflk3 ORDER BY rowid LIMIT 1").toString().trimmed() == kYes;
}

// Also sets the ztzflhzwork flag, even when the setting already had this value.
void EntryStore::setLevelOne(bool on)
{
    db::Transaction tx(m_db);
    ensureSettings();
    m_db.execute("UPDATE ztzflk3 SET ztzflhz = ?1, ztzflhzwork = '是'", {on ? kYes : QStringLiteral("否")});
    tx.commit();
}

} // namespace ad::reports
