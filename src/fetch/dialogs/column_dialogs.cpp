/*
 * Builds the two dialogs in which column and group formulas are laid out, differing in a grouped
 * flag, the mark given to new columns and the title box. Loading parses the formula lines into
 * rows of m_tables: a header per output column, its fields under it, then conditions and sort
 * fields. Dragging over the layout grid keeps the column under the pointer in the hidden Edit1,
 * and a later drop reads it to choose the column to extend. The title box goes its own way, ticked
 * on load and handed over through the context.
 */
#include "fetch/dialogs/column_dialogs.h"

#include "fetch/dialogs/single_cell_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ad::fetch {

namespace {

FormulaDialogSpec columnSpec(bool grouped)
{
    FormulaDialogSpec s;
    s.kind = grouped ? GroupFetch : ColumnFetch;
    s.caption = grouped ? QStringLiteral("分组取数设置") : QStringLiteral("列取数设置");
    s.operators = QStringList{QStringLiteral("月份字段")};
    // Only a group formula can compare with the group field, so the column dialog does not offer
    // it.
    if (grouped)
        s.operators << QStringLiteral("分组字段");
    s.operators << comparisonOperators();
    s.conditionWidths = {30, 30, 170, 100, 110, 30};
    return s;
}

const QColor kHeaderBackground(220, 253, 254);

} // namespace

ColumnLayoutDialog::ColumnLayoutDialog(db::Database &project, FetchContext &context, const QStringList &memo,
                                       bool grouped, QWidget *parent)
    : FormulaDialogFrame(project, context, memo, columnSpec(grouped), parent), m_grouped(grouped)
{
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->setObjectName("Edit1");
    Edit1->hide();

    makeFetchGrid({{"kname", QStringLiteral("列位置"), 80, GridColumn::ReadOnly},
                   {"adddel", grouped ? QStringLiteral("分组+/-") : QStringLiteral("+/-"), grouped ? 50 : 30,
                    GridColumn::Check, "+", "-"},
                   {"zdnamec", QStringLiteral("取数字段"), 120, GridColumn::ReadOnly},
                   {"bh1", "bh1", 30, GridColumn::Hidden},
                   {"bh", "bh", 30, GridColumn::Hidden}},
                  "bh1, bh", true);
    // Only the place cell of a header row is tinted, a header being a row with bh 0 and no field
    // name. The grid pointer is captured by value because the function outlives this constructor.
    DBGridEh2->cellBackground = [grid = DBGridEh2](int row, const QString &field) {
        const bool header = grid->value(row, "bh") == "0" && grid->value(row, "zdnamec").isEmpty();
        return field == "kname" && header ? kHeaderBackground : QColor();
    };
    makeThirdGrid(QStringLiteral("排序字段名称"), 240, true);
    makeConditionGrid();
}

void ColumnLayoutDialog::loadBuffer(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // titleBox is null in the group dialog, which therefore ignores a title line.
    if (titleBox && findLabel(lines, label::withTitle) >= 0)
        titleBox->setChecked(true);
    // When the source cannot be selected, no columns, conditions or sort fields are loaded.
    if (!selectSource(lineAfter(lines, label::source)))
        return;
    const FetchFormula f = parseFormula(joinLines(lines)).formula;
    // Fields that come before any header line go to column 1; next numbers the fields within a
    // column and restarts at each header.
    int column = 1, next = 1;
    for (const ColumnLine &c : f.columns) {
        if (!c.header.isEmpty()) {
            // "第n列…": the number between the first character and "列".
            const int end = int(c.header.indexOf(QStringLiteral("列")));
            // For "第12列(分组)" end is 3 and mid(1, 2) gives 12. A header without a usable positive
            // number, such as "第列", becomes the column after the present count.
            bool ok = false;
            const int n = end > 1 ? c.header.mid(1, end - 1).toInt(&ok) : 0;
            column = ok && n > 0 ? n : m_tables.columnCount() + 1;
            next = 1;
            m_tables.insertHeader(column, readsGrouped(c.header));
            continue;
        }
        m_tables.insertColumnField(column, c.sign, c.field, next++);
    }
    loadConditions(f.conditions);
    int bh = 0;
    // The row count line can turn up among the sort fields; it is skipped before bh is raised, so
    // the sort numbers stay without gaps.
    for (const QString &sort : f.sortFields)
        if (!sort.startsWith(label::rowsTaken))
            m_tables.insertThird(sort, ++bh);
}

