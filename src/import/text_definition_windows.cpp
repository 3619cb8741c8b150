/*
 * Shows the dialogs in which text import layouts are defined, text files are assigned to them and,
 * for the txt2000 variant, whole templates are created, exchanged and run. Two stores are
 * involved: the system database holds which files belong to which layout, while a separate
 * database per template holds the layouts themselves. TextDefinitionForm carries the shared tree,
 * file list and commands; its two subclasses supply the template name and the layout database
 * path. Edits go through TextDefinitions and the tree is then rebuilt by zshow(), so tree items
 * must not be used after it. A subclass has to call buildCommon() before setTextFolder() or
 * zshow(), because those use the widgets it makes.
 */
#include "import/text_definition_windows.h"

#include "import/data_source_connector.h"
#include "import/import_schema.h"
#include "import/text_to_database.h"
#include "import/window_parts.h"
#include "platform/db/schema.h"
#include "platform/sources/bounded_reads.h"
#include "platform/sources/text_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include "platform/ui/file_dialogs.h"
#include "platform/ui/range_spin_box.h"
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::import {

using sources::TextLayout;

namespace {

// The first word is the fallback for a missing or unknown field type, so Text must stay at the
// front.
const QStringList kTypeWords = {QStringLiteral("Text"), QStringLiteral("Double"), QStringLiteral("Long"),
                                QStringLiteral("DateTime")};

// The first lines of a text file as they read in its code page, no more
// than one record's worth of bytes in all; a line too long to read ends
// them with the reason.
QString firstLines(const QString &path, const QString &codePage, int count)
{
    // A file that cannot be opened yields the reason as the text, so callers put the result in the
    // preview without a separate error path.
    QFile f;
    if (QString why; !sys::openClientFile(f, path, &why))
        return why;
    QStringList lines;
    sources::ByteLines source(f, QFileInfo(path).fileName());
    qint64 shown = 0;
    try {
        QByteArrayView line;
        // The byte count is tested before each read, so the line that crosses the limit is still
        // shown and the loop ends after it.
        while (lines.size() < count && shown <= sources::kMaxRecordBytes && source.next(line)) {
            // Carriage returns are cut from the raw bytes before decoding; a line ending in two of
            // them loses both.
            while (line.endsWith('\r'))
                line.chop(1);
            shown += line.size();
            lines << sys::decode(line.toByteArray(), codePage);
        }
    } catch (const sources::SourceError &e) {
        // Lines read before the failure stay visible, with the reason below them.
        lines << e.message();
    }
    return lines.join('\n');
}

} // namespace

// ---- layout editor ----

TextLayoutEditor::TextLayoutEditor(QString databasePath, QString layout, const QString &folder, QWidget *parent)
    : QDialog(parent), m_databasePath(std::move(databasePath)), m_name(std::move(layout)), m_folder(folder)
{
    // The controls are built and connected first, then the stored layout is put into them, and the
    // preview comes last. Loading relies on the connections: choosing the fifth delimiter entry is
    // what enables the box for another character.
    setObjectName("TextLayoutEditor");
    setWindowTitle(QStringLiteral("导入规格：") + m_name);
    resize(760, 560);
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_file = new QComboBox(this);
    m_file->setObjectName("FileBox");
    // Files of any extension are offered here, unlike the form's list, which takes *.txt. Without
    // a folder the box stays empty, and both the preview and the field generation then do nothing.
    if (!folder.isEmpty())
        m_file->addItems(QDir(folder).entryList(QDir::Files, QDir::Name));
    form->addRow(QStringLiteral("示例文件："), m_file);
    auto *delimiterRow = new QHBoxLayout;
    m_delimiter = new QComboBox(this);
    m_delimiter->setObjectName("DelimiterBox");
    // The order is shared with delimiter() and with the delimiter string used when a stored layout
    // is loaded; index 4 means the character typed beside it. A new entry has to be added in those
    // places too.
    m_delimiter->addItems({QStringLiteral("制表符"), QStringLiteral("逗号"), QStringLiteral("分号"),
                           QStringLiteral("空格"), QStringLiteral("其他")});
    m_other = new QLineEdit(this);
    m_other->setObjectName("OtherDelimiter");
    // A layout holds its delimiter as a single character.
    m_other->setMaxLength(1);
    m_other->setEnabled(false);
    delimiterRow->addWidget(m_delimiter);
    delimiterRow->addWidget(m_other);
    form->addRow(QStringLiteral("字段分隔符："), delimiterRow);
    m_quote = new QCheckBox(QStringLiteral("文本用双引号括起"), this);
    m_quote->setChecked(true);
    m_header = new QCheckBox(QStringLiteral("第一行包含字段名称"), this);
    form->addRow(QString(), m_quote);
    form->addRow(QString(), m_header);
    m_skip = new ui::RangeSpinBox(QStringLiteral("跳过开头行数"), 0, 100, this);
    form->addRow(QStringLiteral("跳过开头行数："), m_skip);
    m_code = new QComboBox(this);
    // The item data is what goes into the layout. GB18030 is stored as an empty code page, and the
    // same empty value makes firstLines decode with the default.
    m_code->addItem(QStringLiteral("GB18030（简体中文）"), QString());
    m_code->addItem(QStringLiteral("UTF-8"), QStringLiteral("65001"));
    m_code->addItem(QStringLiteral("Unicode"), QStringLiteral("UNICODE"));
    form->addRow(QStringLiteral("文件编码："), m_code);
    m_dateFormat = new QLineEdit(this);
    m_dateFormat->setPlaceholderText(QStringLiteral("例如 yyyyMMdd；空为自动识别"));
    form->addRow(QStringLiteral("日期格式："), m_dateFormat);
    top->addLayout(form);

    m_preview = new QPlainTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setMaximumHeight(140);
    top->addWidget(m_preview);

    auto *fieldsRow = new QHBoxLayout;
    m_fields = new QTableWidget(0, 2, this);
    m_fields->setObjectName("FieldGrid");
    m_fields->setHorizontalHeaderLabels({QStringLiteral("字段名"), QStringLiteral("类型")});
    m_fields->horizontalHeader()->setStretchLastSection(true);
    fieldsRow->addWidget(m_fields, 1);
    auto *side = new QVBoxLayout;
    auto *fromFile = namedButton("FromFile", QStringLiteral("按文件生成字段"), this);
    auto *add = namedButton("AddField", QStringLiteral("增加字段"), this);
    auto *remove = namedButton("RemoveField", QStringLiteral("删除字段"), this);
    side->addWidget(fromFile);
    side->addWidget(add);
    side->addWidget(remove);
    side->addStretch();
    fieldsRow->addLayout(side);
    top->addLayout(fieldsRow, 1);
    // The dialog closes with acceptance only if save() succeeded; after a refused name or a
    // database error it stays open with the entries intact.
    top->addLayout(buttonRow(this, {{"OkButton", "确定",
                                     [this] {
                                         if (save())
                                             accept();
                                     }},
                                    {"CancelButton", "取消", [this] { reject(); }}}));

    connect(m_delimiter, &QComboBox::currentIndexChanged, this, [this](int i) { m_other->setEnabled(i == 4); });
    connect(m_file, &QComboBox::currentIndexChanged, this, [this] { showFile(); });
    connect(m_code, &QComboBox::currentIndexChanged, this, [this] { showFile(); });
    connect(fromFile, &QPushButton::clicked, this, [this] { fieldsFromFile(); });
    connect(add, &QPushButton::clicked, this, [this] {
        // The name uses the new row's position counted from 1, so with three rows present the new
        // field is called F4.
        const int r = m_fields->rowCount();
        m_fields->insertRow(r);
        m_fields->setItem(r, 0, new QTableWidgetItem(QStringLiteral("F%1").arg(r + 1)));
        m_fields->setItem(r, 1, new QTableWidgetItem(kTypeWords[0]));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current.
        if (m_fields->currentRow() >= 0)
            m_fields->removeRow(m_fields->currentRow());
    });

    // An existing layout is shown as stored.
    try {
        auto database = db::Database::open(m_databasePath);
        if (const auto stored = text_import_specs::load(*database, m_name)) {
            const TextLayout &l = stored->layout;
            const QString delimiters = QStringLiteral("\t,; ");
            // The position in this string equals the index in the delimiter box: ';' is found at 2
            // and selects the third entry. A '|' is not found, gives -1, and so selects entry 4
            // with the character put in the side box.
            const int i = delimiters.indexOf(l.delimiter);
            m_delimiter->setCurrentIndex(i >= 0 ? i : 4);
            if (i < 0)
                m_other->setText(QString(l.delimiter));
            // A null character means that texts are not quoted; spec() writes it the same way.
            m_quote->setChecked(!l.quote.isNull());
            m_header->setChecked(l.header);
            m_skip->setValue(l.skipLines);
            // A layout stored with code page 936 is shown as the GB18030 entry, whose data is
            // empty. A code page the box does not offer also falls back to that first entry.
            const int code = m_code->findData(l.codePage == "936" ? QString() : l.codePage);
            m_code->setCurrentIndex(code >= 0 ? code : 0);
            m_dateFormat->setText(l.dateFormat);
            for (const auto &f : l.fields) {
                const int r = m_fields->rowCount();
                m_fields->insertRow(r);
                m_fields->setItem(r, 0, new QTableWidgetItem(f.name));
                m_fields->setItem(r, 1, new QTableWidgetItem(f.nativeType.isEmpty() ? kTypeWords[0] : f.nativeType));
            }
        }
    } catch (const db::DbError &) {
        // A database that cannot be read is reported when saving.
    }
    // The file box was filled before its signal was connected, so the first preview has to be
    // asked for here.
    showFile();
}

// Turns the chosen entry into the character for the layout. With the last entry chosen and nothing
// typed beside it, a comma is used, so the result is never a null character.
QChar TextLayoutEditor::delimiter() const
{
    switch (m_delimiter->currentIndex()) {
    case 0:
        return '\t';
    case 1:
        return ',';
    case 2:
        return ';';
    case 3:
        return ' ';
    default:
        return m_other->text().isEmpty() ? QChar(',') : m_other->text()[0];
    }
}

// Redraws the sample from the first 30 lines in the chosen code page. It runs when the file or the
// encoding changes; the delimiter and the other settings do not affect the raw text shown.
void TextLayoutEditor::showFile()
{
    if (m_file->currentText().isEmpty()) {
        m_preview->clear();
        return;
    }
    m_preview->setPlainText(
        firstLines(QDir(m_folder).filePath(m_file->currentText()), m_code->currentData().toString(), 30));
}

// Collects the controls into a layout without judging it. Field names may still be empty or
// repeated here; save() refuses those, while fieldsFromFile() discards the fields anyway.
TextImportSpec TextLayoutEditor::spec() const
{
    TextImportSpec s;
    s.name = m_name;
    TextLayout &l = s.layout;
    l.delimiter = delimiter();
    l.quote = m_quote->isChecked() ? QChar('"') : QChar();
    l.header = m_header->isChecked();
    l.skipLines = m_skip->acceptedValue();
    l.codePage = m_code->currentData().toString();
    l.dateFormat = m_dateFormat->text().trimmed();
    for (int r = 0; r < m_fields->rowCount(); ++r) {
        TextLayout::Field f;
        // A table cell that was never filled has no item at all, hence the null checks in both
        // columns.
        f.name = m_fields->item(r, 0) ? m_fields->item(r, 0)->text().trimmed() : QString();
        f.nativeType = m_fields->item(r, 1) ? m_fields->item(r, 1)->text().trimmed() : kTypeWords[0];
        // The type column is free text. Case is ignored in the comparison, so "double" is kept as
        // typed, while an unlisted word such as "Number" becomes Text before the field type is
        // derived from it.
        if (!kTypeWords.contains(f.nativeType, Qt::CaseInsensitive))
            f.nativeType = kTypeWords[0];
        f.type = sources::textTypeFromWord(f.nativeType);
        l.fields << f;
    }
    return s;
}

// Replaces the field grid by the columns of the sample file, read with the settings now in the
// dialog. Nothing is stored until save(), so cancelling the dialog drops the result.
void TextLayoutEditor::fieldsFromFile()
{
    if (m_file->currentText().isEmpty())
        return;
    TextImportSpec s = spec();
    // The fields now in the grid are taken out, so the reader gets a layout without them and the
    // columns do not depend on an earlier definition.
    s.layout.fields.clear();
    QVector<sources::Column> columns;
    QVector<bool> numeric;
    try {
        sources::TextFileReader reader(QDir(m_folder).filePath(m_file->currentText()), s.layout);
        columns = reader.columns();
        // Each column starts as numeric and loses that for good at the first sampled value that
        // does not fit.
        numeric.fill(true, columns.size());
        QVector<bool> seen(columns.size(), false);
        auto cursor = reader.cursor();
        // Fifty records are sampled at most; a value further down does not influence the proposed
        // type, which the user can still change in the grid.
        for (int n = 0; n < 50 && cursor->next(); ++n)
            for (int c = 0; c < columns.size(); ++c) {
                const QVariant v = cursor->value(c);
                if (v.isNull())
                    continue;
                // Whole numbers stay text: codes and voucher numbers keep
                // their leading zeros; amounts carry a decimal point.
                bool ok = false;
                const QString text = v.toString().trimmed();
                text.toDouble(&ok);
                // "12.50" keeps a column numeric. "0012" parses but has no point, and "2024.01.05"
                // has points but does not parse, so either one makes the column Text.
                numeric[c] = numeric[c] && ok && text.contains('.');
                seen[c] = true;
            }
        // A column with nothing but nulls in the sample was never tested and would otherwise still
        // count as numeric.
        for (int c = 0; c < columns.size(); ++c)
            numeric[c] = numeric[c] && seen[c];
    } catch (const sources::SourceError &e) {
        ui::Dialogs::warning(e.message(), windowTitle(), this);
        return;
    }
    // The old rows go only after the file was read to the end of the sample, so a read error above
    // leaves the grid as it was.
    m_fields->setRowCount(0);
    for (int c = 0; c < columns.size(); ++c) {
        m_fields->insertRow(c);
        m_fields->setItem(c, 0, new QTableWidgetItem(columns[c].name.toUpper()));
        m_fields->setItem(c, 1, new QTableWidgetItem(numeric[c] ? QStringLiteral("Double") : kTypeWords[0]));
    }
}

// Checks the names, then stores the layout under the name the dialog was opened with. Checking
// comes before the database is opened, because opening in Create mode may leave a new file behind.
// A layout without any fields passes.
bool TextLayoutEditor::save()
{
    const TextImportSpec s = spec();
    QStringList names;
    for (const auto &f : s.layout.fields) {
        if (f.name.isEmpty()) {
            ui::Dialogs::warning(QStringLiteral("字段名不能为空"), windowTitle(), this);
            return false;
        }
        // Names differing only in case count as the same, so "Code" and "CODE" together are
        // refused.
        if (names.contains(f.name, Qt::CaseInsensitive)) {
            ui::Dialogs::warning(QStringLiteral("字段名重复：") + f.name, windowTitle(), this);
            return false;
        }
        names << f.name;
    }
    try {
        auto database = db::Database::open(m_databasePath, db::Database::Mode::Create);
        text_import_specs::save(*database, s);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), windowTitle(), this);
        return false;
    }
    return true;
}

