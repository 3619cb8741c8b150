#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class QHBoxLayout;
class QListWidget;
class QPushButton;
class QWidget;

namespace ad::db {
class Database;
class QueryModel;
}

namespace ad::import {

// A push button with the object name tests and the forms find it by.
QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent);

struct ButtonSpec {
    const char *name;
    const char *text;
    std::function<void()> click;
};
// A row of named buttons, right-aligned unless `leadingStretch` is false.
QHBoxLayout *buttonRow(QWidget *parent, const QVector<ButtonSpec> &buttons, bool leadingStretch = true);

// The converted tables of a project (query dictionary, kind 0) as list
// entries "显示名(物理名)"; says "请先转换对应数据库" when there are none.
void fillConvertedTables(db::Database &project, QListWidget *list, QWidget *parent);
// Shows the table of a list entry in the model, columns titled
// "显示名(物理名)" from the dictionary.
void showConvertedTable(const std::shared_ptr<db::Database> &project, const QString &entry, db::QueryModel *model);

} // namespace ad::import
