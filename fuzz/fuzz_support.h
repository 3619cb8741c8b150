#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A scratch folder for the run, made once.
inline const QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the input to a file of the scratch folder and returns its path.
inline QString writeInput(const char *name, const uint8_t *data, size_t size)
{
    const QString path = scratch().filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace fuzz
