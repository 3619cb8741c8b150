#pragma once
// The descriptive facts of the open project (table zsjxmjb1): one row per
// item, keyed by its number, with the item's label beside the value.

#include "platform/db/database.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace ad::projects {

struct ProjectInfoItem {
    int bh;
    const char *label;  // sm
    const char *group;  // the form's group box
};

// The 28 items in the order the form shows them; item 40 is the memo.
const QVector<ProjectInfoItem> &projectInfoItems();
constexpr int ProjectInfoMemo = 40;

// Values by item number (only the numbers of projectInfoItems()).
QMap<int, QString> loadProjectInfo(db::Database &project);
// Writes every item of projectInfoItems() (values missing from the map as
// empty texts) in one transaction; rows of other numbers stay.
void saveProjectInfo(db::Database &project, const QMap<int, QString> &values);

} // namespace ad::projects
