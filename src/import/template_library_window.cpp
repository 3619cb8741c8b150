/*
 * Builds the dialogs for managing import templates in the system database. Tzmbglf1 is the hub:
 * its grid lists the templates, and its buttons call TemplateLibrary or open the other dialogs,
 * with a reload after an add, a copy or an import. Tlmbthvaf edits the replacement pairs in rtab
 * and calls back into Tzmbglf1::th, which applies them to the template chosen in the grid. Export
 * and import share the two-list TemplateChooser and differ in where the names come from and what
 * OK does. Both editable grids raise m_filling while loading, so that loaded values are not saved
 * back as edits.
 */
#include "import/template_library_window.h"
#include "platform/ui/list_transfer.h"

#include "import/window_parts.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include "platform/ui/file_dialogs.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ad::import {

namespace {

// Clears only the editable flag, so the cell can still be selected. The name column uses it
// because cellEdited finds the template by the name shown there.
QTableWidgetItem *readOnly(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The industry column offers the names of the industry list.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject *parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->addItems(m_items);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // An industry missing from the list gives -1 from findText, and the box then opens with
        // nothing chosen.
        box->setCurrentIndex(box->findText(index.data().toString()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Writing to the model raises the grid's cellChanged, and through it Tzmbglf1::cellEdited
        // saves the new industry.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    QStringList m_items;
};

} // namespace

// Joins the two strings as they are, so datapath must end with a separator: "/data/" gives
// "/data/MB.db", while "/data" would give "/dataMB.db". Export writes here and import offers the
// same path first.
QString exchangeFile(const QString &datapath) { return datapath + "MB.db"; }

// ---------------------------------------------------------------- Tzmbglf1

Tzmbglf1::Tzmbglf1(db::Database &system, QString datapath, QWidget *parent)
    : QDialog(parent), m_system(system), m_datapath(std::move(datapath)), m_library(system)
{
    setObjectName("zmbglf1");
    setWindowTitle(QStringLiteral("模板管理"));
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("模板名称"), QStringLiteral("所处行业"), QStringLiteral("说明")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    connect(m_grid, &QTableWidget::cellChanged, this, &Tzmbglf1::cellEdited);
    // Resize events of the table area go to the viewport, not to the grid itself, so the filter
    // sits there; eventFilter then recomputes the widths.
    m_grid->viewport()->installEventFilter(this);

    auto *row = buttonRow(this,
                          {{"Button3", "导入模板(&I)", [this] { Button3Click(); }},
                           {"Button4", "导出模板(&O)", [this] { Button4Click(); }},
                           {"Button1", "增加模板(&A)", [this] { Button1Click(); }},
                           {"Button2", "删除模板(&D)", [this] { Button2Click(); }},
                           {"Button5", "复制模板(&C)", [this] { Button5Click(); }},
                           {"Button7", "替换模板", [this] { Button7Click(); }},
                           {"Button6", "模板说明(&R)", [this] { Button6Click(); }}},
                          false);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(row);
    resize(760, 420);
    zShow();
}

// Reloads the grid from the library and puts the selection back by name, since row numbers may
// shift when templates come or go.
void Tzmbglf1::zShow()
{
    const QString keep = currentName();
    // Filling cells raises cellChanged just as typing does; without this flag cellEdited would
    // write the loaded values back to the database.
    m_filling = true;
    try {
        const auto rows = m_library.list();
        m_grid->setRowCount(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            m_grid->setItem(i, 0, readOnly(rows[i].mbmc));
            m_grid->setItem(i, 1, new QTableWidgetItem(rows[i].industry));
            m_grid->setItem(i, 2, new QTableWidgetItem(rows[i].description));
        }
        // setItemDelegateForColumn takes no ownership, so the grid is made the parent. A new
        // delegate on each reload carries the current industry list.
        m_grid->setItemDelegateForColumn(1, new PickListDelegate(m_library.industries(), m_grid));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Stands after the catch so that a failed load does not leave the flag set and later edits
    // unsaved.
    m_filling = false;
    setColumnWidths();
    selectName(keep);
    // When no row is current, as on the first load, the first one is chosen so that the buttons
    // have a template to work on.
    if (m_grid->currentRow() < 0 && m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, 0);
}

// Shares the viewport out in fifths: 1.5, 0.8 and 2.0. At 700 pixels the columns get 210, 112 and
// 280, which leaves 98 free on the right.
void Tzmbglf1::setColumnWidths()
{
    const int width = m_grid->viewport()->width();
    m_grid->setColumnWidth(0, qRound(width * 1.5 / 5));
    m_grid->setColumnWidth(1, qRound(width * 0.8 / 5));
    m_grid->setColumnWidth(2, qRound(width * 2.0 / 5));
}

bool Tzmbglf1::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid->viewport() && e->type() == QEvent::Resize)
        setColumnWidths();
    return QDialog::eventFilter(o, e);
}

// Returns an empty string when no row is chosen or the row has no name cell; the button methods
// take that as nothing chosen.
QString Tzmbglf1::currentName() const
{
    const int row = ui::chosenRowNumber(m_grid);
    return row >= 0 && m_grid->item(row, 0) ? m_grid->item(row, 0)->text() : QString();
}

// Takes the first row whose name matches exactly. If none does, as with an empty name on the first
// load, the selection stays where it was.
void Tzmbglf1::selectName(const QString &name)
{
    for (int i = 0; i < m_grid->rowCount(); ++i)
        if (m_grid->item(i, 0)->text() == name) {
            m_grid->setCurrentCell(i, 0);
            return;
        }
}

void Tzmbglf1::cellEdited(int row, int column)
{
    // Leaves out cells written by zShow and the name column, which is the key. Past this point the
    // column is 1 or 2, so the else below means the description.
    if (m_filling || column == 0)
        return;
    const QString name = m_grid->item(row, 0)->text();
    const QString value = m_grid->item(row, column)->text();
    try {
        if (column == 1)
            m_library.setIndustry(name, value);
        else
            m_library.setDescription(name, value);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzmbglf1::Button1Click()
{
    makeTemplate([this](const QString &name) { m_library.add(name); });
}

void Tzmbglf1::Button5Click()
{
    // Taken before the name is asked for and captured by value, so the copy is made from the
    // template that was chosen at the click.
    const QString source = currentName();
    if (source.isEmpty())
        ui::Dialogs::information(QStringLiteral("请先选择要复制的模板"), {}, this);
    else
        makeTemplate([this, source](const QString &name) { m_library.copy(source, name); });
}

// Shared by add and copy, which differ only in the call passed as make. Cancelling or an empty
// name ends it without a message. A LibraryError, such as a name already in use, is shown as
// information; the grid is reloaded and the new template selected only when make returns normally.
void Tzmbglf1::makeTemplate(const std::function<void(const QString &)> &make)
{
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("增加模板"), QStringLiteral("请输入新模板名"), name, this) || name.isEmpty())
        return;
    try {
        make(name);
    } catch (const LibraryError &e) {
        ui::Dialogs::information(e.message(), {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    zShow();
    selectName(name);
}

void Tzmbglf1::Button2Click()
{
    const QString name = currentName();
    if (name.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先选择要删除的模板"), {}, this);
        return;
    }
    try {
        // Projects registered with it would be left without one: they are named.
        const QStringList users = m_library.projectsUsing(name);
        // The two-argument form of arg fills both %1 and the %2 in one pass, so a template called
        // A%2 keeps its name in the question. Two chained calls would put the project list into
        // that name.
        const QString question =
            users.isEmpty() ? QStringLiteral("真的删除") + name + QStringLiteral("模板吗?!")
                            : QStringLiteral("模板“%1”正由下列项目使用：\n%2\n删除后这些项目须在项目登记中重新选择模板。\n真的删除%1模板吗?!")
                                  .arg(name, users.join('\n'));
        if (!ui::confirmDestructive(question, QStringLiteral("警告框"), this, ui::Dialogs::Kind::Error))
            return;
        m_library.remove(name);
    } catch (const LibraryError &e) {
        ui::Dialogs::error(e.message(), {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // Reached only after remove has succeeded, so the grid drops a row that is gone from the
    // library too and needs no reload.
    const int row = ui::chosenRowNumber(m_grid);
    m_grid->removeRow(row);
    // The row that moves up takes the selection. Deleting row 4 of rows 0 to 4 leaves four rows,
    // and min(4, 3) picks the new last row 3.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(qMin(row, m_grid->rowCount() - 1), 0);
}

void Tzmbglf1::Button3Click()
{
    const QString file = Tlmbinf::fileChooser()(exchangeFile(m_datapath), this);
    if (file.isEmpty())
        return;
    Tlmbinf dialog(m_system, file, this);
    dialog.exec();
    // Reloads whatever exec returned, because the import has already run inside the dialog by the
    // time it closes.
    zShow();
}

void Tzmbglf1::Button4Click()
{
    Tlmboutf dialog(m_system, m_datapath, this);
    dialog.exec();
}

void Tzmbglf1::Button6Click()
{
    const QString name = currentName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要查看说明的模板"), this))
        return;
    try {
        // The constructor itself reads the description from the database, so it has to stand
        // inside the try along with exec.
        Treadff window(m_system, name, this);
        window.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzmbglf1::Button7Click()
{
    // Passes itself twice: as the library whose th the dialog calls, and as the parent. The dialog
    // is modal, so th works on the row that was chosen before it opened.
    Tlmbthvaf dialog(m_system, this, this);
    dialog.exec();
}

// Runs the replacement for Tlmbthvaf::replaceClick. The confirmation comes before the pairs are
// read, so an empty list is reported only after a yes.
void Tzmbglf1::th()
{
    const QString name = currentName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要替换的模板"), this))
        return;
    if (!ui::confirmDestructive(QStringLiteral("真的替换") + name + QStringLiteral("中有些内容吗?!"),
                                QStringLiteral("警告框"), this, ui::Dialogs::Kind::Error))
        return;
    try {
        // Fetched anew on each run and not kept in the window, because the pairs can change
        // between two runs while the replacement dialog stays open.
        const auto pairs = m_library.replacementPairs();
        if (pairs.isEmpty()) {
            ui::Dialogs::information(QStringLiteral("替换清单为空，请先输入原值和现值"), {}, this);
            return;
        }
        // The null string for the cancel text leaves out the cancel button, so a replacement
        // cannot be broken off from here. A minimum duration of 0 shows the gauge without Qt's
        // usual delay.
        QProgressDialog gauge(QStringLiteral("正在形成..."), QString(), 0, 100, this);
        gauge.setWindowModality(Qt::WindowModal);
        gauge.setMinimumDuration(0);
        const int changed = m_library.replace(name, pairs, [&gauge](int percent) {
            gauge.setValue(percent);
            // Lets the gauge repaint while replace holds the event loop. User input is left out,
            // so a click cannot start another action in the middle of the work.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        gauge.close();
        ui::Dialogs::information(QStringLiteral("已替换%1处").arg(changed), QStringLiteral("信息"), this);
    } catch (const LibraryError &e) {
        ui::Dialogs::error(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// QDialog comes through done whether it is accepted, rejected or closed by its frame, so the
// industries are synchronised however the window ends. A database error is shown but does not keep
// the window open.
void Tzmbglf1::done(int result)
{
    try {
        m_library.syncIndustries();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- Tlmbthvaf

Tlmbthvaf::Tlmbthvaf(db::Database &system, Tzmbglf1 *library, QWidget *parent)
    : QDialog(parent), m_system(system), m_library(library)
{
    setObjectName("lmbthvaf");
    setWindowTitle(QStringLiteral("替换"));
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("原值"), QStringLiteral("现值")});
    m_grid->setColumnWidth(0, 50);
    m_grid->setColumnWidth(1, 150);
    m_grid->setColumnWidth(2, 150);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_grid, &QTableWidget::cellChanged, this, &Tlmbthvaf::cellEdited);
    m_old = new QLineEdit(this);
    m_old->setObjectName("Edit1");
    m_new = new QLineEdit(this);
    m_new->setObjectName("Edit2");
    m_number = new QLineEdit(this);
    m_number->setObjectName("Edit3");

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("原值"), this), 0, 0);
    form->addWidget(m_old, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("现值"), this), 1, 0);
    form->addWidget(m_new, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("序号"), this), 2, 0);
    form->addWidget(m_number, 2, 1);
    auto *buttons = buttonRow(this,
                              {{"Button1", "确认", [this] { confirmClick(); }},
                               {"Button2", "删除", [this] { deleteClick(); }},
                               {"Button3", "替换", [this] { replaceClick(); }}},
                              false);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(form);
    lay->addLayout(buttons);
    setFixedSize(420, 380);
    dbshow();
}

// Loads rtab into the grid. The rowid is selected first but not shown, so grid column c takes
// result column c + 1: 0 shows xh, 1 oldv and 2 newv.
void Tlmbthvaf::dbshow()
{
    m_filling = true;
    const auto rows = m_system.rows("SELECT rowid, xh, oldv, newv FROM rtab ORDER BY lb, xh");
    m_grid->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(rows[i][c + 1].toString());
            // Each cell carries the rowid of its record, so an edit or a delete finds the right
            // one even if two pairs share the same xh.
            item->setData(Qt::UserRole, rows[i][0]);
            m_grid->setItem(i, c, item);
        }
    m_filling = false;
}

void Tlmbthvaf::cellEdited(int row, int column)
{
    if (m_filling)
        return;
    // Indexed by grid column and so tied to the order in dbshow. An edit in column 2 runs UPDATE
    // rtab SET newv = ?1 WHERE rowid = ?2; the column name comes from this fixed list because it
    // cannot be bound.
    static const char *const columns[] = {"xh", "oldv", "newv"};
    const QString value = m_grid->item(row, column)->text();
    // Holds the same rule as confirmClick for new pairs. The reload puts the stored old value back
    // into the cell.
    if (column == 1 && value.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("原值不能为空"), {}, this);
        dbshow();
        return;
    }
    try {
        m_system.execute(QStringLiteral("UPDATE rtab SET %1 = ?1 WHERE rowid = ?2").arg(QLatin1String(columns[column])),
                         {value, m_grid->item(row, column)->data(Qt::UserRole)});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlmbthvaf::confirmClick()
{
    if (m_number->text().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请输入序号！"), {}, this);
        m_number->setFocus();
        return;
    }
    // An empty old value would match every value of the template.
    if (m_old->text().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请输入原值！"), {}, this);
        m_old->setFocus();
        return;
    }
    try {
        m_system.execute("INSERT INTO rtab (xh, oldv, newv) VALUES (?1, ?2, ?3)",
                         {m_number->text().trimmed(), m_old->text(), m_new->text()});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    dbshow();
}

void Tlmbthvaf::deleteClick()
{
    const int row = ui::chosenRowNumber(m_grid);
    // Must come before the delete, which reads the rowid from this row's first cell and would have
    // no item to read without a chosen row.
    if (!ui::requireChosen(row >= 0 && m_grid->item(row, 0), QStringLiteral("要删除的替换值"), this))
        return;
    try {
        m_system.execute("DELETE FROM rtab WHERE rowid = ?1", {m_grid->item(row, 0)->data(Qt::UserRole)});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    dbshow();
}

void Tlmbthvaf::replaceClick()
{
    // Without a library the button does nothing. The dialog stays open after a run, so the pairs
    // can be changed and applied again.
    if (m_library)
        m_library->th();
}

// ---------------------------------------------------------------- Treadff

Treadff::Treadff(db::Database &system, const QString &readf_mbmc, QWidget *parent) : QDialog(parent)
{
    setObjectName("readff");
    setWindowTitle(QStringLiteral("readff"));
    m_text = new QTextEdit(this);
    m_text->setObjectName("RichEdit1");
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_text);
    resize(560, 480);

    QString html, block;
    // Plain lines gather in block and go out as one pre element. A heading flushes first, so the
    // lines before it stay above it; an empty block adds nothing, as when two headings follow each
    // other.
    auto flush = [&] {
        if (!block.isEmpty())
            html += QStringLiteral("<pre style=\"font-family:'宋体'; font-size:9pt\">%1</pre>").arg(block);
        block.clear();
    };
    for (const DescriptionLine &line : TemplateLibrary(system).describe(readf_mbmc)) {
        // Escaped before it is set into the HTML, so that a < or & in a description shows as text
        // and is not read as markup.
        const QString text = line.text.toHtmlEscaped();
        if (line.heading) {
            flush();
            html += QStringLiteral("<p style=\"font-family:'黑体'; font-size:12pt\"><br>%1<br></p>").arg(text);
        } else {
            // Source lines are indented by 29 blanks and the others by 7. The pre element keeps
            // these blanks, which ordinary HTML would fold into one.
            block += QString(line.sourceLine ? 29 : 7, ' ') + text + '\n';
        }
    }
    // Puts out the lines after the last heading, which no later heading would flush.
    flush();
    m_text->setHtml(html);
}

// ---------------------------------------------------------------- exchange dialogs

TemplateChooser::TemplateChooser(const QString &caption, const QString &targetTitle, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_source = new QListWidget(this);
    m_source->setObjectName("SrcList");
    // Only the source list is sorted. The target list is not, and chosen returns its names from
    // top to bottom.
    m_source->setSortingEnabled(true);
    m_source->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_target = new QListWidget(this);
    m_target->setObjectName("DstList");
    m_target->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_right = namedButton("IncludeBtn", QStringLiteral(">"), this);
    m_allRight = namedButton("IncAllBtn", QStringLiteral(">>"), this);
    m_left = namedButton("ExcludeBtn", QStringLiteral("<"), this);
    m_allLeft = namedButton("ExAllBtn", QStringLiteral("<<"), this);
    connect(m_right, &QPushButton::clicked, this, [this] { moveSelected(true); });
    connect(m_allRight, &QPushButton::clicked, this, [this] { moveAll(true); });
    connect(m_left, &QPushButton::clicked, this, [this] { moveSelected(false); });
    connect(m_allLeft, &QPushButton::clicked, this, [this] { moveAll(false); });

    auto *moves = new QVBoxLayout;
    moves->addStretch();
    for (auto *b : {m_right, m_allRight, m_left, m_allLeft})
        moves->addWidget(b);
    moves->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("模板源"), this), 0, 0);
    grid->addWidget(new QLabel(targetTitle, this), 0, 2);
    grid->addWidget(m_source, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_target, 1, 2);
    auto *buttons = buttonRow(this, {{"OKBtn", "确定",
                                      [this] {
                                          // Runs on the click, when the derived dialog is fully
                                          // built, so the version of Tlmboutf or Tlmbinf is
                                          // called. It does its work and shows its messages first;
                                          // accept follows in either case, since those methods
                                          // return nothing.
                                          OKBtnClick();
                                          accept();
                                      }},
                                     {"CancelBtn", "取消", [this] { reject(); }}});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid, 1);
    lay->addLayout(buttons);
    resize(480, 340);
    enableButtons();
}

// Called from the derived constructors once they have their names. If reading them fails it is not
// reached, and the source list stays empty with its buttons off.
void TemplateChooser::setSourceNames(const QStringList &names)
{
    m_source->clear();
    m_source->addItems(names);
    enableButtons();
}

QStringList TemplateChooser::chosen() const
{
    QStringList out;
    for (int i = 0; i < m_target->count(); ++i)
        out << m_target->item(i)->text();
    return out;
}

void TemplateChooser::move(QListWidget *from, QListWidget *to, bool all)
{
    ui::moveListItems(from, to, all, QStringLiteral("要移动的模板"));
    enableButtons();
}

void TemplateChooser::moveSelected(bool toTarget)
{
    toTarget ? move(m_source, m_target, false) : move(m_target, m_source, false);
}

void TemplateChooser::moveAll(bool toTarget)
{
    toTarget ? move(m_source, m_target, true) : move(m_target, m_source, true);
}

// Goes by what the lists hold, not by what is selected, so it must run after each change of their
// contents.
void TemplateChooser::enableButtons()
{
    m_right->setEnabled(m_source->count() > 0);
    m_allRight->setEnabled(m_source->count() > 0);
    m_left->setEnabled(m_target->count() > 0);
    m_allLeft->setEnabled(m_target->count() > 0);
}

// With two templates A and B moved, what followed by "2个模板：A、B" is shown. One failure is enough to
// turn the message into a warning with the failed entries below, even if other templates went
// through.
void TemplateChooser::report(const QString &what, const ExchangeReport &r)
{
    QString text = QStringLiteral("%1%2个模板").arg(what).arg(r.moved.size());
    if (!r.moved.isEmpty())
        text += QStringLiteral("：") + r.moved.join(QStringLiteral("、"));
    if (!r.failed.isEmpty()) {
        text += QStringLiteral("\n未完成：\n") + r.failed.join('\n');
        ui::Dialogs::warning(text, QStringLiteral("警告框"), this);
    } else {
        ui::Dialogs::information(text, QStringLiteral("信息"), this);
    }
}

Tlmboutf::Tlmboutf(db::Database &system, QString datapath, QWidget *parent)
    : TemplateChooser(QStringLiteral("模板导出"), QStringLiteral("导出模板"), parent), m_system(system),
      m_datapath(std::move(datapath))
{
    setObjectName("lmboutf");
    // A database error is shown here and the dialog still comes up, with an empty source list.
    try {
        QStringList names;
        for (const auto &r : TemplateLibrary(system).list())
            names << r.mbmc;
        setSourceNames(names);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlmboutf::OKBtnClick()
{
    try {
        // Writes to MB.db under the data path without asking for a file, so the same path is used
        // on each export.
        report(QStringLiteral("已导出"), TemplateExchange(m_system).exportTo(exchangeFile(m_datapath), chosen()));
    } catch (const LibraryError &e) {
        ui::Dialogs::error(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// Returns a reference to one function held for the whole program, so a caller can put another in
// its place and Button3Click will use it from then on. The default opens the file dialog at the
// preset path; an empty result means cancelled.
std::function<QString(const QString &, QWidget *)> &Tlmbinf::fileChooser()
{
    static std::function<QString(const QString &, QWidget *)> f = [](const QString &preset, QWidget *parent) {
        return ui::FileDialogs::getOpenFileName(parent, QStringLiteral("模板导入"), preset,
                                            QStringLiteral("模板交换文件 (*.db *.mdb);;所有文件 (*)"));
    };
    return f;
}

Tlmbinf::Tlmbinf(db::Database &system, QString file, QWidget *parent)
    : TemplateChooser(QStringLiteral("模板导入"), QStringLiteral("导入模板"), parent), m_system(system),
      m_file(std::move(file))
{
    setObjectName("lmbinf");
    try {
        // Reads m_file and not the parameter, which has already been moved from in the initialiser
        // list.
        setSourceNames(TemplateExchange::namesIn(m_file));
    } catch (const LibraryError &e) {
        ui::Dialogs::error(e.message(), {}, this);
    }
}

void Tlmbinf::OKBtnClick()
{
    // With nothing chosen there is no import and no report; the dialog then closes as it does
    // after any OK.
    if (chosen().isEmpty())
        return;
    try {
        // importFrom calls back for a template that already exists here. A no leaves the local one
        // as it is and lists the name among the failures, while the other chosen templates still
        // go on.
        const auto r = TemplateExchange(m_system).importFrom(m_file, chosen(), [this](const QString &name) {
            return ui::confirmDestructive(QStringLiteral("本机已有模板“%1”，用文件中的替换吗？").arg(name),
                                        QStringLiteral("提问框"), this);
        });
        report(QStringLiteral("已导入"), r);
    } catch (const LibraryError &e) {
        ui::Dialogs::error(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

} // namespace ad::import