// ---- pattern dialog ----

Tzwbinputf2::Tzwbinputf2(const QString &wbname, QWidget *parent) : QDialog(parent)
{
    // The text is handed back through zwbzhset1_wbname, which is assigned on confirmation alone.
    // The caller reads that member and not the dialog result, so a cancelled dialog leaves it as
    // it was initialised.
    setObjectName("zwbinput2");
    setWindowTitle(QStringLiteral("设置文本文件批量导入属性"));
    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("用#表示可批量替代内容"), this));
    m_edit = new QLineEdit(wbname, this);
    m_edit->setObjectName("Edit1");
    top->addWidget(m_edit);
    top->addLayout(buttonRow(this, {{"Button1", "确定",
                                     [this] {
                                         zwbzhset1_wbname = m_edit->text();
                                         accept();
                                     }},
                                    {"Button2", "放弃", [this] { reject(); }}}));
}

// ---- the shared definition form ----

namespace {

// The tree takes a file dragged from the file list.
class DropFilter : public QObject {
public:
    // The form is also the parent and deletes the filter, so m_form stays usable for as long as
    // events can arrive.
    DropFilter(TextDefinitionForm *form) : QObject(form), m_form(form) {}

protected:
    // Returning true ends the handling of an event here; false passes it on to the tree. Drags
    // from any other source are passed on, so they are never turned into file assignments.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // In Qt the enter and move events derive from QDropEvent, which makes this one cast
            // fit both. Moves must be accepted as well as the enter, or the drop may not be
            // delivered.
            auto *d = static_cast<QDropEvent *>(e);
            if (d->source() == m_form->fileList()) {
                d->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            if (d->source() != m_form->fileList())
                return false;
            // The list's current item is taken, so one drag assigns one file even if several are
            // selected. dropFile() reports its own errors, and the drop counts as handled either
            // way.
            if (QListWidgetItem *current = m_form->fileList()->currentItem())
                m_form->dropFile(current->text());
            d->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    TextDefinitionForm *m_form;
};

} // namespace

TextDefinitionForm::TextDefinitionForm(db::Database &system, TextDefinitionTables tables, QWidget *parent)
    : QDialog(parent), m_system(system), m_tables(std::move(tables))
{
    // The three steps that need a dialog are held as callable members. Another callable can take
    // their place, and the commands then run without opening a window.
    chooseCopyFolder = [this] {
        return ui::FileDialogs::getExistingDirectory(this, QStringLiteral("保存处理后文件的文件夹"));
    };
    editLayout = [this](const QString &database, const QString &layout) {
        // The folder is read when the editor opens, not when this is set up, so the editor offers
        // the files of the folder chosen last.
        TextLayoutEditor editor(database, layout, m_folder, this);
        return editor.exec() == QDialog::Accepted;
    };
    askPattern = [this](const QString &wbname) {
        Tzwbinputf2 dialog(wbname, this);
        dialog.exec();
        // The dialog result is not looked at: N3Click takes a blank pattern as a cancelled
        // question.
        return dialog.zwbzhset1_wbname;
    };
}

// Builds the tree on the left and the file list with its viewer on the right. Both widgets must
// already have a QVBoxLayout, as column() gives them, since the cast results are used without a
// check. Widgets a subclass adds to those layouts earlier stand above these.
void TextDefinitionForm::buildCommon(QWidget *left, QWidget *right)
{
    auto *ll = qobject_cast<QVBoxLayout *>(left->layout());
    m_tree = new QTreeWidget(left);
    m_tree->setObjectName("TreeView1");
    m_tree->setHeaderLabel(QStringLiteral("导入规格对应文本文件"));
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    // Drag and drop events of a scrolling view go to its viewport, so a filter on the tree itself
    // would not see them.
    m_tree->viewport()->installEventFilter(new DropFilter(this));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(m_tree, 1);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The commands take the row right-clicked.
        ui::takeRowAt(m_tree, pos);
        QMenu menu(this);
        menu.addAction(QStringLiteral("删除规格"), this, &TextDefinitionForm::N1Click);
        menu.addAction(QStringLiteral("删除对应文本文件"), this, &TextDefinitionForm::N2Click);
        menu.addAction(QStringLiteral("批量替代文本文件"), this, &TextDefinitionForm::N3Click);
        // Deleting a whole template is offered in the txt2000 window alone; the other form works
        // on the one template it was opened for.
        if (auto *txt = qobject_cast<Tztxtinputf1 *>(this))
            menu.addAction(QStringLiteral("删除模板"), txt, &Tztxtinputf1::N4Click);
        menu.exec(m_tree->viewport()->mapToGlobal(pos));
    });
    // A layout opens in the editor on a double click.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Top-level rows are layouts and their children are files, so a double click on a file
        // opens nothing.
        if (!item || item->parent() || m_mbmc.isEmpty())
            return;
        editLayout(layoutDatabase(m_mbmc), item->text(0));
    });

    auto *source = new QGroupBox(QStringLiteral("文本文件来源"), right);
    auto *sl = new QHBoxLayout(source);
    m_files = new QListWidget(source);
    m_files->setObjectName("FileListBox1");
    // Several files can be selected because stripLines() works on the whole selection.
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setDragEnabled(true);
    m_viewer = new QPlainTextEdit(source);
    m_viewer->setObjectName("Memo1");
    m_viewer->setReadOnly(true);
    m_viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    sl->addWidget(m_files, 1);
    sl->addWidget(m_viewer, 2);
    qobject_cast<QVBoxLayout *>(right->layout())->addWidget(source, 1);
    connect(m_files, &QListWidget::itemClicked, this, [this] { FileListBox1Click(); });
    // The box is made here but put in no layout: each subclass places it in its own group. Zero is
    // allowed and makes stripLines() do nothing.
    m_lines = new ui::RangeSpinBox(QStringLiteral("首行"), 0, 20, this);
    m_lines->setObjectName("SpinEdit1");
}

