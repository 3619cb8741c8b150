#pragma once
// The stored side of a verification table (审计查证表): the page's elements
// (zhtml10), the item lists (zhtml15), the values of one table (zhtml12,
// zhtml13) and the pieces of its static copy (zhtml16). The window and
// adtool's `verify` both work through these functions.

#include "fetch/entry_location.h"
#include "platform/db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace ad::reports {

// Finding categories; 4 only classifies items of the lists.
enum FindingCategory { NoCategory = 0, Gain = 1, Loss = 2, Violation = 3, Basic = 4 };

struct VerificationKey {
    QString sjjd, sjx, sjxx;  // stage, audit item (book), sub-item (sheet or "@")
};

struct PageElement {
    QString id;
    int lx = 0;  // 1 text, 2/4/6 lists, 3/5/7 amounts, other: not stored
    int bh = 0;
};

// A problem the user must fix before the table can be stored; the message
// names the field.
struct VerificationError : std::runtime_error {
    explicit VerificationError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

bool isListKind(int lx);
bool isAmountKind(int lx);

// zhtml10 in bh order.
QVector<PageElement> pageElements(db::Database &project);

// The item lists of zhtml15 by category (1 to 4), each in bh order.
struct ItemLists {
    QStringList gain, loss, violation, basic;
    const QStringList &of(int category) const;
};
ItemLists itemLists(db::Database &project);
// Replaces all four lists in one transaction.
void saveItemLists(db::Database &project, const ItemLists &lists);

// The category mode of a table: mixed, or single with a category (0 when
// the table never stored a finding).
struct CategoryMode {
    bool mixed = false;
    int category = NoCategory;
    bool operator==(const CategoryMode &) const = default;
};
CategoryMode storedMode(db::Database &project, const VerificationKey &key);

// The list a selection element of `kind` offers in `mode`: the mode's
// category in single mode, else by kind (2 违纪违规, 4 潜盈, 6 潜亏).
int listCategory(const CategoryMode &mode, int kind);
// Whether an element of `kind` may hold `value` in `mode`: anything for an
// element that is no list, else nothing or an item its list offers.
bool listOffers(const ItemLists &lists, const CategoryMode &mode, int kind, const QString &value);
// Category a finding row gets on save.
int findingCategory(const CategoryMode &mode, int kind);

// The captions in front of xcomb1..3 in a mode (empty: left as they are).
QStringList categoryCaptions(const CategoryMode &mode);
QString gainCaption();
QString lossCaption();

// Stored values of a table by lower-cased element id: texts for kind 1,
// the classification for lists, the amount as text for amounts.
QHash<QString, QString> storedValues(db::Database &project, const VerificationKey &key);

// Amounts as the table shows them: up to two decimals, no grouping.
QString formatAmount(double v);
// An amount as typed: empty is no amount; nullopt-like false when it is
// not a number.
bool parseAmount(const QString &text, double *value);

// Stores a table's values (by lower-cased id) in `mode`: every value is
// checked first (an amount that is not a number names its field and
// nothing changes), then the key's rows are replaced in one transaction.
// Empty values leave no row.
void saveTable(db::Database &project, const VerificationKey &key, const CategoryMode &mode,
               const QHash<QString, QString> &values);

// The readable lines of an entry (the page's tzfltext).
QString readableEntryText(const fetch::EditedEntry &entry);

// The static copy: each piece of zhtml16 but the last followed by what the
// element shows, then the last piece; `shown(id, lx)` gives the content.
QStringList staticCopyLines(db::Database &project, const std::function<QString(const QString &, int)> &shown);
// The content of a table's element as its static copy writes it: list
// texts, captions for xbt ids, values otherwise.
QStringList staticCopyOfStored(db::Database &project, const VerificationKey &key);

// The name a save-as dialog returned, checked: "文件类型不对" when only a
// wrong extension is given; ".HTM" appended when the file has none. A
// folder, given or made by the appended extension, is refused: the copy
// is never written beside it.
QString checkedCopyName(const QString &chosen);
// Writes lines joined by CR LF (UTF-8), replacing the file.
void writeLines(const QString &path, const QStringList &lines);

// Caption of a kind-1 field: the last text of the page piece in front of it.
QString fieldCaption(db::Database &project, const QString &id);
// How the page shows a text field: its row kept out of sight (class
// "hidden", as the entry's fetch text is), its cell a note of several lines
// (class "note").
struct FieldLook {
    bool hidden = false;
    bool note = false;
};
FieldLook fieldLook(db::Database &project, const QString &id);

// Delivered rows of zhtml10, zhtml15, zhtml16 and zhtml51 (each table only
// when empty) and the blank page they describe.
void writeVerificationContent(db::Database &db);
QString verificationFace();

} // namespace ad::reports
