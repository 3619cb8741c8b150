/*
 * Windows for working with text files: one tests and edits the field layouts kept in a folder's
 * schema.ini, two share a form that imports a folder's files in a batch, and one strips text files
 * and loads them into a chosen database. Each follows a folder choice with a refreshed file list,
 * then hands the work to a separate class or function. The handlers check what the user has chosen
 * first, so that a missing step gets a hint, and turn exceptions into message boxes. State lives
 * in members that mirror the widgets, so folder, list and field definitions have to change
 * together.
 */
#include "import/text_tool_windows.h"

#include "import/text_definition_windows.h"
#include "import/text_to_database.h"
#include "platform/sources/text_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include "platform/ui/file_dialogs.h"
#include "platform/ui/range_spin_box.h"
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace ad::import {

namespace {

using Separator = SchemaSettings::Separator;

// Limits how much of a large file is read and shown when it is chosen.
constexpr int kPreviewRows = 500;

// A tree of folders beside the list of one folder's files.
QTreeView *folderTree(QFileSystemModel *model, const QString &name, QWidget *parent)
{
    model->setIconProvider(ui::FileDialogs::nameOnlyIconProvider());
    // Folders only; the files of the current one appear in the separate list.
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setRootPath("/");
    auto *tree = new QTreeView(parent);
    tree->setObjectName(name);
    tree->setModel(model);
    // Column 0 is the name; size, type and date are hidden.
    for (int c = 1; c < model->columnCount(); ++c)
        tree->hideColumn(c);
    tree->setHeaderHidden(true);
    return tree;
}

// Returns bare names, so callers join them with the folder again. Name filters ignore letter case
// unless told otherwise: "*.txt" also finds "A.TXT".
QStringList filesOf(const QString &folder, const QString &mask)
{
    QDir dir(folder);
    dir.setNameFilters({mask});
    return dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// The object name lets a button be found with findChild(); the parent owns the button and deletes
// it.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// Builds three columns: general settings, files with a preview, and field definitions. The signals
// of the lists and editors are connected last, after the type box has been filled, so that filling
// it does not already call storeField().
Tzsetschemaf1::Tzsetschemaf1(QWidget *parent) : QDialog(parent)
{
    setObjectName("zsetschemaf1");
    setWindowTitle(QStringLiteral("设置ＴＸＴ规格－曜簿软件工具"));
    resize(900, 560);

    auto *overall = new QGroupBox(QStringLiteral("总体设置"), this);
    auto *ov = new QVBoxLayout(overall);
    auto *choose = button("Button4", QStringLiteral("选路径"), overall);
    m_folderLabel = new QLabel(overall);
    m_folderLabel->setWordWrap(true);
    ov->addWidget(choose);
    ov->addWidget(m_folderLabel);
    auto *sepBox = new QGroupBox(QStringLiteral("字段分隔符"), overall);
    sepBox->setObjectName("RadioGroup1");
    auto *sl = new QGridLayout(sepBox);
    m_separators = new QButtonGroup(this);
    const QStringList words{QStringLiteral("制表符"), QStringLiteral("分号"), QStringLiteral("逗号"),
                            QStringLiteral("空格"), QStringLiteral("固定长度"), QStringLiteral("自定义")};
    // The id i + 1 is later cast to Separator, so the order of the words has to follow that
    // enumeration: the last entry gets 6, which must equal Separator::Custom. The grid has two
    // columns, so i = 3 lands in row 1, column 1.
    for (int i = 0; i < words.size(); ++i) {
        auto *r = new QRadioButton(words[i], sepBox);
        m_separators->addButton(r, i + 1);
        sl->addWidget(r, i / 2, i % 2);
    }
    ov->addWidget(sepBox);
    auto *customRow = new QHBoxLayout;
    auto *customLabel = new QLabel(QStringLiteral("自定义分隔符"), overall);
    m_custom = new QLineEdit(overall);
    m_custom->setObjectName("Edit1");
    m_custom->setMaximumWidth(60);
    customRow->addWidget(customLabel);
    customRow->addWidget(m_custom);
    customRow->addStretch();
    ov->addLayout(customRow);
    m_custom->setEnabled(false);
    customLabel->setEnabled(false);
    // Switching emits this twice, for the button going off and the one going on. The arguments are
    // therefore ignored and the group is asked for its present state.
    connect(m_separators, &QButtonGroup::idToggled, this, [this, customLabel](int, bool) {
        const bool custom = m_separators->checkedId() == int(Separator::Custom);
        m_custom->setEnabled(custom);
        customLabel->setEnabled(custom);
    });
    auto *all = button("Button2", QStringLiteral("全部文件测试"), overall);
    auto *current = button("Button6", QStringLiteral("当前文件测试"), overall);
    m_bestWidth = new QCheckBox(QStringLiteral("最佳列宽"), overall);
    m_bestWidth->setObjectName("CheckBox1");
    m_bestWidth->setChecked(true);
    ov->addWidget(all);
    ov->addWidget(current);
    ov->addWidget(m_bestWidth);
    auto *help = new QLabel(QStringLiteral("操作说明\n1选路径\n2选字段分隔符\n3全部文件或单个文件结\n构测试，结果自动写入\n"
                                           "schema.ini\n4字段结构定义手工调后\n，应保存当前文件规格"),
                            overall);
    help->setStyleSheet("color: #1f4e79");
    ov->addWidget(help);
    ov->addStretch();

    auto *sourceBox = new QGroupBox(QStringLiteral("文本文件来源"), this);
    auto *sv = new QVBoxLayout(sourceBox);
    m_files = new QListWidget(sourceBox);
    m_files->setObjectName("ListBox2");
    m_files->setMaximumHeight(150);
    m_preview = new QTableWidget(sourceBox);
    m_preview->setObjectName("DBGrid1");
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setDefaultSectionSize(22);
    sv->addWidget(m_files);
    sv->addWidget(m_preview, 1);

    auto *fieldBox = new QGroupBox(QStringLiteral("字段结构定义"), this);
    auto *fv = new QVBoxLayout(fieldBox);
    m_fields = new QListWidget(fieldBox);
    m_fields->setObjectName("ListBox1");
    fv->addWidget(m_fields, 1);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("字段类型"), fieldBox));
    m_fieldType = new QComboBox(fieldBox);
    m_fieldType->setObjectName("ComboBox1");
    // These words are also the values kept in m_definitions.types; setCurrentText() finds a type
    // only when it is spelled the same way.
    m_fieldType->addItems({QStringLiteral("字符"), QStringLiteral("整数"), QStringLiteral("浮点数")});
    typeRow->addWidget(m_fieldType);
    fv->addLayout(typeRow);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("字段长度"), fieldBox));
    m_fieldWidth = new QLineEdit(fieldBox);
    m_fieldWidth->setObjectName("Edit2");
    widthRow->addWidget(m_fieldWidth);
    fv->addLayout(widthRow);
    auto *fixedBox = new QGroupBox(QStringLiteral("固定长度"), fieldBox);
    auto *fx = new QHBoxLayout(fixedBox);
    auto *add = button("Button3", QStringLiteral("增加字段"), fixedBox);
    auto *remove = button("Button5", QStringLiteral("删除字段"), fixedBox);
    fx->addWidget(add);
    fx->addWidget(remove);
    fv->addWidget(fixedBox);
    auto *save = button("Button1", QStringLiteral("保存当前文件规格"), fieldBox);
    fv->addWidget(save);

    auto *layout = new QHBoxLayout(this);
    overall->setFixedWidth(190);
    fieldBox->setFixedWidth(220);
    layout->addWidget(overall);
    layout->addWidget(sourceBox, 1);
    layout->addWidget(fieldBox);

    connect(choose, &QPushButton::clicked, this, &Tzsetschemaf1::Button4Click);
    connect(current, &QPushButton::clicked, this, &Tzsetschemaf1::Button6Click);
    connect(all, &QPushButton::clicked, this, &Tzsetschemaf1::Button2Click);
    connect(save, &QPushButton::clicked, this, &Tzsetschemaf1::Button1Click);
    // Reacts to the current row rather than to a mouse click, so moving with the keyboard loads
    // the file too.
    connect(m_files, &QListWidget::currentRowChanged, this, [this](int) { ListBox2Click(); });
    connect(m_fields, &QListWidget::currentRowChanged, this, &Tzsetschemaf1::showField);
    connect(m_fieldType, &QComboBox::currentIndexChanged, this, [this](int) { storeField(); });
    // textEdited comes from typing alone, not from setText(). The type box's signal also fires on
    // changes made by code, which is what m_showing guards against.
    connect(m_fieldWidth, &QLineEdit::textEdited, this, [this](const QString &) { storeField(); });
    // A new field is appended to the end as text of width 255 and named by position: after three
    // fields comes F4. Names, types and widths are parallel lists and must grow together with the
    // list widget.
    connect(add, &QPushButton::clicked, this, [this] {
        if (!fileChosen())
            return;
        if (ui::chosenRowNumber(m_fields) < 0) {
            ui::Dialogs::information(QStringLiteral("请先在字段结构定义中选择一个字段"), {}, this);
            return;
        }
        const QString name = QStringLiteral("F%1").arg(m_definitions.names.size() + 1);
        m_definitions.names << name;
        m_definitions.types << QStringLiteral("字符");
        m_definitions.widths << QStringLiteral("255");
        m_fields->addItem(name);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (!fileChosen())
            return;
        const int row = ui::chosenRowNumber(m_fields);
        if (row < 0) {
            ui::Dialogs::information(QStringLiteral("请先在字段结构定义中选择要删除的字段"), {}, this);
            return;
        }
        // The same row leaves all three lists, or types and widths would slide onto other fields.
        m_definitions.names.removeAt(row);
        m_definitions.types.removeAt(row);
        m_definitions.widths.removeAt(row);
        // takeItem() only detaches the item and passes ownership to the caller, hence the delete.
        delete m_fields->takeItem(row);
    });
}

