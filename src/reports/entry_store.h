#pragma once
// The one writer and reader of the stored adjusting and reclassifying
// entries (ztzflk2 / ztzflk2cfl) and of the entry being edited (ztzflk1 /
// ztzflk1cfl). Every change marks the totals stale (ztzflk3.ztzflhzwork
// '是'); the totals themselves come only from zssphbinsertcol. Values reach
// SQL only as bound parameters. Each multi-step change is one transaction.

#include "fetch/entry_location.h"
#include "platform/db/database.h"
#include "platform/office/cell_ref.h"

#include <optional>

namespace ad::reports {

enum class EntryKind { Adjusting, Reclassifying };

// Where an entry was made: the location key of its header row and, for an
// entry made in the editor, the link to its paper.
struct EntryPlace {
    QString zlinkB, ZLINKS;              // link; empty for gathered entries
    QString sjjd, bookname, sheetname;   // location key

    // A cell (1-based row and column) of an Excel paper.
    static EntryPlace paperCell(const QString &workpath, const QString &key, const QString &phase,
                                const QString &book, const QString &sheet, office::CellPos cell);
    // An item of a verification table: the sub-item stands for the sheet
    // ("@" for a book without sheets), the place is always row 1, column 1.
    static EntryPlace verificationItem(const QString &htmfile, const QString &stage, const QString &item,
                                       const QString &subItem);
};

// Identity of a stored entry: all its rows share it.
struct EntryId {
    int bh = 0, bh1 = 0, bh2 = 0;
    bool operator==(const EntryId &) const = default;
};

// One stored entry: its header and its lines (line bh = the row's bh3).
struct StoredEntry {
    EntryPlace place;
    EntryId id;
    QVector<fetch::EntryLine> lines;
    QString sm, yn;
};

class EntryStore {
public:
    explicit EntryStore(db::Database &project);

    static QString storedTable(EntryKind kind);   // ztzflk2 / ztzflk2cfl
    static QString editingTable(EntryKind kind);  // ztzflk1 / ztzflk1cfl

    // ---- the entry being edited
    // Empties both editing tables and fills them with the entry's lines,
    // numbered 1, 2, … in their order.
    void loadEditing(const fetch::EditedEntry &entry);
    // Appends an account line marked "调" with the next line number; returns
    // it. Nothing is added (0) when code and name are both empty.
    int addEditingLine(EntryKind kind, const QString &code, const QString &name);
    void deleteEditingLine(EntryKind kind, int bh);
    // Debit and credit sums of all lines, "不调" lines included.
    QPair<double, double> editingSums(EntryKind kind) const;
    // "借贷不平" / "重分类借贷不平" when a part is out of balance by more
    // than 0.01; empty when both balance.
    QString balanceProblem() const;

    // The editor's close: replaces the entries stored at the place with the
    // editing tables' lines, the notes and the flags of `entry`. A part
    // without lines removes the place's entry of that kind and stores none.
    // Refuses an unbalanced entry with db::DbError and changes nothing.
    // Returns the entry with the numbers it was stored under.
    fetch::EditedEntry saveAtPlace(const EntryPlace &place, const fetch::EditedEntry &entry);

    // ---- stored entries
    int nextNumber(EntryKind kind) const;
    std::optional<EntryId> entryAt(EntryKind kind, const EntryPlace &place) const;
    // adopted: entries "调整" (true), "不调整" (false), all (nullopt); in
    // bh, bh1, bh2 order with their lines in bh3 order.
    QVector<StoredEntry> entries(EntryKind kind, std::optional<bool> adopted = std::nullopt) const;
    // Deletes the entry with every row; false when there is none.
    bool deleteEntry(EntryKind kind, EntryId id);
    // Deletes one line row (never a header); false when there is none.
    bool deleteLine(EntryKind kind, EntryId id, int bh3);

    // Writes one entry (header row, lines with their bh3, note, flag)
    // under the given identity; nothing without lines.
    void writeEntry(EntryKind kind, const StoredEntry &entry);
    // Replaces every stored entry of both kinds with the given ones in one
    // transaction (the gathering).
    void replaceAll(const QVector<StoredEntry> &adjusting, const QVector<StoredEntry> &reclassifying);

    // ---- settings
    void markStale();
    bool levelOne() const;       // 汇总时全部汇入一级
    void setLevelOne(bool on);   // also marks the totals stale
    // Inserts the settings row ("否", totals stale) when there is none.
    void ensureSettings();

private:
    db::Database &m_db;
};

// The note as stored in sm: each line followed by CR LF.
QString noteText(const QStringList &lines);
QStringList noteLines(const QString &sm);

} // namespace ad::reports
