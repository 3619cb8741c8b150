/*
 * Keeps the program's ODBC drivers and data sources in two ini files under the config home. A
 * registration checks its input first, then reads the whole file into an IniFile, changes it in
 * memory and writes it back, so refused input leaves the file untouched. The lists are read from
 * disk again at each call, with nothing cached between calls. registerDataSource() resolves its
 * driver through drivers(), which merges our entries with those the driver manager reports, so a
 * driver has to be known before a source can use it. Failures reach the caller as OdbcSetupError,
 * whose text is meant for the user.
 */
#include "import/odbc_setup.h"

#include "platform/sys/settings.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

namespace ad::import {

OdbcSetupError::OdbcSetupError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

namespace odbc_setup {

namespace {

// A small ini file kept in order: sections of key=value lines.
struct IniFile {
    struct Section {
        QString name;
        QVector<QPair<QString, QString>> values;
    };
    QVector<Section> sections;

    // A file that cannot be opened reads as an empty one, so the first registration starts from
    // nothing. Blank and comment lines are not kept, so a file written back holds only sections
    // and their pairs.
    static IniFile read(const QString &path)
    {
        IniFile ini;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return ini;
        for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
                continue;
            if (line.startsWith('[') && line.endsWith(']')) {
                ini.sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            } else if (const int eq = line.indexOf('='); eq > 0 && !ini.sections.isEmpty()) {
                // Splits at the first '=', so a value may hold more of them: "Driver = /a=b.so"
                // gives the key "Driver" and the value "/a=b.so". A line with nothing before the
                // '=', or one ahead of the first section, is dropped.
                ini.sections.last().values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
            }
        }
        return ini;
    }

    // The pointer leads into the sections vector, so it holds only until a section is added. Of
    // two sections with the same name the first is found.
    Section *find(const QString &name)
    {
        for (Section &s : sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }

    void set(const QString &section, const QString &key, const QString &value)
    {
        Section *s = find(section);
        if (!s) {
            sections.append({section, {}});
            // Taken after the append, which may move the vector's elements.
            s = &sections.last();
        }
        for (auto &kv : s->values)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
                kv.second = value;
                return;
            }
        s->values.append({key, value});
    }

    // Empty stands both for a missing section or key and for a key with a blank value.
    QString value(const QString &section, const QString &key)
    {
        if (Section *s = find(section))
            for (const auto &kv : s->values)
                if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                    return kv.second;
        return {};
    }

    void write(const QString &path) const
    {
        QByteArray bytes;
        for (const Section &s : sections) {
            bytes += "[" + s.name.toUtf8() + "]\n";
            for (const auto &kv : s.values)
                bytes += kv.first.toUtf8() + "=" + kv.second.toUtf8() + "\n";
            bytes += "\n";
        }
        // The commit is reached only after the open and a full-length write; a failure of any of
        // the three throws.
        sys::SaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw OdbcSetupError(f.problem());
    }
};

// The name becomes a section heading and, for drivers, also a key, so characters that would change
// how its line is read back are refused. A driver "a=b" would be written as "a=b=Installed" and
// read back as the key "a". The result is trimmed because read() trims too.
QString checkedName(const QString &name, const QString &what)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw OdbcSetupError(QStringLiteral("请输入%1名称").arg(what));
    if (n.contains('[') || n.contains(']') || n.contains('=') || n.contains('\n'))
        throw OdbcSetupError(QStringLiteral("%1名称无效：%2").arg(what, name));
    return n;
}

QVector<Driver> machineDrivers()
{
    QVector<Driver> result;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return result;
    // The driver manager wants the ODBC version set on the environment before SQLDrivers is
    // called.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512], attrs[2048];
    SQLSMALLINT nameLen = 0, attrsLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrsLen))) {
        Driver d;
        d.name = QString::fromUtf8(reinterpret_cast<char *>(name));
        char lib[1024] = {};
        // The library stands in the driver's own section of the machine's odbcinst.ini; without a
        // Driver entry it stays empty.
        SQLGetPrivateProfileString(reinterpret_cast<char *>(name), "Driver", "", lib, sizeof lib, "ODBCINST.INI");
        d.library = QString::fromUtf8(lib);
        result << d;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}

} // namespace

