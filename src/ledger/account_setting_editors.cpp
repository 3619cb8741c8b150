/*
 * Builds the dialogs that edit a template's account settings: balance directions, accounts to add
 * or delete, and the dictionary fields to be processed. Cell edits go straight to the dialog's
 * store through the grid's edited callback, while drops, additions and deletions change the store
 * first and then refill the grid from it. Where rows have a number of their own, it travels as the
 * grid key and is what the handlers pass back. The two field dialogs share DictionarySource, and
 * their drop handlers ask it for the current field instead of reading the dropped data.
 */
#include "ledger/account_setting_editors.h"

#include "ledger/template_editor_widgets.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/range_spin_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::ledger {

namespace {

// These texts are stored as they stand, so changing one would leave saved rows with a value that
// the list no longer offers.
const QStringList kDirections = {QStringLiteral("借"), QStringLiteral("贷")};
const QStringList kTypes = {QStringLiteral("资产"), QStringLiteral("负债"), QStringLiteral("权益"),
                            QStringLiteral("成本"), QStringLiteral("损益")};

// Pick lists of direction and type in the grids.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QMap<int, QStringList> lists, QObject *parent)
        : QStyledItemDelegate(parent), m_lists(std::move(lists))
    {
    }
    // Columns without a list get the ordinary editor. For the others the base class moves the cell
    // text in and out through the combo's currentText, so no further overrides are needed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_lists.contains(index.column()))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        // The blank first entry lets the user clear a direction or type again.
        box->addItem(QString());
        box->addItems(m_lists[index.column()]);
        return box;
    }

private:
    // Maps a grid column to its choices. The column numbers depend on the grid: direction is
    // column 2 in the four-column grid but column 1 in the prefix grid.
    QMap<int, QStringList> m_lists;
};

// Gives a grid a one-entry context menu. The action receives no row, so each handler looks up the
// chosen row itself.
void addDeleteMenu(TemplateGrid *grid, const QString &caption, std::function<void()> action)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid, [grid, caption, action](const QPoint &at) {
        // Must come before the menu opens, because the action asks for the chosen row while exec()
        // is still running.
        ui::takeRowAt(grid, at);
        QMenu menu(grid);
        QObject::connect(menu.addAction(caption), &QAction::triggered, grid, action);
        // The position arrives in viewport coordinates, so it is mapped from the viewport and not
        // from the grid, whose origin differs by the headers.
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
}

QStringList directionCaptions()
{
    return {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("余额方向"), QStringLiteral("类别")};
}

// The order code, name, direction, type has to match directionCaptions() and the t[0] to t[3] used
// when a row is saved or dropped.
QVector<QStringList> directionRows(const QVector<DirectionRow> &rows)
{
    QVector<QStringList> out;
    for (const auto &r : rows)
        out << QStringList{r.code, r.name, r.direction, r.type};
    return out;
}

} // namespace

// ---------------------------------------------------------------------------