// Switches the file list to the *.txt files of a folder. Calling it again with the present folder
// rereads the directory, which Button3Click uses before an import.
void TextDefinitionForm::setTextFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir(folder).exists())
        return;  // the list keeps the folder it had
    m_folder = folder;
    m_files->clear();
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.txt")});
    m_files->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

// Rebuilds the tree from the system database for the template in m_mbmc; with no template it is
// left empty. Clearing deletes the old items, so callers that need a name afterwards copy it
// first. The first layout becomes current, which gives a dropped file a target.
void TextDefinitionForm::zshow()
{
    m_tree->clear();
    if (m_mbmc.isEmpty())
        return;
    const TextDefinitions defs(m_system, m_tables, m_mbmc);
    for (const QString &spec : defs.layouts()) {
        auto *node = new QTreeWidgetItem(m_tree, {spec});
        for (const QString &file : defs.files(spec))
            new QTreeWidgetItem(node, {file});
    }
    m_tree->expandAll();
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void TextDefinitionForm::FileListBox1Click()
{
    // Shows up to 2000 lines in the default code page, since a file in this list is not yet tied
    // to a layout with its own encoding.
    if (QListWidgetItem *item = m_files->currentItem())
        m_viewer->setPlainText(firstLines(QDir(m_folder).filePath(item->text()), QString(), 2000));
}

// Gives null both when no row is chosen and when the chosen row is a file, so commands meant for a
// layout never act on its parent by accident.
QTreeWidgetItem *TextDefinitionForm::selectedLayoutNode() const
{
    QTreeWidgetItem *item = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    return item && !item->parent() ? item : nullptr;
}

// Assigns a file to the chosen layout and returns true only when it was stored. Without a layout,
// a file name or a template it returns false with no message.
bool TextDefinitionForm::dropFile(const QString &file)
{
    QTreeWidgetItem *spec = selectedLayoutNode();
    if (!spec || file.isEmpty() || m_mbmc.isEmpty())
        return false;
    try {
        TextDefinitions(m_system, m_tables, m_mbmc).addFile(spec->text(0), file);
    } catch (const TextDefinitionError &e) {
        ui::Dialogs::warning(e.message, windowTitle(), this);
        return false;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return false;
    }
    // zshow() deletes the item behind spec and makes the first layout current. The name is copied
    // so that the same layout can be selected again and several files can be dropped in a row.
    const QString keep = spec->text(0);
    zshow();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->text(0) == keep)
            m_tree->setCurrentItem(m_tree->topLevelItem(i));
    return true;
}