QString driversFile() { return sys::configHome() + "/odbcinst.ini"; }
QString dataSourcesFile() { return sys::configHome() + "/odbc.ini"; }

void useProgramConfig()
{
    // The variable changes for this process and for children it starts later, not for the shell it
    // came from.
    if (!qEnvironmentVariableIsSet("ODBCINI"))
        qputenv("ODBCINI", QFile::encodeName(dataSourcesFile()));
}

QVector<Driver> drivers()
{
    QVector<Driver> result;
    IniFile ours = IniFile::read(driversFile());
    // "ODBC Drivers" is the index of installed drivers, not a driver itself.
    for (const auto &s : ours.sections)
        if (s.name.compare("ODBC Drivers", Qt::CaseInsensitive) != 0)
            result.append({s.name, ours.value(s.name, "Driver"), true});
    for (const Driver &d : machineDrivers()) {
        bool shadowed = false;
        // Ours were added first, so they win over a machine driver of the same name in any letter
        // case.
        for (const Driver &o : result)
            shadowed = shadowed || o.name.compare(d.name, Qt::CaseInsensitive) == 0;
        if (!shadowed)
            result << d;
    }
    return result;
}

void registerDriver(const QString &name, const QString &library)
{
    const QString n = checkedName(name, QStringLiteral("驱动"));
    const QFileInfo lib(library);
    if (!lib.isFile())
        throw OdbcSetupError(QStringLiteral("驱动程序文件不存在：%1").arg(QDir::toNativeSeparators(library)));
    IniFile ini = IniFile::read(driversFile());
    ini.set("ODBC Drivers", n, "Installed");
    // An absolute path keeps the entry valid whatever folder the program is started from later.
    ini.set(n, "Driver", lib.absoluteFilePath());
    ini.set(n, "Setup", lib.absoluteFilePath());
    ini.write(driversFile());
}

void registerDataSource(const QString &name, const QString &driver, const QString &databaseFile)
{
    const QString n = checkedName(name, QStringLiteral("数据源"));
    if (driver.trimmed().isEmpty())
        throw OdbcSetupError(QStringLiteral("请选择或输入驱动名称"));
    QString library;
    for (const Driver &d : drivers())
        if (d.name.compare(driver.trimmed(), Qt::CaseInsensitive) == 0)
            // A driver of the machine is named, so that the driver manager
            // finds its library as its odbcinst.ini says (often a bare file
            // name that only it knows where to look for). Only a driver of
            // our own odbcinst.ini, which the manager does not read, is
            // given by its library's path.
            library = d.ours ? d.library : d.name;
    // Empty when no driver matched, and also when ours has no Driver value.
    if (library.isEmpty())
        throw OdbcSetupError(QStringLiteral("驱动“%1”未安装").arg(driver.trimmed()));
    if (databaseFile.trimmed().isEmpty())
        throw OdbcSetupError(QStringLiteral("请选择数据库文件"));
    const QString file = QFileInfo(databaseFile).absoluteFilePath();
    IniFile ini = IniFile::read(dataSourcesFile());
    ini.set(n, "Driver", library);
    // Driver may now hold a library path, so the driver's name is kept here, where dataSources()
    // reads it back.
    ini.set(n, "Description", driver.trimmed());
    // The same path goes under two keys: dataSources() reads Database, databaseFileOf() reads
    // DatabaseFile. They have to change together.
    ini.set(n, "Database", file);
    ini.set(n, "DatabaseFile", file);
    ini.set(n, "DatabaseName", n);
    ini.write(dataSourcesFile());
}

QVector<DataSource> dataSources()
{
    QVector<DataSource> result;
    IniFile ini = IniFile::read(dataSourcesFile());
    // An index section as other ODBC tools write it; registerDataSource() adds none, but it must
    // not be listed as a source.
    for (const auto &s : ini.sections)
        if (s.name.compare("ODBC Data Sources", Qt::CaseInsensitive) != 0)
            result.append({s.name, ini.value(s.name, "Description"), ini.value(s.name, "Database")});
    return result;
}

QString databaseFileOf(const QString &name)
{
    IniFile ini = IniFile::read(dataSourcesFile());
    return ini.value(name, "DatabaseFile");
}

} // namespace odbc_setup

} // namespace ad::import
