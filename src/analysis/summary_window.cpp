/*
 * Builds the three-page window over SummaryAnalysis and passes what the user does on to it. The
 * definition lives in the project's tables: a choice or edit is written there at once, and the
 * lists and grids are then read back from it where needed. zini is the common reset, run at the
 * first show, after new items and after a report, and it refills the pages in a fixed order.
 * m_loading keeps the filling of the grids from being taken for edits, and lastClickedGrid decides
 * where a double-clicked field goes. Calls into the analysis run inside guarded, which turns its
 * errors into dialogs.
 */
#include "analysis/summary_window.h"
#include "app/data_changed_line.h"
#include "app/stale_ledger_line.h"

#include "books/account_inquiry.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Without the editable flag the cell takes no text, only a tick.
QTableWidgetItem *checkItem(bool on)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Keeps the record's bh in the user role, where saving and deleting a row find it again; the row
// number alone would not identify the record.
QTableWidgetItem *textItem(const QString &text, int bh)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(Qt::UserRole, bh);
    return item;
}

} // namespace

// The project parameter has already been moved into the base class when m_analysis is built, so
// the database is taken from project() instead.
Tzxmhzf1::Tzxmhzf1(db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool("汇总分析"), std::move(project), parent), m_analysis(*this->project())
{
    setObjectName("zxmhzf1");
    m_pages = new QTabWidget(this);
    buildPage1();
    buildPage2();
    buildPage3();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_pages);
    resize(860, 560);
    // Page 2 is refreshed each time it is opened, because the table on page 1 may have changed
    // since. The other two pages are filled by zini and by their own actions.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            showPage2();
    });
}