// Everything that belonged to the previous folder is emptied before the new files are listed. If
// listing fails, the message appears and the window stays empty with the new folder set.
void Tzsetschemaf1::setFolder(const QString &folder)
{
    m_folder = folder;
    m_folderLabel->setText(QDir::toNativeSeparators(folder));
    m_files->clear();
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    m_fields->clear();
    m_definitions = {};
    runGuarded([this] { m_files->addItems(SchemaIniWriter(m_folder, settings()).files()); });
}

void Tzsetschemaf1::selectFile(int row) { m_files->setCurrentRow(row); }

// button() returns null for a separator that has no radio button; the present choice then stays.
void Tzsetschemaf1::chooseSeparator(SchemaSettings::Separator separator)
{
    if (auto *b = m_separators->button(int(separator)))
        b->setChecked(true);
}

// Reads the widgets afresh on each call, so a writer works with what is on screen at that moment.
// With no radio button checked the group reports -1, which becomes Separator::None.
SchemaSettings Tzsetschemaf1::settings() const
{
    SchemaSettings s;
    s.separator = m_separators->checkedId() < 0 ? Separator::None : Separator(m_separators->checkedId());
    s.custom = m_custom->text();
    s.bestWidth = m_bestWidth->isChecked();
    return s;
}

// Runs an action and shows its failure: a SchemaIniError as a warning, a SourceError as an error.
// Other exceptions pass through. The result lets callers reload the preview only after success.
bool Tzsetschemaf1::runGuarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const SchemaIniError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    } catch (const sources::SourceError &e) {
        ui::Dialogs::error(e.message(), {}, this);
    }
    return false;
}

