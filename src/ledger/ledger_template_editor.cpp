/*
 * Builds the dialog that ticks a template's ledger steps, opens their settings, starts a run and
 * shows the resulting figures. Ticks go straight into the template store, so a run is handed only
 * the template name, a step, the key and a path, not a list of ticks. FormShow is the common
 * reload: the constructor, a reset and a finished run all go through it, and it fills steps and
 * months before refreshViewer reads rows. Captions double as keys, both in the store and when a
 * settings dialog is chosen.
 */
#include "ledger/ledger_template_editor.h"

#include "app/books_generation.h"
#include "app/stale_ledger_line.h"

#include "ledger/account_levels.h"
#include "ledger/ledger_executor_window.h"
#include "ledger/opening_settings_dialog.h"
#include "ledger/period_settings_dialog.h"
#include "ledger/template_editor_widgets.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::ledger {

namespace {

// These must match the step captions stored in the template character for character; a differing
// caption leaves the edit button disabled and opens no dialog.
const QString kMonthlySums = QStringLiteral("各月发生额汇总");
const QString kOpenings = QStringLiteral("年初数处理");
const QString kOpeningView = QStringLiteral("观看年初数库");

} // namespace

std::function<void(QWidget *, db::Database &, const QString &, const QString &, const QString &, const QString &)> &
Tflzmbf1::runner()
{
    // One function object for the whole process, returned by reference: a replacement assigned
    // through it stays in force for later windows until it is assigned again.
    static std::function<void(QWidget *, db::Database &, const QString &, const QString &, const QString &,
                              const QString &)>
        run = [](QWidget *parent, db::Database &project, const QString &mbmc, const QString &bz, const QString &key,
                 const QString &workpath) {
            Tflzmbf4 window(project, {mbmc, bz, key, workpath}, parent);
            window.exec();
        };
    return run;
}

Tflzmbf1::Tflzmbf1(db::Database &project, const QString &flzmb1_mbmc, const QString &flzmb1_xmmcnd,
                   const QString &workpath, QWidget *parent)
    : QDialog(parent), m_project(project), m_template(flzmb1_mbmc), m_key(flzmb1_xmmcnd), m_workpath(workpath),
      m_store(project, flzmb1_mbmc, "mhsys")
{
    setObjectName("Tflzmbf1");
    setWindowTitle(QStringLiteral("分类帐处理"));
    resize(1000, 600);
    auto *layout = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    auto *steps = new QGroupBox(QStringLiteral("模板功能"), this);
    auto *stepsLayout = new QVBoxLayout(steps);
    m_steps = new StepList(steps);
    m_steps->setObjectName("ListView1");
    m_steps->toggled = [this](const QString &caption, bool ticked) { tickChanged(caption, ticked); };
    connect(m_steps, &QListWidget::currentRowChanged, this, &Tflzmbf1::ListView1Click);
    stepsLayout->addWidget(m_steps);
    auto *buttons = new QGridLayout;
    const char *captions[] = {"多步执行", "单步执行", "清空", "编辑"};
    QPushButton *b[4];
    // Two rows of two: i = 2 lands in row 1, column 0. The object names count from Button1, in
    // step with the ButtonNClick slots connected below.
    for (int i = 0; i < 4; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(captions[i]), steps);
        b[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        buttons->addWidget(b[i], i / 2, i % 2);
    }
    m_edit = b[3];
    m_edit->setEnabled(false);
    connect(b[0], &QPushButton::clicked, this, &Tflzmbf1::Button1Click);
    connect(b[1], &QPushButton::clicked, this, &Tflzmbf1::Button2Click);
    connect(b[2], &QPushButton::clicked, this, &Tflzmbf1::Button3Click);
    connect(b[3], &QPushButton::clicked, this, &Tflzmbf1::Button4Click);
    stepsLayout->addLayout(buttons);
    left->addWidget(steps, 1);

    auto *lengths = new QGroupBox(QStringLiteral("科目长度"), this);
    auto *lengthsLayout = new QHBoxLayout(lengths);
    m_lengths = new QLineEdit(lengths);
    m_lengths->setReadOnly(true);
    lengthsLayout->addWidget(m_lengths);
    left->addWidget(lengths);

    auto *view = new QGroupBox(QStringLiteral("显示"), this);
    auto *viewLayout = new QHBoxLayout(view);
    viewLayout->addWidget(new QLabel(QStringLiteral("月份:"), view));
    m_months = new QComboBox(view);
    m_months->setObjectName("ComboBox1");
    m_months->setEditable(true);
    viewLayout->addWidget(m_months, 1);
    m_extended = new QCheckBox(QStringLiteral("扩展显示"), view);
    m_extended->setObjectName("CheckBox1");
    viewLayout->addWidget(m_extended);
    left->addWidget(view);
    layout->addLayout(left);

    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGrid1");
    m_model = new db::WatchedItemModel(this);
    m_grid->setModel(m_model);
    layout->addWidget(m_grid, 1);

    connect(m_months, &QComboBox::currentIndexChanged, this, &Tflzmbf1::refreshViewer);
    connect(m_extended, &QCheckBox::toggled, this, &Tflzmbf1::refreshViewer);
    // Loaded here at construction, so the getters already return filled widgets before the dialog
    // is shown.
    FormShow();
}

