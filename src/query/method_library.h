#pragma once
// The audit-method library: named sets of condition rows kept in the system
// database (zsjffk3 headers, zsjffk1 condition rows, zsjffk2 the to-run
// list), stored from and recalled into a project's zfind3v2, run in batch,
// edited, renamed and exchanged through DATA/sjffkMB.db. Every function works
// on a project connection with the system database attached as "mhsys"; the
// windows and adtool methods share them.

#include "platform/db/database.h"
#include "platform/db/schema.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace ad::query {

// A refusal the user is told about ("方法名称重名", "已有相同项目", …).
class MethodError : public std::runtime_error {
public:
    explicit MethodError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// 敏感时间, 敏感科目, 敏感数字, 敏感事项.
struct Sensitivity {
    QString mgtime, mgkm, mgsz, mgsx;
};

// A row of zsjffk3 or zsjffk2.
struct MethodHeader {
    QString fxname;
    QString fxtime;
    int bh = 0;
    Sensitivity sensitive;
};

// A condition row of zsjffk1 as the editor shows it.
struct MethodCondition {
    qint64 rowid = 0;
    int bh1 = 0;
    QString andor, kh1, zdnamec, zdtj, zdtjvalue, kh2;
};

// The table a method targets (from its first condition row).
struct MethodTarget {
    QString kname;
    int klx = 0;
    bool valid() const { return !kname.isEmpty(); }
};

// What a run hands to the opener of each method's result window.
struct MethodRunItem {
    QString fxname;
    MethodTarget target;
    Sensitivity sensitive;
    QString time;  // hh:mm:ss when the method started
};

// The library tables of the system database.
QVector<db::TableDecl> methodLibraryTables();

// The exchange file and its master in the data folder.
QString exchangeFile(const QString &dataPath);
QString exchangeMaster(const QString &dataPath);

class MethodLibrary {
public:
    explicit MethodLibrary(db::Database &project);

    // Adds the library tables to the attached system database and the backup
    // table to the project, for installations made by an older build.
    static void ensureTables(db::Database &project);

    // Store: the next number (1 for an empty library) and the name proposed.
    int nextNumber();
    QString proposedName();
    // Stores the target's condition rows as a new method, header and rows in
    // one transaction. Throws MethodError for an empty or taken name and for
    // a target without conditions.
    void store(const QString &knamec, int klx, const QString &name, const Sensitivity &sensitive,
               const QDateTime &now = QDateTime::currentDateTime());

    // Recall: one line (name, time) per stored condition row of the target.
    QVector<QPair<QString, QString>> recallList(const QString &knamec, int klx);
    // Replaces the target's conditions with the method's rows; returns their
    // number. Throws MethodError, changing nothing, when the method holds no
    // row for the target.
    int recall(const QString &knamec, int klx, const QString &name);

    QVector<MethodHeader> stored();  // zsjffk3 by bh
    QVector<MethodHeader> toRun();   // zsjffk2 by bh
    bool exists(const QString &name);

    // To-run list. addToRun throws "已有相同项目" for a listed method.
    void addToRun(const QString &name);
    void selectAll();
    void clearRun();
    void removeFromRun(const QString &name);

    // Deletes a stored method (its rows and header); its to-run entry stays.
    void remove(const QString &name);
    void setSensitivity(const QString &name, const Sensitivity &sensitive);
    // Renames a method in all three tables; the new name is upper-cased
    // (Latin letters). Returns it. Throws for an empty or taken name.
    QString rename(const QString &oldName, const QString &newName);

    MethodTarget target(const QString &name);
    int conditionCount(const QString &name);
    // After the editor: a method left without condition rows leaves both
    // lists. True when it was removed.
    bool removeIfEmpty(const QString &name);

    // Editor: the method's rows by bh1; one cell written back; a field
    // dropped before the row at place `before` (0: appended), on the table
    // the editor read when it opened; a row deleted.
    QVector<MethodCondition> conditions(const QString &name);
    void updateCondition(qint64 rowid, const QString &column, const QString &value);
    // Refuses (MethodError) a field its table does not have, and any field
    // when the project has no dictionary of that table ("没有相应库").
    int dropField(const QString &name, const MethodTarget &target, const QString &zdnamec, int before);
    // Why the method's conditions cannot be edited in this project, as the
    // editor window says it; empty when they can.
    QString editProblem(const QString &name);
    void deleteCondition(qint64 rowid);

    // Run: the methods to run (the to-run list, or only `current` when
    // `single`), each with the project's conditions replaced by its rows while
    // `open` runs; `open` returns an empty text on success, else the reason.
    // The project's conditions are restored whatever happens. Returns one
    // line per failed method, "名称：原因".
    QStringList runNames(bool single, const QString &current);
    QStringList run(const QStringList &names, const std::function<QString(const MethodRunItem &)> &open,
                    const std::function<void(int percent)> &progress = {});

    // Exchange: 导出 copies the master and fills it with zsjffk1 and zsjffk3
    // (the previous exchange file stays when anything fails); 导入 adds the
    // file's methods under the prefix 导入, repeated until the name is new,
    // without changing the file. Both return the number of methods.
    int exportTo(const QString &dataPath);
    int importFrom(const QString &dataPath);

private:
    void restoreBackup();

    db::Database &m_db;
};

} // namespace ad::query