void Tzxmhzf1::buildPage1()
{
    auto *page = new QWidget;
    m_tables = new QComboBox(page);
    m_tables->setObjectName("ComboBox1");
    m_main = new QComboBox(page);
    m_main->setObjectName("ComboBox2");
    m_secondary = new QComboBox(page);
    m_secondary->setObjectName("ComboBox3");
    auto *make = button("Button1", QStringLiteral("生成项目"), page);
    m_mainItem = new QRadioButton(QStringLiteral("主项目"), page);
    m_secondaryItem = new QRadioButton(QStringLiteral("副项目"), page);
    // Ticked before toggled is connected further down, so showValues does not run while the lists
    // it fills are still missing.
    m_mainItem->setChecked(true);
    m_unchosen = new QListWidget(page);
    m_unchosen->setObjectName("DBGrid1");
    m_chosen = new QListWidget(page);
    m_chosen->setObjectName("DBGrid2");
    auto *all = button("Button2", ">>", page);
    auto *none = button("Button3", "<<", page);
    m_filterText = new QLineEdit(page);
    m_filterText->setObjectName("Edit1");
    m_filterKinds = new QButtonGroup(page);
    auto *filterBox = new QGroupBox(QStringLiteral("筛选"), page);
    auto *filterLay = new QHBoxLayout(filterBox);
    filterLay->addWidget(m_filterText);
    int id = 0;
    // The ids count from 0 in the order of ValueFilter, and filterClick casts the checked id
    // straight to it: 大于 gets 3, which is Greater. Both orders must change together.
    for (const char *kind : {"等于", "象", "包含", "大于", "小于"}) {
        auto *r = new QRadioButton(QString::fromUtf8(kind), filterBox);
        m_filterKinds->addButton(r, id++);
        filterLay->addWidget(r);
    }
    // The group is exclusive, so with one button ticked from the start checkedId() never returns
    // -1.
    m_filterKinds->button(0)->setChecked(true);
    auto *run = button("Button4", QStringLiteral("执行"), filterBox);
    filterLay->addWidget(run);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("选取数据库"), page), 0, 0);
    form->addWidget(m_tables, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("选取主项目字段"), page), 1, 0);
    form->addWidget(m_main, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("选取副项目字段"), page), 2, 0);
    form->addWidget(m_secondary, 2, 1);
    form->addWidget(make, 2, 2);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_mainItem);
    radios->addWidget(m_secondaryItem);
    radios->addStretch();
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(all);
    middle->addWidget(none);
    middle->addStretch();
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("待选项目"), page));
    left->addWidget(m_unchosen);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("选定项目"), page));
    right->addWidget(m_chosen);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    auto *lay = new QVBoxLayout(page);
    lay->addLayout(form);
    lay->addLayout(radios);
    lay->addLayout(lists, 1);
    lay->addWidget(filterBox);
    m_pages->addTab(page, QStringLiteral("第一步：生成汇总项目"));

    // activated is sent only for a choice by the user. When zini sets the table itself, it has to
    // call ComboBox1Change on its own.
    connect(m_tables, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(make, &QPushButton::clicked, this, [this] { Button1Click(); });
    // One connection is enough: the two radio buttons exclude each other, so choosing either one
    // toggles this one.
    connect(m_mainItem, &QRadioButton::toggled, this, [this] { showValues(); });
    // text() hands over a copy, which matters because showValues deletes the clicked item when it
    // clears the lists.
    connect(m_unchosen, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { moveValue(true, item->text()); });
    connect(m_chosen, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { moveValue(false, item->text()); });
    connect(all, &QPushButton::clicked, this, [this] { chooseAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { chooseAll(false); });
    connect(run, &QPushButton::clicked, this, [this] { filterClick(); });
}

void Tzxmhzf1::buildPage2()
{
    auto *page = new QWidget;
    m_fieldList = new QListWidget(page);
    m_fieldList->setObjectName("DBGrid4");
    m_fieldList->setFixedWidth(170);
    m_fields = new QTableWidget(0, 3, page);
    m_fields->setObjectName("DBGridEh5");
    m_fields->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("汇总"), QStringLiteral("排序")});
    m_conditions = new QTableWidget(0, 4, page);
    m_conditions->setObjectName("DBGridEh6");
    m_conditions->setHorizontalHeaderLabels(
        {QStringLiteral("andor"), QStringLiteral("字段"), QStringLiteral("条件"), QStringLiteral("值")});
    // Custom menus make the grids send customContextMenuRequested, which deleteMenu below depends
    // on. Selecting whole rows still leaves a current cell, and addField uses its column.
    for (QTableWidget *t : {m_fields, m_conditions}) {
        t->verticalHeader()->hide();
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    auto *grids = new QVBoxLayout;
    grids->addWidget(new QLabel(QStringLiteral("报告字段"), page));
    grids->addWidget(m_fields, 1);
    grids->addWidget(new QLabel(QStringLiteral("报告条件"), page));
    grids->addWidget(m_conditions, 1);
    auto *fieldSide = new QVBoxLayout;
    fieldSide->addWidget(new QLabel(QStringLiteral("字段（双击加入上次点过的表格）"), page));
    fieldSide->addWidget(m_fieldList, 1);
    auto *lay = new QHBoxLayout(page);
    lay->addLayout(fieldSide);
    lay->addLayout(grids, 1);
    m_pages->addTab(page, QStringLiteral("第二步：设置报告条件"));

    connect(m_fieldList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *i) { addField(i->text()); });
    // A press anywhere on a grid, an empty one included, makes it the target.
    m_fields->viewport()->installEventFilter(this);
    // Mouse presses in a table go to its viewport, so a filter on the table itself would miss
    // them.
    m_conditions->viewport()->installEventFilter(this);
    // Also sent when the program fills the cells; saveFieldRow tells the two apart by m_loading.
    connect(m_fields, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) { saveFieldRow(i->row()); });
    connect(m_conditions, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *i) { saveConditionRow(i->row()); });
    // Gives either grid its delete menu. The inner functions copy the grid and the flag, since
    // they run long after this one has ended.
    auto deleteMenu = [this](QTableWidget *grid, bool conditions) {
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, conditions](const QPoint &p) {
            ui::takeRowAt(grid, p);
            QMenu menu;
            menu.addAction(QStringLiteral("删除"), this, [this, grid, conditions] {
                const int row = ui::chosenRowNumber(grid);
                if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的行"), this))
                    return;
                // Column 1 carries the bh in both grids. In the field grid that is a tick box
                // cell, which is why loadPage2Grids stores the bh there as well.
                const int bh = grid->item(row, 1)->data(Qt::UserRole).toInt();
                guarded([&] {
                    if (conditions)
                        m_analysis.deleteCondition(bh);
                    else
                        m_analysis.deleteReportField(bh);
                });
                // Runs after a failed delete too, so that the grid shows what is really stored.
                loadPage2Grids();
            });
            // exec returns only when the menu is closed, so the menu can live on the stack and its
            // action still runs in time.
            menu.exec(grid->viewport()->mapToGlobal(p));
        });
    };
    deleteMenu(m_fields, false);
    deleteMenu(m_conditions, true);
}

