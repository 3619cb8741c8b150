/*
 * Builds a dialog that edits a template's file naming rules and copies the files of one folder
 * under the names those rules give. The rules live in the filename table, keyed by MBMC, and the
 * grid mirrors them: a cell edit is written at once by rowid, while adding, dropping or deleting
 * reloads the grid through fillRules. The constructor creates the widgets and connections before
 * FormShow, which takes the starting folder from SJLY and then loads the rules. Copying reads the
 * rules from the database instead of the grid, so an open cell editor has to be committed first.
 */
#include "import/file_copy_window.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "import/file_copy.h"
#include "import/window_parts.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include "platform/ui/file_dialogs.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::import {

// The dialog keeps system by reference, so the database must outlive the window.
TWfilecopyF::TWfilecopyF(db::Database &system, const QString &wfilecopy_mbmc, const QString &year, QWidget *parent)
    : QDialog(parent), m_system(system), m_mbmc(wfilecopy_mbmc), m_year(year)
{
    setObjectName("WfilecopyF");
    setWindowTitle(QStringLiteral("文件预处理"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName("DirectoryListBox1");
    auto *browse = namedButton("BrowseButton", QStringLiteral("浏览..."), this);
    m_mask = new QLineEdit(QStringLiteral("*.*"), this);
    m_mask->setObjectName("FilterComboBox1");
    m_files = new QListWidget(this);
    m_files->setObjectName("FileListBox1");
    m_files->setDragEnabled(true);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("文件命名规则"), QStringLiteral("更改为"), QStringLiteral("模板名称")});
    m_grid->setColumnWidth(0, 130);
    m_grid->setColumnWidth(1, 130);
    m_grid->setAcceptDrops(true);
    // An item view receives drag and drop events on its viewport, so both the drop flag and the
    // event filter are needed there.
    m_grid->viewport()->setAcceptDrops(true);
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellChanged, this, &TWfilecopyF::ruleEdited);
    // editingFinished comes on Enter or loss of focus but not from setText, which is why setFolder
    // calls fillFiles itself. The mask relists on every change of its text.
    connect(m_folder, &QLineEdit::editingFinished, this, &TWfilecopyF::fillFiles);
    connect(m_mask, &QLineEdit::textChanged, this, &TWfilecopyF::fillFiles);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d = ui::FileDialogs::getExistingDirectory(this, QStringLiteral("文件路径"), m_folder->text());
        // A cancelled folder dialog returns an empty string, which leaves the current folder and
        // file list as they are.
        if (!d.isEmpty())
            setFolder(d);
    });

    auto *left = new QGridLayout;
    left->addWidget(new QLabel(QStringLiteral("文件夹："), this), 0, 0);
    left->addWidget(m_folder, 0, 1);
    left->addWidget(browse, 0, 2);
    left->addWidget(new QLabel(QStringLiteral("文件类型："), this), 1, 0);
    left->addWidget(m_mask, 1, 1, 1, 2);
    left->addWidget(new QLabel(QStringLiteral("文件列表："), this), 2, 0, 1, 3);
    left->addWidget(m_files, 3, 0, 1, 3);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("定义规则："), this));
    right->addWidget(m_grid, 1);
    auto *examples = new QLabel(QStringLiteral("例如：\n第一列：SPZK##01    第二栏：my\n结果：原先为spzk9701 拷贝成  spzkmy01\n"
                                               "第一列：SPZK##01    第二栏：\n原先为spzk9701 拷贝成  spzk01"),
                                this);
    right->addWidget(examples);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto *buttons = buttonRow(this, {{"Button1", "拷贝", [this] { copyClick(); }},
                                     {"Button2", "增加", [this] { addClick(); }},
                                     {"Button3", "删除", [this] { deleteClick(); }},
                                     {"Button4", "保存", [this] { saveClick(); }},
                                     {"Button5", "取消(&C)", [this] { close(); }}});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    resize(720, 460);
    FormShow();
}

