#include "books/database_search.h"

#include "import/client_source.h"
#include "import/data_source_connector.h"
#include "platform/sources/data_source.h"

#include <QFileInfo>

namespace ad::books {

namespace dbsearch {

namespace {

QString cannotRead(const QString &table, const QString &why)
{
    return QStringLiteral("读取数据库表%1出错！%2").arg(table, why);
}

} // namespace

SourceFactory sourceOf(const import::DataSourceSettings &settings, const QString &workpath, const QString &mbmc)
{
    import::DataSourceSettings s = settings;
    if (s.type.trimmed() == import::kinds::Text) {
        // Text files are searched in the copy their import made.
        s.type = import::kinds::Access;
        s.path = import::DataSourceConnector::textRunDatabase(workpath, mbmc);
        if (!QFileInfo::exists(s.path))
            return [] () -> std::unique_ptr<import::ClientSource> {
                throw SearchFailed{QStringLiteral("请先导入澄衡文本文件")};
            };
    }
    return [s]() {
        QString error;
        std::unique_ptr<import::ClientSource> source = import::openClientSource(s, &error);
        if (!source)
            throw SearchFailed{error.isEmpty() ? QStringLiteral("请设置好数据源！") : error};
        return source;
    };
}

bool listsEveryTable(const import::DataSourceSettings &settings)
{
    const QString type = settings.type.trimmed();
    return type != import::kinds::Access && type != import::kinds::Folder && type != import::kinds::Text;
}

QStringList listTables(import::ClientSource &source, bool every)
{
    QStringList out;
    for (const QString &t : source.tables()) {
        if (every) {
            out << t;
            continue;
        }
        QString error;
        std::unique_ptr<import::ClientCursor> cursor = source.open(t, &error);
        try {
            if (cursor && cursor->next())
                out << t;
        } catch (const std::exception &) {
            // a table that cannot be read is not offered
        }
    }
    return out;
}

QString hitLine(const QString &table, qint64 row, const QString &field, const QString &value)
{
    return QStringLiteral("表名: ") + table + QStringLiteral("  lines: ") + QString::number(row) +
           QStringLiteral("  字段名: ") + field + QStringLiteral("  字段值: ") + value;
}

HitPlace parseHitLine(const QString &hit)
{
    HitPlace p;
    const QString tableMark = QStringLiteral("表名: "), rowMark = QStringLiteral("  lines: "),
                  fieldMark = QStringLiteral("  字段名: "), valueMark = QStringLiteral("  字段值: ");
    const int r = hit.indexOf(rowMark);
    const int f = hit.indexOf(fieldMark, r < 0 ? 0 : r);
    const int v = hit.indexOf(valueMark, f < 0 ? 0 : f);
    if (!hit.startsWith(tableMark) || r < 0 || f < 0 || v < 0)
        return p;
    p.table = hit.mid(tableMark.size(), r - tableMark.size());
    p.row = hit.mid(r + rowMark.size(), f - r - rowMark.size()).toLongLong(&p.ok);
    p.field = hit.mid(f + fieldMark.size(), v - f - fieldMark.size());
    return p;
}

Outcome search(import::ClientSource &source, const QStringList &tables, const QString &value,
               const std::atomic_bool &stop, const Sink &sink)
{
    Outcome out;
    for (const QString &table : tables) {
        if (sink.tableStarted)
            sink.tableStarted(table);
        QString error;
        std::unique_ptr<import::ClientCursor> cursor = source.open(table, &error);
        if (!cursor)
            throw SearchFailed{cannotRead(table, error)};
        const auto &fields = cursor->fields();
        qint64 row = 0;
        try {
            while (cursor->next()) {
                ++row;
                for (int i = 0; i < fields.size(); ++i) {
                    if (stop) {
                        out.stopped = true;
                        return out;
                    }
                    const QVariant v = cursor->value(i);
                    if (v.isNull())
                        continue;
                    const QString text = sources::displayText(v);
                    if (!text.contains(value))
                        continue;
                    if (out.hits >= kHitLimit) {
                        out.limited = true;
                        break;
                    }
                    ++out.hits;
                    if (sink.hit)
                        sink.hit(hitLine(table, row, fields[i].name, text));
                }
                if (out.limited)
                    break;  // nothing more can be listed
            }
        } catch (const sources::SourceError &e) {
            throw SearchFailed{cannotRead(table, e.message())};
        }
        if (out.limited) {
            if (sink.limitReached)
                sink.limitReached();
            return out;
        }
    }
    return out;
}

} // namespace dbsearch

TQFindThread::TQFindThread(dbsearch::SourceFactory factory, QStringList tables, QString value, QObject *parent)
    : SearchThread(parent), m_factory(std::move(factory)), m_tables(std::move(tables)), m_value(std::move(value))
{
}

void TQFindThread::run()
{
    dbsearch::Sink sink;
    sink.tableStarted = [this](const QString &t) { emit tableStarted(t); };
    sink.hit = [this](const QString &line) { emit hitFound(line); };
    sink.limitReached = [this] { emit limitReached(); };
    try {
        std::unique_ptr<import::ClientSource> source = m_factory();
        dbsearch::search(*source, m_tables, m_value, m_stop, sink);
    } catch (const dbsearch::SearchFailed &f) {
        emit failed(f.message);
    }
}

} // namespace ad::books
