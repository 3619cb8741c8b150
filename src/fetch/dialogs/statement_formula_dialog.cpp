/*
 * Edits a statement formula: fetch fields, remark fields and conditions over one source, plus an
 * adjustment flag, an account side and the columns of a statement wizard. loadBuffer reads an
 * existing formula's lines, setting the flags directly and putting the rows into the work tables
 * that the frame's grids show. Changing the source discards the rows. handOver writes the flags
 * and wizard settings into the shared FetchContext as small numbers.
 */
#include "fetch/dialogs/statement_formula_dialog.h"

#include "fetch/dialogs/single_cell_dialog.h"
#include "platform/ui/range_spin_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include "query/method_dialogs.h"
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ad::fetch {

namespace {

FormulaDialogSpec statementSpec()
{
    FormulaDialogSpec s;
    s.kind = StatementColumn;
    s.caption = QStringLiteral("报表取数公式定义");
    s.operators = QStringList{QStringLiteral("#=字段"), QStringLiteral("月份字段")} + comparisonOperators();
    s.conditionWidths = {30, 30, 170, 70, 70, 30};
    return s;
}

// loadBuffer searches the formula's lines for these texts, so they must stay identical to what
// stored formulas contain.
const QString kAdjustments = QStringLiteral("调整分录有效：------");
const QString kDebitSide = QStringLiteral("科目属性：借------");
const QString kCreditSide = QStringLiteral("科目属性：贷------");
const QString kAssetWizard = QStringLiteral("资产类向导：------");
const QString kLiabilityWizard = QStringLiteral("负债类向导：------");

// The bounds 1 and 100 set here are also the ones readWizardLine clamps stored columns to, through
// low() and high().
QSpinBox *columnSpin(QWidget *parent, const char *name, const QString &caption)
{
    auto *spin = new ui::RangeSpinBox(caption, 1, 100, parent);
    spin->setObjectName(name);
    return spin;
}

} // namespace

Tzbbf2::Tzbbf2(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent)
    : FormulaDialogFrame(project, context, memo, statementSpec(), parent)
{
    setObjectName("Tzbbf2");
    setWindowFlag(Qt::WindowStaysOnTopHint);

    makeFetchGrid({{"adddel", "+/-", 30, GridColumn::Check, "+", "-"},
                   {"kname", QStringLiteral("绝对值"), 30, GridColumn::Check, "y", "n"},
                   {"zdnamec", QStringLiteral("取数字段"), 140, GridColumn::ReadOnly}},
                  "bh", false);
    makeThirdGrid(QStringLiteral("备注字段名称"), 180, false);
    makeConditionGrid();
    // The statement dialog's condition grid has 删除 only.
    if (QMenu *menu = popupOf(DBGridEh1))
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("全清"))
                menu->removeAction(a);

    CheckBox1 = new QCheckBox(QStringLiteral("调整分录有效"), this);
    CheckBox1->setObjectName("CheckBox1");
    RadioButton1 = new QRadioButton(QStringLiteral("科目借"), this);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2 = new QRadioButton(QStringLiteral("科目贷"), this);
    RadioButton2->setObjectName("RadioButton2");
    // Each pair gets its own group, so that the account side and the wizard kind are chosen
    // independently, whichever boxes the buttons are laid out in.
    auto *sides = new QButtonGroup(this);
    sides->addButton(RadioButton1);
    sides->addButton(RadioButton2);
    RadioButton3 = new QRadioButton(QStringLiteral("资产类向导"), this);
    RadioButton3->setObjectName("RadioButton3");
    RadioButton4 = new QRadioButton(QStringLiteral("负债类向导"), this);
    RadioButton4->setObjectName("RadioButton4");
    auto *wizards = new QButtonGroup(this);
    wizards->addButton(RadioButton3);
    wizards->addButton(RadioButton4);
    SpinEdit1 = columnSpin(this, "SpinEdit1", QStringLiteral("期初列"));
    SpinEdit2 = columnSpin(this, "SpinEdit2", QStringLiteral("期末列"));
    SpinEdit3 = columnSpin(this, "SpinEdit3", QStringLiteral("标题列"));

    // 取数来源及其它: flag, account side, 科目, the source and its fields.
    auto *sourceBox = new QGroupBox(QStringLiteral("取数来源及其它"), this);
    sourceBox->setObjectName("GroupBox3");
    auto *flags = new QHBoxLayout;
    flags->addWidget(CheckBox1);
    flags->addWidget(RadioButton1);
    flags->addWidget(RadioButton2);
    flags->addStretch();
    // BitBtn1, ComboBox1 and DBGrid2 belong to the frame; they are placed one by one here so that
    // the flags can share their box.
    flags->addWidget(BitBtn1);
    auto *sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->addLayout(flags);
    sourceLayout->addWidget(new QLabel(QStringLiteral("选取数据库"), sourceBox));
    sourceLayout->addWidget(ComboBox1);
    sourceLayout->addWidget(DBGrid2, 1);

    auto *wizardBox = new QGroupBox(QStringLiteral("报表向导设置"), this);
    wizardBox->setObjectName("GroupBox5");
    auto *wizardLayout = new QFormLayout(wizardBox);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(RadioButton3);
    kinds->addWidget(RadioButton4);
    wizardLayout->addRow(kinds);
    wizardLayout->addRow(QStringLiteral("期初列"), SpinEdit1);
    wizardLayout->addRow(QStringLiteral("期末列"), SpinEdit2);
    wizardLayout->addRow(QStringLiteral("标题列"), SpinEdit3);

    auto *remarkBox = new QGroupBox(QStringLiteral("设置备注字段"), this);
    remarkBox->setObjectName("GroupBox4");
    auto *remarkLayout = new QVBoxLayout(remarkBox);
    remarkLayout->addWidget(DBGrid1);

    auto *fetchBox = new QGroupBox(QStringLiteral("设置取数字段"), this);
    fetchBox->setObjectName("GroupBox1");
    auto *fetchLayout = new QVBoxLayout(fetchBox);
    fetchLayout->addWidget(DBGridEh2);

    auto *right = new QVBoxLayout;
    right->addWidget(fetchBox, 3);
    right->addWidget(wizardBox);
    right->addWidget(remarkBox, 2);
    auto *top = new QHBoxLayout;
    top->addWidget(sourceBox, 1);
    top->addLayout(right, 1);
    auto *l = new QVBoxLayout(this);
    l->addLayout(top, 3);
    l->addWidget(conditionPanel(), 2);
    resize(680, 680);
}

