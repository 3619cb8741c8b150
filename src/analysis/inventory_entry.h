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

// The (date, serial) that, with the item, identifies a movement.
struct MovementKey {
    QString date;
    qint64 serial = 0;
};

// The entry panel's mode: "new" until a row is loaded by a double click.
enum class EntryMode { New, Edit };

// A refused save; nothing was written.
struct InventoryError {
    QString message;
};

const QStringList &movementTypes();

// Saves the entry for `item` under its date and serial. New mode inserts it
// and refuses a key the item already holds; edit mode updates the item's row
// of that key, or inserts a new row when there is none (so a changed date or
// serial makes a new row and leaves the loaded one). Returns the saved key,
// or nothing when date and serial are empty or both "0" (the panel then does
// nothing). Throws InventoryError for refused input, db::DbError for the
// database.
std::optional<MovementKey> saveMovement(db::Database &project, const QString &item, const MovementEntry &entry,
                                        EntryMode mode);

// Deletes the item's row with that key; returns whether one was deleted.
bool deleteMovement(db::Database &project, const QString &item, const QString &date, qint64 serial);

// The movements of one item as the grid lists them.
QString movementsSql();

} // namespace ad::analysis
