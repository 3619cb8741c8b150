#pragma once

#include "ledger/ledger_template_store.h"

#include <QMap>

namespace ad::ledger {

// A row of a template's balance directions (KMMB3).
struct DirectionRow {
    QString code, name, direction, type;  // KMBH, KMMC, KMFX (借/贷), KMLX (资产 …)
};

// A row of the add or delete list (KMMB4); id is the row's key for edits.
struct AddDeleteRow {
    qint64 id = 0;
    int bh = 0;
    QString code, name;
};

// A field the code rewriting also reaches (KMMB5): lxbh 1 a field of
// uniform-length codes, lxbh 3 a name field with its code field.
struct TargetField {
    int bh = 0;
    QString field;      // knamezdname: "凭证库.科目编码"
    QString codeField;  // kname (lxbh 3)
};

// Every read and write of a template's account-processing settings: the
// ticked steps and their parameters (KMMB1), balance directions (KMMB3),
// accounts to add and delete (KMMB4) and rewriting targets (KMMB5). Tables
// are reached as `schema`.TABLE, as in LedgerTemplateStore.
class AccountTemplateStore {
public:
    // Steps with an editor of their own; the rest only run.
    static const QString DefineLengths, Rebuild, Directions, AddDelete, Separators, Uniform, MultiLevel, Duplicates;

    AccountTemplateStore(db::Database &db, QString templateName, QString schema = QStringLiteral("main"));

    static const QVector<MasterStep> &masterSteps();
    static void installMasterList(db::Database &system, const QString &schema = QStringLiteral("main"));
    // A template without steps gets the master list, unticked.
    void giveDeliveredSteps();

    QVector<TemplateStep> steps();
    void setTicked(const QString &caption, bool ticked);
    QString description(const QString &caption);
    // Every master step, unticked, in place of the template's steps.
    void reset();

    // BHSM of a step; setParameter stores a non-empty value only.
    QString parameter(const QString &caption);
    bool setParameter(const QString &caption, const QString &value);
    // 重新生成科目库: source 0-3 and the industry's position (-1 none).
    int rebuildSource();
    int rebuildIndustry();
    void setRebuildSource(int source, int industryPosition);
    // 增加删除科目: "科目自动插补" ('是' inserts missing parents).
    bool insertsParents();
    void setInsertsParents(bool on);

    // Balance directions. The level filter as the editors build it; empty for all.
    QVector<DirectionRow> directions(const QString &sqlFilter = {});
    bool addDirection(const DirectionRow &row);                      // false: 科目重名!
    bool addDirectionTree(const QString &code, const QVector<DirectionRow> &accounts);
    void saveDirection(const DirectionRow &row);                     // by code
    void removeDirection(const QString &code);
    void clearDirections();                                          // 全清
    // 全选: the template's rows united with the accounts, one row per code;
    // a code the template holds keeps its row.
    void mergeDirections(const QVector<DirectionRow> &accounts);
    // 按位调: distinct leading parts of N characters of the template's codes.
    QStringList prefixes(int n);
    // Gives every row whose code begins with a prefix that has a direction
    // that prefix's direction and type.
    void applyPrefixes(int n, const QMap<QString, QPair<QString, QString>> &directionAndType);
    // 测试: the project's accounts of equal code take direction and type.
    int applyDirections(db::Database &project);

    // Add (1) and delete (2) lists.
    QVector<AddDeleteRow> listRows(int adddel);
    qint64 appendRow(int adddel, const QString &code = {}, const QString &name = {});
    void saveRow(const AddDeleteRow &row);
    void removeRow(qint64 id);

    // Rewriting targets.
    QVector<TargetField> targets(int lxbh);
    int addUniformField(const QString &field);   // lxbh 1; returns bh
    int addNameField(const QString &field);      // lxbh 3, a new pair; returns bh
    void setPairCodeField(int bh, const QString &field);
    void removeTarget(int lxbh, int bh);

    const QString &templateName() const { return m_template; }

private:
    QString table(const QString &name) const;
    int nextTargetNumber(int lxbh);
    int addTarget(int lxbh, const QString &field);

    db::Database &m_db;
    QString m_template;
    QString m_schema;
};

// The project's accounts (KMK) with code, name, direction and type.
QVector<DirectionRow> projectAccounts(db::Database &project, const QString &sqlFilter = {});

} // namespace ad::ledger
