#pragma once

#include <QString>
#include <QStringList>
#include "books/search_session.h"

#include <atomic>
#include <functional>

namespace ad::books {

// Searching the client's text files for a string, line by line, and joining
// files. Files are only read; they are taken as UTF-8 when they carry a
// UTF-8 byte-order mark or are valid UTF-8, and as GB18030 otherwise.
namespace textsearch {

constexpr int kHitLimit = 30000;

// A line of the hit list: path + "  lines:" + number + "  " + text.
QString hitLine(const QString &path, qint64 line, const QString &text);
struct HitPlace {
    QString path;
    qint64 line = 0;
    bool ok = false;
};
HitPlace parseHitLine(const QString &hit);

// Whether the file is read as UTF-8 (BOM or valid UTF-8 throughout).
// Throws SearchFailed when it cannot be read.
bool isUtf8File(const QString &path);
// The whole file as text, by the same rule.
QString readText(const QString &path);

struct SearchFailed {
    QString message;
};

// What a search hands out, in order.
struct Sink {
    std::function<void(const QString &path)> fileStarted;
    std::function<void(const QString &hitLine)> hit;
    std::function<void()> limitReached;  // "最多只能查找出30000条记录！"
};

struct Outcome {
    qint64 hits = 0;
    bool stopped = false;  // asked to stop
    bool limited = false;  // the cap was reached
};

// Searches the files in order for `text` (case-sensitive substring); one hit
// per matching line. Stops when `stop` is set (checked before each line), at
// the cap, or after the last file. Throws SearchFailed naming a file that
// cannot be read; the hits before it have been handed out.
Outcome search(const QStringList &files, const QString &text, const std::atomic_bool &stop, const Sink &sink);

// Writes every line of the inputs, in order, into `output`. Refuses an output
// that is one of the inputs. Throws SearchFailed ("合并文件出错！" or the
// refusal); what was written so far stays.
void joinFiles(const QStringList &inputs, const QString &output);

} // namespace textsearch

// The worker of the text search: runs one search, handing everything to the
// window by queued signals; it touches no widget.
class TFFindThread : public SearchThread {
    Q_OBJECT
public:
    TFFindThread(QStringList files, QString text, QObject *parent = nullptr);

signals:
    void fileStarted(const QString &path);
    void hitFound(const QString &hitLine);
    void limitReached();
    void failed(const QString &message);

protected:
    void run() override;

private:
    QStringList m_files;
    QString m_text;
};

} // namespace ad::books
