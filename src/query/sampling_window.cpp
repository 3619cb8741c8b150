/*
 * Two dialogs over one project database. The sampling dialog fills a tree of tables and a field
 * list from the query catalogue, turns the chosen kind, reliability and rates into one condition
 * row in zfind3v2, and opens a result window that reads that row inside the same transaction, so a
 * failed run leaves the table's earlier conditions in place. The random number dialog checks its
 * inputs, has drawRandomize() fill wrandomize1, and then shows that table through a query model.
 * In both, the constructor connects the signals and then calls the refresh methods by hand,
 * because setting a widget's initial state does not bring the dependent widgets up to date.
 */
#include "query/sampling_window.h"

#include "query/sampling_dialogs.h"

#include "app/copy_and_send_forms.h"
#include "app/window_placement.h"
#include "platform/db/query_model.h"
#include "platform/db/statement_log.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "query/query_engine.h"
#include "query/result_window.h"
#include "query/where_builder.h"

#include <QApplication>
#include <QPointer>
#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// The position of a caption is its button id, and so the kind number used throughout: the switch
// in conditionFor(), the visibility rules in kindChanged() and the SamplingKind cast in
// executeSampling() all rely on this order.
const QStringList kKindCaptions = {QStringLiteral("PPS抽样"), QStringLiteral("固定容量抽样"),
                                   QStringLiteral("停走抽样"), QStringLiteral("发现抽样")};
// The position is the button id, which conditionFor() uses as an index into the value list of each
// kind. Adding or moving a caption means changing those lists too.
const QStringList kReliabilityCaptions = {"90%", "95%", "97.5%"};

// Gives 20 entries: 0.25, then steps of a half from 0.5 (i = 1) to 9.5 (i = 19). The fixed single
// decimal makes i = 2 read "1.0", the same text conditionFor() falls back to when nothing is
// picked.
QStringList attributeRates()
{
    QStringList r = {"0.25"};
    for (int i = 1; i <= 19; ++i)
        r << QString::number(i * 0.5, 'f', 1);
    return r;
}

// Cuts at the first dash only: "A-B-C" gives "A", text without a dash comes back whole, and text
// that starts with a dash gives an empty string.
QString firstPart(const QString &text)
{
    const qsizetype dash = text.indexOf('-');
    return dash < 0 ? text : text.left(dash);
}

} // namespace

// Turns button indexes into the word and text stored in zfind3v2, without touching widgets or the
// database. An index outside a list gives an empty string rather than a crash, because
// QStringList::value() checks the range.
QPair<QString, QString> Tzppsf1::conditionFor(const Choice &c)
{
    const QString s = QString::number(c.spin);
    switch (c.kind) {
    case 0:
        // PPS takes the risk, 100 minus the reliability: index 2 (97.5%) becomes "2.5", so the
        // default choice with spin 1 calls ppsText("2.5", "1"). The list entry plays no part.
        return {"PPS", ppsText(QStringList{"10", "5", "2.5"}.value(c.reliability), s)};
    case 1:
        return {QStringLiteral("属性抽样"), attributeText(QStringList{"90", "95", "99"}.value(c.reliability),
                                                           c.entry.isEmpty() ? "1.0" : c.entry, s)};
    case 2:
        // The spin value comes before the list entry here, while the attribute kind passes the
        // entry first. Both are strings, so swapping them would still compile.
        return {QStringLiteral("停走抽样"), stopGoText(QStringList{"90", "95", "97.5"}.value(c.reliability), s,
                                                        c.entry.isEmpty() ? "1" : c.entry)};
    default:
        // The only kind that reads population, and the only one that ignores spin, which is why
        // its spin box is hidden.
        return {QStringLiteral("发现抽样"), discoveryText(QStringList{"90", "95", "99"}.value(c.reliability),
                                                           c.entry.isEmpty() ? "1.0" : c.entry, c.population)};
    }
}