// Runs one edit on the definitions of the present template and turns both kinds of error into
// messages. The tree is rebuilt after a failure too, so it shows what the database really holds.
void TextDefinitionForm::change(const std::function<void(TextDefinitions &)> &edit)
{
    try {
        TextDefinitions defs(m_system, m_tables, m_mbmc);
        edit(defs);
    } catch (const TextDefinitionError &e) {
        ui::Dialogs::warning(e.message, windowTitle(), this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
    }
    zshow();
}

void TextDefinitionForm::N1Click()
{
    QTreeWidgetItem *spec = selectedLayoutNode();
    // The item can be read inside the edit because change() rebuilds the tree only after the edit
    // has returned.
    if (ui::requireChosen(spec, QStringLiteral("要删除的规格"), this))
        change([&](TextDefinitions &d) { d.deleteLayout(spec->text(0)); });
}

void TextDefinitionForm::N2Click()
{
    QTreeWidgetItem *item = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    // A file row is recognised by having a parent; a chosen layout row is refused like an empty
    // choice.
    if (!ui::requireChosen(item && item->parent(), QStringLiteral("规格下的文本文件"), this))
        return;
    const QString spec = item->parent()->text(0), file = item->text(0);
    change([&](TextDefinitions &d) { d.deleteFile(spec, file); });
}

// Replaces one assigned file name by a pattern in which # stands for the varying part. The dialog
// starts with the old name, so the user edits it instead of typing it anew.
void TextDefinitionForm::N3Click()
{
    QTreeWidgetItem *item = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    if (!ui::requireChosen(item && item->parent(), QStringLiteral("规格下的文本文件"), this))
        return;
    const QString spec = item->parent()->text(0), old = item->text(0);
    const QString pattern = askPattern(old);
    if (!pattern.trimmed().isEmpty())
        change([&](TextDefinitions &d) { d.replaceFile(spec, old, pattern); });
}

// Adds a layout to the template and opens it in the editor straight away. The definition is stored
// before the editor appears, so cancelling the editor still leaves the layout in the tree, where a
// double click opens it again.
void TextDefinitionForm::addLayout()
{
    // currentTemplate() is asked instead of reading m_mbmc, because the txt2000 window uses it to
    // tell the user that no template is chosen.
    const QString mbmc = currentTemplate();
    if (mbmc.isEmpty())
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("输入框"), QStringLiteral("增加导入规格："), name, this) ||
        name.trimmed().isEmpty())
        return;
    QString stored;
    try {
        stored = TextDefinitions(m_system, m_tables, mbmc).addLayout(name);
    } catch (const TextDefinitionError &e) {
        ui::Dialogs::information(e.message, windowTitle(), this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return;
    }
    // The editor gets the name as addLayout() returned it, not as typed, so that both databases
    // use the same name.
    editLayout(layoutDatabase(mbmc), stored);
    zshow();
}