Tkmmbf4::Tkmmbf4(db::Database &project, const QString &kmmb4_mbmc, const QString &kmmb4_xmmcnd, QWidget *parent)
    : QDialog(parent), m_project(project), m_store(project, kmmb4_mbmc, "mhsys")
{
    Q_UNUSED(kmmb4_xmmcnd);  // the project is the connection's own database
    setObjectName("Tkmmbf4");
    setWindowTitle(QStringLiteral("科目余额方向设置"));
    resize(1000, 600);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QHBoxLayout;
    auto *drag = new QGroupBox(QStringLiteral("拖拽操作"), this);
    auto *dragLayout = new QHBoxLayout(drag);
    auto *single = new QRadioButton(QStringLiteral("单选"), drag);
    single->setChecked(true);
    m_many = new QRadioButton(QStringLiteral("多选"), drag);
    dragLayout->addWidget(single);
    dragLayout->addWidget(m_many);
    panel->addWidget(drag);
    auto *show = new QGroupBox(QStringLiteral("显示"), this);
    auto *showLayout = new QHBoxLayout(show);
    m_singleLength = new QCheckBox(QStringLiteral("只显示单长科目"), show);
    m_withoutDirection = new QCheckBox(QStringLiteral("余款没对应"), show);
    // Ticked before the signals are connected further down, so this does not trigger a refresh
    // while the grids do not exist yet.
    m_withoutDirection->setChecked(true);
    showLayout->addWidget(m_singleLength);
    showLayout->addWidget(m_withoutDirection);
    panel->addWidget(show);
    auto *tools = new QGroupBox(QStringLiteral("工具"), this);
    auto *toolsLayout = new QHBoxLayout(tools);
    // The order ties each caption to its connect() below: b[0] is the first caption and b[3] the
    // last.
    const char *captions[] = {"按位调", "全选", "全清", "测试"};
    QPushButton *b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(captions[i]), tools);
        toolsLayout->addWidget(b[i]);
    }
    connect(b[0], &QPushButton::clicked, this, &Tkmmbf4::byDigitsClick);
    connect(b[1], &QPushButton::clicked, this, &Tkmmbf4::selectAllClick);
    connect(b[2], &QPushButton::clicked, this, &Tkmmbf4::clearAllClick);
    connect(b[3], &QPushButton::clicked, this, &Tkmmbf4::testClick);
    panel->addWidget(tools);
    panel->addWidget(new QLabel(QStringLiteral("科目长度："), this));
    m_levels = new QComboBox(this);
    // This entry takes index 0, so the index of every length after it equals its level, counted
    // from 1.
    m_levels->addItem(QStringLiteral("全部"));
    // Kept in a member so that levelFilter() looks up the same list the combo was filled from.
    m_lengths = AccountLevels::load(project, kmmb4_mbmc, "mhsys");
    for (int n : m_lengths.lengths())
        m_levels->addItem(QString::number(n));
    panel->addWidget(m_levels);
    panel->addStretch();
    layout->addLayout(panel);

    auto *grids = new QHBoxLayout;
    auto *result = new QGroupBox(QStringLiteral("结果"), this);
    auto *resultLayout = new QVBoxLayout(result);
    m_result = new TemplateGrid(directionCaptions(), result);
    m_result->setReadOnlyColumns({0, 1});
    m_result->setItemDelegate(new PickListDelegate({{2, kDirections}, {3, kTypes}}, m_result));
    // Saves the whole row after an edit; code and name are read-only, so only direction and type
    // can differ. The grid is not refilled, so a row that has just been given a direction stays in
    // view until the next refresh, even with the no-direction filter on.
    m_result->edited = [this](int row) {
        const QStringList t = m_result->rowTexts(row);
        m_store.saveDirection({t[0], t[1], t[2], t[3]});
    };
    addDeleteMenu(m_result, QStringLiteral("删除模板一条记录"), [this] { deleteRow(); });
    resultLayout->addWidget(m_result);
    grids->addWidget(result);
    auto *source = new QGroupBox(QStringLiteral("来源"), this);
    auto *sourceLayout = new QVBoxLayout(source);
    m_source = new TemplateGrid(directionCaptions(), source);
    m_source->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_source->setDragEnabled(true);
    m_source->setDragDropMode(QAbstractItemView::DragOnly);
    sourceLayout->addWidget(m_source);
    grids->addWidget(source);
    layout->addLayout(grids, 1);
    // The drop position is ignored, since the row's place in the result comes from the store.
    m_result->acceptDropsFrom(m_source, [this](int, int) { dropCurrentAccount(); });

    connect(m_levels, &QComboBox::currentIndexChanged, this, &Tkmmbf4::refresh);
    connect(m_singleLength, &QCheckBox::toggled, this, &Tkmmbf4::refresh);
    connect(m_withoutDirection, &QCheckBox::toggled, this, &Tkmmbf4::refresh);
    // The first fill happens once, after the controls are set up and connected.
    refresh();
}

// Returns the SQL condition for the chosen length, or an empty string for the first entry or no
// choice. With lengths 4,6,8 and index 2, the ticked box gives length(KMBH) = 6; unticked, level 2
// goes to levelFilterSql(), which decides what the level covers.
QString Tkmmbf4::levelFilter() const
{
    const int level = m_levels->currentIndex();
    if (level <= 0)
        return {};
    return m_singleLength->isChecked() ? QStringLiteral("length(KMBH) = %1").arg(m_lengths.lengths().value(level - 1))
                                       : m_lengths.levelFilterSql(level);
}