void TWfilecopyF::FormShow()
{
    try {
        const auto rows = m_system.rows("SELECT PATH FROM SJLY WHERE MBMC = ?1", {m_mbmc});
        // An unknown template stops here with no rules loaded. A known template whose path cannot
        // be found still gets its rules after the message.
        if (rows.isEmpty()) {
            ui::Dialogs::information(QStringLiteral("无此模板"), {}, this);
            return;
        }
        // The data source may name the client's file rather than its
        // folder (an Access or SQLite book): the folder holding it is shown.
        const QString path = QDir::fromNativeSeparators(rows[0][0].toString().trimmed());
        const QFileInfo source(path);
        // An existing folder D:\data is shown as it is, and an existing file D:\data\book.mdb
        // shows D:\data. An empty path matches neither test and ends in the message.
        if (!path.isEmpty() && source.isDir())
            setFolder(source.absoluteFilePath());
        else if (!path.isEmpty() && source.isFile())
            setFolder(source.absolutePath());
        else
            ui::Dialogs::information(QStringLiteral("文件路径找不到：%1").arg(rows[0][0].toString()), {}, this);
        fillRules();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TWfilecopyF::setFolder(const QString &folder)
{
    // The box shows native separators; fillFiles and copyClick turn them back before using the
    // path.
    m_folder->setText(QDir::toNativeSeparators(folder));
    fillFiles();
}

void TWfilecopyF::fillFiles()
{
    m_files->clear();
    m_files->addItems(maskedFiles(QDir::fromNativeSeparators(m_folder->text()), m_mask->text()));
}

void TWfilecopyF::fillRules()
{
    // Setting items emits cellChanged, which is connected to ruleEdited. The flag stops loading
    // from writing every cell back to the database.
    m_filling = true;
    const auto rows = m_system.rows("SELECT rowid, 文件命名规则, 更改为, MBMC FROM filename WHERE MBMC = ?1 ORDER BY rowid",
                                    {m_mbmc});
    m_grid->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // Result column 0 is the rowid, so grid column c shows result column c + 1.
            auto *item = new QTableWidgetItem(rows[i][c + 1].toString());
            // Each cell carries its rule's rowid, so edits and deletions do not depend on the
            // position of the row in the grid.
            item->setData(Qt::UserRole, rows[i][0]);
            if (c == 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table owns the item and deletes the one it replaces.
            m_grid->setItem(i, c, item);
        }
    m_filling = false;
}

void TWfilecopyF::ruleEdited(int row, int column)
{
    // Column 2 is the template name, which ties the rule to its template and is not edited here.
    if (m_filling || column > 1)
        return;
    try {
        // A bound parameter can stand for a value but not for a column name, so the name is picked
        // from two literals. An edit in column 1 gives UPDATE filename SET 更改为 = ?1.
        m_system.execute(QStringLiteral("UPDATE filename SET %1 = ?1 WHERE rowid = ?2")
                             .arg(column == 0 ? QStringLiteral("文件命名规则") : QStringLiteral("更改为")),
                         {m_grid->item(row, column)->text(), m_grid->item(row, column)->data(Qt::UserRole)});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TWfilecopyF::addClick()
{
    try {
        m_system.execute("INSERT INTO filename (MBMC) VALUES (?1)", {m_mbmc});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    fillRules();
    // Rules load in rowid order and a new row normally gets the highest rowid, so the last grid
    // row is the one just added.
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
}

void TWfilecopyF::addFileRule(const QString &file)
{
    try {
        m_system.execute("INSERT INTO filename (MBMC, 文件命名规则) VALUES (?1, ?2)", {m_mbmc, file});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    fillRules();
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
}

void TWfilecopyF::deleteClick()
{
    QVariantList rowids;
    for (const QModelIndex &i : ui::chosenRows(m_grid))
        if (const QTableWidgetItem *rule = m_grid->item(i.row(), 0))
            rowids << rule->data(Qt::UserRole);
    if (!ui::requireChosen(!rowids.isEmpty(), QStringLiteral("要删除的规则"), this))
        return;
    try {
        // The deletions are committed together after the last one. An exception skips both the
        // commit and the success message.
        db::Transaction tx(m_system);
        for (const QVariant &rowid : std::as_const(rowids))
            m_system.execute("DELETE FROM filename WHERE rowid = ?1", {rowid});
        tx.commit();
        ui::Dialogs::information(QStringLiteral("该记录已删除"), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Runs after a failure too, so the grid shows what the table really holds.
    fillRules();
}

// Moving the focus out of an open cell editor makes it commit its text, which raises cellChanged
// and so runs ruleEdited. With no editor open nothing happens.
void TWfilecopyF::saveClick()
{
    // Edits are stored cell by cell; closing an open editor commits the last one.
    if (auto *editor = m_grid->focusWidget(); editor && editor != m_grid)
        m_grid->setFocus();
}

void TWfilecopyF::copyClick()
{
    saveClick();
    const QString folder = QDir::fromNativeSeparators(m_folder->text());
    // Empty text needs its own test, because QDir treats an empty path as the working directory,
    // which exists.
    if (folder.trimmed().isEmpty() || !QDir(folder).exists()) {
        ui::Dialogs::information(folder.trimmed().isEmpty()
                                     ? QStringLiteral("请先选择文件夹")
                                     : QStringLiteral("文件夹“%1”不存在，请重新选择").arg(m_folder->text()),
                                 {}, this);
        return;
    }
    FileCopyResult r;
    try {
        const QVector<NamingRule> rules = namingRules(m_system, m_mbmc);
        if (rules.isEmpty()) {
            ui::Dialogs::information(QStringLiteral("请先增加文件命名规则"), {}, this);
            return;
        }
        r = applyNamingRules(folder, m_mask->text(), rules, m_year);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // The folder is read again so that the list shows its state after copying, even if some files
    // failed.
    fillFiles();
    // Failures take precedence over the other message. A run that copied files without a failure
    // ends silently, with the refreshed list as its result.
    if (!r.failed.isEmpty())
        ui::Dialogs::warning(QStringLiteral("以下文件未能拷贝：\n") + r.failed.join('\n'), QStringLiteral("警告框"), this);
    else if (r.copied.isEmpty())
        ui::Dialogs::information(QStringLiteral("文件夹中没有文件符合命名规则，没有拷贝文件"), {}, this);
}

bool TWfilecopyF::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves
            // both. Moves must be accepted too, or the table's own handling would decide whether a
            // drop is allowed.
            auto *d = static_cast<QDropEvent *>(e);
            if (d->source() == m_files) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            // The dropped file is taken from the list's current item rather than from the drag
            // data, so there must be one. Returning true keeps the table from handling the drop as
            // well.
            if (d->source() == m_files && m_files->currentItem()) {
                addFileRule(m_files->currentItem()->text());
                d->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TWfilecopyF::closeEvent(QCloseEvent *e)
{
    saveClick();
    QDialog::closeEvent(e);
}

void openFileCopy(const QString &templateName, QWidget *parent)
{
    try {
        auto system = app::dataModule().database(QStringLiteral("mh"));
        auto *w = new TWfilecopyF(*system, templateName, app::state().period().startYear(), parent);
        // The window is shown without blocking, so this function returns while it is open and the
        // window deletes itself on closing.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, parent);
    }
}

} // namespace ad::import