// Tells the two empty cases apart: no folder chosen yet, or a folder without text files.
bool Tzsetschemaf1::filesShown()
{
    if (m_folder.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先点“选路径”，选择文本文件所在的文件夹"), {}, this);
        return false;
    }
    if (m_files->count() == 0) {
        ui::Dialogs::information(
            QStringLiteral("文件夹“%1”中没有文本文件，请重新选路径").arg(QDir::toNativeSeparators(m_folder)), {}, this);
        return false;
    }
    return true;
}

bool Tzsetschemaf1::fileChosen()
{
    if (!filesShown())
        return false;
    // Without a chosen row the number is negative, and item() returns null for it.
    if (!m_files->item(ui::chosenRowNumber(m_files))) {
        ui::Dialogs::information(QStringLiteral("请先在文本文件来源中选择一个文件"), {}, this);
        return false;
    }
    return true;
}

// A file is picked but only its folder is used. Cancelling returns an empty name and keeps the
// present folder.
void Tzsetschemaf1::Button4Click()
{
    const QString file = ui::FileDialogs::getOpenFileName(this, QStringLiteral("选路径"), m_folder, QStringLiteral("文本文件 (*.txt *.TXT)"));
    if (!file.isEmpty())
        setFolder(QFileInfo(file).absolutePath());
}

