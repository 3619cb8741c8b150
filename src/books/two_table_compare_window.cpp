/*
 * Lets the user set up a comparison of two tables by dragging field names, and shows the joined
 * rows. Field lists produce a drag payload, the grids decode it and hand it to callbacks set by
 * the set-up window, and the change goes through TwoTableCompare into the project database, from
 * which the grids are refilled. The database thus holds the state and the widgets are a view of
 * it; a grid row is tied to its record by the bh kept in its first cell. The result dialog makes
 * its own TwoTableCompare, so edits must be stored before it runs.
 */
#include "books/two_table_compare_window.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "books/grid_popup.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::books {

using Side = TwoTableCompare::Side;

namespace {

const char *kFieldMime = "application/x-auditdesk-field";

// A field list whose items drag their side and name.
class FieldList : public QListWidget {
public:
    FieldList(Side side, QWidget *parent) : QListWidget(parent), m_side(side)
    {
        setDragEnabled(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    // The payload is the side letter, a tab and the field name in UTF-8, so a field 日期 of table A
    // travels as A, tab, 日期. With no item the format is left out, and the grids then do not accept
    // the drag.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        auto *m = new QMimeData;
        if (!items.isEmpty())
            m->setData(kFieldMime, (QString(m_side == Side::A ? "A" : "B") + "\t" + items[0]->text()).toUtf8());
        return m;
    }
    QStringList mimeTypes() const override { return {kFieldMime}; }

private:
    Side m_side;
};

// A grid that takes dropped fields: side, name, row (-1 above the rows) and column.
class DropGrid : public QTableWidget {
public:
    std::function<void(Side, const QString &, int, int)> dropped;
    using QTableWidget::QTableWidget;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->mimeData()->hasFormat(kFieldMime))
            e->acceptProposedAction();
    }
    // Neither this nor dragEnterEvent calls the base class, which would judge the drop by the
    // model's own types and the item under the pointer. Any position is accepted here, so an empty
    // grid and the area below the last row take fields too.
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->mimeData()->hasFormat(kFieldMime))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override
    {
        const QString data = QString::fromUtf8(e->mimeData()->data(kFieldMime));
        const QPoint at = e->position().toPoint();
        // rowAt returns -1 below the last row and columnAt returns -1 right of the last column;
        // the pair lists take row -1 as a new pair.
        const int row = rowAt(at.y());
        const int column = columnAt(at.x());
        e->acceptProposedAction();
        if (dropped && data.size() > 2)
            dropped(data.startsWith('A') ? Side::A : Side::B, data.mid(2), row, column);
    }
};