// When several rows carry the same klx, the one with the lowest rowid gives the name.
QString Tzbbf2::klxname(int klx)
{
    return m_db.scalar("SELECT klxname FROM zfind1v2 WHERE klx = ?1 ORDER BY rowid LIMIT 1", {klx}).toString();
}

// Parts are taken by order and their captions are not compared. "期初列:2,期末列:3,标题列:1" is cut to 2,
// then 3, then 1. After "期初列:2" alone the rest is empty, so the other two boxes keep their values.
void Tzbbf2::readWizardLine(const QString &line)
{
    // "期初列:a,期末列:b,标题列:c"; a part that is missing or not a whole
    // number leaves its column as it is.
    QString rest = line.mid(line.indexOf(':') + 1);
    const QString opening = rest.left(rest.indexOf(',') < 0 ? rest.size() : rest.indexOf(','));
    rest = rest.indexOf(',') < 0 ? QString() : rest.mid(rest.indexOf(',') + 1);
    rest = rest.indexOf(':') < 0 ? QString() : rest.mid(rest.indexOf(':') + 1);
    const QString closing = rest.left(rest.indexOf(',') < 0 ? rest.size() : rest.indexOf(','));
    rest = rest.indexOf(',') < 0 ? QString() : rest.mid(rest.indexOf(',') + 1);
    rest = rest.indexOf(':') < 0 ? QString() : rest.mid(rest.indexOf(':') + 1);
    const QPair<QString, QSpinBox *> parts[] = {{opening, SpinEdit1}, {closing, SpinEdit2}, {rest, SpinEdit3}};
    for (const auto &[text, spin] : parts) {
        bool ok = false;
        // An empty part fails the conversion and so leaves its box alone. A stored 0 becomes 1 and
        // a stored 150 becomes 100.
        const int n = text.trimmed().toInt(&ok);
        // A stored column beyond 1 to 100 is read as the nearest bound; what
        // is typed beyond it is refused by the box.
        if (auto *ranged = qobject_cast<ui::RangeSpinBox *>(spin); ok && ranged)
            ranged->setValue(qBound(ranged->low(), n, ranged->high()));
    }
}

