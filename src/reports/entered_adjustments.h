#pragma once
// Entries made directly against the entered balances (录入余额表): the entry
// being edited (ztzflk1lrbb) and the stored ones (ztzflk2lrbb). Entries are
// only added; the recompute is ledger::rebuildEnteredTrialBalance.

#include "fetch/entry_location.h"
#include "platform/db/database.h"

namespace ad::reports {

class EnteredEntries {
public:
    explicit EnteredEntries(db::Database &project);

    // ---- the entry being edited
    void clearEditing();
    // Appends an account line with the next number; 0 when code and name
    // are both empty.
    int addEditingLine(const QString &code, const QString &name);
    void loadEditing(const QVector<fetch::EntryLine> &lines);
    QPair<double, double> editingSums() const;
    // "借贷不平" when debit and credit differ by more than 0.01.
    QString balanceProblem() const;
    // Appends the edited lines as entry n = last bh + 1 with the note
    // (nothing without lines); returns n, or 0 when nothing was added.
    // Refuses a line entryLinesProblem refuses and an unbalanced entry with
    // fetch::FetchError.
    int zinserttzflk2lrbb(const QStringList &note);

    // The settings row the list creates when missing (ztzflhzwork '否').
    void ensureSettings();
    bool levelOne() const;
    void setLevelOne(bool on);

private:
    db::Database &m_db;
};

} // namespace ad::reports
