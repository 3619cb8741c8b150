/*
 * Holds the fixed list of a project's descriptive items and moves their values between the table
 * zsjxmjb1 and a map keyed by item number. The list governs both directions: loading ignores
 * numbers outside it, and saving writes a row for each item in it.
 */
#include "projects/project_info.h"

#include <QSet>

namespace ad::projects {

const QVector<ProjectInfoItem> &projectInfoItems()
{
    // Built on the first call and then shared. The order matters to the form, which adds its
    // fields in this sequence; the memo comes last despite its lower number.
    static const QVector<ProjectInfoItem> items = {
        {100, "单位名称", "人员"},         {101, "单位地址", "人员"},
        {102, "单位电话", "人员"},         {103, "单位负责人", "人员"},
        {104, "董事长", "人员"},           {105, "总经理", "人员"},
        {106, "副总经理", "人员"},         {107, "财务负责人", "人员"},
        {108, "审计负责人", "人员"},       {109, "现在岗职工人数", "人员"},
        {110, "离退休职工人数", "人员"},   {111, "其他职工人数", "人员"},
        {112, "注册资本", "经营与管理"},   {113, "经营范围", "经营与管理"},
        {114, "主要经营品种", "经营与管理"}, {115, "现有组织结构", "经营与管理"},
        {116, "管理层的职责分工", "经营与管理"}, {117, "会计人员职责分工", "经营与管理"},
        {118, "会计核算方法", "经营与管理"}, {119, "财务组织体系", "经营与管理"},
        {120, "主要内部控制制度", "经营与管理"}, {121, "外部审计情况", "经营与管理"},
        {122, "重大差错与案件", "经营与管理"}, {123, "其他", "经营与管理"},
        {124, "审计组长", "财务与审计"},   {125, "审计组员", "财务与审计"},
        {126, "审计时段", "财务与审计"},   {ProjectInfoMemo, "财务收支及资产负债", "财务与审计"},
    };
    return items;
}

QMap<int, QString> loadProjectInfo(db::Database &project)
{
    QMap<int, QString> out;
    QSet<int> known;
    for (const ProjectInfoItem &i : projectInfoItems())
        known.insert(i.bh);
    // The first row of a number wins, as the form fills each field once.
    for (const QVariantList &r : project.rows("SELECT xm, bh FROM zsjxmjb1 WHERE bh >= 100 OR bh = ?1 ORDER BY bh, rowid",
                                              {ProjectInfoMemo})) {
        const int bh = r[1].toInt();
        // The query admits any number from 100 up, so one without an item, such as 127, is dropped
        // here.
        if (known.contains(bh) && !out.contains(bh))
            out.insert(bh, r[0].toString());
    }
    return out;
}

void saveProjectInfo(db::Database &project, const QMap<int, QString> &values)
{
    db::Transaction t(project);
    for (const ProjectInfoItem &i : projectInfoItems()) {
        // Deleting first also clears duplicates: if 100 had two rows, loading used the one with
        // the lower rowid, and after saving a single row remains.
        project.execute("DELETE FROM zsjxmjb1 WHERE bh = ?1", {i.bh});
        project.execute("INSERT INTO zsjxmjb1 (xm, bh, sm) VALUES (?1, ?2, ?3)",
                        {values.value(i.bh), i.bh, QString::fromUtf8(i.label)});
    }
    t.commit();
}

} // namespace ad::projects