// Fills both grids with one filter, so the condition may only use columns found in both the
// project's accounts and the template's directions.
void Tkmmbf4::refresh()
{
    // Filling replaces the rows, so the current position is remembered by account code and looked
    // up again afterwards; a row number could point to another account.
    const QString resultAt = m_result->currentRow() >= 0 ? m_result->text(m_result->currentRow(), 0) : QString();
    const QString sourceAt = m_source->currentRow() >= 0 ? m_source->text(m_source->currentRow(), 0) : QString();
    QStringList conditions;
    if (!levelFilter().isEmpty())
        conditions << "(" + levelFilter() + ")";
    if (m_withoutDirection->isChecked())
        conditions << QStringLiteral("(KMFX IS NULL OR length(KMFX) = 0)");
    // Each condition brings its own parentheses, which keeps the OR from spilling over the AND. An
    // example is (length(KMBH) = 4) AND (KMFX IS NULL OR length(KMFX) = 0).
    const QString filter = conditions.join(" AND ");
    m_source->fill(directionRows(projectAccounts(m_project, filter)));
    m_result->fill(directionRows(m_store.directions(filter)));
    m_result->locate(resultAt);
    m_source->locate(sourceAt);
}

// Adds the source grid's current account to the template. In multiple mode the store also gets the
// project's complete account list, not just the rows the filters show, so that it can work out the
// tree from the code. A false result is reported as a duplicate account.
void Tkmmbf4::dropCurrentAccount()
{
    const int row = m_source->currentRow();
    if (row < 0)
        return;
    const QStringList t = m_source->rowTexts(row);
    const bool added = m_many->isChecked() ? m_store.addDirectionTree(t[0], projectAccounts(m_project))
                                           : m_store.addDirection({t[0], t[1], t[2], t[3]});
    if (!added)
        ui::Dialogs::information(QStringLiteral("科目重名!"), QStringLiteral("信息"), this);
    refresh();
}

// Merges the project's accounts into the template. Of the display filters only the no-direction
// box counts here; the chosen length does not narrow what is merged.
void Tkmmbf4::selectAllClick()
{
    m_store.mergeDirections(projectAccounts(
        m_project, m_withoutDirection->isChecked() ? QStringLiteral("KMFX IS NULL OR length(KMFX) = 0") : QString()));
    refresh();
}

void Tkmmbf4::clearAllClick()
{
    m_store.clearDirections();
    refresh();
}

// Works on the project with the directions held in the store. The grids are not refilled, so they
// show the earlier state until something else calls refresh().
void Tkmmbf4::testClick()
{
    m_store.applyDirections(m_project);
}

void Tkmmbf4::byDigitsClick()
{
    Tkmmbf5 dialog(m_project, m_store.templateName(), this, "mhsys");
    dialog.exec();
    // The dialog sets this flag only after it has applied its prefixes, so a cancelled dialog
    // causes no reread.
    if (dialog.kmmb4_bz == 1)
        refresh();
}

// Deletes by account code, since direction rows are filled without a key. A negative row number
// means that nothing is chosen, and the store is then left alone.
void Tkmmbf4::deleteRow()
{
    const int row = ui::chosenRowNumber(m_result);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的记录"), this))
        return;
    m_store.removeDirection(m_result->text(row, 0));
    refresh();
}

// ---------------------------------------------------------------------------

Tkmmbf5::Tkmmbf5(db::Database &system, const QString &kmmb5_mbmc, QWidget *parent, const QString &schema)
    : QDialog(parent), m_store(system, kmmb5_mbmc, schema)
{
    setObjectName("Tkmmbf5");
    setWindowTitle(QStringLiteral("按位调余额方向"));
    resize(420, 420);
    auto *layout = new QVBoxLayout(this);
    m_grid = new TemplateGrid({QStringLiteral("科目编号"), QStringLiteral("余额方向"), QStringLiteral("类别")}, this);
    // The prefix must stay as listed because Button1Click() uses it as the map key.
    m_grid->setReadOnlyColumns({0});
    m_grid->setItemDelegate(new PickListDelegate({{1, kDirections}, {2, kTypes}}, m_grid));
    layout->addWidget(m_grid, 1);
    auto *panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("确定位数"), this));
    m_digits = new ui::RangeSpinBox(QStringLiteral("确定位数"), 1, 99, this);
    panel->addWidget(m_digits);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    panel->addWidget(ok);
    panel->addWidget(cancel);
    layout->addLayout(panel);
    connect(ok, &QPushButton::clicked, this, &Tkmmbf5::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A new number of digits lists other prefixes, and with them the choices made so far are
    // dropped.
    connect(m_digits, &ui::RangeSpinBox::acceptedValueChanged, this, &Tkmmbf5::fill);
    fill();
}