// The returned widget is in fact a DropGrid; the constructor of the set-up window relies on this
// when it casts it back to set the callback, and the same holds for conditionTable.
QTableWidget *pairTable(const QString &name, QWidget *parent)
{
    auto *t = new DropGrid(0, 2, parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels({QStringLiteral("A库字段"), QStringLiteral("B库字段")});
    t->setColumnWidth(0, 120);
    t->setColumnWidth(1, 120);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAcceptDrops(true);
    t->viewport()->setAcceptDrops(true);
    t->setDropIndicatorShown(true);
    t->setDragDropMode(QAbstractItemView::DropOnly);
    t->verticalHeader()->hide();
    return t;
}

// Unlike in the pair lists, cells here can be edited. fillConditions and saveCondition address the
// six columns by number, so a change of order here must be made in both.
QTableWidget *conditionTable(const QString &name, QWidget *parent)
{
    auto *t = new DropGrid(0, 6, parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels({QStringLiteral("与/或"), QStringLiteral("括弧"), QStringLiteral("字段名称"),
                                  QStringLiteral("条件"), QStringLiteral("值"), QStringLiteral("括弧")});
    const int widths[] = {48, 36, 100, 80, 100, 36};
    for (int i = 0; i < 6; ++i)
        t->setColumnWidth(i, widths[i]);
    t->setAcceptDrops(true);
    t->viewport()->setAcceptDrops(true);
    t->setDragDropMode(QAbstractItemView::DropOnly);
    t->verticalHeader()->hide();
    return t;
}

QStringList conditionWords()
{
    // The chosen word is stored as it stands in zdtj. A box that is not editable ignores
    // setCurrentText for a text it does not list, so a word has to be here to be shown.
    return {"=", ">", ">=", "<", "<=", "<>", "象", "不象", "含", "不含", "空", "不空"};
}

} // namespace

// ---------------------------------------------------------------- Tztowsjkbjf1

Tztowsjkbjf1::Tztowsjkbjf1(db::DatabasePtr project, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_compare(*m_db)
{
    setObjectName("ztowsjkbjf1");
    setWindowTitle(QStringLiteral("两库比较"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_choiceA = new QComboBox(this);
    m_choiceA->setObjectName("ComboBox1");
    m_choiceB = new QComboBox(this);
    m_choiceB->setObjectName("ComboBox2");
    m_fieldsA = new FieldList(Side::A, this);
    m_fieldsA->setObjectName("DBGrid3");
    m_fieldsB = new FieldList(Side::B, this);
    m_fieldsB->setObjectName("DBGrid4");
    m_same = pairTable("DBGrid1", this);
    m_different = pairTable("DBGrid2", this);
    m_condA = conditionTable("DBGridEh1", this);
    m_condB = conditionTable("DBGridEh2", this);
    auto *run = new QPushButton(QStringLiteral("执行"), this);
    run->setObjectName("BitBtn2");

    auto *pick = new QGroupBox(QStringLiteral("选取"), this);
    auto *pickLay = new QGridLayout(pick);
    pickLay->addWidget(new QLabel(QStringLiteral("选A库"), pick), 0, 0);
    pickLay->addWidget(m_choiceA, 1, 0);
    pickLay->addWidget(m_fieldsA, 2, 0);
    pickLay->addWidget(new QLabel(QStringLiteral("选B库"), pick), 0, 1);
    pickLay->addWidget(m_choiceB, 1, 1);
    pickLay->addWidget(m_fieldsB, 2, 1);
    auto box = [this](const QString &title, QWidget *inner, QWidget *extra = nullptr) {
        auto *g = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(g);
        l->addWidget(inner);
        if (extra)
            l->addWidget(extra, 0, Qt::AlignRight);
        return g;
    };
    auto *lay = new QGridLayout(this);
    lay->addWidget(pick, 0, 0, 2, 1);
    lay->addWidget(box(QStringLiteral("两库相同字段"), m_same), 0, 1);
    lay->addWidget(box(QStringLiteral("两库不同字段"), m_different), 1, 1);
    lay->addWidget(box(QStringLiteral("A库条件"), m_condA, run), 0, 2);
    lay->addWidget(box(QStringLiteral("B库条件"), m_condB), 1, 2);
    lay->setColumnStretch(0, 2);
    lay->setColumnStretch(1, 2);
    lay->setColumnStretch(2, 3);
    resize(1100, 560);

    // activated fires for a choice by the user and not for setCurrentIndex. FormShow sets the
    // index itself, and with currentIndexChanged that would call choose() and clear the stored
    // conditions.
    connect(m_choiceA, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(m_choiceB, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(run, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    for (bool same : {true, false})
        static_cast<DropGrid *>(pairGrid(same))->dropped = [this, same](Side side, const QString &f, int row,
                                                                        int column) {
            pairDrop(same, side, f, row, column);
        };
    for (Side grid : {Side::A, Side::B}) {
        static_cast<DropGrid *>(conditionGrid(grid))->dropped = [this, grid](Side side, const QString &f, int, int) {
            conditionDrop(grid, side, f);
        };
        // itemChanged also fires for changes made by code, so m_filling keeps fillConditions from
        // writing half-filled rows back to the database.
        connect(conditionGrid(grid), &QTableWidget::itemChanged, this, [this, grid](QTableWidgetItem *item) {
            if (!m_filling)
                saveCondition(grid, item->row());
        });
    }
    // 全清 and 删除 on each of the four lists.
    auto popup = [this](QTableWidget *t, std::function<void()> clear, std::function<void(int)> remove) {
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this, [t, clear, remove](const QPoint &p) {
            ui::takeRowAt(t, p);
            QMenu menu;
            menu.addAction(QStringLiteral("全清"), clear);
            // The bh comes from the first cell, since a row's position changes when records above
            // it are deleted. With no current row nothing is removed.
            menu.addAction(QStringLiteral("删除"), [t, remove] {
                if (t->currentRow() >= 0)
                    remove(t->item(t->currentRow(), 0)->data(Qt::UserRole).toInt());
            });
            menu.exec(t->viewport()->mapToGlobal(p));
        });
    };
    // Catches the database error inside the handler, as an exception must not pass through Qt's
    // event loop. If the change fails, the refill after it is skipped and the grid keeps its
    // contents.
    auto guarded = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    };
    for (bool same : {true, false})
        popup(
            pairGrid(same),
            [=] { guarded([=] { m_compare.clearPairs(same); fillPairs(same); }); },
            [=](int bh) { guarded([=] { m_compare.deletePair(same, bh); fillPairs(same); }); });
    for (Side side : {Side::A, Side::B})
        popup(
            conditionGrid(side),
            [=] { guarded([=] { m_compare.clearConditions(side); fillConditions(side); }); },
            [=](int bh) { guarded([=] { m_compare.deleteCondition(side, bh); fillConditions(side); }); });
}

QTableWidget *Tztowsjkbjf1::conditionGrid(Side side) const
{
    return side == Side::A ? m_condA : m_condB;
}

void Tztowsjkbjf1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void Tztowsjkbjf1::FormShow()
{
    try {
        const QStringList choices = m_compare.tableChoices();
        const TwoTableCompare::Settings s = m_compare.settings();
        for (QComboBox *c : {m_choiceA, m_choiceB}) {
            c->clear();
            c->addItems(choices);
        }
        // The saved text is compared with whole choice texts such as 转入库-凭证库. If the table is no
        // longer offered, indexOf gives -1, the box shows no choice and choose() returns early.
        m_choiceA->setCurrentIndex(int(choices.indexOf(s.aklxknamee)));
        m_choiceB->setCurrentIndex(int(choices.indexOf(s.bklxknamee)));
        fillPairs(true);
        fillPairs(false);
        for (Side side : {Side::A, Side::B}) {
            fillFields(side);
            fillConditions(side);
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// The lists are refilled on a refusal or a database error too, so they show what is stored and not
// what was attempted. On success the refill is needed because the choice has cleared this side's
// conditions and changed its fields; the other side is left alone.
void Tztowsjkbjf1::choose(Side side)
{
    QComboBox *c = side == Side::A ? m_choiceA : m_choiceB;
    if (c->currentIndex() < 0)
        return;
    try {
        m_compare.choose(side, c->currentText());
    } catch (const CompareRefused &r) {
        ui::Dialogs::warning(r.message);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    fillFields(side);
    fillConditions(side);
}

void Tztowsjkbjf1::ComboBox1Change() { choose(Side::A); }
void Tztowsjkbjf1::ComboBox2Change() { choose(Side::B); }

void Tztowsjkbjf1::fillFields(Side side)
{
    QListWidget *list = side == Side::A ? m_fieldsA : m_fieldsB;
    list->clear();
    list->addItems(m_compare.fields(side));
}

// Only the first cell carries bh; pairDrop and the context menu read it from there.
void Tztowsjkbjf1::fillPairs(bool same)
{
    QTableWidget *t = pairGrid(same);
    const auto pairs = m_compare.pairs(same);
    t->setRowCount(int(pairs.size()));
    for (int r = 0; r < pairs.size(); ++r) {
        auto *a = new QTableWidgetItem(pairs[r].zda);
        a->setData(Qt::UserRole, pairs[r].bh);
        t->setItem(r, 0, a);
        t->setItem(r, 1, new QTableWidgetItem(pairs[r].zdb));
    }
}

void Tztowsjkbjf1::fillConditions(Side side)
{
    QTableWidget *t = conditionGrid(side);
    // Set before the first change to the grid and reset after the last row, because saveCondition
    // is tied to itemChanged.
    m_filling = true;
    const auto rows = m_compare.conditions(side);
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const auto &c = rows[r];
        auto check = [](bool on, const QString &text) {
            auto *i = new QTableWidgetItem(text);
            i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            i->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return i;
        };
        // A tick means "and"; only "or", with spaces trimmed and case ignored, leaves the box
        // empty. An unexpected or empty value therefore counts as "and".
        auto *andor = check(c.andor.trimmed().toLower() != "or", QString());
        andor->setData(Qt::UserRole, c.bh);
        t->setItem(r, 0, andor);
        t->setItem(r, 1, check(c.kh1 == "1", "("));
        auto *name = new QTableWidgetItem(c.zdnamec);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        t->setItem(r, 2, name);
        auto *word = new QComboBox(t);
        word->addItems(conditionWords());
        word->setCurrentText(c.zdtj);
        // Connected after setCurrentText, so that loading the word saves nothing. The box looks
        // for its own row when it fires instead of keeping r, so it saves the row in which it
        // stands at that time.
        connect(word, &QComboBox::currentTextChanged, this, [this, side, t, word] {
            for (int row = 0; row < t->rowCount(); ++row)
                if (t->cellWidget(row, 3) == word)
                    saveCondition(side, row);
        });
        t->setCellWidget(r, 3, word);
        t->setItem(r, 4, new QTableWidgetItem(c.zdtjvalue));
        t->setItem(r, 5, check(c.kh2 == "1", ")"));
    }
    m_filling = false;
}

// Writes the complete row back under its bh, whichever cell changed. The grid is not refilled
// afterwards, so an edit going on elsewhere in it is not disturbed.
void Tztowsjkbjf1::saveCondition(Side side, int row)
{
    QTableWidget *t = conditionGrid(side);
    if (row < 0 || row >= t->rowCount() || !t->item(row, 0) || !t->item(row, 5))
        return;
    TwoTableCompare::Condition c;
    c.bh = t->item(row, 0)->data(Qt::UserRole).toInt();
    c.andor = t->item(row, 0)->checkState() == Qt::Checked ? "and" : "or";
    c.kh1 = t->item(row, 1)->checkState() == Qt::Checked ? "1" : "0";
    c.zdnamec = t->item(row, 2)->text();
    auto *word = qobject_cast<QComboBox *>(t->cellWidget(row, 3));
    c.zdtj = word ? word->currentText() : QStringLiteral("=");
    c.zdtjvalue = t->item(row, 4)->text();
    c.kh2 = t->item(row, 5)->checkState() == Qt::Checked ? "1" : "0";
    try {
        m_compare.updateCondition(side, c);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

void Tztowsjkbjf1::pairDrop(bool same, Side side, const QString &field, int row, int column)
{
    // A field of A counts only on the A库字段 column, one of B on the B库字段 column.
    if (column != (side == Side::A ? 0 : 1))
        return;
    QTableWidget *t = pairGrid(same);
    // row is a position, bh the record's number: if record 1 was deleted and 2 and 3 remain, a
    // drop on row 0 passes bh 2. Outside the rows bh is -1, which makes dropField append a pair.
    const int bh = row >= 0 && row < t->rowCount() ? t->item(row, 0)->data(Qt::UserRole).toInt() : -1;
    try {
        m_compare.dropField(same, side, field, bh);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // The whole list is refilled because a rename can change other rows that hold the same value.
    fillPairs(same);
}

void Tztowsjkbjf1::conditionDrop(Side grid, Side side, const QString &field)
{
    if (grid != side)
        return;
    try {
        m_compare.addCondition(side, field);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    fillConditions(side);
}

void Tztowsjkbjf1::BitBtn2Click()
{
    // Has to come before the dialog: leaving the cell raises itemChanged, which stores the value,
    // and the run reads its conditions from the database.
    setFocus();  // commits a condition cell being edited
    {
        Tztowsjkbjf2 result(m_db, this);
        result.exec();
    }
    FormShow();
}

// ---------------------------------------------------------------- Tztowsjkbjf2

Tztowsjkbjf2::Tztowsjkbjf2(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("ztowsjkbjf2");
    setWindowTitle(QStringLiteral("两库比较结果"));
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setOrientation(Qt::Vertical);
    m_model = new db::QueryModel(this);
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEh1");
    m_grid->setModel(m_model);
    copyAndSendMenu(this, m_grid, m_model, m_db, QStringLiteral("两库比较"), false);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(m_gauge);
    lay->addWidget(m_grid, 1);
    resize(900, 520);
}

void Tztowsjkbjf2::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // the window paints before the run holds the interface thread
    QTimer::singleShot(100, this, [this] { zrun(); });
}

void Tztowsjkbjf2::zrun()
{
    m_gauge->show();
    try {
        // The run blocks this thread, so the progress callback handles events to repaint the
        // gauge. Clicks and keys are held back meanwhile; otherwise the user could close the
        // dialog or start something on the same database in the middle of the run.
        TwoTableCompare(*m_db).run([this](int p) {
            m_gauge->setValue(p);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const CompareRefused &r) {
        // After a refusal or an error zshow() is not reached: the grid is not loaded, although
        // ztowsjk8 keeps the rows of the previous run.
        ui::Dialogs::information(r.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    m_gauge->hide();
    zshow();
}

void Tztowsjkbjf2::zshow()
{
    try {
        m_model->setQuery(m_db, TwoTableCompare::resultSql());
    } catch (const db::DbError &e) {
        m_model->clear();
        ui::Dialogs::error(e.fullText());
        return;
    }
    for (int i = 0; i < m_model->columnCount(); ++i)
        m_grid->view()->setColumnWidth(i, 120);
}

Tztowsjkbjf1 *openTwoTableCompare()
{
    // The factory reports a database error itself and returns null. qobject_cast gives null for a
    // null pointer or a window of another type, so a caller must check the result.
    return qobject_cast<Tztowsjkbjf1 *>(app::openToolWindow(
        {QStringLiteral("两库比较"), QStringLiteral("两库比较-"), false}, []() -> QWidget * {
            try {
                return new Tztowsjkbjf1(app::dataModule().database(app::state().xmalias));
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
                return nullptr;
            }
        }));
}

} // namespace ad::books
