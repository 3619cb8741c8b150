/*
 * Copies a folder's files to fixed names with a common prefix, by rules stored for a template.
 * namingRules reads the rules, maskedFiles picks the files, and applyNamingRules tries each file
 * against the rules in order, asking copyNameFor for the new name and for whether to go on.
 * Prefixed files from an earlier run are deleted before the mask is read, so those that are gone
 * cannot be taken as sources.
 */
#include "import/file_copy.h"

#include "platform/sys/client_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::import {

namespace {
const QString kPrefix = QStringLiteral("MHTMP_");
}

QVector<NamingRule> namingRules(db::Database &system, const QString &mbmc)
{
    QVector<NamingRule> out;
    // Rule order matters: the first # rule that fits a file ends its turn.
    for (const auto &r : system.rows("SELECT 文件命名规则, 更改为 FROM filename WHERE MBMC = ?1 ORDER BY rowid", {mbmc}))
        out.push_back({r[0].toString(), r[1].toString()});
    return out;
}

QString projectYear(const QString &projectLabel)
{
    const int dash = projectLabel.indexOf('-');
    return dash < 0 ? QString() : projectLabel.mid(dash + 1, 4);
}

QString copyNameFor(const QString &file, const NamingRule &rule, const QString &year, bool *final)
{
    if (final)
        *final = false;
    const QString &r = rule.rule;
    for (const QString &placeholder : {QStringLiteral("@YYYY"), QStringLiteral("@YY")}) {
        const int at = r.indexOf(placeholder, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QString value = placeholder.size() == 5 ? year : year.mid(2, 2);
        QString expected = r, target = r;
        expected.replace(at, placeholder.size(), value);
        target.remove(at, placeholder.size());
        return expected.compare(file, Qt::CaseInsensitive) == 0 ? target : QString();
    }
    const int hash = r.indexOf('#');
    if (hash < 0 || file.size() != r.size() || !file.startsWith(r.left(hash), Qt::CaseInsensitive))
        return {};
    QString name;
    int k = 0;
    for (int i = 0; i < r.size(); ++i) {
        if (r[i] != '#')
            name += file[i];
        else if (k < rule.replacement.size())
            name += rule.replacement[k++];
    }
    // Set even when the name comes out empty, as with a rule of only # marks and no replacement.
    if (final)
        *final = true;
    return name;
}

QStringList maskedFiles(const QString &folder, const QString &mask)
{
    QString m = mask.trimmed();
    if (m.isEmpty() || m == "*.*")
        m = "*";
    QDir dir(folder);
    return dir.entryList(m.split(';', Qt::SkipEmptyParts), QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

FileCopyResult applyNamingRules(const QString &folder, const QString &mask, const QVector<NamingRule> &rules,
                                const QString &year)
{
    FileCopyResult result;
    if (rules.isEmpty())
        return result;
    QDir dir(folder);
    if (!dir.exists())
        return result;
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.startsWith(kPrefix, Qt::CaseInsensitive)) {
            // Some platforms will not delete a read-only file, so the owner's write permission is
            // added first.
            QFile file(dir.filePath(f));
            // A link's permissions are those of what it points at.
            if (!QFileInfo(file).isSymLink())
                file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            if (file.remove())
                result.removed << f;
            else
                result.failed << QStringLiteral("%1：旧文件无法删除（%2）").arg(f, file.errorString());
        }
    for (const QString &f : maskedFiles(folder, mask)) {
        for (const NamingRule &rule : rules) {
            bool final = false;
            const QString name = copyNameFor(f, rule, year, &final);
            if (!name.isEmpty()) {
                const QString target = dir.filePath(kPrefix + name);
                // Two files can map to one name: "SPZK##01" with "my" turns both spzk9701 and
                // spzk9801 into spzkmy01. The one later in name order replaces the other.
                QFile::remove(target);
                if (QString why; sys::copyClientFile(dir.filePath(f), target, &why, f))
                    result.copied << f + " -> " + kPrefix + name;
                else
                    result.failed << QStringLiteral("%1：%2").arg(f, why);
            }
            if (final)
                break;
        }
    }
    return result;
}

} // namespace ad::import
