/*
 * Builds the dialog in which a target's query conditions are put together from buttons and boxes,
 * and the read-only window that shows the resulting statement. The word and bracket buttons change
 * the boxes of the current entry; bsSkinButton17Click turns these into a ConditionRow and stores
 * it, after which showRecords reads the table again from the database. Both dialogs address their
 * rows by knamec and klx. expressionLines works from the stored rows, so an entry still in the
 * boxes is not part of the statement.
 */
#include "query/client_query_style.h"

#include "platform/ui/and_or_words.h"
#include "platform/ui/dialogs.h"
#include "query/condition_list.h"
#include "query/query_engine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::query {

Tzhccxf1::Tzhccxf1(db::DatabasePtr project, const QString &zhccx1_knamec, int zhccx1_klx, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_knamec(zhccx1_knamec), m_klx(zhccx1_klx)
{
    setObjectName("zhccxf1");
    setWindowTitle(QStringLiteral("鹤川查询方式"));
    auto *layout = new QHBoxLayout(this);

    auto *pickBox = new QGroupBox(QStringLiteral("选取字段"), this);
    auto *pickLayout = new QVBoxLayout(pickBox);
    fields = new QListWidget(pickBox);
    fields->setObjectName("DBGridEh1");
    pickLayout->addWidget(fields);
    layout->addWidget(pickBox, 1);

    auto *middle = new QVBoxLayout;
    auto *current = new QGroupBox(QStringLiteral("当前设置"), this);
    auto *currentLayout = new QHBoxLayout(current);
    // Adds the box to the row as it is created, so the order of the calls is the order on screen.
    // This is why valueBox is added between the calls for compareBox and closeBox.
    auto edit = [&](const char *name, int width) {
        auto *e = new QLineEdit(current);
        e->setObjectName(name);
        e->setFixedWidth(width);
        currentLayout->addWidget(e);
        return e;
    };
    andorBox = edit("Edit1", 40);
    openBox = edit("Edit2", 30);
    fieldBox = edit("Edit3", 110);
    compareBox = edit("Edit4", 50);
    valueBox = new QComboBox(current);
    valueBox->setObjectName("ComboBox1");
    // Editable, so that a free value can be typed as well as one of the field names loaded at the
    // end of the constructor.
    valueBox->setEditable(true);
    valueBox->setMinimumWidth(120);
    currentLayout->addWidget(valueBox);
    closeBox = edit("Edit5", 30);
    middle->addWidget(current);

    auto *keys = new QGridLayout;
    const std::pair<const char *, QString> words[] = {
        {"bsSkinButton1", "="},  {"bsSkinButton2", ">"},  {"bsSkinButton9", "<"},
        {"bsSkinButton3", "<>"}, {"bsSkinButton5", ">="}, {"bsSkinButton6", "<="},
        {"bsSkinButton7", QStringLiteral("含")}, {"bsSkinButton8", QStringLiteral("象")}};
    int n = 0;
    for (const auto &[name, word] : words) {
        auto *b = new QPushButton(word, this);
        b->setObjectName(name);
        // The word is copied into the handler, since the array is gone by the time a button is
        // clicked.
        connect(b, &QPushButton::clicked, this, [this, w = word] { compareBox->setText(w); });
        // Eight words at four to a row fill rows 0 and 1; n = 4, for example, gives row 1, column
        // 0. The keys below start at row 2, so a ninth word would land in the same cell as the
        // first of them.
        keys->addWidget(b, n / 4, n % 4);
        ++n;
    }
    auto key = [&](const char *name, const QString &caption, int row, int column, auto &&act) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, act);
        keys->addWidget(b, row, column);
    };
    key("bsSkinButton4", QStringLiteral("并且"), 2, 0, [this] { andorBox->setText(ui::andOrShown("and")); });
    key("bsSkinButton10", QStringLiteral("或者"), 2, 1, [this] { andorBox->setText(ui::andOrShown("or")); });
    // A second click takes the bracket away again. The caption is full-width, but the box holds
    // the plain "(" that bsSkinButton17Click compares with.
    key("bsSkinButton16", QStringLiteral("（"), 2, 2,
        [this] { openBox->setText(openBox->text().isEmpty() ? "(" : QString()); });
    key("bsSkinButton15", QStringLiteral("）"), 2, 3,
        [this] { closeBox->setText(closeBox->text().isEmpty() ? ")" : QString()); });
    key("bsSkinButton17", QStringLiteral("增加"), 3, 0, [this] { bsSkinButton17Click(); });
    key("bsSkinButton18", QStringLiteral("清除"), 3, 1, [this] { bsSkinButton18Click(); });
    key("bsSkinButton11", QStringLiteral("表达式"), 3, 2, [this] { bsSkinButton11Click(); });
    middle->addLayout(keys);

    auto *recordBox = new QGroupBox(QStringLiteral("条件记录"), this);
    auto *recordLayout = new QVBoxLayout(recordBox);
    records = new QTableWidget(0, 7, recordBox);
    records->setObjectName("DBGridEh2");
    records->setHorizontalHeaderLabels({QStringLiteral("与/或"), QStringLiteral("括弧"), QStringLiteral("字段名称"),
                                        QStringLiteral("条件"), QStringLiteral("值"), QStringLiteral("括弧"), "bh"});
    const int widths[] = {40, 30, 110, 80, 100, 30};
    for (int c = 0; c < 6; ++c)
        records->setColumnWidth(c, widths[c]);
    records->setColumnHidden(6, true);
    records->verticalHeader()->hide();
    records->setEditTriggers(QAbstractItemView::NoEditTriggers);
    records->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(records, &QTableWidget::cellClicked, this, [this](int row, int) { recordClicked(row); });
    recordLayout->addWidget(records);
    middle->addWidget(recordBox, 1);
    layout->addLayout(middle, 3);

    connect(fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { fieldBox->setText(item->text()); });
    // Runs after the widgets exist, because it fills them. A database error is shown and the
    // dialog still opens, with whatever was loaded before it.
    try {
        const QStringList shown = shownFieldNames(*m_db, m_knamec, m_klx);
        fields->addItems(shown);
        valueBox->addItems(shown);
        // Filling an empty combo box selects its first item; without this a field name would pass
        // for a value the user had entered.
        valueBox->setCurrentText(QString());
        showRecords();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    resize(900, 480);
}

