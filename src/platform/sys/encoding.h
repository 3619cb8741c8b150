#pragma once

#include <QByteArray>
#include <QString>

namespace ad::sys {

// Client files and exports for Chinese tools use GB18030 (a superset of GBK
// and GB2312); everything inside is UTF-8.
QString fromGb18030(const QByteArray &bytes);
QByteArray toGb18030(const QString &text);

// Decodes with the named code page ("GB18030", "UTF-8", "936", "65001", ...).
// Unknown names fall back to GB18030.
QString decode(const QByteArray &bytes, const QString &codePage);

} // namespace ad::sys