// Writes copies of the selected files without their first lines. The checks run from cheap to
// intrusive: template, selection and line count are settled before the user is asked for a folder.
void TextDefinitionForm::stripLines()
{
    if (currentTemplate().isEmpty())
        return;
    QStringList files;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->isSelected())
            files << QDir(m_folder).filePath(m_files->item(i)->text());
    if (files.isEmpty() || m_lines->refuse(this) || m_lines->value() == 0)
        return;
    // The client's files are only read: the stripped texts go to copies.
    const QString target = chooseCopyFolder();
    if (target.isEmpty())
        return;
    try {
        const QStringList written = stripLeadingLines(files, m_lines->value(), false, target);
        // The last copy is shown so that the user can see whether the right number of lines was
        // removed.
        if (!written.isEmpty())
            m_viewer->setPlainText(firstLines(written.last(), QString(), 2000));
        ui::Dialogs::information(
            QStringLiteral("已写入 %1 个文件到 %2").arg(written.size()).arg(QDir::toNativeSeparators(target)), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    }
}

// ---- 澄衡文本文件导入定义 ----

namespace {

// Makes a widget with an empty vertical layout, the shape buildCommon() expects. The margins are
// zero because the dialog's own layout already sets a border.
QWidget *column(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

// Kept as UTF-8 bytes, so both users convert it with QString::fromUtf8.
const char *kSpecHint = "请在导入规格编辑窗口中设定文本文件的格式（分隔符、编码、字段），导入规格名应与数据表名相同";

} // namespace

Tzwbzhsetf1::Tzwbzhsetf1(db::Database &system, QString datapath, QString zwbzhset1_mbmc, QString zwbzhset1_path,
                         QWidget *parent)
    : TextDefinitionForm(system, conversionTextTables(), parent), m_datapath(std::move(datapath))
{
    // This form serves one template, fixed when it is opened. The last three calls depend on their
    // order: the file list is filled, zini() makes sure the layout database exists, and zshow()
    // then offers layouts that can be opened in it.
    setObjectName("zwbzhset1");
    setWindowTitle(QStringLiteral("澄衡文本文件导入定义"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    resize(900, 560);
    m_mbmc = zwbzhset1_mbmc;
    auto *left = column(this), *right = column(this);
    buildCommon(left, right);
    auto *rl = qobject_cast<QVBoxLayout *>(right->layout());
    auto *add = new QGroupBox(QStringLiteral("增加导入规格"), right);
    auto *al = new QHBoxLayout(add);
    auto *hint = new QLabel(QString::fromUtf8(kSpecHint), add);
    hint->setWordWrap(true);
    al->addWidget(hint, 1);
    auto *addButton = namedButton("Button1", QStringLiteral("增加导入规格"), add);
    al->addWidget(addButton);
    rl->addWidget(add);
    auto *pre = new QGroupBox(QStringLiteral("文本文件预处理"), right);
    auto *pl = new QHBoxLayout(pre);
    pl->addWidget(new QLabel(QStringLiteral("删除行数"), pre));
    pl->addWidget(m_lines);
    auto *strip = namedButton("Button2", QStringLiteral("执行"), pre);
    pl->addWidget(strip);
    pl->addStretch();
    rl->addWidget(pre);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left, 2);
    layout->addWidget(right, 3);
    connect(addButton, &QPushButton::clicked, this, &TextDefinitionForm::addLayout);
    connect(strip, &QPushButton::clicked, this, &TextDefinitionForm::stripLines);

    setTextFolder(zwbzhset1_path);
    zini();
    zshow();
}

// Both zini() and the editor take the path from here, so the database created is the one the
// layouts are later saved in.
QString Tzwbzhsetf1::layoutDatabase(const QString &mbmc) const
{
    return DataSourceConnector::textTemplateDatabase(m_datapath, mbmc);
}

// Creates an empty layout database if the file is missing and leaves an existing one untouched. If
// creation fails, the error is shown and the form still opens.
void Tzwbzhsetf1::zini()
{
    const QString file = layoutDatabase(m_mbmc);
    if (QFileInfo::exists(file))
        return;
    try {
        auto created = db::Database::open(file, db::Database::Mode::Create);
        text_import_specs::ensureTables(*created);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return;
    }
    // The definitions stay; their layouts must be made again.
    const QStringList specs = TextDefinitions(m_system, m_tables, m_mbmc).layouts();
    // A template without layouts gets its new database silently; the message appears only when
    // there are definitions whose formats have been lost.
    if (!specs.isEmpty())
        ui::Dialogs::information(QStringLiteral("文本导入模板库不存在，已建立空库：%1\n请重新定义这些导入规格（双击规格名）：%2")
                                     .arg(QDir::toNativeSeparators(file), specs.join(QStringLiteral("、"))),
                                 windowTitle(), this);
}

// Opens the definition form for a template whose source is a text folder. It returns true once the
// form was shown, however it was closed, and false when the source type or path does not allow it.
bool openTextDefinitions(db::Database &system, const QString &datapath, const QString &mbmc, QWidget *parent)
{
    const auto rows = system.rows("SELECT TYPE, PATH FROM SJLY WHERE MBMC = ?1", {mbmc});
    // A template without a source row gets an empty type and so ends at the first message, the
    // same as one with another kind of source.
    const QString type = rows.isEmpty() ? QString() : rows[0].value(0).toString();
    const QString path = rows.isEmpty() ? QString() : rows[0].value(1).toString().trimmed();
    if (type != kinds::Text) {
        ui::Dialogs::information(QStringLiteral("请打开数据接口选澄衡文本文件导入"), {}, parent);
        return false;
    }
    if (path.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请请打开数据接口选澄衡文本文件导入路径"), {}, parent);
        return false;
    }
    Tzwbzhsetf1 w(system, datapath, mbmc, path, parent);
    w.exec();
    return true;
}

// ---- 文本文件处理access2000专用 ----

namespace txt2000 {

// The parts are joined as they are, so datapath must end with a separator: "data/" and "AB" give
// "data/AB文本导入2000模板库.db".
QString templateDatabase(const QString &datapath, const QString &mbmc)
{
    return datapath + mbmc + QStringLiteral("文本导入2000模板库.db");
}

// Same prefix as the template database but a different ending, so the imported data and the
// layouts never share a file.
QString resultDatabase(const QString &datapath, const QString &mbmc)
{
    return datapath + mbmc + QStringLiteral("文本导入2000数据库.db");
}

// The name does not contain the template, so there is one exchange file per data folder and each
// export replaces the one before.
QString exchangeFile(const QString &datapath)
{
    return datapath + QStringLiteral("txtMB.db");
}

// A template exists for this window when it has a row in zwb2000inputk3, whether or not its
// database file is there.
QStringList templates(db::Database &system)
{
    QStringList out;
    for (const QVariantList &r : system.rows("SELECT DISTINCT mbmc FROM zwb2000inputk3 ORDER BY mbmc"))
        out << r.value(0).toString();
    return out;
}

// Registers a template and makes its empty layout database. The four refusals come before anything
// is changed. An existing file is an error unless replaceDatabase says that it may be emptied,
// which Button5Click sets after asking the user.
void addTemplate(db::Database &system, const QString &datapath, const QString &name, bool replaceDatabase)
{
    // Names are stored in upper case, so "ab" and "AB" are the same template and the second one is
    // refused as a duplicate.
    const QString mbmc = name.trimmed().toUpper();
    if (mbmc.isEmpty())
        throw TextDefinitionError{QStringLiteral("模板名不能为空")};
    // The name becomes part of a file name, so separators and ".." are refused to keep the
    // database inside the data folder.
    if (mbmc.contains('/') || mbmc.contains('\\') || mbmc.contains(".."))
        throw TextDefinitionError{QStringLiteral("模板名不能含路径：") + mbmc};
    if (system.scalar("SELECT COUNT(*) FROM zwb2000inputk3 WHERE mbmc = ?1", {mbmc}).toInt() > 0)
        throw TextDefinitionError{QStringLiteral("名称重复")};
    const QString file = templateDatabase(datapath, mbmc);
    if (QFileInfo::exists(file) && !replaceDatabase)
        throw TextDefinitionError{QStringLiteral("模板库已存在：") + file};
    db::Transaction tx(system);
    system.execute("INSERT INTO zwb2000inputk3 (mbmc) VALUES (?1)", {mbmc});
    // Definitions left under this name would otherwise show up in the new template.
    TextDefinitions(system, access2000TextTables(), mbmc).deleteAll();
    // SQLite keeps these side files next to a database. One left from the old file could be
    // applied to the new database, so they are removed together with it.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + suffix);
    auto created = db::Database::open(file, db::Database::Mode::Create);
    text_import_specs::ensureTables(*created);
    // The commit comes last: if the file cannot be created, the exception leaves before it and the
    // new row is not committed.
    tx.commit();
}

// Removes the definitions and the template's own row together. The layout database stays on disk,
// which is why Button5Click can meet a file without a template and asks before emptying it.
void deleteTemplate(db::Database &system, const QString &name)
{
    db::Transaction tx(system);
    TextDefinitions(system, access2000TextTables(), name).deleteAll();
    system.execute("DELETE FROM zwb2000inputk3 WHERE mbmc = ?1", {name});
    tx.commit();
}

// Joins the three places an import needs: file assignments from the system database, layouts from
// the template database, and the result database that receives the data. Errors are left to the
// caller.
TextImporter::Result run(db::Database &system, const QString &datapath, const QString &mbmc, const QString &folder,
                         const std::function<void(int)> &progress)
{
    TextImporter importer(system, access2000TextTables(), templateDatabase(datapath, mbmc),
                          resultDatabase(datapath, mbmc), mbmc, folder);
    return importer.run(progress);
}

namespace {

QVector<db::TableDecl> exchangeTables()
{
    // The declarations are picked by prefix from the system schema, so the exchange file gets the
    // same table definitions and a change there carries over.
    QVector<db::TableDecl> out;
    for (const db::TableDecl &t : systemTables())
        if (t.name.startsWith(QStringLiteral("zwb2000inputk")))
            out << t;
    return out;
}

const QStringList kExchangeOrder = {QStringLiteral("zwb2000inputk1"), QStringLiteral("zwb2000inputk2"),
                                    QStringLiteral("zwb2000inputk3")};

// Rows of `table` in `from` (all, or those of one template) appended to `to`.
void copyRows(db::Database &from, db::Database &to, const QString &table, const QString &mbmc)
{
    // A null name copies the whole table, as importTemplate() wants; it is tested with isNull(),
    // so an empty but non-null name would still filter.
    const auto rows = mbmc.isNull()
                          ? from.rows(QStringLiteral("SELECT * FROM %1").arg(table))
                          : from.rows(QStringLiteral("SELECT * FROM %1 WHERE mbmc = ?1").arg(table), {mbmc});
    QStringList names, marks;
    // The column names come from the source in cid order, the order in which SELECT * returns
    // values. Three columns give the marks ?1,?2,?3. Because the insert names its columns, the
    // target may order them differently, but it must have each of them.
    for (const QVariantList &c : from.rows(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table))) {
        names << db::quoteIdentifier(c.value(0).toString());
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
    }
    auto insert = to.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
    for (const QVariantList &r : rows) {
        // SQLite accepts new bindings only on a statement that has been reset, so this comes
        // before bindAll() in each round.
        insert.reset();
        insert.bindAll(r);
        insert.run();
    }
}

} // namespace

// Writes the definitions of one template to the exchange file. The layouts are not included: they
// stay in the template database, which has to be copied along with it, as the help in Button8Click
// tells the user.
void exportTemplate(db::Database &system, const QString &datapath, const QString &mbmc)
{
    const QString file = exchangeFile(datapath);
    sys::OutputFile target(file, QStringLiteral("交换文件"));
    const QString fresh = target.temporaryPath();
    // An empty path means that no temporary file could be prepared; the reason comes from
    // problem().
    if (fresh.isEmpty())
        throw db::DbError(target.problem());
    {
        // The inner block closes the database before target.commit() puts the file in place, so no
        // open handle or unwritten page is left at that point.
        auto exchange = db::Database::open(fresh, db::Database::Mode::Create);
        db::Transaction tx(*exchange);
        db::ensureTables(*exchange, exchangeTables());
        for (const QString &table : kExchangeOrder)
            copyRows(system, *exchange, table, mbmc);
        tx.commit();
    }
    // The old file goes only once the new one is complete.
    if (const QString why = target.commit(); !why.isEmpty())
        throw db::DbError(why);
}

// Tells which template the exchange file holds. An empty result covers a missing file, a missing
// table and a table without rows, so callers need one check. The file is opened read-only because
// looking must not change it.
QString exchangeTemplateName(const QString &datapath)
{
    const QString file = exchangeFile(datapath);
    if (!QFileInfo::exists(file))
        return {};
    auto exchange = db::Database::open(file, db::Database::Mode::ReadOnly);
    if (!exchange->tableExists("zwb2000inputk3"))
        return {};
    return exchange->scalar("SELECT mbmc FROM zwb2000inputk3 LIMIT 1").toString();
}

// Replaces the template named in the exchange file by the rows found there. Old rows of that name
// are deleted first, or the copied ones would stand beside them. Like the export, it leaves the
// layout database alone.
void importTemplate(db::Database &system, const QString &datapath)
{
    const QString name = exchangeTemplateName(datapath);
    if (name.isEmpty())
        throw TextDefinitionError{QStringLiteral("没有可导入报表模板")};
    auto exchange = db::Database::open(exchangeFile(datapath), db::Database::Mode::ReadOnly);
    db::Transaction tx(system);
    deleteTemplate(system, name);
    for (const QString &table : kExchangeOrder)
        copyRows(*exchange, system, table, QString());
    tx.commit();
}

} // namespace txt2000

Tztxtinputf1::Tztxtinputf1(db::Database &system, QString datapath, QWidget *parent)
    : TextDefinitionForm(system, access2000TextTables(), parent), m_datapath(std::move(datapath))
{
    // The template box is added before buildCommon() so that it stands above the tree, and the
    // handlers below use widgets that call creates. No folder is set here, so m_folder stays empty
    // until the user picks one, and Button3Click checks for that.
    setObjectName("ztxtinput1");
    setWindowTitle(QStringLiteral("文本文件处理access2000专用"));
    resize(980, 620);
    auto *left = column(this), *right = column(this);
    auto *ll = qobject_cast<QVBoxLayout *>(left->layout());
    ll->addWidget(new QLabel(QStringLiteral("选取txt模板"), left));
    m_templates = new QComboBox(left);
    m_templates->setObjectName("ComboBox1");
    ll->addWidget(m_templates);
    buildCommon(left, right);
    auto *rl = qobject_cast<QVBoxLayout *>(right->layout());
    m_matched = new QListWidget(right);
    m_matched->setObjectName("FileListBox2");
    m_matched->setMaximumHeight(90);
    rl->addWidget(m_matched);
    // The matched files lie in the same source folder, so they open in the same viewer as the main
    // list.
    connect(m_matched, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_viewer->setPlainText(firstLines(QDir(m_folder).filePath(item->text()), QString(), 2000));
    });

