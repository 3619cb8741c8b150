/*
 * Shows a template's processing steps beside the project's chart and opens the editor or run a
 * step calls for; a second, smaller dialog picks the source for rebuilding the chart. A tick goes
 * to the store first, then refreshes the edit button, and may then open the step's editor. Runs
 * pass through one replaceable function, after which the chart is read again. The level list and
 * m_lengths share positions, so both are refilled together before the chart query uses them.
 */
#include "ledger/account_template_editor.h"

#include "ledger/account_processing_window.h"
#include "ledger/account_setting_editors.h"
#include "ledger/code_lengths_dialog.h"
#include "ledger/template_editor_widgets.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ad::ledger {

using S = AccountTemplateStore;

namespace {

// Captions for which the edit button may be enabled. 去除重复科目 is absent, so its button stays grey
// even when ticked; a new step with an editor needs an entry here and a branch in editStep.
const QStringList &stepsWithEditor()
{
    static const QStringList steps = {S::DefineLengths, S::Rebuild,  S::Directions, S::AddDelete,
                                      S::Separators,    S::Uniform, S::MultiLevel};
    return steps;
}

} // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the function
// for every later run in the process, not just for one dialog.
std::function<void(QWidget *, db::Database &, const QString &, const QString &, const QString &)> &TKMMBF1::runner()
{
    static std::function<void(QWidget *, db::Database &, const QString &, const QString &, const QString &)> run =
        [](QWidget *parent, db::Database &project, const QString &mbmc, const QString &bz, const QString &key) {
            Tkmmbf7 window(project, {mbmc, bz, key, QStringLiteral("mhsys"), {}}, parent);
            window.exec();
        };
    return run;
}