// Lists the prefixes found for the accepted number of digits. Direction and type start out blank
// on every fill; values already in the template are not shown here.
void Tkmmbf5::fill()
{
    QVector<QStringList> rows;
    for (const QString &p : m_store.prefixes(m_digits->acceptedValue()))
        rows << QStringList{p, QString(), QString()};
    m_grid->fill(rows);
}

void Tkmmbf5::Button1Click()
{
    // The typed number is checked first, so a refused entry keeps the dialog open and writes
    // nothing.
    if (m_digits->refuse(this))
        return;
    // Collects every row, including those left blank. A row 10 with 借 and 资产 becomes the entry 10
    // -> (借, 资产), and an untouched row becomes a pair of empty texts.
    QMap<QString, QPair<QString, QString>> prefixes;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        prefixes[m_grid->text(r, 0)] = {m_grid->text(r, 1), m_grid->text(r, 2)};
    m_store.applyPrefixes(m_digits->value(), prefixes);
    // Set after applyPrefixes(), so the caller refreshes only when the store call has returned
    // without an exception.
    kmmb4_bz = 1;
    accept();
}

// ---------------------------------------------------------------------------

Tkmmbf6::Tkmmbf6(db::Database &system, const QString &kmmb6_mbmc, QWidget *parent, const QString &schema)
    : QDialog(parent), m_store(system, kmmb6_mbmc, schema)
{
    setObjectName("Tkmmbf6");
    setWindowTitle(QStringLiteral("增加删除科目"));
    resize(720, 420);
    auto *layout = new QHBoxLayout(this);
    const QString titles[] = {QStringLiteral("要增加科目"), QStringLiteral("要删除科目")};
    // The loop index is the grid's place in m_grids, while the store numbers its lists from 1:
    // list 1 holds accounts to add and list 2 accounts to delete.
    for (int i = 0; i < 2; ++i) {
        auto *group = new QGroupBox(titles[i], this);
        auto *groupLayout = new QVBoxLayout(group);
        auto *grid = new TemplateGrid({QStringLiteral("科目编号"), QStringLiteral("科目名称")}, group);
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
        // The row is identified by the id kept as its key, so the code itself can be edited
        // without losing track of the record.
        grid->edited = [this, grid](int row) {
            m_store.saveRow({grid->key(row).toLongLong(), 0, grid->text(row, 0), grid->text(row, 1)});
        };
        m_grids[i] = grid;
        groupLayout->addWidget(grid);
        auto *buttons = new QHBoxLayout;
        auto *add = new QPushButton(QStringLiteral("增加"), group);
        auto *remove = new QPushButton(QStringLiteral("删除"), group);
        // The index is captured by value because the button is clicked long after the loop has
        // ended.
        connect(add, &QPushButton::clicked, this, [this, i] { appendRow(i + 1); });
        connect(remove, &QPushButton::clicked, this, [this, i] { removeRow(i + 1); });
        buttons->addWidget(add);
        buttons->addWidget(remove);
        if (i == 0) {
            m_parents = new QCheckBox(QStringLiteral("科目自动插补"), group);
            m_parents->setChecked(m_store.insertsParents());
            buttons->addWidget(m_parents);
        }
        buttons->addStretch();
        groupLayout->addLayout(buttons);
        layout->addWidget(group);
    }
    // Has to wait until the loop is over, since it fills both grids.
    refresh();
}

void Tkmmbf6::refresh()
{
    for (int i = 0; i < 2; ++i) {
        QVector<QStringList> rows;
        QVariantList keys;
        for (const auto &r : m_store.listRows(i + 1)) {
            rows << QStringList{r.code, r.name};
            keys << r.id;
        }
        m_grids[i]->fill(rows, keys);
    }
}

// Creates the row in the store first and then refills, because the id needed to save later edits
// comes from there. The cursor ends up in the first row without a code, ready for typing; if an
// earlier blank row was left over, that may be the one chosen.
void Tkmmbf6::appendRow(int adddel)
{
    m_store.appendRow(adddel);
    refresh();
    TemplateGrid *grid = m_grids[adddel - 1];
    // The new row has no code and sorts first.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->text(r, 0).isEmpty()) {
            grid->setCurrentCell(r, 0);
            break;
        }
}

void Tkmmbf6::removeRow(int adddel)
{
    TemplateGrid *grid = m_grids[adddel - 1];
    const int row = ui::chosenRowNumber(grid);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的记录"), this))
        return;
    // Removal goes by id, as the code may still be blank and so does not identify a row.
    m_store.removeRow(grid->key(row).toLongLong());
    refresh();
}

