/*
 * Lets named columns of a result grid be typed into, and gives grids their captions, widths,
 * formats and pick lists by column name. makeEditable puts an identity proxy over the grid's
 * model; a committed cell goes through the proxy's setData to the caller's writer, and the rows
 * are read again later, from the event loop. The proxy keeps no copy of a written value, so the
 * grid shows it only after that reload. Column positions are looked up by name when needed, and a
 * name the grid lacks is skipped. loadCalculationGrid must load before it applies looks, since
 * positions come from the loaded columns.
 */
#include "analysis/calc_grid.h"

#include "app/copy_and_send_forms.h"
#include "app/input_checks.h"
#include "platform/db/query_model.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace ad::analysis {

namespace {

// An identity mapping keeps row and column numbers equal to the source model's, so the row handed
// to the writer is the grid's own row. The grid is its parent, so the raw grid pointer stays valid
// for the proxy's working life.
class EditingProxy : public QIdentityProxyModel {
public:
    EditingProxy(ResultGrid *grid, QStringList columns, CellWriter write, std::function<void()> reload)
        : QIdentityProxyModel(grid), m_grid(grid), m_columns(std::move(columns)), m_write(std::move(write)),
          m_reload(std::move(reload))
    {
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (index.isValid() && editable(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // True means the writer stored the value, not that the model changed: the source is left alone
    // and the old text stays until the reload. A refusal returns false and schedules no reload.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !editable(index.column()))
            return false;
        const QString column = m_grid->columnNames().value(index.column());
        try {
            // No cell holds more than a name's length.
            if (const QString problem = app::nameProblem(value.toString(), m_grid->columnCaption(index.column()));
                !problem.isEmpty())
                throw CellRefused{problem};
            m_write(index.row(), column, value);
        } catch (const CellRefused &e) {
            // The length check above throws the same type as the writer's refusals, so both end in
            // this warning; database failures get the error box instead.
            ui::Dialogs::warning(e.message, {}, m_grid);
            return false;
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, m_grid);
            return false;
        }
        // The reload resets the model: not while the editor is committing.
        if (!m_reloadPending) {
            m_reloadPending = true;
            QTimer::singleShot(0, this, [this] { reloadOnceNoCellIsEdited(); });
        }
        return true;
    }

private:
    // A reset closes an open cell editor and drops what is typed in it, such
    // as the next cell's editor that a Tab opened as it wrote this one. The
    // reload waits until no cell is being edited.
    void reloadOnceNoCellIsEdited()
    {
        for (QTableView *view : {m_grid->view(), m_grid->frozenView()}) {
            // indexWidget also returns the open editor of an index, which is how an edit in
            // progress is detected. Either view may hold it, so both are looked at.
            QWidget *editor = view ? view->indexWidget(view->currentIndex()) : nullptr;
            if (!editor)
                continue;
            // destroyed is emitted while the editor is still being torn down, so the next look
            // waits for another turn of the event loop. It starts from the top because a further
            // editor may have opened by then. The connection fires once, so repeated waits don't
            // pile up.
            connect(
                editor, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [this] { reloadOnceNoCellIsEdited(); }); },
                Qt::SingleShotConnection);
            return;
        }
        // Cleared before the reload, so that a write made during it can schedule another.
        m_reloadPending = false;
        m_reload();
    }

    bool editable(int column) const
    {
        // A column out of range yields an empty name, which matches nothing unless an empty name
        // was listed.
        return m_columns.contains(m_grid->columnNames().value(column), Qt::CaseInsensitive);
    }

    ResultGrid *m_grid;
    QStringList m_columns;
    CellWriter m_write;
    std::function<void()> m_reload;
    bool m_reloadPending = false;
};

// The box is editable, so the list is a help and not a limit: text outside it reaches the writer,
// which has to refuse what it can't take.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject *parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(m_items);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // On an editable box this sets the text itself, so a stored value that isn't in the list
        // is still shown.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Goes through the proxy's setData, so a picked value meets the same checks as a typed
        // one.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_items;
};

} // namespace

void makeEditable(ResultGrid *grid, const QStringList &columns, CellWriter write, std::function<void()> reload)
{
    auto *proxy = new EditingProxy(grid, columns, std::move(write), std::move(reload));
    // The source is set first, so the grid receives a proxy that already has its rows and columns.
    proxy->setSourceModel(grid->model());
    grid->setModel(proxy);
    grid->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

void setPickList(ResultGrid *grid, const QString &column, const QStringList &items)
{
    // The column's position is known once the grid has rows: set the
    // delegate on every load.
    auto *delegate = new PickListDelegate(items, grid);
    // The view doesn't own a column delegate; its parent, the grid, does, and one delegate serves
    // every load.
    auto apply = [grid, column, delegate] {
        const int c = grid->columnIndex(column);
        if (c >= 0)
            grid->view()->setItemDelegateForColumn(c, delegate);
    };
    QObject::connect(grid, &ResultGrid::loaded, grid, apply);
    // Covers a grid that was loaded before this call; later loads come through the signal.
    apply();
}

void setColumnLooks(ResultGrid *grid, const QVector<ColumnLook> &looks)
{
    for (const ColumnLook &l : looks) {
        const int c = grid->columnIndex(QString::fromUtf8(l.name));
        if (c < 0)
            continue;
        grid->dataset()->setHeaderLabel(c, QString::fromUtf8(l.caption));
        if (l.width > 0)
            grid->view()->setColumnWidth(c, l.width);
    }
}

void setColumnFormats(ResultGrid *grid, const QStringList &columns, const QString &format)
{
    for (const QString &name : columns) {
        const int c = grid->columnIndex(name);
        if (c >= 0)
            grid->setColumnFormat(c, format);
    }
}

bool loadCalculationGrid(ResultGrid *grid, const QString &sql, const QVariantList &params, const GridLook &look,
                         QWidget *parent)
{
    try {
        grid->load(sql, params);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, parent);
        return false;
    }
    // Hidden from view only: the column stays in the model, where a writer can read the row's id.
    if (look.hideRowId)
        grid->view()->setColumnHidden(0, true);
    setColumnLooks(grid, look.columns);
    for (const auto &[columns, format] : look.formats)
        setColumnFormats(grid, columns, format);
    return true;
}

QVariant cellNumber(const QVariant &typed, const QString &caption)
{
    // Thousands separators are dropped, so "1,234.50" becomes 1234.5. Text made only of blanks and
    // commas counts as empty and gives null.
    const QString t = typed.toString().trimmed().remove(',');
    if (t.isEmpty())
        return {};
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        throw CellRefused{QStringLiteral("%1“%2”不是数字").arg(caption, t)};
    if (const QString problem = app::amountProblem(d, caption); !problem.isEmpty())
        throw CellRefused{problem};
    return d;
}

std::function<int(QDialog &)> &calculationDialogRunner()
{
    // One runner for the whole process: a replacement stays in force until it is assigned again.
    static std::function<int(QDialog &)> run = [](QDialog &d) { return d.exec(); };
    return run;
}

void runCopyAndSend(ResultGrid *grid, db::DatabasePtr project, bool send)
{
    using Item = app::CopyAndSendItem;
    // The menu is never shown; it only builds the action, whose first non-separator entry is
    // triggered while menu is still alive.
    QMenu menu;
    app::addCopyAndSendActions(menu, grid, grid->dataset(), std::move(project), {send ? Item::SendToPaper : Item::Copy},
                               grid->sheetWord());
    for (QAction *a : menu.actions())
        if (!a->isSeparator()) {
            a->trigger();
            return;
        }
}

} // namespace ad::analysis
