/*
 * Edits one target's field settings in a modal dialog, with a grid over the first columns and six
 * boxes bound to the current row. Grid edits pass through the delegate and the model, box edits
 * through editTextChanged, and both end in FieldDisplaySettings::setValue, which writes at once,
 * so there is nothing to cancel. Moves and width jobs first post an open editor and remember the
 * current field by name; zShow then reloads and finds it again. Closing runs through done(), which
 * posts the editor before it applies the close rule.
 */
#include "query/field_display_settings_dialog.h"

#include "app/column_width_service.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/range_spin_box.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// Titles and widths below are looked up by column index, so they must stay in the order of the
// first five entries of FieldDisplaySettings::columns().
constexpr int kVisibleColumns = 5;
const char *const kTitles[kVisibleColumns] = {"是否显示", "字段名称", "显示宽度", "按长度排序", "排序"};
// Pixels. zShow sets them again after each reload, so a width the user dragged lasts only until
// the next move or width job.
const int kWidths[kVisibleColumns] = {30, 110, 90, 60, 30};
// The six edit boxes, in the order of their columns.
const char *const kEditColumns[6] = {"addline1", "addline2", "addline3", "textcolor1", "textcolor2", "textcolor3"};

// 是/否 columns pick from the two words; the width is a number.
class FieldSettingsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString col = FieldDisplaySettings::columns().value(index.column());
        if (FieldDisplaySettings::isYesNoColumn(col)) {
            auto *box = new QComboBox(parent);
            box->addItems({QStringLiteral("是"), QStringLiteral("否")});
            // A pick is posted at once, like a click on a tick box.
            connect(box, &QComboBox::activated, this, [this, box] { emit const_cast<FieldSettingsDelegate *>(this)->commitData(box); });
            return box;
        }
        if (col == QLatin1String("showynwide")) {
            // The column title goes along so that a refusal can name the column. The range is the
            // one setValue checks as well.
            return new ui::RangeSpinBox(index.model()->headerData(index.column(), Qt::Horizontal).toString(), 0, 999,
                                        parent);
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const int at = box->findText(index.data(Qt::EditRole).toString());
            // A stored word that is neither 是 nor 否 gives -1 here and is shown as 否 (index 1).
            // Committing the editor then writes 否 over that word.
            box->setCurrentIndex(at < 0 ? 1 : at);
        } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
            // An empty or non-numeric stored width reads as 0.
            spin->setValue(index.data(Qt::EditRole).toString().toInt());
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    // Only hands the value on; the check and the write happen in FieldSettingsModel::setData,
    // which also shows the message when a value is refused.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentText());
        else if (auto *spin = qobject_cast<ui::RangeSpinBox *>(editor)) {
            // A width beyond the range was refused by name; the stored one stays.
            if (spin->problem().isEmpty())
                model->setData(index, spin->value());
        }
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// The colour goes into a style sheet, so it has to be a name or value that style sheets
// understand, such as "lime". The parent owns the frame.
QFrame *colourMark(const QString &colour, QWidget *parent)
{
    auto *mark = new QFrame(parent);
    mark->setFixedSize(16, 16);
    mark->setFrameShape(QFrame::Box);
    mark->setStyleSheet(QStringLiteral("background: %1;").arg(colour));
    return mark;
}

} // namespace

// ---------------------------------------------------------------------------

FieldSettingsModel::FieldSettingsModel(FieldDisplaySettings &settings, QObject *parent)
    : QAbstractTableModel(parent), m_settings(settings)
{
}

// The row count may differ after load(), hence the reset around it. A reset also drops the view's
// current index, so the caller has to select a row again, as zShow does.
void FieldSettingsModel::reload()
{
    beginResetModel();
    m_settings.load();
    endResetModel();
}

// Cells of a table have no children, so a valid parent must report 0 rows.
int FieldSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_settings.rowCount();
}

// Counts the hidden columns too; the view hides them, the model does not leave them out.
int FieldSettingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FieldDisplaySettings::columns().size());
}

QVariant FieldSettingsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_settings.value(index.row(), index.column());
}