// Loads the current file: headers first, then the preview rows, then the field definitions, which
// fill the field list at the end. Also called after a test or save, to show what is now stored.
void Tzsetschemaf1::ListBox2Click()
{
    const auto *item = m_files->currentItem();
    if (!item)
        return;
    const QString file = item->text();
    m_preview->clear();
    m_preview->setRowCount(0);
    runGuarded([&] {
        sources::TextSource source(m_folder);
        const auto columns = source.columns(file);
        QStringList headers;
        for (const auto &c : columns)
            headers << c.name;
        m_preview->setColumnCount(headers.size());
        m_preview->setHorizontalHeaderLabels(headers);
        auto cursor = source.open(file);
        int row = 0;
        // The limit is tested before next(), so once 500 rows are shown no further one is read.
        while (row < kPreviewRows && cursor->next()) {
            m_preview->insertRow(row);
            for (int c = 0; c < cursor->columnCount(); ++c)
                m_preview->setItem(row, c, new QTableWidgetItem(sources::displayText(cursor->value(c))));
            ++row;
        }
        m_definitions = definitionsOf(m_folder, file);
    });
    m_fields->clear();
    m_fields->addItems(m_definitions.names);
}

void Tzsetschemaf1::showField(int row)
{
    if (row < 0 || row >= m_definitions.names.size())
        return;
    // Setting the type emits currentIndexChanged, which calls storeField() while the width box
    // still holds the previous field's text. Moving from a field of width 10 to one of width 40
    // with another type would write 10 over the 40 before the next line reads it.
    m_showing = true;
    m_fieldType->setCurrentText(m_definitions.types[row]);
    m_fieldWidth->setText(m_definitions.widths[row]);
    m_showing = false;
}

// Takes edits into m_definitions alone; schema.ini is written when the user saves. The width is
// kept as typed, without a check here.
void Tzsetschemaf1::storeField()
{
    const int row = m_fields->currentRow();
    if (m_showing || row < 0 || row >= m_definitions.names.size())
        return;
    m_definitions.types[row] = m_fieldType->currentText();
    m_definitions.widths[row] = m_fieldWidth->text();
}

// Tests the chosen file with the settings on screen. On success the file is reloaded, which
// replaces unsaved field edits by the stored definitions.
void Tzsetschemaf1::Button6Click()
{
    if (!fileChosen())
        return;
    const auto *item = m_files->item(ui::chosenRowNumber(m_files));
    const QString file = item->text();
    if (runGuarded([&] { SchemaIniWriter(m_folder, settings()).ztestzdnum(file); }))
        ListBox2Click();
}

// Needs files in the folder but no chosen one: the reload returns at once when there is no current
// file. Files the writer left out are listed below the success text, and the message becomes a
// warning.
void Tzsetschemaf1::Button2Click()
{
    if (!filesShown())
        return;
    QStringList written;
    QStringList left;
    if (!runGuarded([&] {
            SchemaIniWriter writer(m_folder, settings());
            written = writer.testAll();
            left = writer.leftOut();
        }))
        return;
    ListBox2Click();
    const QString done = QStringLiteral("完成规格已写入") + QDir::toNativeSeparators(m_folder + "/schema.ini")
        + QStringLiteral("中");
    if (left.isEmpty())
        ui::Dialogs::information(done, {}, this);
    else
        ui::Dialogs::warning(done + QStringLiteral("\n未写入：\n") + left.join('\n'), {}, this);
}

