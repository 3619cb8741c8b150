#pragma once

#include <QString>
#include <QStringList>

class QAbstractFileIconProvider;
class QModelIndex;
class QFileDialog;
class QWidget;

namespace ad::ui {

// The program's file dialogs. They are always Qt's own dialog in Chinese,
// and they tell file types by name only: reading a file to guess its type
// opens and closes it, and closing any descriptor of a database file drops
// every lock SQLite holds on it in this process.
namespace FileDialogs {

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter = {});
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &folder, const QString &filter = {});
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter = {});
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder = {});

// Makes a dialog as the functions above show it (for callers that need the
// dialog itself). `folder` may name a file to preselect.
void prepare(QFileDialog &dialog, const QString &folder);

// For every file list of the program (QFileSystemModel::setIconProvider,
// before its root path is set).
QAbstractFileIconProvider *nameOnlyIconProvider();

// The type column's text of a file, from its name alone.
QString typeByName(const QString &fileName, bool isDir);

// What a dialog's list shows in a file's size or date column, in Chinese
// form; a null text for other cells, which show the model's own.
QString listText(const QModelIndex &index);

} // namespace FileDialogs

} // namespace ad::ui