    auto *add = new QGroupBox(QStringLiteral("增加导入规格"), right);
    auto *al = new QGridLayout(add);
    auto *hint = new QLabel(QString::fromUtf8(kSpecHint), add);
    hint->setWordWrap(true);
    al->addWidget(hint, 0, 0, 1, 4);
    auto *addSpec = namedButton("Button1", QStringLiteral("增加导入规格"), add);
    auto *addTemplate = namedButton("Button5", QStringLiteral("增加模板"), add);
    auto *importTemplate = namedButton("Button6", QStringLiteral("模板导入"), add);
    auto *exportTemplate = namedButton("Button7", QStringLiteral("模板导出"), add);
    al->addWidget(addSpec, 1, 0);
    al->addWidget(addTemplate, 1, 1);
    al->addWidget(importTemplate, 1, 2);
    al->addWidget(exportTemplate, 1, 3);
    rl->addWidget(add);
    auto *bottom = new QHBoxLayout;
    auto *pre = new QGroupBox(QStringLiteral("文本文件预处理"), right);
    auto *pl = new QHBoxLayout(pre);
    pl->addWidget(new QLabel(QStringLiteral("删除行数"), pre));
    pl->addWidget(m_lines);
    auto *strip = namedButton("Button2", QStringLiteral("预处理"), pre);
    pl->addWidget(strip);
    bottom->addWidget(pre);
    auto *run = new QGroupBox(QStringLiteral("执行"), right);
    auto *runLayout = new QHBoxLayout(run);
    m_gauge = new QProgressBar(run);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    auto *go = namedButton("Button3", QStringLiteral("导入"), run);
    auto *folder = namedButton("Button4", QStringLiteral("文本文件来源"), run);
    runLayout->addWidget(m_gauge, 1);
    runLayout->addWidget(go);
    runLayout->addWidget(folder);
    bottom->addWidget(run, 1);
    auto *help = namedButton("Button8", QStringLiteral("操作说明"), right);
    bottom->addWidget(help);
    rl->addLayout(bottom);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left, 2);
    layout->addWidget(right, 3);

    // activated fires for choices made by the user, not for changes made in code. Refilling the
    // box in fillTemplates() therefore does not rebuild the tree.
    connect(m_templates, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(addSpec, &QPushButton::clicked, this, &TextDefinitionForm::addLayout);
    connect(addTemplate, &QPushButton::clicked, this, &Tztxtinputf1::Button5Click);
    connect(importTemplate, &QPushButton::clicked, this, &Tztxtinputf1::Button6Click);
    connect(exportTemplate, &QPushButton::clicked, this, &Tztxtinputf1::Button7Click);
    connect(strip, &QPushButton::clicked, this, &TextDefinitionForm::stripLines);
    connect(go, &QPushButton::clicked, this, &Tztxtinputf1::Button3Click);
    connect(folder, &QPushButton::clicked, this, [this] {
        // A file is picked but only its folder is used; the dialog lets the user see the text
        // files while choosing.
        const QString file = ui::FileDialogs::getOpenFileName(this, QString(), m_folder, QStringLiteral("文本文件 (*.txt *.TXT)"));
        if (!file.isEmpty())
            setTextFolder(QFileInfo(file).absolutePath());
    });
    connect(help, &QPushButton::clicked, this, &Tztxtinputf1::Button8Click);
    fillTemplates();
}