// The flags and wizard columns are restored before the source is selected, so they remain even
// when that selection fails and no rows are loaded.
void Tzbbf2::loadBuffer(const QStringList &lines)
{
    if (lines.isEmpty() || findLabel(lines, label::take) < 0)
        return;
    if (findLabel(lines, kAdjustments) >= 0)
        CheckBox1->setChecked(true);
    if (findLabel(lines, kDebitSide) >= 0)
        RadioButton1->setChecked(true);
    // The two sides share an exclusive group, so if both lines are present this later one wins.
    if (findLabel(lines, kCreditSide) >= 0)
        RadioButton2->setChecked(true);
    if (const int at = findLabel(lines, kAssetWizard); at >= 0) {
        RadioButton3->setChecked(true);
        readWizardLine(lines.value(at + 1));
    }
    // Likewise the liability wizard overrides an asset line, and the columns readable in its own
    // line replace those read before.
    if (const int at = findLabel(lines, kLiabilityWizard); at >= 0) {
        RadioButton4->setChecked(true);
        readWizardLine(lines.value(at + 1));
    }
    if (!selectSource(lineAfter(lines, label::source)))
        return;
    const int take = findLabel(lines, label::take);
    const int remark = findLabel(lines, label::remark);
    const int condition = findLabel(lines, label::condition);
    const int takeEnd = remark > take ? remark : condition > take ? condition : int(lines.size());
    int bh = 0;
    for (int i = take + 1; i < takeEnd; ++i) {
        const QStringList p = cutFields(lines[i], 3);
        // The empty argument is the sum mark, for which this dialog's fetch grid has no column.
        m_tables.insertTake(p[0], p[1], QString(), p[2], ++bh);
    }
    if (remark >= 0) {
        const int remarkEnd = condition > remark ? condition : int(lines.size());
        bh = 0;
        for (int i = remark + 1; i < remarkEnd; ++i)
            m_tables.insertThird(lines[i], ++bh);
    }
    if (condition >= 0) {
        QVector<ConditionLine> conditions;
        // Conditions are the last section and run to the end of the lines. Each gets its six
        // fields plus the index of the line it came from.
        for (int i = condition + 1; i < lines.size(); ++i) {
            const QStringList p = cutFields(lines[i], 6);
            conditions.append({p[0], p[1], p[2], p[3], p[4], p[5], i});
        }
        loadConditions(conditions);
    }
}

// A drop is ignored until a source is chosen, as a remark field has to come from one.
void Tzbbf2::dropOnThirdGrid(const QString &field)
{
    if (source().isEmpty())
        return;
    FormulaDialogFrame::dropOnThirdGrid(field);
}

void Tzbbf2::sourceChanged()
{
    // Rows built for another source would name fields it does not have.
    Memo1->clear();
    m_tables.clear();
    zshow1();
    zshow2();
    zshow3();
    zshow4();
}

// For both zwork1_bbxd and zwork1_bbkmsx, 0 means that neither button of the pair is checked. The
// three columns are written even then. An asset wizard with columns 2, 3 and 1 gives zwork1_bbxd
// 1, zwork1_bbqccol 2, zwork1_bbqmcol 3 and zwork1_bbbtcol 1.
void Tzbbf2::handOver()
{
    m_ctx.zwork1_bbtzyx = CheckBox1->isChecked() ? 1 : 0;
    m_ctx.zwork1_bbxd = RadioButton3->isChecked() ? 1 : RadioButton4->isChecked() ? 2 : 0;
    m_ctx.zwork1_bbkmsx = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 2 : 0;
    m_ctx.zwork1_bbqccol = SpinEdit1->value();
    m_ctx.zwork1_bbqmcol = SpinEdit2->value();
    m_ctx.zwork1_bbbtcol = SpinEdit3->value();
}

} // namespace ad::fetch