void Tzxmhzf1::buildPage3()
{
    auto *page = new QWidget;
    m_values = new QListWidget(page);
    m_values->setObjectName("ListBox3");
    m_values->setFixedWidth(170);
    auto *make = button("Button5", QStringLiteral("生成报告"), page);
    m_gauge = new QProgressBar(page);
    m_gauge->setObjectName("Gauge1");
    m_gauge->hide();
    m_detail = new QRadioButton(QStringLiteral("明细"), page);
    m_summary = new QRadioButton(QStringLiteral("汇总"), page);
    m_detail->setChecked(true);
    m_unique = new QCheckBox(QStringLiteral("副项目唯一"), page);
    m_unique->setObjectName("CheckBox1");
    m_report = addResultGrid("DBGridEh3");
    auto *top = new QHBoxLayout;
    top->addWidget(make);
    top->addWidget(m_detail);
    top->addWidget(m_summary);
    top->addWidget(m_unique);
    top->addWidget(m_gauge, 1);
    top->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(m_report, 1);
    auto *lay = new QHBoxLayout(page);
    lay->addWidget(m_values);
    lay->addLayout(right, 1);
    m_pages->addTab(page, QStringLiteral("第三步：生成报告"));

    connect(make, &QPushButton::clicked, this, [this] { generateReport(); });
    // Sends -1 when no row is current; showReport then has no detail table to show and empties the
    // grid.
    connect(m_values, &QListWidget::currentRowChanged, this, [this] { showReport(); });
    // clicked comes once for each click, while toggled would come from both buttons and load the
    // report twice if both were connected to it.
    connect(m_detail, &QRadioButton::clicked, this, [this] { showReport(); });
    connect(m_summary, &QRadioButton::clicked, this, [this] { showReport(); });
    // Goes further only if the report has a column 科目编号; in other reports a double click does
    // nothing.
    connect(m_report, &ui::DataGrid::rowDoubleClicked, this, [this](int row) {
        const int c = m_report->columnIndex(QStringLiteral("科目编号"));
        if (c >= 0)
            books::lcz(m_report->value(row, c).toString());
    });
}

// Runs the work at once and returns true only if it finished. SummaryError is shown as a warning
// and DbError as an error with its full text; other exceptions pass through. What the work did to
// the widgets before failing stays, so callers that must not go on have to check the result.
bool Tzxmhzf1::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const SummaryError &e) {
        ui::Dialogs::warning(e.message, {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    return false;
}

void Tzxmhzf1::showEvent(QShowEvent *e)
{
    AnalysisWindow::showEvent(e);
    // A window is shown again after being hidden, and running zini then would throw away the page
    // and the report the user had open.
    if (m_shown)
        return;
    m_shown = true;
    bool any = false;
    // A database error leaves any at false, so the window closes in that case too, after both
    // messages.
    guarded([&] { any = m_analysis.hasTables(); });
    if (!any) {
        ui::Dialogs::information(QStringLiteral("没有可查询数据库"), {}, this);
        // Closed once the show has finished.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    zini();
}

// Only notes which grid was pressed and passes the event on, so the press still selects a cell.
// The value stays 0 until the first press.
bool Tzxmhzf1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_fields->viewport())
            lastClickedGrid = 1;
        else if (watched == m_conditions->viewport())
            lastClickedGrid = 2;
    }
    return AnalysisWindow::eventFilter(watched, event);
}

