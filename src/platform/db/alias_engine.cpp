/*
 * Keeps the named aliases in memory and stores them as a sectioned text file. load() and save()
 * mirror each other: a [name] line, a TYPE= line, then the parameter lines as they stand. Adding,
 * modifying and removing change only the memory table until save() is called. Lookups by name go
 * through indexOf(), which ignores letter case.
 */
#include "platform/db/alias_engine.h"
#include "platform/sys/settings.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace ad::db {

// Matches on upper-cased text but cuts the value from the original line, so its case survives:
// "Open Mode=Read" asked for "open mode" gives "Read". A missing key and an empty value both come
// back empty.
QString Alias::param(const QString &key) const
{
    const QString prefix = key.toUpper() + '=';
    for (const QString &line : params)
        if (line.toUpper().startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

AliasEngine::AliasEngine(const QString &file) : m_file(file)
{
    load();
}

QString AliasEngine::defaultFile()
{
    return sys::configHome() + "/aliases.cfg";
}

AliasEngine &AliasEngine::instance()
{
    // The config folder can change between tests; follow it.
    static std::unique_ptr<AliasEngine> engine;
    // Replacing the engine destroys the old one, so callers must not hold the reference across a
    // change of folder.
    if (!engine || engine->file() != defaultFile())
        engine = std::make_unique<AliasEngine>(defaultFile());
    return *engine;
}

void AliasEngine::load()
{
    // Cleared before opening, so a missing file means an empty table, not the previous one.
    m_aliases.clear();
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    // Null until the first [name] line; anything before that is ignored.
    Alias *current = nullptr;
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            m_aliases.push_back(Alias{line.mid(1, line.size() - 2), {}, {}});
            // Taken anew after each push_back, as a growing vector may move its elements.
            current = &m_aliases.back();
        } else if (current) {
            if (line.startsWith("TYPE=", Qt::CaseInsensitive))
                current->driver = line.mid(5);
            else
                current->params << line;
        }
    }
}

void AliasEngine::save() const
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    sys::SaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw DbError(QStringLiteral("无法写入别名配置文件：%1").arg(f.problem()));
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const Alias &a : m_aliases) {
        out << '[' << a.name << "]\n";
        out << "TYPE=" << a.driver << '\n';
        for (const QString &p : a.params)
            out << p << '\n';
        out << '\n';
    }
    // The stream buffers its text, which must reach the file before commit().
    out.flush();
    if (!f.commit())
        throw DbError(QStringLiteral("无法写入别名配置文件：%1").arg(f.problem()));
    ++m_saveCount;
}

int AliasEngine::indexOf(const QString &name) const
{
    for (int i = 0; i < m_aliases.size(); ++i)
        if (m_aliases[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<Alias> AliasEngine::find(const QString &name) const
{
    int i = indexOf(name);
    if (i < 0)
        return std::nullopt;
    return m_aliases[i];
}

void AliasEngine::addAlias(const QString &name, const QString &driver, const QStringList &params)
{
    int i = indexOf(name);
    // Names are unique without regard to case: with "Main" present, adding "MAIN" throws.
    if (i >= 0)
        throw DbError(QStringLiteral("别名已存在：%1").arg(name));
    m_aliases.push_back(Alias{name, driver, params});
}

void AliasEngine::modifyAlias(const QString &name, const QStringList &params)
{
    int i = indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("别名不存在：%1").arg(name));
    m_aliases[i].params = params;
}

void AliasEngine::removeAlias(const QString &name)
{
    // An unknown name is no error here, unlike in modifyAlias().
    int i = indexOf(name);
    if (i >= 0)
        m_aliases.removeAt(i);
}

QStringList AliasEngine::names() const
{
    QStringList out;
    for (const Alias &a : m_aliases)
        out << a.name;
    return out;
}

QString resolvePathIgnoringCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    QString clean = QDir::cleanPath(path);
    QStringList parts = clean.split('/', Qt::KeepEmptyParts);
    // An absolute path splits with an empty first part, which start skips: "/Data/a.db" gives "",
    // "Data", "a.db". A relative one is followed from the working directory and, if matched, comes
    // back absolute.
    QString current = clean.startsWith('/') ? QStringLiteral("/") : QDir::currentPath() + '/';
    int start = clean.startsWith('/') ? 1 : 0;
    for (int i = start; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty())
            continue;
        // The exact spelling wins over one differing in case, and the folder is listed only when
        // it is absent.
        QString exact = current + part;
        if (QFileInfo::exists(exact)) {
            current = exact + (i + 1 < parts.size() ? "/" : "");
            continue;
        }
        QDir dir(current);
        QString found;
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &e : entries)
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        if (found.isEmpty())
            return path;
        current = current + found + (i + 1 < parts.size() ? "/" : "");
    }
    return current;
}

} // namespace ad::db