TKMMBF1::TKMMBF1(db::Database &project, const QString &kmmb1_mbmc, const QString &kmmb1_xmmcnd,
                 const QString &kmmb1_datapath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_project(project), m_template(kmmb1_mbmc), m_key(kmmb1_xmmcnd), m_datapath(kmmb1_datapath),
      m_store(project, kmmb1_mbmc, "mhsys")
{
    setObjectName("KMMBF1");
    setWindowTitle(QStringLiteral("科目库处理"));
    resize(860, 560);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *steps = new QGroupBox(QStringLiteral("模板编辑"), this);
    auto *stepsLayout = new QVBoxLayout(steps);
    m_steps = new StepList(steps);
    m_steps->setObjectName("ListView1");
    m_steps->toggled = [this](const QString &caption, bool ticked) { tickChanged(caption, ticked); };
    connect(m_steps, &QListWidget::currentRowChanged, this, &TKMMBF1::ListView1Click);
    stepsLayout->addWidget(m_steps);
    auto *buttons = new QHBoxLayout;
    const char *captions[] = {"编辑", "单步执行", "多步执行"};
    QPushButton *b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(captions[i]), steps);
        b[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        buttons->addWidget(b[i]);
    }
    m_edit = b[0];
    // Stays off until ListView1Click finds a current step that is ticked and has an editor.
    m_edit->setEnabled(false);
    connect(b[0], &QPushButton::clicked, this, &TKMMBF1::Button1Click);
    connect(b[1], &QPushButton::clicked, this, &TKMMBF1::Button2Click);
    connect(b[2], &QPushButton::clicked, this, &TKMMBF1::Button3Click);
    stepsLayout->addLayout(buttons);
    left->addWidget(steps, 1);
    auto *show = new QGroupBox(QStringLiteral("显示："), this);
    auto *showLayout = new QHBoxLayout(show);
    showLayout->addWidget(new QLabel(QStringLiteral("科目长度："), show));
    m_levels = new QComboBox(show);
    m_levels->setObjectName("ComboBox1");
    showLayout->addWidget(m_levels, 1);
    m_singleLevel = new QCheckBox(QStringLiteral("显示单级次"), show);
    m_singleLevel->setObjectName("CheckBox1");
    showLayout->addWidget(m_singleLevel);
    left->addWidget(show);
    layout->addLayout(left, 2);
    m_grid = new TemplateGrid({QStringLiteral("科目编号"), QStringLiteral("科目名称")}, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumnWidth(0, 180);
    layout->addWidget(m_grid, 3);
    connect(m_levels, &QComboBox::currentIndexChanged, this, &TKMMBF1::MhSHOW);
    connect(m_singleLevel, &QCheckBox::toggled, this, &TKMMBF1::MhSHOW);
    // Comes last because it fills the lists and the grid and reads the checkbox, so these must
    // exist by now.
    FormShow();
}

void TKMMBF1::FormShow()
{
    AccountLevels::copyToProject(m_project, m_template, "mhsys");
    QStringList captions;
    QList<bool> ticked;
    for (const auto &s : m_store.steps()) {
        captions << s.caption;
        ticked << s.ticked;
    }
    {
        // Filling can move the current row, which would run ListView1Click on a half-filled list.
        // The block ends with this scope, before the first row is chosen.
        const QSignalBlocker block(m_steps);
        m_steps->fill(captions, ticked);
    }
    fillLengths();
    if (m_steps->count() > 0) {
        m_steps->setCurrentRow(0);
        // setCurrentRow emits nothing when row 0 is already current, so this direct call makes
        // sure the tooltip and the edit button are set.
        ListView1Click();
    }
}

// Reloads the level lengths and rebuilds the level list from them. Entry 0 is 全部 and entry i
// stands for level i: lengths 4, 6, 8 give 全部, 4, 6, 8, so entry 2 is length 6. The user's earlier
// level choice is dropped.
void TKMMBF1::fillLengths()
{
    m_lengths = AccountLevels::load(m_project, m_template, "mhsys");
    {
        // clear and addItem change the current index, and each change would query the chart; with
        // signals blocked, the single call below does it once.
        const QSignalBlocker block(m_levels);
        m_levels->clear();
        m_levels->addItem(QStringLiteral("全部"));
        for (int n : m_lengths.lengths())
            m_levels->addItem(QString::number(n));
        m_levels->setCurrentIndex(0);
    }
    MhSHOW();
}

// Builds the filter from the position in the level list, not from its text. With lengths 4, 6, 8
// and position 2, the ticked box asks for length(KMBH) = 6, while the unticked one leaves the
// condition to levelFilterSql(2). Position 0, or -1 for no selection, adds no filter.
void TKMMBF1::MhSHOW()
{
    const int level = m_levels->currentIndex();
    QString where;
    if (level > 0)
        where = " WHERE " + (m_singleLevel->isChecked()
                                 ? QStringLiteral("length(KMBH) = %1").arg(m_lengths.lengths().value(level - 1))
                                 : m_lengths.levelFilterSql(level));
    // Rows are collected before the grid is touched, so an error halfway through reading cannot
    // leave part of the chart on show.
    QVector<QStringList> rows;
    try {
        for (const auto &r : m_project.rows("SELECT KMBH, KMMC FROM main.KMK" + where + " ORDER BY KMBH"))
            rows << QStringList{r[0].toString(), r[1].toString()};
    } catch (const db::DbError &e) {
        // The chart may have gone while a step ran: the list says so and stays usable.
        m_grid->fill({});
        ui::Dialogs::warning(QStringLiteral("科目库无法显示：") + e.message(), {}, this);
        return;
    }
    m_grid->fill(rows);
}

void TKMMBF1::ListView1Click()
{
    // Switched off first, so that the early return for an empty caption leaves no button enabled
    // for a step that is no longer current.
    m_edit->setEnabled(false);
    const QString caption = m_steps->currentCaption();
    if (caption.isEmpty())
        return;
    m_steps->setToolTip(m_store.description(caption));
    m_edit->setEnabled(m_steps->isTicked(caption) && stepsWithEditor().contains(caption));
}

// Saves the tick before an editor opens, so it stays set however that editor is closed. The
// refresh concerns the current row, which need not be the row just ticked.
void TKMMBF1::tickChanged(const QString &caption, bool ticked)
{
    m_store.setTicked(caption, ticked);
    ListView1Click();
    // Ticking 科目内容含多级 or 去除重复科目 opens nothing.
    if (ticked && stepsWithEditor().contains(caption) && caption != S::MultiLevel)
        editStep(caption);
}

// Opens the step's dialog modally; the dialogs get the template name and work on its stored
// settings themselves. A caption without a branch does nothing.
void TKMMBF1::editStep(const QString &caption)
{
    if (caption == S::DefineLengths) {
        Tkmmbf2 dialog(m_project, m_template, this, "mhsys");
        dialog.exec();
        // Without this flag the lengths are not reloaded, and the level chosen in the main window
        // is kept.
        if (dialog.kmmb1_cdbz == 1)
            fillLengths();
    } else if (caption == S::Rebuild) {
        Tkmmbf3 dialog(m_project, m_template, this, "mhsys");
        dialog.exec();
    } else if (caption == S::Directions) {
        Tkmmbf4 dialog(m_project, m_template, m_key, this);
        dialog.exec();
    } else if (caption == S::AddDelete) {
        Tkmmbf6 dialog(m_project, m_template, this, "mhsys");
        dialog.exec();
    } else if (caption == S::Separators) {
        QString value = m_store.parameter(S::Separators);
        ui::Dialogs::input(QStringLiteral("科目去分隔符"), QStringLiteral("请输入分隔符："), value, this);
        m_store.setParameter(S::Separators, value);  // an empty answer keeps the separator
    } else if (caption == S::Uniform) {
        Tkmmbf8 dialog(m_project, m_template, this);
        dialog.exec();
        // The filler is saved whichever way the dialog closes. Emptying the box does not clear it,
        // because setParameter refuses empty text.
        m_store.setParameter(S::Uniform, dialog.fillerBox()->text());
    } else if (caption == S::MultiLevel) {
        Tkmmbf9 dialog(m_project, m_template, this);
        dialog.exec();
    }
}

// Does not check the tick again: the disabled button enforces that for clicks, but a direct call
// opens the editor of an unticked step too.
void TKMMBF1::Button1Click()
{
    const QString caption = m_steps->currentCaption();
    if (!caption.isEmpty())
        editStep(caption);
}

// The chart is queried again after the runner returns, because a step may have changed or removed
// it. The level list is left as it was.
void TKMMBF1::runSteps(const QString &caption)
{
    runner()(this, m_project, m_template, caption, m_key);
    MhSHOW();
}

// Passes on the current step without looking at its tick.
void TKMMBF1::Button2Click()
{
    const QString caption = m_steps->currentCaption();
    if (!caption.isEmpty())
        runSteps(caption);
}

// An empty caption in place of a step name asks for the multi-step run.
void TKMMBF1::Button3Click()
{
    runSteps(QString());
}

// ---------------------------------------------------------------------------

Tkmmbf3::Tkmmbf3(db::Database &system, const QString &kmmb3_mbmc, QWidget *parent, const QString &schema)
    : QDialog(parent), m_store(system, kmmb3_mbmc, schema)
{
    setObjectName("Tkmmbf3");
    setWindowTitle(QStringLiteral("科目库重新生成选择模板"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("选择来源"), this);
    auto *groupLayout = new QVBoxLayout(group);
    const char *captions[] = {"从电子科目库转入", "从电子凭证库生成", "从标准模板生成", "从其它审计项目转入"};
    for (int i = 0; i < 4; ++i) {
        // The loop index is the number saved as the source, so the order of the captions must not
        // change: 从标准模板生成 is 2. The shared parent group makes the buttons exclude one another.
        m_sources[i] = new QRadioButton(QString::fromUtf8(captions[i]), group);
        m_sources[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
    }
    m_industries = new QListWidget(group);
    m_industries->setObjectName("ListBox1");
    m_projects = new QListWidget(group);
    m_projects->setObjectName("ListBox2");
    groupLayout->addWidget(m_sources[0]);
    groupLayout->addWidget(m_sources[1]);
    auto *standard = new QHBoxLayout;
    standard->addWidget(m_sources[2], 0, Qt::AlignTop);
    standard->addWidget(m_industries, 1);
    groupLayout->addLayout(standard);
    groupLayout->addWidget(m_sources[3]);
    groupLayout->addWidget(m_projects);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &Tkmmbf3::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const QString sys = db::quoteIdentifier(schema);
    // The row position in this list is what gets saved as the industry, so a different sort order
    // would make saved positions point at other industries.
    for (const auto &r : system.rows(QStringLiteral("SELECT HYNAME FROM %1.hy ORDER BY hy").arg(sys)))
        m_industries->addItem(r[0].toString());
    for (const auto &r : system.rows(QStringLiteral("SELECT XMMC FROM %1.SJXMK ORDER BY XMBH").arg(sys)))
        m_projects->addItem(r[0].toString());
    if (m_projects->count() > 0)
        m_projects->setCurrentRow(0);
    const int source = m_store.rebuildSource();
    // A stored number outside 0 to 3 leaves the buttons unchecked, since indexing m_sources with
    // it would run past the array.
    if (source >= 0 && source < 4)
        m_sources[source]->setChecked(true);
    const int industry = m_store.rebuildIndustry();
    if (industry >= 0 && industry < m_industries->count())
        m_industries->setCurrentRow(industry);
}

// With no button checked, source 0 is saved. With no industry selected, currentRow gives -1, which
// the constructor's range check later reads as no selection.
void Tkmmbf3::Button1Click()
{
    int source = 0;
    for (int i = 0; i < 4; ++i)
        if (m_sources[i]->isChecked())
            source = i;
    m_store.setRebuildSource(source, m_industries->currentRow());
    accept();
}

} // namespace ad::ledger