// QDialog sends accept, reject and closing the window all through here, so the checkbox is saved
// however the dialog ends. Unlike the grid rows, it is not saved at the moment it changes.
void Tkmmbf6::done(int result)
{
    m_store.setInsertsParents(m_parents->isChecked());
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

DictionarySource::DictionarySource(db::Database &project, QWidget *parent) : QWidget(parent), m_project(project)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree, 1);
    m_fields = new TemplateGrid({QStringLiteral("字段名称")}, this);
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    m_fields->setColumnWidth(0, 170);
    layout->addWidget(m_fields, 1);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &DictionarySource::zshow1);
    // Clicking the item that is already current emits no currentItemChanged, so the click is
    // connected as well. Without it the table preselected by zlyini() could not show its fields on
    // the first click.
    connect(m_tree, &QTreeWidget::itemClicked, this, &DictionarySource::zshow1);
    zlyini();
}

// Builds the tree of tables under one root. When the project has no dictionary table, or no entry
// of kind 0 in it, the tree stays empty and nothing can be dragged.
void DictionarySource::zlyini()
{
    m_tree->clear();
    if (!m_project.tableExists("zfind1v2"))
        return;
    if (m_project.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 0").toInt() == 0)
        return;
    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("转入库")});
    for (const auto &r : m_project.rows("SELECT knamec FROM zfind1v2 WHERE klx = 0 ORDER BY bh"))
        new QTreeWidgetItem(root, {r[0].toString()});
    m_tree->expandAll();
    // The field grid stays empty until a table is clicked.
    const QSignalBlocker block(m_tree);
    // Makes the first table current while signals are blocked, so zshow1() does not run for it
    // yet.
    if (root->childCount() > 0)
        m_tree->setCurrentItem(root->child(0));
}

void DictionarySource::zshow1()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // Starts empty and is filled in any case, so choosing the root or having no item clears the
    // fields of the previous table.
    QVector<QStringList> rows;
    if (item && item->parent() && m_project.tableExists("zfind2v2"))
        for (const auto &r : m_project.rows("SELECT zdnamec FROM zfind2v2 WHERE klx = 0 AND knamec = ?1 ORDER BY zdbh",
                                            {item->text(0)}))
            rows << QStringList{r[0].toString()};
    m_fields->fill(rows);
}

// Gives the current field as table.field, for example KMK.KMBH for field KMBH under table KMK. It
// is empty when the root or no field is current, and the drop handlers take that as nothing to
// add.
QString DictionarySource::currentField() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    const int row = m_fields->currentRow();
    if (!item || !item->parent() || row < 0)
        return {};
    return item->text(0) + "." + m_fields->text(row, 0);
}

// ---------------------------------------------------------------------------

Tkmmbf8::Tkmmbf8(db::Database &project, const QString &kmmb8_mbmc, QWidget *parent)
    : QDialog(parent), m_store(project, kmmb8_mbmc, "mhsys")
{
    setObjectName("Tkmmbf8");
    setWindowTitle(QStringLiteral("统长科目变级次科目"));
    resize(700, 440);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *listGroup = new QGroupBox(QStringLiteral("拖拽生成需处理的字段"), this);
    auto *listLayout = new QVBoxLayout(listGroup);
    m_list = new TemplateGrid({QStringLiteral("字段名称")}, listGroup);
    m_list->setColumnWidth(0, 170);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addDeleteMenu(m_list, QStringLiteral("删除"), [this] { deleteRow(); });
    listLayout->addWidget(m_list);
    row->addWidget(listGroup, 1);
    auto *sourceGroup = new QGroupBox(QStringLiteral("来源"), this);
    auto *sourceLayout = new QVBoxLayout(sourceGroup);
    m_sourceView = new DictionarySource(project, sourceGroup);
    sourceLayout->addWidget(m_sourceView);
    row->addWidget(sourceGroup, 2);
    layout->addLayout(row, 1);
    auto *fillerRow = new QHBoxLayout;
    fillerRow->addWidget(new QLabel(QStringLiteral("请输入统长科目中应剔除符号："), this));
    m_filler = new QLineEdit(m_store.parameter(AccountTemplateStore::Uniform), this);
    m_filler->setObjectName("Edit1");
    fillerRow->addWidget(m_filler);
    fillerRow->addStretch();
    layout->addLayout(fillerRow);
    // Only the fact of the drop matters here; row and column are ignored and the field is taken
    // from the source view.
    m_list->acceptDropsFrom(m_sourceView->fields(), [this](int, int) { dropField(); });
    zshow();
}

