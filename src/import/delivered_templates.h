#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::import {

// A field of the standard target structure.
struct StandardField {
    const char *physical;
    const char *chinese;
    int typeCode;
    int length;
    bool indexed;
};

struct StandardTable {
    int number;
    const char *physical;
    const char *chinese;
    QVector<StandardField> fields;
};

// The project's standard tables: KMK, PZK, KMYE, WLK, CCPK1 and ccpk2.
const QVector<StandardTable> &standardStructure();

// Names of the delivered conversion templates, in the order they are offered.
namespace delivered {
inline const QString Sqlite = QStringLiteral("标准SQLite格式");
inline const QString Dbase = QStringLiteral("标准DBF格式");
inline const QString Text = QStringLiteral("标准文本格式");
// The 浪潮 5 text export after textload: LC5ACC with PZK and KMK, columns F1, F2, …
inline const QString Langchao = QStringLiteral("浪潮5.5ACC");
}
QStringList deliveredTemplateNames();

// Writes the default structure (SJSOUR) and the delivered templates into the
// system database, and the text template's import specifications into
// datapath. A template that already exists is left as the user has it.
// Returns the delivered templates the system database holds afterwards.
QStringList installDeliveredTemplates(db::Database &system, const QString &datapath);

} // namespace ad::import