// Brings the window back to the stored definition. The target grid is forgotten as well, so a
// field double-clicked before either grid is pressed is not added anywhere.
void Tzxmhzf1::zini()
{
    lastClickedGrid = 0;
    m_loading = true;
    guarded([&] {
        m_tables->clear();
        m_tables->addItems(m_analysis.tableList());
        m_pages->setCurrentIndex(0);
        m_values->clear();
        m_values->addItems(m_analysis.chosenMainValues());
        const QStringList last = m_analysis.lastDefinition();
        // The table has to come first: ComboBox1Change fills both field lists from it and clears
        // their selection, so the main and secondary field can only be set afterwards. A name that
        // is no longer in a list gives -1, which leaves the box empty.
        m_tables->setCurrentIndex(m_tables->findText(last.value(0)));
        ComboBox1Change();
        m_main->setCurrentIndex(m_main->findText(last.value(1)));
        // The list begins with a blank entry that findText would find for an empty name; -1 keeps
        // the box unselected instead.
        m_secondary->setCurrentIndex(last.value(2).isEmpty() ? -1 : m_secondary->findText(last.value(2)));
    });
    m_loading = false;
    // Comes after the flag is cleared because loadPage2Grids sets and clears m_loading itself.
    loadPage2Grids();
    showValues();
    // The grid may still show a report of the previous definition.
    m_report->clear();
}

void Tzxmhzf1::ComboBox1Change()
{
    guarded([&] {
        // Read before the boxes are cleared, so a failing query leaves the old field names in
        // place.
        const QStringList fields = m_analysis.fields(m_tables->currentText());
        m_main->clear();
        m_secondary->clear();
        m_main->addItems(fields);
        // The blank entry lets the user take back a secondary field; only the main one is
        // required.
        m_secondary->addItem(QString());
        m_secondary->addItems(fields);
        m_main->setCurrentIndex(-1);
        m_secondary->setCurrentIndex(-1);
    });
}

void Tzxmhzf1::Button1Click()
{
    // The items are the chosen table's: a ledger table's or the vouchers'.
    const app::ReadingFor reading(this);
    // Two outcomes are kept apart: guarded reports an exception, made a table or main field that
    // does not resolve. In the second case nothing was generated, so the window stays as it is,
    // without a message.
    bool made = false;
    if (guarded([&] {
            made = m_analysis.generateItems(m_tables->currentText(), m_main->currentText(), m_secondary->currentText());
        }) &&
        made)
        zini();
}

void Tzxmhzf1::showValues()
{
    // The item number the analysis uses: 1 for the main item, 2 for the secondary one.
    const int lx = m_secondaryItem->isChecked() ? 2 : 1;
    guarded([&] {
        m_unchosen->clear();
        m_chosen->clear();
        m_unchosen->addItems(m_analysis.values(lx, false));
        m_chosen->addItems(m_analysis.values(lx, true));
    });
}

// Changes one value of the item on show and reads both lists again, which keeps them in the order
// of values() instead of adding the value at the end.
void Tzxmhzf1::moveValue(bool intoChosen, const QString &value)
{
    guarded([&] { m_analysis.choose(m_secondaryItem->isChecked() ? 2 : 1, value, intoChosen); });
    showValues();
}

// Acts on the item whose radio button is ticked; the values of the other item keep their state.
void Tzxmhzf1::chooseAll(bool chosen)
{
    guarded([&] { m_analysis.chooseAll(m_secondaryItem->isChecked() ? 2 : 1, chosen); });
    showValues();
}

void Tzxmhzf1::filterClick()
{
    if (m_filterText->text().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先输入筛选的内容"), {}, this);
        return;
    }
    // Unlike the arrows, this changes the values of both items, also of the one not on show. Text
    // that is no number, given with 大于 or 小于, comes back as a SummaryError and appears as a
    // warning.
    guarded([&] { m_analysis.filter(m_filterText->text(), ValueFilter(m_filterKinds->checkedId())); });
    showValues();
}

void Tzxmhzf1::showPage2()
{
    m_fieldList->clear();
    // Without a table there are no fields to offer, but the stored fields and conditions are still
    // loaded.
    if (!m_tables->currentText().isEmpty())
        guarded([&] { m_fieldList->addItems(m_analysis.fields(m_tables->currentText())); });
    loadPage2Grids();
}