Tzppsf1::Tzppsf1(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("zppsf1");
    // Stays open for further runs while each result comes to the front.
    app::placement::openBesideItsResults(this);
    SamplingEngine::install();
    setWindowTitle(QStringLiteral("审计抽样"));
    auto *top = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    auto *treeBox = new QGroupBox(QStringLiteral("选取需抽样的库及字段"));
    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    (new QVBoxLayout(treeBox))->addWidget(m_tree);
    auto *fieldBox = new QGroupBox(QStringLiteral("字段"));
    m_fields = new QTableWidget(0, 2);
    m_fields->setHorizontalHeaderLabels({QStringLiteral("字段名称"), "zdlxint"});
    m_fields->setColumnWidth(0, 120);
    // The hidden column carries the type code of each field, which executeSampling() reads back to
    // refuse PPS on a field that is not numeric. It has to be filled along with the name.
    m_fields->setColumnHidden(1, true);
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fields->verticalHeader()->hide();
    // Eight fields at a time at least: tables have many.
    m_fields->setMinimumHeight(m_fields->horizontalHeader()->sizeHint().height()
                               + 8 * m_fields->verticalHeader()->defaultSectionSize() + 2 * m_fields->frameWidth());
    (new QVBoxLayout(fieldBox))->addWidget(m_fields);
    left->addWidget(treeBox, 3);
    left->addWidget(fieldBox, 2);
    top->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    auto *kindBox = new QGroupBox(QStringLiteral("选取抽样类型"));
    auto *kindLayout = new QVBoxLayout(kindBox);
    m_kinds = new QButtonGroup(this);
    for (int i = 0; i < kKindCaptions.size(); ++i) {
        auto *b = new QRadioButton(kKindCaptions[i]);
        m_kinds->addButton(b, i);
        kindLayout->addWidget(b);
    }
    auto *relBox = new QGroupBox(QStringLiteral("可靠性"));
    auto *relLayout = new QHBoxLayout(relBox);
    m_reliability = new QButtonGroup(this);
    for (int i = 0; i < kReliabilityCaptions.size(); ++i) {
        auto *b = new QRadioButton(kReliabilityCaptions[i]);
        m_reliability->addButton(b, i);
        relLayout->addWidget(b);
    }
    // Index 2, the same as the default of Choice::reliability.
    m_reliability->button(2)->setChecked(true);
    m_spinBox = new QGroupBox(QStringLiteral("误差%"));
    // The same range for PPS's 误差 and the other kinds' 允许错误率.
    static_assert(kPpsErrorRange.low == kTolerableRateRange.low && kPpsErrorRange.high == kTolerableRateRange.high);
    m_spin = new ui::RangeSpinBox(QStringLiteral("误差%"), kPpsErrorRange.low, kPpsErrorRange.high);
    m_spin->setValue(1);
    (new QVBoxLayout(m_spinBox))->addWidget(m_spin);
    m_listBox = new QGroupBox;
    m_list = new QListWidget;
    (new QVBoxLayout(m_listBox))->addWidget(m_list);
    m_sameVoucher = new QCheckBox(QStringLiteral("同张凭证"));
    auto *run = new QPushButton(QStringLiteral("执行抽样"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    right->addWidget(kindBox);
    right->addWidget(relBox);
    right->addWidget(m_spinBox);
    right->addWidget(m_listBox, 1);
    right->addWidget(m_sameVoucher);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addWidget(close);
    right->addLayout(buttons);
    top->addLayout(right, 2);
    resize(720, 520);

    // idClicked comes from user clicks only, so code that checks a button must call kindChanged()
    // itself, as the end of this constructor does.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this] { kindChanged(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { zshow3(); });
    // The discovery rates depend on the table, and loading another table's fields moves the
    // current cell, so this signal refreshes them. It also fires when only the field changes; the
    // list is then rebuilt and a picked rate is lost.
    connect(m_fields, &QTableWidget::currentCellChanged, this, [this] {
        if (m_kinds->checkedId() == 3)
            kindChanged();
    });
    connect(run, &QPushButton::clicked, this, [this] { executeSampling(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_kinds->button(0)->setChecked(true);
    // Runs while the tree is still empty, so it can only set up the widgets for the first kind;
    // treeshow() then loads the tables.
    kindChanged();
    treeshow();
}

// Shows the inputs the checked kind uses: PPS has no list, discovery has no spin box. The list is
// cleared first, so an entry picked for one kind never carries over to another, and a run without
// a new pick uses the kind's default.
void Tzppsf1::kindChanged()
{
    const int kind = m_kinds->checkedId();
    m_list->clear();
    m_listBox->setVisible(kind != 0);
    m_spinBox->setVisible(kind != 3);
    if (kind == 1) {
        m_listBox->setTitle(QStringLiteral("估计的错误率%"));
        m_list->addItems(attributeRates());
    } else if (kind == 2) {
        m_listBox->setTitle(QStringLiteral("估计可能的错误数"));
        for (int i = 1; i <= 30; ++i)
            m_list->addItem(QString::number(i));
    } else if (kind == 3) {
        // The rates of the chosen table's population class.
        m_listBox->setTitle(QStringLiteral("最大允许的错误率%"));
        QTreeWidgetItem *node = m_tree ? m_tree->currentItem() : nullptr;
        // Stays 0 when no table is chosen, when a group node is current, or when counting fails,
        // and discoveryRates() is then asked for the rates of 0.
        qint64 n = 0;
        try {
            if (node && node->parent())
                n = populationOf(targetOf(node), zfindklx(node));
        } catch (const db::DbError &) {
            // no data table: the first class's rates
        }
        m_list->addItems(discoveryRates(n));
    }
}

// Builds two levels: a root for each klx, with its number kept in UserRole, and the tables of that
// klx below it. Whether a node has a parent is how the other methods tell a table from a group.
void Tzppsf1::treeshow()
{
    m_tree->clear();
    // DISTINCT works on the pair, so a klx stored under two names would give two roots, each
    // listing the same tables.
    const auto kinds = m_db->rows("SELECT DISTINCT klx, klxname FROM zfind1v2 WHERE klx <> 4 AND klx <> 6 ORDER BY klx");
    QTreeWidgetItem *second = nullptr;
    for (const auto &k : kinds) {
        auto *root = new QTreeWidgetItem(m_tree, {k.value(1).toString()});
        root->setData(0, Qt::UserRole, k.value(0));
        for (const auto &t : m_db->rows("SELECT knamec FROM zfind1v2 WHERE klx = ?1 ORDER BY bh", {k.value(0)})) {
            auto *child = new QTreeWidgetItem(root, {t.value(0).toString()});
            // Keeps the first table met. A group without tables is passed over, and if no group
            // has one, nothing is selected and the field list is not loaded.
            if (!second)
                second = child;
        }
    }
    m_tree->expandAll();
    if (second) {
        // Making an item current does not emit itemClicked, so the fields have to be loaded by the
        // explicit call that follows.
        m_tree->setCurrentItem(second);
        zshow3();
    }
}

// Climbs to the root, where treeshow() stored the number, so it works from a table or a group
// node. A null item gives 0.
int Tzppsf1::zfindklx(QTreeWidgetItem *item) const
{
    while (item && item->parent())
        item = item->parent();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// The result is the knamec key for the catalogue and condition queries. The item must not be null;
// callers check that first.
QString Tzppsf1::targetOf(QTreeWidgetItem *item) const
{
    return firstPart(item->text(0));
}

// Loads the visible fields of the current table. A click on a group returns early and leaves the
// previous field list on screen.
void Tzppsf1::zshow3()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    // Emptying the table also drops the current cell. Without this, a reload with the cursor
    // already at (0, 0) would not count as a change, currentCellChanged would stay silent and the
    // discovery rates would remain those of the previous table.
    m_fields->setRowCount(0);
    const auto rows = m_db->rows("SELECT zdnamec, zdlxint FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 AND showyn = "
                                 "'是' ORDER BY zdbh",
                                 {targetOf(node), zfindklx(node)});
    m_fields->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_fields->setItem(i, 0, new QTableWidgetItem(rows[i].value(0).toString()));
        m_fields->setItem(i, 1, new QTableWidgetItem(rows[i].value(1).toString()));
    }
    if (!rows.isEmpty())
        m_fields->setCurrentCell(0, 0);
}

// Finds the physical table behind a catalogue name and counts its rows. A blank name or a missing
// table throws, so a returned 0 means a table that exists and is empty.
qint64 Tzppsf1::populationOf(const QString &target, int klx)
{
    // Every row of the target's table counts here, with a value or not.
    const QString table =
        m_db->scalar("SELECT knamee FROM zfind1v2 WHERE klx = ?1 AND knamec = ?2", {klx, target}).toString().trimmed();
    if (table.isEmpty() || !m_db->tableExists(table))
        throw ConditionError(QStringLiteral("查询对象“%1”没有数据表").arg(target));
    // An identifier cannot be bound as a parameter, so the name is quoted and joined into the
    // statement.
    return m_db->scalar("SELECT COUNT(*) FROM " + db::quoteIdentifier(table)).toLongLong();
}

// Works in stages: choices, then parameters, then the question about saved conditions, and only
// then the writes. Each refusal before the transaction therefore leaves zfind3v2 as it was.
bool Tzppsf1::executeSampling()
{
    QTreeWidgetItem *node = m_tree->itemFromIndex(ui::chosenRow(m_tree));
    const int row = ui::chosenRowNumber(m_fields);
    if (!ui::requireChosen(node && node->parent() && row >= 0, QStringLiteral("需抽样的库及字段"), this))
        return false;
    const QString target = targetOf(node);
    const int klx = zfindklx(node);
    const QString field = m_fields->item(row, 0)->text();
    const int kind = m_kinds->checkedId();
    // The spin box is hidden for discovery sampling and its value is not used there, so it must
    // not block the run.
    if (kind != 3 && m_spin->refuse(this))
        return false;
    if (kind == 0 && !isNumericType(m_fields->item(row, 1)->text().toInt())) {
        ui::Dialogs::information(QStringLiteral("PPS抽样只对数值型"), windowTitle(), this);
        return false;
    }
    const db::Doing doing(QStringLiteral("审计抽样"));
    // Declared outside the try block because it is needed after it. The guarded pointer turns null
    // if the window is destroyed in the meantime, which a plain pointer would not show.
    QPointer<QWidget> result;
    try {
        // Whole vouchers need a target whose lines name theirs: said before anything is asked.
        if (m_sameVoucher->isChecked())
            requireVoucherKeys(*m_db, klx, target, QStringLiteral("抽样"));
        Choice c{kind, m_reliability->checkedId(), m_spin->value(),
                 m_list->currentItem() ? m_list->currentItem()->text() : QString(), 0};
        // Counted only for discovery, the one kind that needs it, since it costs a query over the
        // whole table and can throw.
        if (kind == 3)
            c.population = populationOf(target, klx);
        const auto [word, text] = conditionFor(c);
        // Checked before the saved conditions go.
        if (kind == 0) {
            // The computed sizes are dropped. The calls are here for their exceptions, which reach
            // the catch below while the saved conditions are still untouched.
            const SamplingValues v = splitSamplingText(SamplingKind::Pps, text);
            ppsSize(v.v1, v.v2);
        } else {
            sampleSize(SamplingKind(kind), text);
        }
        // Rows written by earlier committed runs count as well, not only conditions the user
        // entered.
        const qint64 saved =
            m_db->scalar("SELECT COUNT(*) FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {target, klx}).toLongLong();
        if (saved > 0 &&
            !ui::confirmDestructive(QStringLiteral("“%1”已有%2条查询条件，执行抽样将以抽样条件替换它们，继续吗？")
                                      .arg(target)
                                      .arg(saved),
                                  windowTitle(), this))
            return false;
        // The saved conditions give way to the sampling condition only when
        // the sampling run succeeds.
        Tzfindf2 *w = nullptr;
        QString failure;
        {
            // The block sets the lifetime of the transaction: leaving it without commit, by a
            // failure message or an exception, brings the deleted rows back. It closes before the
            // warning is shown, so no transaction stays open while the user reads.
            db::Transaction tx(*m_db);
            m_db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {target, klx});
            // With the old rows gone, this is the single condition of the table, numbered 1. For
            // PPS with the default choices, zdtj holds "PPS" and zdtjvalue holds the result of
            // ppsText("2.5", "1").
            m_db->execute("INSERT INTO zfind3v2 (klx, andor, knamec, zdnamec, bh, zdtj, zdtjvalue) VALUES "
                          "(?1, 'and', ?2, ?3, 1, ?4, ?5)",
                          {klx, target, field, word, text});
            ResultWindowOptions options;
            options.quiet = true;  // the message comes once the conditions are back
            // Has to come after the INSERT, so that the window finds the new row, and before the
            // commit, so that its message can still decide whether the row is kept.
            w = openResultWindow(m_db, target, klx, m_sameVoucher->isChecked() ? 1 : 0, options);
            result = w;
            failure = w->message();
            if (failure.isEmpty())
                tx.commit();
        }
        if (!failure.isEmpty()) {
            // The result window stays open after a failure and serves as parent of the warning,
            // although the method reports false.
            ui::Dialogs::warning(failure, QStringLiteral("警告框"), w);
            return false;
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), windowTitle(), this);
        return false;
    }
    // A result shows: the dialog stays open for further runs, but no longer
    // holds the rest of the program (the toolbar, the result itself).
    if (isVisible() && windowModality() != Qt::NonModal) {
        // Qt applies a new modality only when a window is shown again, so it has to be hidden
        // first. Later runs find the dialog non-modal and skip this.
        hide();
        setWindowModality(Qt::NonModal);
        show();
        // Showing the dialog again can put it above the result, so the result is brought back to
        // the front.
        if (result) {
            result->window()->raise();
            result->window()->activateWindow();
        }
    }
    return true;
}

TWrandomizeF::TWrandomizeF(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("Wrandomize");
    setWindowTitle(QStringLiteral("随机数产生"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    m_numbers = new QRadioButton(QStringLiteral("生成此范围的随机数"));
    m_datesMode = new QRadioButton(QStringLiteral("生成此范围的随机日期"));
    m_numbers->setChecked(true);
    // One sign or digit and up to seven more digits, so at most 99999999, or 9999999 with a sign.
    // A lone "-" passes the mask and an empty box is possible while typing, which is why draw()
    // still checks the conversion.
    const QRegularExpression mask("[-+0-9][0-9]{0,7}");
    m_from = new QLineEdit("0");
    m_to = new QLineEdit("10000");
    for (QLineEdit *e : {m_from, m_to})
        e->setValidator(new QRegularExpressionValidator(mask, e));
    // Two years back from today; 29 February falls back to the 28th.
    const QDate today = QDate::currentDate();
    m_fromDate = new QDateEdit(today.addYears(-2));
    m_toDate = new QDateEdit(today);
    for (QDateEdit *d : {m_fromDate, m_toDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    m_count = new QLineEdit("100");
    // Seven digits fit an int with room to spare, so in draw() the conversion fails on an empty
    // box, not on a large count.
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,7}"), m_count));
    m_sorted = new QCheckBox(QStringLiteral("按大小排序"));
    form->addWidget(m_numbers, 0, 0);
    form->addWidget(m_from, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("至")), 0, 2);
    form->addWidget(m_to, 0, 3);
    form->addWidget(m_datesMode, 1, 0);
    form->addWidget(m_fromDate, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("至")), 1, 2);
    form->addWidget(m_toDate, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("随机样本个数：")), 2, 0);
    form->addWidget(m_count, 2, 1);
    form->addWidget(m_sorted, 2, 3);
    top->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEh1");
    m_dataset = new db::QueryModel(this);
    m_grid->setModel(m_dataset);
    m_grid->setPopupMenu([this](QMenu &menu) { gridMenu(menu); });
    top->addWidget(m_grid, 1);
    auto *statusLine = new QHBoxLayout;
    m_status = new QLabel;
    m_gauge = new QProgressBar;
    m_gauge->setRange(0, 100);
    m_gauge->hide();
    statusLine->addWidget(m_status, 1);
    statusLine->addWidget(m_gauge);
    top->addLayout(statusLine);
    resize(560, 520);

    // The two radio buttons exclude each other, so this one toggles on every switch of mode, and a
    // second connection would only repeat the work.
    connect(m_numbers, &QRadioButton::toggled, this, [this] { modeChanged(); });
    connect(ok, &QPushButton::clicked, this, [this] { draw(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sorting only queries the stored table again; the numbers drawn stay the same.
    connect(m_sorted, &QCheckBox::toggled, this, [this] { showTable(); });
    modeChanged();
}

void TWrandomizeF::modeChanged()
{
    const bool numbers = m_numbers->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to)})
        w->setEnabled(numbers);
    for (QWidget *w : {static_cast<QWidget *>(m_fromDate), static_cast<QWidget *>(m_toDate)})
        w->setEnabled(!numbers);
}

// Reads the inputs, fills wrandomize1 and shows it. It returns false on bad input or a database
// error, and the grid is then not refreshed.
bool TWrandomizeF::draw(std::optional<quint32> seed)
{
    // Returns false so that a check can report, reset the box and leave in one statement. The
    // reset values match those set in the constructor.
    auto bad = [this](QLineEdit *edit, const QString &reset) {
        ui::Dialogs::information(QStringLiteral("请输入正确的数值!"), windowTitle(), this);
        edit->setText(reset);
        return false;
    };
    bool ok = false;
    RandomDraw d;
    d.count = m_count->text().trimmed().toInt(&ok);
    if (!ok)
        return bad(m_count, "100");
    d.dates = m_datesMode->isChecked();
    if (d.dates) {
        // Reversed limits are swapped rather than refused, in the boxes as well, so the user sees
        // the range that is used.
        if (m_toDate->date() < m_fromDate->date()) {
            const QDate a = m_fromDate->date();
            m_fromDate->setDate(m_toDate->date());
            m_toDate->setDate(a);
        }
        d.fromDate = m_fromDate->date();
        d.toDate = m_toDate->date();
    } else {
        d.from = m_from->text().trimmed().toLongLong(&ok);
        if (!ok)
            return bad(m_from, "0");
        d.to = m_to->text().trimmed().toLongLong(&ok);
        if (!ok)
            return bad(m_to, "10000");
        if (d.to < d.from) {
            // Values and texts are swapped separately: 20 to 10 becomes d.from = 10 and d.to = 20,
            // and the boxes trade their texts as typed.
            std::swap(d.from, d.to);
            const QString a = m_from->text();
            m_from->setText(m_to->text());
            m_to->setText(a);
        }
    }
    // Override cursors stack, so this one needs exactly one restore. done() does it on both the
    // success and the error path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_gauge->setValue(0);
    m_gauge->show();
    m_status->setText(QStringLiteral("正在产生随机数"));
    auto done = [this] {
        m_status->clear();
        m_gauge->hide();
        QApplication::restoreOverrideCursor();
    };
    try {
        // The clock seed is computed even when a seed is given, and is then ignored.
        drawRandomize(*m_db, d, seed.value_or(timeOfDaySeed()), [this](int percent) {
            m_gauge->setValue(percent);
            // Lets the gauge repaint during the draw. User input is held back until later, since a
            // click on 确定 handled here would start a second draw inside this one.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError &e) {
        // Comes before the error dialog, so the user does not have to answer it under a wait
        // cursor.
        done();
        ui::Dialogs::error(e.message(), windowTitle(), this);
        return false;
    }
    done();
    showTable();
    return true;
}

// Shows whatever wrandomize1 holds, including numbers left from an earlier session. The
// constructor does not call it, so the grid starts empty until a draw or a change of the sort box.
void TWrandomizeF::showTable()
{
    if (!m_db->tableExists("wrandomize1")) {
        m_dataset->clear();
        return;
    }
    // The placeholder takes one of two fixed column names: Numb for order by size, AutoNo for the
    // order of drawing.
    m_dataset->setQuery(m_db, QStringLiteral("SELECT AutoNo, Numb FROM wrandomize1 ORDER BY %1")
                                  .arg(m_sorted->isChecked() ? "Numb" : "AutoNo"));
    // The model hands out rows in batches; the loop loads them all, so the grid and its menu
    // actions work on the full draw.
    while (m_dataset->canFetchMore({}))
        m_dataset->fetchMore({});
    m_dataset->setHeaderLabel(0, QStringLiteral("序号"));
    m_dataset->setHeaderLabel(1, m_datesMode->isChecked() ? QStringLiteral("随机日期") : QStringLiteral("随机数"));
    m_grid->view()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->setColumnWidths("120,200");
}

void TWrandomizeF::gridMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    // The model passed along has the sort order and header labels that showTable() last gave it.
    app::addCopyAndSendActions(menu, m_grid, m_dataset, m_db,
                               {Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper},
                               QStringLiteral("产生随机数"));
}

} // namespace ad::query
