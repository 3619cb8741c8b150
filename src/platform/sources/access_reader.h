#pragma once

#include "platform/sources/data_source.h"

class QIODevice;

namespace ad::sources {

// What the Access reader process hands back, in files it writes.
// The catalogue: every user table with its columns and row count.
struct AccessTableInfo {
    QString name;
    QVector<Column> columns;
    qint64 rows = 0;
};

void writeAccessCatalog(QIODevice &out, DataSource &source);
QVector<AccessTableInfo> readAccessCatalog(QIODevice &in);
// Rows of one table; the stream ends with a marker, so a cut file shows.
void writeAccessRows(QIODevice &out, DataSource &source, const QString &table);

// The reader process's own entry point: `catalog FILE OUT` or
// `rows FILE TABLE OUT`. Exit 0 on success; 3 with a Chinese message in
// OUT.msg when the file cannot be read; anything else is a crash.
int runAccessReader(const QStringList &arguments);

} // namespace ad::sources