void Tzxmhzf1::loadPage2Grids()
{
    // setItem, setData and setCheckState make the tables send itemChanged. Without the flag, each
    // cell filled here would write its record back, in part from rows that are not complete yet.
    m_loading = true;
    guarded([&] {
        const QVector<ReportField> fields = m_analysis.reportFields();
        // Surplus rows go with their items; in the rows that stay, setItem and setCellWidget
        // replace and delete the old contents.
        m_fields->setRowCount(int(fields.size()));
        for (int r = 0; r < fields.size(); ++r) {
            m_fields->setItem(r, 0, textItem(fields[r].zdnamec, fields[r].bh));
            m_fields->setItem(r, 1, checkItem(fields[r].hzzd));
            m_fields->setItem(r, 2, checkItem(fields[r].pxzd));
            // Deleting reads the bh from column 1 in both grids, so the tick box carries it too.
            m_fields->item(r, 1)->setData(Qt::UserRole, fields[r].bh);
        }
        const QVector<ReportCondition> conditions = m_analysis.conditions();
        m_conditions->setRowCount(int(conditions.size()));
        for (int r = 0; r < conditions.size(); ++r) {
            const ReportCondition &c = conditions[r];
            // A tick means "and". Anything but "or" shows as ticked, and saveConditionRow writes
            // the two words back the same way.
            m_conditions->setItem(r, 0, checkItem(c.andor != "or"));
            m_conditions->setItem(r, 1, textItem(c.zdnamec, c.bh));
            auto *op = new QComboBox;
            op->addItems(conditionOperators());
            op->setCurrentIndex(op->findText(c.zdtj));
            auto *value = new QComboBox;
            // Editable because the value may be typed text, one of the two item names offered, or
            // a reference to another field that addField puts in.
            value->setEditable(true);
            value->addItems({kMainItem, kSecondaryItem});
            value->setCurrentText(c.zdtjval);
            m_conditions->setCellWidget(r, 2, op);
            m_conditions->setCellWidget(r, 3, value);
            // Connected after the first values are set, so filling does not save. The row number
            // is fixed in the connection and stays right because each reload makes new boxes. In
            // the editable box each keystroke is saved, so half-typed values are stored until the
            // text is complete.
            connect(op, &QComboBox::currentTextChanged, this, [this, r] { saveConditionRow(r); });
            connect(value, &QComboBox::currentTextChanged, this, [this, r] { saveConditionRow(r); });
        }
    });
    // The shares are 45, 10 and 10 of 65: a width of 650 gives 450, 100 and 100. The minimum of
    // 200 keeps the columns readable while the page has no real width yet.
    const int w = qMax(200, m_fields->viewport()->width());
    m_fields->setColumnWidth(0, w * 45 / 65);
    m_fields->setColumnWidth(1, w * 10 / 65);
    m_fields->setColumnWidth(2, w * 10 / 65);
    // The four columns take 10, 35, 10 and 35 percent, so a tenth of the width stays free: at 300
    // they are 30, 105, 30 and 105.
    const int cw = qMax(300, m_conditions->viewport()->width());
    m_conditions->setColumnWidth(0, cw / 10);
    m_conditions->setColumnWidth(1, cw * 35 / 100);
    m_conditions->setColumnWidth(2, cw / 10);
    m_conditions->setColumnWidth(3, cw * 35 / 100);
    // Reached after a database error too, since guarded catches it; a flag left set would silently
    // stop all further saving.
    m_loading = false;
}

// Writes the whole row, not just the changed cell. The test for the last column skips rows that
// are not filled completely.
void Tzxmhzf1::saveFieldRow(int row)
{
    if (m_loading || row < 0 || !m_fields->item(row, 2))
        return;
    ReportField f{m_fields->item(row, 0)->data(Qt::UserRole).toInt(), m_fields->item(row, 0)->text(),
                  m_fields->item(row, 1)->checkState() == Qt::Checked,
                  m_fields->item(row, 2)->checkState() == Qt::Checked};
    guarded([&] { m_analysis.updateReportField(f); });
}

