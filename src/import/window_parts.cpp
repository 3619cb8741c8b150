/*
 * Builds named push buttons and button rows, and lists and displays a project's converted tables.
 * fillConvertedTables turns rows of zfind1v2 into entries of the form "name(physical)", and
 * showConvertedTable takes such an entry apart again, so the two must agree on the opening bracket
 * as separator. Column titles come from zfind2v2.
 */
#include "import/window_parts.h"

#include "platform/db/query_model.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>

namespace ad::import {

QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QHBoxLayout *buttonRow(QWidget *parent, const QVector<ButtonSpec> &buttons, bool leadingStretch)
{
    auto *row = new QHBoxLayout;
    if (leadingStretch)
        row->addStretch();
    for (const ButtonSpec &spec : buttons) {
        auto *b = namedButton(QString::fromLatin1(spec.name), QString::fromUtf8(spec.text), parent);
        // With the parent as context object, the connection ends when the parent is destroyed, so
        // a click handler that uses the parent cannot outlive it.
        QObject::connect(b, &QPushButton::clicked, parent, spec.click);
        row->addWidget(b);
    }
    return row;
}

void fillConvertedTables(db::Database &project, QListWidget *list, QWidget *parent)
{
    list->clear();
    try {
        const auto rows = project.rows("SELECT knamec, knamee FROM zfind1v2 WHERE klx=0");
        for (const auto &r : rows)
            list->addItem(r[0].toString() + "(" + r[1].toString() + ")");
        if (rows.isEmpty())
            ui::Dialogs::information(QStringLiteral("请先转换对应数据库"), QStringLiteral("信息"), parent);
    } catch (const db::DbError &) {
        // A failed query, such as one on a project without the dictionary table, gets the same
        // message as an empty result.
        ui::Dialogs::information(QStringLiteral("请先转换对应数据库"), QStringLiteral("信息"), parent);
    }
}

void showConvertedTable(const std::shared_ptr<db::Database> &project, const QString &entry, db::QueryModel *model)
{
    const QString shown = entry.section('(', 0, 0);
    const QString physical = project->scalar("SELECT knamee FROM zfind1v2 WHERE knamec=?1", {shown}).toString();
    if (physical.isEmpty() || !project->tableExists(physical))
        return;
    // A table name cannot be a bound parameter, so it is quoted into the statement.
    model->setQuery(project, "SELECT * FROM " + db::quoteIdentifier(physical));
    const QStringList cols = model->columnNames();
    for (int i = 0; i < cols.size(); ++i) {
        const QString name =
            project->scalar("SELECT zdnamec FROM zfind2v2 WHERE knamec=?1 AND zdnamee=?2", {shown, cols[i]}).toString();
        model->setHeaderLabel(i, name + "(" + cols[i] + ")");
    }
}

} // namespace ad::import