bool FieldSettingsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Compared as text, so a spin box's 10 equals a stored "10" and nothing is written. This also
    // absorbs the second commit of a combo box, which posts on the pick and again when its editor
    // closes.
    if (data(index, Qt::EditRole).toString() == value.toString())
        return true;
    // Exceptions must not travel on into Qt's event handling, so a bad value ends here as a
    // warning and a database failure as an error. False tells the caller that the cell kept its
    // value.
    try {
        m_settings.setValue(index.row(), FieldDisplaySettings::columns().value(index.column()), value);
    } catch (const FieldSettingsError &e) {
        ui::Dialogs::warning(e.message());
        return false;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(QStringLiteral("字段设置未能保存：") + e.message());
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// Asks the same class that does the writing, so the grid opens no editor on a read-only column
// such as the field name.
Qt::ItemFlags FieldSettingsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && FieldDisplaySettings::isEditable(FieldDisplaySettings::columns().value(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant FieldSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section < kVisibleColumns ? QString::fromUtf8(kTitles[section])
                                         : FieldDisplaySettings::columns().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Spans the hidden columns as well, because the edit boxes write to columns beyond the visible
// ones.
void FieldSettingsModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---------------------------------------------------------------------------

Tzfindf6::Tzfindf6(db::DatabasePtr db, const QString &zfind6_knamec, int zfind6_klx, QWidget *parent)
    : QDialog(parent), m_db(db), m_settings(db, zfind6_knamec, zfind6_klx)
{
    setObjectName("Tzfindf6");
    setWindowTitle(QStringLiteral("字段高级设置"));
    setModal(true);
    resize(420, 520);

    // The model refers to m_settings rather than holding rows of its own, so the grid and the edit
    // boxes work on the same data.
    m_model = new FieldSettingsModel(m_settings, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setModel(m_model);
    // The view does not take ownership of a delegate; the parent given here does.
    m_grid->setItemDelegate(new FieldSettingsDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);

    auto *groups = new QHBoxLayout;
    const char *const colours[3] = {"red", "lime", "yellow"};
    const char *const groupTitles[2] = {"行线颜色", "内容颜色"};
    for (int g = 0; g < 2; ++g) {
        auto *box = new QGroupBox(QString::fromUtf8(groupTitles[g]), this);
        box->setObjectName(g == 0 ? "GroupBox1" : "GroupBox2");
        auto *grid = new QGridLayout(box);
        for (int i = 0; i < 3; ++i) {
            // Index into m_edits and kEditColumns: the first box of the second group is 1 * 3 + 0
            // = 3, which is textcolor1 and gets the name DBEdit4.
            const int n = g * 3 + i;
            grid->addWidget(colourMark(colours[i], box), i, 0);
            m_edits[n] = new QLineEdit(box);
            m_edits[n]->setObjectName(QStringLiteral("DBEdit%1").arg(n + 1));
            grid->addWidget(m_edits[n], i, 1);
            // textEdited fires for the user's typing but not for setText, so filling the boxes in
            // bindEdits never writes back.
            connect(m_edits[n], &QLineEdit::textEdited, this, [this, n](const QString &t) { editTextChanged(n, t); });
        }
        groups->addWidget(box);
    }
    layout->addLayout(groups);

    auto *buttons = new QHBoxLayout;
    const char *const captions[4] = {"上移", "下移", "空字段不显示", "最佳列宽"};
    QPushButton *b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        b[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        // Push buttons in a dialog are auto-default otherwise, and Enter in an edit box would
        // click one of them.
        b[i]->setAutoDefault(false);
        buttons->addWidget(b[i]);
    }
    connect(b[0], &QPushButton::clicked, this, &Tzfindf6::Button1Click);
    connect(b[1], &QPushButton::clicked, this, &Tzfindf6::Button2Click);
    connect(b[2], &QPushButton::clicked, this, &Tzfindf6::Button3Click);
    connect(b[3], &QPushButton::clicked, this, &Tzfindf6::Button4Click);
    layout->addLayout(buttons);

    // Has to follow setModel, which gives the view a new selection model.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { bindEdits(); });
    zShow();
}

// The order matters: reload clears the current index, then the remembered field is looked up in
// the new rows. bindEdits is called outright because with no rows setCurrentRow returns early and
// the boxes would keep their old state.
void Tzfindf6::zShow()
{
    m_model->reload();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_grid->setColumnHidden(c, c >= kVisibleColumns);
        if (c < kVisibleColumns)
            m_grid->setColumnWidth(c, kWidths[c]);
    }
    setCurrentRow(m_settings.rowOf(m_remembered));
    bindEdits();
}

int Tzfindf6::currentRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

// A row out of range is ignored, including the -1 that rowOf gives for a target without rows. The
// current column is kept if there is one.
void Tzfindf6::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0;
    m_grid->setCurrentIndex(m_model->index(row, column));
    m_grid->scrollTo(m_model->index(row, column));
}

void Tzfindf6::bindEdits()
{
    const int row = currentRow();
    for (int i = 0; i < 6; ++i) {
        const QSignalBlocker block(m_edits[i]);
        m_edits[i]->setText(m_settings.value(row, QString::fromLatin1(kEditColumns[i])).toString());
        m_edits[i]->setEnabled(row >= 0);
    }
}

// Runs on each edit of the text, so every keystroke is a write of its own. setValue bypasses the
// model here, which is why rowChanged must follow.
void Tzfindf6::editTextChanged(int box, const QString &text)
{
    const int row = currentRow();
    if (row < 0)
        return;
    try {
        m_settings.setValue(row, QString::fromLatin1(kEditColumns[box]), text);
        m_model->rowChanged(row);
    } catch (const FieldSettingsError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(QStringLiteral("字段设置未能保存：") + e.message(), {}, this);
    }
}

// Needed before anything that reloads or closes: a model reset discards an open editor together
// with its value.
void Tzfindf6::postEdit()
{
    // An editor still open in the grid holds a value not yet written.
    ui::enterOpenEditor(m_grid);
}

void Tzfindf6::move(FieldDisplaySettings::Direction direction)
{
    postEdit();
    const int row = currentRow();
    // The second check gets the row the field would land on: Up from row 0 gives -1, Down from the
    // last of six rows gives 6.
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的字段"), this)
        || !ui::requireMovable(direction == FieldDisplaySettings::Direction::Up ? row - 1 : row + 1,
                               m_model->rowCount(), this))
        return;
    // Remembered before the attempt, so that after a database error zShow still returns to the
    // same field.
    m_remembered = m_settings.fieldName(row);
    try {
        const int now = m_settings.move(row, direction);
        // The settings have already reloaded, so this reads the new order; the view learns of it
        // through the reset in zShow.
        m_remembered = m_settings.fieldName(now);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(QStringLiteral("字段顺序未能调整：") + e.message(), {}, this);
    }
    zShow();
}

void Tzfindf6::Button1Click()
{
    move(FieldDisplaySettings::Direction::Up);
}

void Tzfindf6::Button2Click()
{
    move(FieldDisplaySettings::Direction::Down);
}

// The open editor is posted before the question, so its value is stored even when the answer is
// no. lx is passed on unchanged: 2 from 空字段不显示, 1 from 最佳列宽.
void Tzfindf6::runWidthJob(int lx)
{
    postEdit();
    if (!ui::Dialogs::confirm(QStringLiteral("需要较长时间，是否做？"), QStringLiteral("信息"), this))
        return;
    const int row = currentRow();
    if (row >= 0)
        m_remembered = m_settings.fieldName(row);
    app::runColumnWidthWindow(m_db, lx, this);
    // Show what the job changed rather than stale widths.
    zShow();
}

void Tzfindf6::Button3Click()
{
    runWidthJob(2);
}

void Tzfindf6::Button4Click()
{
    runWidthJob(1);
}

// The editor goes first because its value may be the 否 that hides the last shown field, which the
// close rule has to see. A database error is reported but does not keep the dialog open.
void Tzfindf6::done(int result)
{
    postEdit();
    try {
        m_settings.applyCloseRule();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(QStringLiteral("字段设置未能保存：") + e.message(), {}, this);
    }
    QDialog::done(result);
}

// Returns once the dialog is closed. The result of exec is dropped because changes are written
// while it is open.
void openFieldDisplaySettings(db::DatabasePtr db, const QString &zfind6_knamec, int zfind6_klx, QWidget *parent)
{
    Tzfindf6 form(std::move(db), zfind6_knamec, zfind6_klx, parent);
    form.exec();
}

} // namespace ad::query