void Tzxmhzf1::saveConditionRow(int row)
{
    if (m_loading || row < 0 || !m_conditions->item(row, 1))
        return;
    // Operator and value sit in cell widgets, not in items, so they are read from the boxes; if
    // one is missing, an empty text is stored.
    auto *op = qobject_cast<QComboBox *>(m_conditions->cellWidget(row, 2));
    auto *value = qobject_cast<QComboBox *>(m_conditions->cellWidget(row, 3));
    ReportCondition c{m_conditions->item(row, 1)->data(Qt::UserRole).toInt(),
                      m_conditions->item(row, 0)->checkState() == Qt::Checked ? QStringLiteral("and")
                                                                               : QStringLiteral("or"),
                      m_conditions->item(row, 1)->text(), op ? op->currentText() : QString(),
                      value ? value->currentText() : QString()};
    guarded([&] { m_analysis.updateCondition(c); });
}

// Adds the field to the grid pressed last: a report field for 1, a condition for 2, nothing for 0.
// The table chosen on page 1 is part of the reference, so a report can hold fields of several
// tables.
void Tzxmhzf1::addField(const QString &field)
{
    const QString entry = m_tables->currentText();
    if (entry.isEmpty())
        return;
    guarded([&] {
        if (lastClickedGrid == 1) {
            m_analysis.addReportField(entry, field);
        } else if (lastClickedGrid == 2) {
            // On the 值 cell of a condition: compare with this field.
            const int row = m_conditions->currentRow();
            if (row >= 0 && m_conditions->currentColumn() == 3) {
                // Setting the text is enough to store it, because the box's currentTextChanged
                // calls saveConditionRow. The text has the form table entry, dot, field, as in
                // 中间库-明细.序号.
                if (auto *value = qobject_cast<QComboBox *>(m_conditions->cellWidget(row, 3)))
                    value->setCurrentText(entry + "." + field);
                // Leaves only the function given to guarded; the grids are still reloaded below.
                return;
            }
            m_analysis.addCondition(entry, field);
        }
    });
    loadPage2Grids();
}

// Runs the report and then shows its first detail table. After a failure the bar is hidden and the
// page stays as it was, so the user can correct the definition.
void Tzxmhzf1::generateReport()
{
    m_gauge->setValue(1);
    m_gauge->show();
    const bool ok = guarded([&] {
        const app::ComputingFor computing(m_report, *project());
        m_analysis.generateReport(m_unique->isChecked(), [this](int p) {
            m_gauge->setValue(p);
            // Lets the bar repaint during the long run. User input is held back, so a second click
            // on 生成报告 cannot start another run inside this one.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    m_gauge->hide();
    if (!ok)
        return;
    // zini fills the value list anew but also goes back to the first page and clears the report,
    // so the page and the row are set after it.
    zini();
    m_pages->setCurrentIndex(2);
    if (m_values->count() > 0)
        m_values->setCurrentRow(0);
}

// The row in the value list is the number of the detail table, so the third value shows zhztblmx2.
// This holds because chosenMainValues() has the order of those tables. With 汇总 ticked the row does
// not matter.
void Tzxmhzf1::showReport()
{
    QString sql;
    guarded([&] {
        sql = m_summary->isChecked() ? m_analysis.summarySql()
                                     : (m_values->currentRow() >= 0 ? m_analysis.detailSql(m_values->currentRow())
                                                                    : QString());
    });
    // Empty when no value is selected or the table does not exist, for example before the first
    // report.
    if (sql.isEmpty()) {
        m_report->clear();
        return;
    }
    if (!guarded([&] { m_report->load(sql); }))
        return;
    // 8 pixels per byte of the name as the old code page counts them.
    const QStringList names = m_report->columnNames();
    for (int c = 0; c < names.size(); ++c) {
        int bytes = 0;
        for (QChar ch : names[c])
            bytes += ch.unicode() < 0x80 ? 1 : 2;
        // Floating columns get a fixed 120. Otherwise 主汇总编码 counts as 10 bytes and gets 80 pixels,
        // while 编码 with 4 bytes would get 32 and is raised to 48.
        m_report->view()->setColumnWidth(c, m_report->isFloating(c) ? 120 : qMax(48, bytes * 8));
    }
}

} // namespace ad::analysis
