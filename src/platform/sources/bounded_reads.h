#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include "platform/sources/data_source.h"

namespace ad::sources {

// The most of a client file held in memory at once for one record: a text
// line, the memo text of one dBASE record, the values of one ODBC row.
// Everything else is read a block at a time, so that no client file needs
// memory growing with its size; a record beyond this is refused by name.
constexpr qint64 kMaxRecordBytes = qint64(16) << 20;

// A size as a message says it ("16 MB", "65537 字节"); the record limit so.
QString bytesText(qint64 bytes);
QString recordLimitText();

// A line longer than a reader takes: the message names the file and the line.
class LineTooLong : public SourceError {
public:
    LineTooLong(const QString &fileName, qint64 line, qint64 maxLine = kMaxRecordBytes);
    qint64 line() const { return m_line; }

private:
    qint64 m_line;
};

// Lines of a file read a block at a time. A line longer than `maxLine`
// bytes (its "\n" not counted) throws LineTooLong before more of it is read.
class ByteLines {
public:
    // `device` is open for reading; `fileName` names it in messages.
    ByteLines(QIODevice &device, const QString &fileName, qint64 maxLine = kMaxRecordBytes);
    // The next line without its "\n" (a "\r" before it is left to the
    // caller); valid until the next call. False at the end of the file.
    bool next(QByteArrayView &line);
    // 1-based number of the line last returned.
    qint64 lineNumber() const { return m_line; }
    // False when the line last returned ran to the end of the file without
    // a "\n": the last line of a file that may have been cut.
    bool lineEnded() const { return m_ended; }
    // Read from the device but not yet returned as a line: a caller copying
    // the rest of the file writes this, then what the device still holds.
    QByteArrayView buffered() const { return QByteArrayView(m_buf).sliced(m_pos); }

private:
    QIODevice &m_device;
    QString m_name;
    qint64 m_maxLine;
    QByteArray m_buf;
    qsizetype m_pos = 0;   // start of the next line in m_buf
    qsizetype m_scan = 0;  // m_buf before this holds no "\n" after m_pos
    bool m_end = false;
    bool m_ended = true;
    qint64 m_line = 0;
};

} // namespace ad::sources
