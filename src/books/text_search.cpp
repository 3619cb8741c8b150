#include "books/text_search.h"

#include "platform/sources/bounded_reads.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QByteArrayMatcher>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <vector>
#include <cstring>

namespace ad::books {

namespace textsearch {

namespace {

// Small enough that a GB18030 file is told apart after its first bytes.
constexpr qint64 kProbe = 256 << 10;
const QByteArray kBom("\xEF\xBB\xBF");

QString cannotRead(const QString &path)
{
    return QStringLiteral("读取文件") + QDir::toNativeSeparators(path) + QStringLiteral("出错！");
}

// The files searched are the client's, opened as every client file is: a
// link is not followed and a FIFO does not hold the search.
void openSearched(QFile &f, const QString &path)
{
    if (QString why; !sys::openClientFile(f, path, &why, QDir::toNativeSeparators(path)))
        throw SearchFailed{cannotRead(path) + why};
}

// Bytes at the end of `chunk` that start a UTF-8 sequence the chunk does not
// complete (0 when it ends on a boundary).
int incompleteTail(QByteArrayView chunk)
{
    const qsizetype n = chunk.size();
    for (int back = 1; back <= 3 && back <= n; ++back) {
        const uchar c = uchar(chunk[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // continuation byte: look further back
        const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

} // namespace

QString hitLine(const QString &path, qint64 line, const QString &text)
{
    return path + QStringLiteral("  lines:") + QString::number(line) + QStringLiteral("  ") + text;
}

HitPlace parseHitLine(const QString &hit)
{
    HitPlace p;
    const int at = hit.indexOf(QStringLiteral("  lines:"));
    if (at < 0)
        return p;
    const int from = at + 8;
    const int end = hit.indexOf(QStringLiteral("  "), from);
    p.path = hit.left(at);
    p.line = hit.mid(from, end < 0 ? -1 : end - from).toLongLong(&p.ok);
    return p;
}

bool isUtf8File(const QString &path)
{
    QFile f;
    openSearched(f, path);
    QByteArray carry;
    bool first = true;
    for (;;) {
        QByteArray chunk = f.read(kProbe);
        if (chunk.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                throw SearchFailed{cannotRead(path)};
            return carry.isEmpty();
        }
        if (first && chunk.startsWith(kBom))
            return true;
        first = false;
        chunk.prepend(carry);
        const int tail = incompleteTail(chunk);
        if (!QByteArrayView(chunk).first(chunk.size() - tail).isValidUtf8())
            return false;
        carry = chunk.right(tail);
    }
}

QString readText(const QString &path)
{
    const bool utf8 = isUtf8File(path);
    QFile f;
    openSearched(f, path);
    QByteArray bytes = f.readAll();
    if (utf8) {
        if (bytes.startsWith(kBom))
            bytes.remove(0, 3);
        return QString::fromUtf8(bytes);
    }
    return sys::fromGb18030(bytes);
}

Outcome search(const QStringList &files, const QString &text, const std::atomic_bool &stop, const Sink &sink)
{
    Outcome out;
    const QByteArray utf8Needle = text.toUtf8();
    const QByteArray gbNeedle = sys::toGb18030(text);
    // One decoder for the run: opening one per line costs more than the search.
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    for (const QString &path : files) {
        if (sink.fileStarted)
            sink.fileStarted(path);
        const bool utf8 = isUtf8File(path);
        // UTF-8 matches exactly on bytes; a GB18030 byte match may start
        // inside a character, so such lines are checked as text.
        const QByteArrayMatcher matcher(utf8 ? utf8Needle : gbNeedle);
        QFile file;
        openSearched(file, path);
        // Whole lines a block at a time: the needle is looked for in the
        // block and only the lines holding it are cut out and counted to.
        // Cache-sized blocks: larger ones only add copying through main memory.
        std::vector<char> buffer(static_cast<size_t>(kProbe));
        qsizetype filled = 0;  // an unfinished line carried to the front
        qint64 number = 0;
        bool first = true;
        for (;;) {
            if (stop) {
                out.stopped = true;
                return out;
            }
            if (filled == qsizetype(buffer.size())) {
                // A line is held whole while it is searched: one longer than
                // a record may be is refused by name, never read on.
                if (filled >= sources::kMaxRecordBytes)
                    throw SearchFailed{sources::LineTooLong(QDir::toNativeSeparators(path), number + 1).message()};
                buffer.resize(buffer.size() * 2);
            }
            const qint64 got = file.read(buffer.data() + filled, qint64(buffer.size()) - filled);
            if (got < 0)
                throw SearchFailed{cannotRead(path)};
            const bool eof = got == 0;
            const qsizetype size = filled + got;
            qsizetype blockSize = size;
            if (!eof) {
                const void *lastBreak = memrchr(buffer.data(), '\n', size_t(size));
                if (!lastBreak) {
                    filled = size;
                    continue;
                }
                blockSize = static_cast<const char *>(lastBreak) - buffer.data() + 1;
            }
            const QByteArrayView block(buffer.data(), blockSize);
            if (block.isEmpty())
                break;
            qsizetype from = 0;
            if (first && utf8 && block.startsWith(QByteArrayView(kBom)))
                from = 3;
            first = false;
            qsizetype counted = from;  // lines before this offset are numbered
            for (;;) {
                const qsizetype at = matcher.indexIn(block.data(), block.size(), from);
                if (at < 0)
                    break;
                const char *data = block.data();
                number += std::count(data + counted, data + at, '\n');
                qsizetype lineStart = at;
                while (lineStart > 0 && data[lineStart - 1] != '\n')
                    --lineStart;
                qsizetype lineEnd = block.indexOf('\n', at);
                if (lineEnd < 0)
                    lineEnd = block.size();
                counted = lineEnd;
                from = lineEnd;
                qsizetype len = lineEnd - lineStart;
                if (len > 0 && data[lineStart + len - 1] == '\r')
                    --len;
                if (lineStart == 0 && utf8 && number == 0 && QByteArrayView(data, len).startsWith(QByteArrayView(kBom))) {
                    lineStart += 3;
                    len -= 3;
                }
                const QByteArrayView line(data + lineStart, len);
                const QString decoded = utf8 ? QString::fromUtf8(line) : QString(gb18030.decode(line));
                if (stop) {
                    out.stopped = true;
                    return out;
                }
                if (!utf8 && !decoded.contains(text))
                    continue;
                if (out.hits >= kHitLimit) {
                    out.limited = true;
                    if (sink.limitReached)
                        sink.limitReached();
                    return out;
                }
                ++out.hits;
                if (sink.hit)
                    sink.hit(hitLine(path, number + 1, decoded));
            }
            number += std::count(block.data() + counted, block.data() + block.size(), '\n');
            if (eof)
                break;
            std::memmove(buffer.data(), buffer.data() + blockSize, size_t(size - blockSize));
            filled = size - blockSize;
        }
    }
    return out;
}

void joinFiles(const QStringList &inputs, const QString &output)
{
    if (const QString problem = sys::outputFileProblem(output, QStringLiteral("合并后的文件")); !problem.isEmpty())
        throw SearchFailed{problem};
    const QString target = QFileInfo(output).absoluteFilePath();
    const QString canonicalTarget = QFileInfo(output).canonicalFilePath();
    for (const QString &in : inputs) {
        const QFileInfo info(in);
        if (info.absoluteFilePath() == target || (!canonicalTarget.isEmpty() && info.canonicalFilePath() == canonicalTarget))
            throw SearchFailed{QStringLiteral("合并后的文件不能是要合并的文件之一：") + QDir::toNativeSeparators(in)};
    }
    // Written beside and moved over the target at the end: a failure leaves
    // what stood there.
    sys::SaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        throw SearchFailed{QStringLiteral("合并文件出错！") + out.problem()};
    for (const QString &in : inputs) {
        QFile file;
        if (QString why; !sys::openClientFile(file, in, &why, QDir::toNativeSeparators(in)))
            throw SearchFailed{QStringLiteral("合并文件出错！") + why};
        sources::ByteLines lines(file, QDir::toNativeSeparators(in));
        try {
            for (QByteArrayView line; lines.next(line);) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (out.write(line.data(), line.size()) != line.size() || out.write("\r\n", 2) != 2)
                    throw SearchFailed{QStringLiteral("合并文件出错！") + out.problem()};
            }
        } catch (const sources::SourceError &e) {
            throw SearchFailed{QStringLiteral("合并文件出错！") + e.message()};
        }
    }
    if (!out.commit())
        throw SearchFailed{QStringLiteral("合并文件出错！") + out.problem()};
}

} // namespace textsearch

TFFindThread::TFFindThread(QStringList files, QString text, QObject *parent)
    : SearchThread(parent), m_files(std::move(files)), m_text(std::move(text))
{
}

void TFFindThread::run()
{
    textsearch::Sink sink;
    sink.fileStarted = [this](const QString &path) { emit fileStarted(path); };
    sink.hit = [this](const QString &line) { emit hitFound(line); };
    sink.limitReached = [this] { emit limitReached(); };
    try {
        textsearch::search(m_files, m_text, m_stop, sink);
    } catch (const textsearch::SearchFailed &f) {
        emit failed(f.message);
    }
}

} // namespace ad::books