void ColumnLayoutDialog::dragOverFetchGrid(const QPoint &at)
{
    const QModelIndex index = DBGridEh2->indexAt(at);
    // Off the rows Edit1 keeps its last value, so a drop on the empty area still joins the column
    // passed last.
    if (index.isValid())
        Edit1->setText(DBGridEh2->value(index.row(), "bh1"));
    DBGridEh2->viewport()->update();
}

void ColumnLayoutDialog::dropOnFetchGrid(const QString &field, const QPoint &at)
{
    const QModelIndex index = DBGridEh2->indexAt(at);
    const bool onColumnPlace = index.isValid() && index.column() == DBGridEh2->columnOf("kname");
    // An empty layout has no column to join, so the first field starts one wherever it lands. The
    // mark is asked for the coming column number: in the group dialog column 1 gets "-" and later
    // ones "+".
    if (onColumnPlace || m_tables.rowCount("zgzdgqsset1") == 0)
        m_tables.startColumn(field, newGroupMark(m_tables.columnCount() + 1));
    else
        m_tables.addToColumn(Edit1->text(), field);
    zshow3();
}

namespace {

// Source panel, layout and sort grid above, conditions below.
void arrange(ColumnLayoutDialog *d, const QString &caption, QWidget *sourcePanel, QWidget *layoutGrid,
             QWidget *sortGrid, QWidget *conditionPanel)
{
    auto *fetchBox = new QGroupBox(caption, d);
    fetchBox->setObjectName("GroupBox1");
    auto *sortBox = new QGroupBox(QStringLiteral("排序"), d);
    sortBox->setObjectName("GroupBox4");
    auto *sortLayout = new QVBoxLayout(sortBox);
    sortLayout->addWidget(sortGrid);
    auto *right = new QVBoxLayout;
    right->addWidget(layoutGrid, 3);
    right->addWidget(sortBox, 2);
    auto *top = new QHBoxLayout(fetchBox);
    top->addWidget(sourcePanel, 2);
    // This also makes the layout grid and the sort box children of fetchBox, since right had no
    // parent widget before.
    top->addLayout(right, 3);
    auto *l = new QVBoxLayout(d);
    l->addWidget(fetchBox, 3);
    l->addWidget(conditionPanel, 2);
    d->resize(660, 600);
}

} // namespace

Tzbbf10::Tzbbf10(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent)
    : ColumnLayoutDialog(project, context, memo, false, parent)
{
    setObjectName("Tzbbf10");
    CheckBox1 = new QCheckBox(QStringLiteral("标题"), this);
    CheckBox1->setObjectName("CheckBox1");
    // The base class ticks the box through this pointer while loading.
    titleBox = CheckBox1;
    arrange(this, QStringLiteral("设置列取数字段"), sourcePanel(CheckBox1), DBGridEh2, DBGrid1, conditionPanel());
}

void Tzbbf10::handOver()
{
    m_ctx.zwork1_btyn = CheckBox1->isChecked();
}

Tzbbf11::Tzbbf11(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent)
    : ColumnLayoutDialog(project, context, memo, true, parent)
{
    setObjectName("Tzbbf11");
    arrange(this, QStringLiteral("设置分组取数字段"), sourcePanel(), DBGridEh2, DBGrid1, conditionPanel());
}

} // namespace ad::fetch