// Saves the definitions as edited in the window, where the two test buttons have the writer work
// them out from the file.
void Tzsetschemaf1::Button1Click()
{
    if (!fileChosen())
        return;
    const auto *item = m_files->item(ui::chosenRowNumber(m_files));
    const QString file = item->text();
    if (runGuarded([&] { SchemaIniWriter(m_folder, settings()).ztestzdnum1(file, m_definitions); }))
        ListBox2Click();
}

// Shared by the text and the DBF window; the kind selects the captions here and is handed on to
// BatchImporter.
BatchImportForm::BatchImportForm(db::Database &project, BatchImporter::Kind kind, QWidget *parent)
    : QDialog(parent), m_project(project), m_kind(kind)
{
    const bool text = kind == BatchImporter::Kind::Text;
    setWindowTitle(text ? QStringLiteral("批量导入文本文件") : QStringLiteral("批量导入DBF文件"));
    resize(640, 460);
    auto *box = new QGroupBox(text ? QStringLiteral("TXT来源") : QStringLiteral("DBF来源"), this);
    auto *bl = new QHBoxLayout(box);
    m_model = new QFileSystemModel(this);
    m_tree = folderTree(m_model, "DirectoryListBox1", box);
    m_files = new QListWidget(box);
    m_files->setObjectName("FileListBox1");
    bl->addWidget(m_tree, 3);
    bl->addWidget(m_files, 2);
    auto *run = button("Button1", QStringLiteral("执行"), this);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_gauge, 1);
    bottom->addStretch();
    bottom->addWidget(run);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(bottom);
    // The selection model exists only once the tree has its model, which folderTree() sets. Giving
    // the tree another model later would replace it and drop this connection.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) {
                m_folder = m_model->filePath(index);
                refreshFiles();
            });
    connect(run, &QPushButton::clicked, this, &BatchImportForm::Button1Click);
    setFolder(QDir::currentPath());
}

void BatchImportForm::setFolder(const QString &folder)
{
    m_folder = folder;
    const QModelIndex index = m_model->index(folder);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    // Called directly as well, because the tree emits no change when the folder is already its
    // current one.
    refreshFiles();
}

void BatchImportForm::refreshFiles()
{
    m_files->clear();
    // The list comes from BatchImporter itself, for the same kind and folder that Button1Click()
    // passes on.
    m_files->addItems(BatchImporter(m_project, m_kind, m_folder).files());
}