QString Tztxtinputf1::layoutDatabase(const QString &mbmc) const
{
    return txt2000::templateDatabase(m_datapath, mbmc);
}

void Tztxtinputf1::fillTemplates()
{
    m_templates->clear();
    try {
        m_templates->addItems(txt2000::templates(m_system));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
    }
    // Filling a combo box selects its first entry. Clearing that makes the user choose a template,
    // and currentTemplate() reports when none is chosen.
    m_templates->setCurrentIndex(-1);
}

// Returns the chosen template or an empty string. It shows the message itself, so callers simply
// stop on an empty result.
QString Tztxtinputf1::currentTemplate()
{
    if (m_templates->currentIndex() < 0) {
        ui::Dialogs::information(QStringLiteral("请选取模板"), windowTitle(), this);
        return {};
    }
    if (m_templates->currentText().trimmed().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请新加模板"), windowTitle(), this);
        return {};
    }
    return m_templates->currentText();
}

void Tztxtinputf1::ComboBox1Change()
{
    // The tree, drops and the delete commands work on m_mbmc, so it is set before zshow() reads
    // it.
    m_mbmc = m_templates->currentText();
    zshow();
}

void Tztxtinputf1::Button5Click()
{
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("输入框"), QStringLiteral("增加txt导入模板："), name, this) ||
        name.trimmed().isEmpty())
        return;
    // The same trimming and upper-casing as in addTemplate(), so the file checked here is the one
    // that would be emptied there.
    const QString mbmc = name.trimmed().toUpper();
    try {
        bool replace = false;
        // The question is asked only for a file without a registered template. If the template
        // exists, replace stays false and addTemplate() refuses the name, so a template in use is
        // not emptied from here.
        if (QFileInfo::exists(txt2000::templateDatabase(m_datapath, mbmc)) &&
            m_system.scalar("SELECT COUNT(*) FROM zwb2000inputk3 WHERE mbmc = ?1", {mbmc}).toInt() == 0) {
            // An orphaned database of that name holds layouts someone made.
            if (!ui::confirmDestructive(QStringLiteral("模板库“%1”已存在，是否清空后使用？")
                                          .arg(QDir::toNativeSeparators(txt2000::templateDatabase(m_datapath, mbmc))),
                                      windowTitle(), this))
                return;
            replace = true;
        }
        txt2000::addTemplate(m_system, m_datapath, mbmc, replace);
    } catch (const TextDefinitionError &e) {
        ui::Dialogs::information(e.message, windowTitle(), this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return;
    }
    m_mbmc = mbmc;
    const int keep = m_templates->currentIndex();
    m_templates->addItem(mbmc);
    m_templates->setCurrentIndex(keep);
    zshow();
}

