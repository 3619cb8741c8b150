#pragma once
// Saving and deleting one inventory movement as the entry panel of the
// inventory window does it; the window and adtool call the same code.

#include "platform/db/database.h"

#include <QString>
#include <optional>

namespace ad::analysis {

// The entry panel's fields as typed.
struct MovementEntry {
    QString date, serial, quantity, price, amount, type, code, actual, difference, method;
};

// The (date, serial) of the row an edit was loaded from.
struct MovementKey {
    QString date;
    qint64 serial = 0;
};

// A refused save; nothing was written.
struct InventoryError {
    QString message;
};

const QStringList &movementTypes();

// Saves the entry for `item`: inserts it (no `loaded` row, new mode) or
// updates the row it was loaded from (edit mode), which may change its date
// or serial. Returns the saved key, or nothing when date and serial are empty
// or both "0" (the panel then does nothing). Throws InventoryError for refused
// input or a key another row holds, db::DbError for the database.
std::optional<MovementKey> saveMovement(db::Database &project, const QString &item, const MovementEntry &entry,
                                        const std::optional<MovementKey> &loaded);

// Deletes the item's row with that key; returns whether one was deleted.
bool deleteMovement(db::Database &project, const QString &item, const QString &date, qint64 serial);

// The movements of one item as the grid lists them.
QString movementsSql();

} // namespace ad::analysis