// The match is exact, so the bracket buttons are found by their full-width captions. Nested
// widgets are searched too, and nullptr comes back when no caption fits.
QPushButton *Tzhccxf1::button(const QString &caption) const
{
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void Tzhccxf1::showRecords()
{
    // Read before the table is touched, so the old rows stay on screen if the query throws.
    const QVector<ConditionRow> rows = conditionRows(*m_db, m_knamec, m_klx);
    records->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const ConditionRow &c = rows[r];
        // A flag of "1" shows as a bracket and another value as an empty cell. The order must
        // match the header labels and the column numbers used in recordClicked.
        const QStringList cells = {ui::andOrShown(c.andor), c.kh1 == "1" ? "(" : QString(), c.zdnamec, c.zdtj, c.zdtjvalue,
                                   c.kh2 == "1" ? ")" : QString(), QString::number(c.bh)};
        for (int k = 0; k < cells.size(); ++k)
            records->setItem(r, k, new QTableWidgetItem(cells[k]));
    }
}

// Field, comparison and value are required, and the first one missing is named; link and brackets
// are optional. An empty link box with "(", a field, ">" and 100 gives andor "and", kh1 "1" and an
// empty kh2.
void Tzhccxf1::bsSkinButton17Click()
{
    const QString value = valueBox->currentText();
    QString missing;
    if (fieldBox->text().isEmpty())
        missing = QStringLiteral("请双击选取字段");
    else if (compareBox->text().isEmpty())
        missing = QStringLiteral("请选取条件比较符");
    else if (value.isEmpty())
        missing = QStringLiteral("请选取比较值");
    if (!missing.isEmpty()) {
        ui::Dialogs::information(missing, QStringLiteral("信息"), this);
        return;
    }
    ConditionRow row;
    row.andor = andorBox->text().isEmpty() ? QStringLiteral("and") : ui::andOrStored(andorBox->text());
    row.kh1 = openBox->text() == "(" ? "1" : "";
    row.kh2 = closeBox->text() == ")" ? "1" : "";
    row.zdnamec = fieldBox->text();
    row.zdtj = compareBox->text();
    row.zdtjvalue = value;
    try {
        appendCondition(*m_db, m_knamec, m_klx, row);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        // Leaves the boxes as they are after a failed write, so the entry can be tried again.
        return;
    }
    bsSkinButton18Click();
    showRecords();
}

void Tzhccxf1::bsSkinButton18Click()
{
    for (QLineEdit *e : {andorBox, openBox, fieldBox, compareBox, closeBox})
        e->clear();
    valueBox->setCurrentText(QString());
}

void Tzhccxf1::bsSkinButton11Click()
{
    Tzhccxf2 view(m_db, m_knamec, m_klx, this);
    view.exec();
}

// Copies a stored row into the boxes as the start of a new entry. Its bh is not taken along, so a
// following 增加 passes on a row with no link to the clicked one.
void Tzhccxf1::recordClicked(int row)
{
    if (row < 0 || row >= records->rowCount())
        return;
    auto text = [&](int column) { return records->item(row, column)->text(); };
    andorBox->setText(ui::andOrShown(text(0)));
    openBox->setText(text(1));
    fieldBox->setText(text(2));
    compareBox->setText(text(3));
    valueBox->setCurrentText(text(4));
    closeBox->setText(text(5));
}

QStringList expressionLines(db::Database &project, const QString &knamec, int klx)
{
    // Swap the sampling run for one that draws nothing while the statement
    // is only being shown.
    SamplingRun saved = Tzqueryrunf1::samplingRun();
    // samplingRun gives a reference to a shared slot, so this assignment also affects real queries
    // until it is undone.
    Tzqueryrunf1::samplingRun() = [](db::Database &, const SamplingRequest &) {
        return SamplingOutcome{false, {}, QStringLiteral("抽样条件在执行查询时才抽取样本")};
    };
    // Puts the saved run back whenever the function is left, including when zgetsql throws;
    // otherwise later queries would go on without drawing samples.
    struct Restore {
        SamplingRun &slot;
        SamplingRun saved;
        ~Restore() { slot = std::move(saved); }
    } restore{Tzqueryrunf1::samplingRun(), std::move(saved)};
    const BuiltQuery q = queryBuilder().zgetsql(project, 0, klx, knamec);
    QStringList lines = q.statement;
    // The statement leaves out what it could not pair; say so under it.
    if (!q.droppedBrackets.isEmpty())
        lines << QString() << q.droppedBrackets;
    return lines;
}

// The text is built once from the rows stored at that moment, and the project is not kept, so an
// open window does not follow later changes.
Tzhccxf2::Tzhccxf2(db::DatabasePtr project, const QString &zhccx2_knamec, int zhccx2_klx, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("zhccxf2");
    setWindowTitle(QStringLiteral("查询表达式"));
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1);
    try {
        Memo1->setPlainText(expressionLines(*project, zhccx2_knamec, zhccx2_klx).join('\n'));
    } catch (const db::DbError &e) {
        // The error takes the place of the statement in the text area, with no separate dialog.
        Memo1->setPlainText(e.message());
    }
    resize(560, 380);
}

} // namespace ad::query