void Tkmmbf8::zshow()
{
    QVector<QStringList> rows;
    QVariantList keys;
    // Target list 1 belongs to this dialog, and deleteRow() has to use the same number. The bh
    // kept as key is what identifies a target there.
    for (const auto &t : m_store.targets(1)) {
        rows << QStringList{t.field};
        keys << t.bh;
    }
    m_list->fill(rows, keys);
}

// Adds the dragged field to the store and rereads the list, which also brings in the number the
// new row needs for a later deletion.
void Tkmmbf8::dropField()
{
    const QString field = m_sourceView->currentField();
    if (field.isEmpty())
        return;
    m_store.addUniformField(field);
    zshow();
}

void Tkmmbf8::deleteRow()
{
    const int row = ui::chosenRowNumber(m_list);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的记录"), this))
        return;
    m_store.removeTarget(1, m_list->key(row).toInt());
    zshow();
}

// ---------------------------------------------------------------------------

Tkmmbf9::Tkmmbf9(db::Database &project, const QString &kmmb9_mbmc, QWidget *parent)
    : QDialog(parent), m_store(project, kmmb9_mbmc, "mhsys")
{
    setObjectName("Tkmmbf9");
    setWindowTitle(QStringLiteral("科目库科目内容填入其它库"));
    resize(760, 440);
    auto *layout = new QHBoxLayout(this);
    auto *pairs = new QGroupBox(
        QStringLiteral("请用拖拽方式确定其它库中哪个字段为科目内容字段，哪个字段为科目编号字段(同一个库应在同一行中)"),
        this);
    auto *pairsLayout = new QVBoxLayout(pairs);
    // Holds the number of the pair that a code field will be attached to. It follows the grid row
    // through the callback below, and dropField() reads it from here.
    m_number = new QLineEdit(pairs);
    m_number->setObjectName("Edit1");
    m_number->setMaximumWidth(60);
    pairsLayout->addWidget(m_number);
    m_list = new TemplateGrid({QStringLiteral("科目内容字段是"), QStringLiteral("科目编号字段是")}, pairs);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 120);
    addDeleteMenu(m_list, QStringLiteral("删除"), [this] { deleteRow(); });
    pairsLayout->addWidget(m_list);
    layout->addWidget(pairs, 1);
    auto *sourceGroup = new QGroupBox(QStringLiteral("来源"), this);
    auto *sourceLayout = new QVBoxLayout(sourceGroup);
    m_sourceView = new DictionarySource(project, sourceGroup);
    sourceLayout->addWidget(m_sourceView);
    layout->addWidget(sourceGroup, 1);
    m_list->acceptDropsFrom(
        m_sourceView->fields(),
        [this](int row, int column) {
            // A drop on the code column of an existing row selects that row's pair first, so the
            // field goes to the row under the pointer and not to the one chosen before.
            if (column == 1 && row >= 0)
                m_number->setText(m_list->key(row).toString());
            dropField(column);
        },
        [this](int row) { m_number->setText(row >= 0 ? m_list->key(row).toString() : QString()); });
    zshow();
}

void Tkmmbf9::zshow()
{
    QVector<QStringList> rows;
    QVariantList keys;
    // Target list 3 holds the pairs, and each row carries its bh as key for m_number and for
    // deletion.
    for (const auto &t : m_store.targets(3)) {
        rows << QStringList{t.field, t.codeField};
        keys << t.bh;
    }
    m_list->fill(rows, keys);
}

// Column 0 adds a new pair, even when the drop lands on an existing row; column 1 completes the
// pair named in m_number and does nothing to the store if that is blank. Dropping on column 1 of
// the row with key 3 therefore sets the code field of pair 3. The name field has to come first,
// because only column 0 creates a pair.
void Tkmmbf9::dropField(int column)
{
    const QString field = m_sourceView->currentField();
    if (field.isEmpty())
        return;
    if (column == 0)
        m_store.addNameField(field);
    else if (column == 1 && !m_number->text().trimmed().isEmpty())
        m_store.setPairCodeField(m_number->text().trimmed().toInt(), field);
    zshow();
}

// Removes the whole pair, name field and code field together, by the number kept as the row's key.
void Tkmmbf9::deleteRow()
{
    const int row = ui::chosenRowNumber(m_list);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的记录"), this))
        return;
    m_store.removeTarget(3, m_list->key(row).toInt());
    zshow();
}

} // namespace ad::ledger