// Imports by folder: the importer receives m_folder, so rows selected in the file list make no
// difference. The list serves only to detect an empty folder.
void BatchImportForm::Button1Click()
{
    const QString kind = m_kind == BatchImporter::Kind::Text ? QStringLiteral("文本") : QStringLiteral("DBF");
    if (m_files->count() == 0) {
        ui::Dialogs::information(m_folder.isEmpty()
                                     ? QStringLiteral("请先在左边选择%1文件所在的文件夹").arg(kind)
                                     : QStringLiteral("文件夹“%1”中没有%2文件，请在左边选择%2文件所在的文件夹")
                                           .arg(QDir::toNativeSeparators(m_folder), kind),
                                 {}, this);
        return;
    }
    QVector<BatchImporter::FileResult> results;
    m_gauge->setValue(0);
    m_gauge->show();
    try {
        BatchImporter importer(m_project, m_kind, m_folder);
        results = importer.run([this](int percent) {
            m_gauge->setValue(percent);
            // Lets the gauge repaint during the import while holding back clicks and keys, so the
            // user cannot start a second run or close the window midway.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const BatchImportError &e) {
        m_gauge->hide();
        ui::Dialogs::warning(e.message(), {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    m_gauge->hide();
    // Two kinds of loss are kept apart: files that were left out, with the reason, and single
    // values that could not be read from a file. Either one turns the closing message into a
    // warning.
    QStringList skipped, unreadable;
    for (const auto &r : results) {
        if (!r.skipped.isEmpty())
            skipped << r.file + QStringLiteral("：") + r.skipped;
        for (const QString &m : r.unreadable)
            unreadable << r.file + QStringLiteral("：") + m;
    }
    if (skipped.isEmpty() && unreadable.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("完成"), {}, this);
        return;
    }
    QString text = QStringLiteral("完成");
    if (!unreadable.isEmpty())
        text += QStringLiteral("\n以下值无法读取，未转入：\n") + unreadable.join('\n');
    if (!skipped.isEmpty())
        text += QStringLiteral("\n以下文件未能导入：\n") + skipped.join('\n');
    ui::Dialogs::warning(text, {}, this);
}

// Fixes the kind and adds nothing but the object name, as does the DBF window below.
Tzinputtxtf1::Tzinputtxtf1(db::Database &project, QWidget *parent)
    : BatchImportForm(project, BatchImporter::Kind::Text, parent)
{
    setObjectName("zinputtxtf1");
}

Tzinputdbff1::Tzinputdbff1(db::Database &project, QWidget *parent)
    : BatchImportForm(project, BatchImporter::Kind::Dbase, parent)
{
    setObjectName("zinputdbff1");
}

// Text files with viewer and pre-processing stand above, the target database with its
// specification below. The two folder trees work independently, each feeding its own list.
Tzplaccessf::Tzplaccessf(QWidget *parent) : QDialog(parent)
{
    setObjectName("zplaccessf");
    setWindowTitle(QStringLiteral("文本文件批量转成ACCESS数据库"));
    resize(860, 620);

    auto *source = new QGroupBox(QStringLiteral("文本文件来源"), this);
    auto *sl = new QHBoxLayout(source);
    m_textModel = new QFileSystemModel(this);
    m_textTree = folderTree(m_textModel, "DirectoryListBox1", source);
    m_textFiles = new QListWidget(source);
    m_textFiles->setObjectName("FileListBox1");
    // Several files can be chosen at once, for stripping as well as for importing.
    m_textFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_viewer = new QPlainTextEdit(source);
    m_viewer->setObjectName("Memo1");
    m_viewer->setReadOnly(true);
    m_viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *pre = new QGroupBox(QStringLiteral("文本文件预处理"), source);
    auto *pl = new QVBoxLayout(pre);
    auto *linesRow = new QHBoxLayout;
    linesRow->addWidget(new QLabel(QStringLiteral("首行"), pre));
    m_lines = new ui::RangeSpinBox(QStringLiteral("首行"), 0, 20, pre);
    m_lines->setObjectName("SpinEdit1");
    linesRow->addWidget(m_lines);
    pl->addLayout(linesRow);
    m_standard = new QCheckBox(QStringLiteral("标准格式"), pre);
    m_standard->setObjectName("CheckBox3");
    // On from the start, so pre-processing has something to do even with 0 lines to remove.
    m_standard->setChecked(true);
    pl->addWidget(m_standard);
    auto *strip = button("Button2", QStringLiteral("执行"), pre);
    pl->addWidget(strip);
    pl->addStretch();
    sl->addWidget(m_textTree, 2);
    sl->addWidget(m_textFiles, 1);
    sl->addWidget(m_viewer, 3);
    sl->addWidget(pre);

    auto *target = new QGroupBox(QStringLiteral("选定ACCESS数据库"), this);
    auto *tl = new QHBoxLayout(target);
    m_databaseModel = new QFileSystemModel(this);
    m_databaseTree = folderTree(m_databaseModel, "DirectoryListBox2", target);
    m_databases = new QListWidget(target);
    m_databases->setObjectName("FileListBox2");
    auto *right = new QVBoxLayout;
    auto *hint = new QLabel(QStringLiteral("请输入所选数据库中的导入规格名称（可用“导入向导”定义）"), target);
    hint->setWordWrap(true);
    right->addWidget(hint);
    m_header = new QCheckBox(QStringLiteral("文本文件第一行是字段名称"), target);
    m_header->setObjectName("CheckBox1");
    m_all = new QCheckBox(QStringLiteral("来源中的文本文件全部转入"), target);
    m_all->setObjectName("CheckBox2");
    right->addWidget(m_header);
    right->addWidget(m_all);
    auto *specRow = new QHBoxLayout;
    specRow->addWidget(new QLabel(QStringLiteral("导入规格"), target));
    m_spec = new QLineEdit(target);
    m_spec->setObjectName("Edit1");
    specRow->addWidget(m_spec);
    right->addLayout(specRow);
    auto *import = button("Button1", QStringLiteral("批量导入"), target);
    auto *wizard = button("Button3", QStringLiteral("导入向导"), target);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(import);
    buttons->addWidget(wizard);
    right->addLayout(buttons);
    right->addStretch();
    tl->addWidget(m_databaseTree, 2);
    tl->addWidget(m_databases, 1);
    tl->addLayout(right, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source, 3);
    layout->addWidget(target, 2);

    connect(m_textTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) {
                m_textFolder = m_textModel->filePath(i);
                m_textFiles->clear();
                m_textFiles->addItems(filesOf(m_textFolder, "*.txt"));
            });
    connect(m_databaseTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) {
                m_databaseFolder = m_databaseModel->filePath(i);
                m_databases->clear();
                m_databases->addItems(filesOf(m_databaseFolder, "*.db"));
            });
    connect(m_textFiles, &QListWidget::itemClicked, this, [this] { FileListBox1Click(); });
    connect(strip, &QPushButton::clicked, this, &Tzplaccessf::Button2Click);
    connect(import, &QPushButton::clicked, this, &Tzplaccessf::Button1Click);
    connect(wizard, &QPushButton::clicked, this, &Tzplaccessf::Button3Click);
    // Button3Click() opens the editor through this member, so another function can take its place.
    // The text folder is read when it is called, not when the window is built.
    editLayout = [this](const QString &database, const QString &layout) {
        TextLayoutEditor editor(database, layout, m_textFolder, this);
        return editor.exec() == QDialog::Accepted;
    };
    // Comes last because both calls fill widgets and trigger the connections made above.
    setTextFolder(QDir::currentPath());
    setDatabaseFolder(QDir::currentPath());
}

void Tzplaccessf::setTextFolder(const QString &folder)
{
    const QModelIndex i = m_textModel->index(folder);
    m_textTree->setCurrentIndex(i);
    m_textTree->scrollTo(i);
    // Set after the tree has moved, since the tree's signal also writes m_textFolder. The
    // requested folder thus has the last word, even when the model has no entry for it or emits
    // nothing.
    m_textFolder = folder;
    m_textFiles->clear();
    m_textFiles->addItems(filesOf(folder, "*.txt"));
}

void Tzplaccessf::setDatabaseFolder(const QString &folder)
{
    const QModelIndex i = m_databaseModel->index(folder);
    m_databaseTree->setCurrentIndex(i);
    m_databaseTree->scrollTo(i);
    // Same order as in setTextFolder(), for the same reason.
    m_databaseFolder = folder;
    m_databases->clear();
    m_databases->addItems(filesOf(folder, "*.db"));
}

void Tzplaccessf::FileListBox1Click()
{
    const auto *item = m_textFiles->currentItem();
    if (!item)
        return;
    QFile f;
    QString why;
    // Shows at most the first 1 << 20 = 1,048,576 bytes, decoded as GB18030. If the file cannot be
    // opened, the reason appears in the viewer instead of a message box.
    m_viewer->setPlainText(sys::openClientFile(f, QDir(m_textFolder).filePath(item->text()), &why)
                               ? sys::fromGb18030(f.read(1 << 20))
                               : why);
}

// Full paths in list order, not in the order of clicking. That order is also the order of import,
// so it decides which files are done when one fails.
QStringList Tzplaccessf::chosenTextFiles(bool all) const
{
    QStringList files;
    for (int r = 0; r < m_textFiles->count(); ++r)
        if (all || m_textFiles->item(r)->isSelected())
            files << QDir(m_textFolder).filePath(m_textFiles->item(r)->text());
    return files;
}

void Tzplaccessf::Button2Click()
{
    const QStringList files = chosenTextFiles(false);
    if (!ui::requireChosen(!files.isEmpty(), QStringLiteral("要处理的文本文件"), this))
        return;
    if (m_lines->refuse(this))
        return;
    // stripLeadingLines() would return an empty list for this combination; asking here gives a
    // hint instead of a report of 0 files.
    if (m_lines->value() == 0 && !m_standard->isChecked()) {
        ui::Dialogs::information(QStringLiteral("请设置首行要去掉的行数，或选中“标准格式”"), {}, this);
        return;
    }
    // An empty name means the user cancelled. A choice of the source folder is refused later by
    // stripLeadingLines(), whose message is shown as a warning.
    const QString target = ui::FileDialogs::getExistingDirectory(this, QStringLiteral("保存处理后文件的文件夹"));
    if (target.isEmpty())
        return;
    try {
        const QStringList written = stripLeadingLines(files, m_lines->value(), m_standard->isChecked(), target);
        ui::Dialogs::information(QStringLiteral("已写入 %1 个文件到 %2").arg(written.size()).arg(QDir::toNativeSeparators(target)),
                                 {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    }
}

// Checks in the order the user has to act: database, text files, selection, specification name.
// The database is opened only after these checks.
void Tzplaccessf::Button1Click()
{
    const auto *database = m_databases->item(ui::chosenRowNumber(m_databases));
    if (!ui::requireChosen(database, QStringLiteral("要导入的数据库"), this))
        return;
    if (m_textFiles->count() == 0) {
        ui::Dialogs::information(QStringLiteral("文件夹“%1”中没有文本文件，请在上方选择文本文件所在的文件夹")
                                     .arg(QDir::toNativeSeparators(m_textFolder)),
                                 {}, this);
        return;
    }
    // Makes the selection on screen agree with what will be imported; the list itself is gathered
    // with the same flag.
    if (m_all->isChecked())
        m_textFiles->selectAll();
    const QStringList files = chosenTextFiles(m_all->isChecked());
    if (files.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先选择文本文件，或选中“来源中的文本文件全部转入”"), {}, this);
        return;
    }
    if (m_spec->text().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请输入导入规格名称（可用“导入向导”定义）"), {}, this);
        m_spec->setFocus();
        return;
    }
    QStringList done;
    try {
        auto target = db::Database::open(QDir(m_databaseFolder).filePath(database->text()));
        // The results arrive together after the last file. If one fails, done stays empty and the
        // error names that file, while the tables of the files before it are already in the
        // database.
        for (const auto &r : textFilesToDatabase(*target, m_spec->text(), m_header->isChecked(), files))
            done << QStringLiteral("%1 → %2（%3 行）").arg(QFileInfo(r.file).fileName(), r.table).arg(r.rows);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), {}, this);
        return;
    }
    ui::Dialogs::information(done.isEmpty() ? QStringLiteral("没有选定文本文件") : QStringLiteral("已导入：\n") + done.join('\n'),
                             {}, this);
}

// Takes the specification name from the box or, if that is blank, asks for it; cancelling ends
// here without a message.
void Tzplaccessf::Button3Click()
{
    const auto *database = m_databases->item(ui::chosenRowNumber(m_databases));
    if (!ui::requireChosen(database, QStringLiteral("要定义导入规格的数据库"), this))
        return;
    QString name = m_spec->text().trimmed();
    if (name.isEmpty()) {
        if (!ui::Dialogs::input(QStringLiteral("导入向导"), QStringLiteral("导入规格名称："), name, this))
            return;
        name = name.trimmed();
        if (name.isEmpty()) {
            ui::Dialogs::information(QStringLiteral("导入规格名称不能为空"), {}, this);
            return;
        }
    }
    // The name goes into the box only when the editor was accepted, ready for the import button.
    if (editLayout(QDir(m_databaseFolder).filePath(database->text()), name))
        m_spec->setText(name);
}

} // namespace ad::import