void Tflzmbf1::FormShow()
{
    const AccountLevels levels = AccountLevels::load(m_project, m_template, "mhsys");
    m_hasLengths = !levels.isEmpty();
    if (!m_hasLengths) {
        ui::Dialogs::information(QStringLiteral("没有定义科目长度"), QStringLiteral("信息"), this);
        // FormShow first runs inside the constructor, where a direct reject would come before exec
        // and be lost. The zero timer waits for the event loop and so closes the dialog once it is
        // running.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    m_lengths->setText(levels.text());
    QStringList captions;
    QList<bool> ticked;
    for (const auto &s : m_store.steps()) {
        captions << s.caption;
        ticked << s.ticked;
    }
    {
        // Holds back currentRowChanged while the list is half filled; the selection is set and
        // handled at the end of this method.
        const QSignalBlocker block(m_steps);
        m_steps->fill(captions, ticked);
    }
    {
        // Without the block, clearing, the first item and the index change would each query the
        // ledger; the single refreshViewer below replaces them.
        const QSignalBlocker block(m_months);
        m_months->clear();
        m_months->addItem(kOpeningView);
        for (const auto &r : m_project.rows(app::ledgerMonthsSql("SELECT yf FROM {flzyf} ORDER BY yf")))
            m_months->addItem(r[0].toString());
        // Item 0 is the openings view, so with twelve months the list has 13 items and index 1 is
        // the earliest month. A project without months falls back to the openings.
        m_months->setCurrentIndex(m_months->count() > 1 ? 1 : 0);
    }
    refreshViewer();
    if (m_steps->count() > 0) {
        m_steps->setCurrentRow(0);
        m_steps->setFocus();
        // Called outright because setCurrentRow emits nothing when row 0 is already current, and
        // the tooltip and edit button must still follow the reloaded steps.
        ListView1Click();
    }
}

void Tflzmbf1::ListView1Click()
{
    // Disabled first, so that the early return for an empty selection leaves no button enabled for
    // the previous step.
    m_edit->setEnabled(false);
    const QString caption = m_steps->currentCaption();
    if (caption.isEmpty())
        return;
    m_steps->setToolTip(m_store.description(caption));
    m_edit->setEnabled(m_steps->isTicked(caption) && (caption == kMonthlySums || caption == kOpenings));
}

void Tflzmbf1::tickChanged(const QString &caption, bool ticked)
{
    // The tick is stored before the settings dialog opens, so cancelling that dialog does not take
    // it back. Unticking opens nothing and leaves the step's settings as they are.
    m_store.setTicked(caption, ticked);
    ListView1Click();
    if (ticked)
        editStep(caption);
}

// Steps other than these two have no settings, and their captions fall through without effect;
// tickChanged relies on this when it passes on whichever step was ticked.
void Tflzmbf1::editStep(const QString &caption)
{
    if (caption == kMonthlySums) {
        Tflzmbf2::edit(this, m_project, m_template, "mhsys");
    } else if (caption == kOpenings) {
        Tflzmbf3 dialog(m_project, m_template, m_key, this);
        dialog.exec();
    }
}

void Tflzmbf1::Button4Click()
{
    const QString caption = m_steps->currentCaption();
    if (!caption.isEmpty())
        editStep(caption);
}

void Tflzmbf1::Button3Click()
{
    if (!ui::confirmDestructive(QStringLiteral("清空后本模板的步骤全部不选，年初数设置也清空（会计期间和取反科目保留）。"
                                             "是否清空？"),
                              QStringLiteral("提问框"), this))
        return;
    // Deletes and rebuilds the stored steps, so the list on screen is stale until FormShow reads
    // them again.
    m_store.reset();
    FormShow();
}

void Tflzmbf1::runSteps(const QString &caption)
{
    // Empties the view before the run, so that figures about to be replaced are not on screen
    // meanwhile. FormShow afterwards picks up months the run may have added, and selects the first
    // month again.
    m_model->clear();
    runner()(this, m_project, m_template, caption, m_key, m_workpath);
    FormShow();
}

void Tflzmbf1::Button1Click()
{
    // An empty caption stands for all ticked steps; Button2Click therefore has to stop when no
    // step is selected, or it would start them all.
    runSteps(QString());
}

void Tflzmbf1::Button2Click()
{
    const QString caption = m_steps->currentCaption();
    if (!caption.isEmpty())
        runSteps(caption);
}

void Tflzmbf1::refreshViewer()
{
    m_model->clear();
    QString sql;
    QStringList titles;
    QVariantList params;
    const QString month = m_months->currentText();
    // The box is editable, so the text decides along with the index: text other than the openings
    // label is taken as a month, and one without ledger rows gives an empty grid.
    if (m_months->currentIndex() <= 0 && month == kOpeningView) {
        sql = "SELECT KMBH, KMMC, NCJFYE, NCDFYE FROM KMYE ORDER BY KMBH";
        titles = {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("年初借方"), QStringLiteral("年初贷方")};
    } else if (!m_extended->isChecked()) {
        // The braces are not SQL; ledgerSql below turns this text into the statement that runs.
        // Columns must keep the order of the titles, since cells are filled by position.
        sql = "SELECT KMBH, KMMC, QCJFYE, QCDFYE, JFFSE, DFFSE, QMJFYE, QMDFYE FROM {FLZ} WHERE YF = ?1 ORDER BY KMBH";
        titles = {QStringLiteral("科目编号"),   QStringLiteral("科目名称"),   QStringLiteral("期初借方"),
                  QStringLiteral("期初贷方"),   QStringLiteral("借方发生额"), QStringLiteral("贷方发生额"),
                  QStringLiteral("期末借方"),   QStringLiteral("期末贷方")};
        params << month;
    } else {
        sql = "SELECT KMBH, KMMC, NCJFYE, NCDFYE, QCJFYE, QCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QMJFYE, QMDFYE "
              "FROM {FLZ} WHERE YF = ?1 ORDER BY KMBH";
        titles = {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("年初借方"),
                  QStringLiteral("年初贷方"), QStringLiteral("期初借方"), QStringLiteral("期初贷方"),
                  QStringLiteral("借方发生额"), QStringLiteral("贷方发生额"), QStringLiteral("借方累计"),
                  QStringLiteral("贷方累计"), QStringLiteral("期末借方"), QStringLiteral("期末贷方")};
        params << month;
    }
    // Must follow clear(), which drops the header labels together with the rows.
    m_model->setHorizontalHeaderLabels(titles);
    // The figures show here, whichever window the user clicked last and
    // whether or not this one is shown yet.
    const app::ReadingFor reading(this);
    const QString read = app::ledgerSql(m_project, sql);
    // The model gets the same resolved statement as the query below, so both refer to the same
    // tables.
    m_model->readBy(m_project, {read});
    for (const auto &r : m_project.rows(read, params)) {
        QList<QStandardItem *> items;
        for (int c = 0; c < titles.size(); ++c) {
            auto *item = new QStandardItem;
            // Code and name stay text, so a code such as 1002 is not treated as a number; the
            // amounts are stored as doubles for the number format to apply, and a null amount
            // becomes 0.
            item->setData(c < 2 ? QVariant(r[c].toString()) : QVariant(r[c].toDouble()), Qt::DisplayRole);
            items << item;
        }
        m_model->appendRow(items);
    }
    // Set again on each refresh because the views differ in width: 4 columns for openings, 8 for a
    // month and 12 when extended.
    for (int c = 2; c < titles.size(); ++c)
        m_grid->setColumnFormat(c, "#,##0.00");
}

} // namespace ad::ledger
