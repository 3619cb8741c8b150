/*
 * Sets up the shared formula dialog frame for single-cell formulas and loads an existing formula
 * into it. The spec passed to the frame fixes the kind, caption, operators and column widths; the
 * constructor then builds the grids and arranges the frame's panels. loadBuffer fills the work
 * tables behind those grids.
 */
#include "fetch/dialogs/single_cell_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ad::fetch {

// The statement dialog offers this list too, after its own first entries, so a change here reaches
// both dialogs.
QStringList comparisonOperators()
{
    return {"=",  ">",  ">=", "<", "<=", QStringLiteral("象"), QStringLiteral("不象"), QStringLiteral("含"),
            QStringLiteral("不含"), QStringLiteral("空"), QStringLiteral("不空"), QStringLiteral("级次"),
            QStringLiteral("长度"), QStringLiteral("区间"), QStringLiteral("月份")};
}

namespace {

FormulaDialogSpec singleCellSpec()
{
    FormulaDialogSpec s;
    s.kind = SingleCell;
    s.caption = QStringLiteral("单格取数公式设置");
    s.operators = QStringList{QStringLiteral("月份字段")} + comparisonOperators();
    s.conditionWidths = {30, 30, 170, 100, 110, 30};
    return s;
}

} // namespace

Tzbbf4::Tzbbf4(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent)
    : FormulaDialogFrame(project, context, memo, singleCellSpec(), parent)
{
    setObjectName("Tzbbf4");
    makeFetchGrid({{"adddel", "+/-", 30, GridColumn::Check, "+", "-"},
                   {"kname", QStringLiteral("绝对值"), 30, GridColumn::Check, "y", "n"},
                   {"knamee", QStringLiteral("合计"), 30, GridColumn::Check, "y", "n"},
                   {"zdnamec", QStringLiteral("取数字段"), 140, GridColumn::ReadOnly}},
                  "bh", false);
    makeConditionGrid();

    auto *fetchBox = new QGroupBox(QStringLiteral("设置取数字段"), this);
    fetchBox->setObjectName("GroupBox1");
    auto *top = new QHBoxLayout(fetchBox);
    top->addWidget(DBGridEh2, 3);
    top->addWidget(sourcePanel(), 2);
    auto *l = new QVBoxLayout(this);
    l->addWidget(fetchBox, 3);
    l->addWidget(conditionPanel(), 2);
    resize(620, 520);
}

// Lines without a take label are ignored, and a source that cannot be selected ends the load
// before any row is inserted. Fetch rows are numbered from 1 in formula order, so three fields get
// bh 1, 2 and 3.
void Tzbbf4::loadBuffer(const QStringList &lines)
{
    if (lines.isEmpty() || findLabel(lines, label::take) < 0)
        return;
    if (!selectSource(lineAfter(lines, label::source)))
        return;
    const FetchFormula f = parseFormula(joinLines(lines)).formula;
    int bh = 0;
    for (const TakeLine &t : f.takes)
        m_tables.insertTake(t.sign, t.absolute, t.sum, t.field, ++bh);
    loadConditions(f.conditions);
}

} // namespace ad::fetch