void Tztxtinputf1::N4Click()
{
    const QString mbmc = currentTemplate();
    if (mbmc.isEmpty())
        return;
    if (!ui::confirmDestructive(QStringLiteral("是否删除txt模板“%1”？").arg(mbmc), windowTitle(), this))
        return;
    try {
        txt2000::deleteTemplate(m_system, mbmc);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return;
    }
    // With the name cleared, drops and double clicks do nothing until another template is chosen.
    m_mbmc.clear();
    m_tree->clear();
    fillTemplates();
}

// Imports the text files of the chosen folder with the chosen template. Template, folder and
// layout database are checked first, each with its own message, so run() is not started without
// its inputs.
void Tztxtinputf1::Button3Click()
{
    const QString mbmc = currentTemplate();
    if (mbmc.isEmpty())
        return;
    if (m_folder.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选TXT文件路径"), windowTitle(), this);
        return;
    }
    // Rereads the folder, so files added since it was chosen appear in the list.
    setTextFolder(m_folder);
    const QString templateDb = txt2000::templateDatabase(m_datapath, mbmc);
    if (!QFileInfo::exists(templateDb)) {
        ui::Dialogs::information(QStringLiteral("没有") + QDir::toNativeSeparators(templateDb), windowTitle(), this);
        return;
    }
    // Override cursors are stacked, so each way out below restores exactly once, and does so
    // before its message box to keep the wait cursor off it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const TextDefinitions defs(m_system, m_tables, mbmc);
        m_matched->clear();
        // The list shows which files the definitions match in this folder, filled before the
        // import so that it is there even if the import fails.
        for (const QString &spec : defs.layouts())
            m_matched->addItems(matchedTextFiles(defs.files(spec), m_folder));
        const auto result = txt2000::run(m_system, m_datapath, mbmc, m_folder, [this](int p) {
            m_gauge->setValue(p);
            // The import runs on the window's own thread and no events are handled meanwhile, so
            // the bar is drawn at once instead of waiting for the event loop.
            m_gauge->repaint();
        });
        QApplication::restoreOverrideCursor();
        QString text = QStringLiteral("导入完成") + '\t' + QDir::toNativeSeparators(txt2000::resultDatabase(m_datapath, mbmc));
        // Files that could not be imported do not stop the run; they are listed under the
        // completion message.
        if (!result.skipped.isEmpty())
            text += QStringLiteral("\n下列文本文件未能导入：\n") + result.skipped.join('\n');
        ui::Dialogs::information(text, windowTitle(), this);
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        ui::Dialogs::information(e.message(), windowTitle(), this);
    } catch (const sources::SourceError &e) {
        QApplication::restoreOverrideCursor();
        ui::Dialogs::information(e.message(), windowTitle(), this);
    }
}

void Tztxtinputf1::Button7Click()
{
    const QString mbmc = currentTemplate();
    if (mbmc.isEmpty())
        return;
    try {
        txt2000::exportTemplate(m_system, m_datapath, mbmc);
        ui::Dialogs::information(QStringLiteral("导出完成") + '\t' + QDir::toNativeSeparators(txt2000::exchangeFile(m_datapath)),
                                 windowTitle(), this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
    }
}

// The name is read first so that the question can say which template will be replaced.
// importTemplate() reads it again from the file.
void Tztxtinputf1::Button6Click()
{
    try {
        const QString name = txt2000::exchangeTemplateName(m_datapath);
        if (name.isEmpty()) {
            ui::Dialogs::information(QStringLiteral("没有可导入报表模板"), windowTitle(), this);
            return;
        }
        if (!ui::confirmDestructive(QStringLiteral("是否导入") + name + QStringLiteral("模板"), windowTitle(), this))
            return;
        txt2000::importTemplate(m_system, m_datapath);
    } catch (const TextDefinitionError &e) {
        ui::Dialogs::information(e.message, windowTitle(), this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return;
    }
    // The imported template may be new, so the list is read again; this also clears the selection.
    fillTemplates();
}

void Tztxtinputf1::Button8Click()
{
    // The dialog lives on the stack and owns its child widgets, so nothing remains once it is
    // closed.
    QDialog help(this);
    help.setObjectName("ztxtinput3");
    help.setWindowTitle(QStringLiteral("操作说明"));
    auto *layout = new QVBoxLayout(&help);
    auto *text = new QPlainTextEdit(&help);
    text->setReadOnly(true);
    const QString four(4, ' '), eight(8, ' ');
    text->setPlainText(QStringList{QStringLiteral("说明："),
                                   four + QStringLiteral("本功能专为ＡＣＣＥＳＳ２０００数据库设计，可批量导入文本文件."),
                                   four + QStringLiteral("操作步骤为"),
                                   four + QStringLiteral("１．增加模板，模板是一个ＭＤＢ库，文件名为“ＸＸ文本导入２０００模板库“"),
                                   four + QStringLiteral("２．选模板"),
                                   four + QStringLiteral("３．增加导入规格，并编辑规格"),
                                   four + QStringLiteral("４．指定导入的ＴＸＴ文件路径"),
                                   four + QStringLiteral("５．实施导入"),
                                   four + QStringLiteral("６．导入导出时需将“ＴＸＴＭＢ。ＭＤＢ“和“ＸＸ文本导入２０００模板库“"),
                                   eight + QStringLiteral("拷贝到ＤＡＴＡ路径下"),
                                   four + QStringLiteral("７、生成的数据文件为“ＸＸ文本导入２０００数据库“")}
                           .join('\n'));
    layout->addWidget(text);
    help.resize(560, 320);
    help.exec();
}

} // namespace ad::import
