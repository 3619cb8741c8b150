/*
 * Edits, orders and runs the SQL steps of one template. Selecting a row loads that step into the
 * editor, and modified text is stored before another step is shown, a run starts or the dialog
 * closes. Each list item carries its step number in Qt::UserRole, while m_shownBh names the step
 * whose text the editor holds; the two differ for a moment during a row change. Moving rows
 * changes only the list, and renumber later writes that order to the store. The table browser uses
 * its own connection to the project database, apart from the system database that holds the steps.
 */
#include "import/sql_step_editor.h"

#include "import/replacement_builder_window.h"
#include "import/window_parts.h"

#include "app/sql_batch_runner.h"
#include "platform/db/query_model.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::import {

namespace {
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}
const QColor kAfter(Qt::magenta);
} // namespace

// m_steps is built from the member m_mbmc, because the parameter has been moved from by then. This
// relies on m_mbmc being declared before m_steps in the class.
TlsjSQLf::TlsjSQLf(db::Database &system, QString projectPath, QString installPath, QString lsjsql_mbmc,
                   QWidget *parent)
    : QDialog(parent), m_system(system), m_projectPath(std::move(projectPath)), m_installPath(std::move(installPath)),
      m_mbmc(std::move(lsjsql_mbmc)), m_steps(system, m_mbmc)
{
    setObjectName("lsjSQLf");
    setWindowTitle(QStringLiteral("数据置换"));
    m_list = new QListWidget(this);
    m_list->setObjectName("TreeView1");
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The click position is dealt with before the menu opens, because afterFlowClick asks the
        // list for its chosen row.
        ui::takeRowAt(m_list, p);
        QMenu menu;
        menu.addAction(QStringLiteral("在数据流后做"), this, &TlsjSQLf::afterFlowClick);
        // For a scroll area the requested point is in viewport coordinates, so the viewport has to
        // do the mapping.
        menu.exec(m_list->viewport()->mapToGlobal(p));
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { stepChanged(); });

    auto *up = button("Button1", QStringLiteral("∧"), this);
    auto *down = button("Button2", QStringLiteral("∨"), this);
    auto *one = button("Button3", QStringLiteral("单步执行"), this);
    auto *many = button("Button4", QStringLiteral("多步执行"), this);
    auto *add = button("Button5", QStringLiteral("增加(&A)"), this);
    auto *del = button("Button6", QStringLiteral("删除(&D)"), this);
    auto *build = button("Button7", QStringLiteral("拼装SQL"), this);
    auto *close = button("Button8", QStringLiteral("关闭"), this);
    m_stage = new QComboBox(this);
    m_stage->setObjectName("ComboBoxStage");
    // The index carries meaning: 0 is the stage before the data flow and 1 the stage after it.
    // stepChanged and runManyClick rely on this order.
    m_stage->addItems({QStringLiteral("数据流前"), QStringLiteral("数据流后")});
    connect(up, &QPushButton::clicked, this, &TlsjSQLf::upClick);
    connect(down, &QPushButton::clicked, this, &TlsjSQLf::downClick);
    connect(one, &QPushButton::clicked, this, &TlsjSQLf::runOneClick);
    connect(many, &QPushButton::clicked, this, &TlsjSQLf::runManyClick);
    connect(add, &QPushButton::clicked, this, &TlsjSQLf::addClick);
    connect(del, &QPushButton::clicked, this, &TlsjSQLf::deleteClick);
    connect(build, &QPushButton::clicked, this, &TlsjSQLf::buildSqlClick);
    connect(close, &QPushButton::clicked, this, &TlsjSQLf::closeClick);

    m_edit2 = new QLineEdit(m_mbmc, this);
    m_edit2->setObjectName("Edit2");
    m_edit2->setReadOnly(true);
    // The template's whole name, not its end ("te格式").
    m_edit2->setMinimumWidth(m_edit2->fontMetrics().horizontalAdvance(m_mbmc) + 16);
    m_edit2->setCursorPosition(0);
    m_edit3 = new QLineEdit(this);
    m_edit3->setObjectName("Edit3");
    m_edit3->setReadOnly(true);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName("Memo1");
    // eventFilter sees the editor lose focus through this and stores the text.
    m_memo->installEventFilter(this);
    m_tables = new QListWidget(this);
    m_tables->setObjectName("ListBoxtab");
    connect(m_tables, &QListWidget::currentRowChanged, this, [this] { tableChosen(); });
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName("DBGridEhtab");
    m_tableModel = new db::QueryModel(this);
    m_grid->setModel(m_tableModel);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(up), static_cast<QWidget *>(down), static_cast<QWidget *>(one),
                       static_cast<QWidget *>(many), static_cast<QWidget *>(m_stage), static_cast<QWidget *>(add),
                       static_cast<QWidget *>(del)})
        buttons->addWidget(w);
    auto *left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(new QLabel(QStringLiteral("SQL条目 "), this));
    left->addWidget(m_list, 1);
    auto *info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("模板："), this), 0, 0);
    info->addWidget(m_edit2, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("SQL执行"), this), 0, 2);
    info->addWidget(m_edit3, 0, 3);
    info->addWidget(build, 0, 4);
    auto *right = new QVBoxLayout;
    right->addLayout(info);
    right->addWidget(new QLabel(QStringLiteral("SQL内容："), this));
    right->addWidget(m_memo, 1);
    auto *browser = new QHBoxLayout;
    browser->addWidget(m_tables);
    browser->addWidget(m_grid, 2);
    right->addLayout(browser, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addWidget(close, 0, Qt::AlignRight);
    resize(900, 600);

    // Filling comes last because it needs the widgets above, and fillTables may already show a
    // message on top of this dialog.
    fillSteps();
    fillTables();
}

void TlsjSQLf::fillSteps()
{
    // Clearing the list can change the current row, which would run stepChanged in the middle of
    // the rebuild.
    m_list->blockSignals(true);
    m_list->clear();
    for (const SqlStepEntry &s : m_steps.list()) {
        auto *item = new QListWidgetItem(s.wfkc, m_list);
        item->setData(Qt::UserRole, s.bh);
    }
    m_list->blockSignals(false);
    paintStages();
}

// Stages are read from the store and matched by step number, not by row, so the colours stay right
// even when rows were moved and the new order is not stored yet.
void TlsjSQLf::paintStages()
{
    QMap<int, QString> stage;
    for (const SqlStepEntry &s : m_steps.list())
        stage[s.bh] = s.wfzdc;
    for (int i = 0; i < m_list->count(); ++i) {
        auto *item = m_list->item(i);
        const bool after = stage.value(item->data(Qt::UserRole).toInt()) == QStringLiteral("后");
        // An empty brush gives the item its default background back, which is needed after a step
        // is switched from 后 to 前.
        item->setBackground(after ? QBrush(kAfter) : QBrush());
    }
}

void TlsjSQLf::fillTables()
{
    m_tables->clear();
    try {
        // The connection is opened once and kept for tableChosen. If opening throws, m_project
        // stays null and tableChosen does nothing.
        if (!m_project)
            m_project = db::Database::open(m_projectPath);
    } catch (const db::DbError &) {
        ui::Dialogs::information(QStringLiteral("请先转换对应数据库"), QStringLiteral("信息"), this);
        return;
    }
    fillConvertedTables(*m_project, m_tables, this);
}

void TlsjSQLf::tableChosen()
{
    auto *item = m_tables->currentItem();
    if (!item || !m_project)
        return;
    try {
        showConvertedTable(m_project, item->text(), m_tableModel);
    } catch (const db::DbError &e) {
        ui::Dialogs::warning(e.message(), QStringLiteral("警告框"), this);
    }
}

// Returns -1 when no row is current. Real numbers start at 1, so callers test for a negative
// value.
int TlsjSQLf::currentBh() const
{
    auto *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TlsjSQLf::saveEditor()
{
    // The target is m_shownBh and not currentBh(): when stepChanged calls this, the list already
    // points at the new row while the editor still holds the old step's text.
    if (!m_memo->document()->isModified() || m_shownBh < 0)
        return;
    // Line breaks are not kept. "UPDATE a" and "SET b = 1" on two lines are stored as " UPDATE a
    // SET b = 1 ", and that single line is what the editor shows when the step is loaded again.
    m_steps.save(m_shownBh, SqlSteps::joinLines(m_memo->toPlainText().split('\n')));
    // The flag is cleared only after the store took the text. If save throws, the text still
    // counts as modified and the next call tries again.
    m_memo->document()->setModified(false);
}

void TlsjSQLf::stepChanged()
{
    try {
        // This must come before m_shownBh changes, or the old text would be written into the new
        // step. If it throws, the rest is skipped, so the editor and m_shownBh still belong
        // together.
        saveEditor();
        const int bh = currentBh();
        m_shownBh = bh;
        const SqlSteps::Text t = bh < 0 ? SqlSteps::Text{} : m_steps.load(bh);
        m_edit3->setText(t.tryres);
        m_memo->setPlainText(t.sqlsen);
        // Loaded text must not count as an edit, or merely looking at a step would store it again.
        m_memo->document()->setModified(false);
        // 多步执行 runs the stage of the step in view unless the user picks the other.
        for (const SqlStepEntry &s : m_steps.list())
            if (s.bh == bh)
                m_stage->setCurrentIndex(s.wfzdc == QStringLiteral("后") ? 1 : 0);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

bool TlsjSQLf::eventFilter(QObject *o, QEvent *e)
{
    // Leaving the editor stores its text, and the event is then passed on so that the editor can
    // handle its own focus change.
    if (o == m_memo && e->type() == QEvent::FocusOut) {
        try {
            saveEditor();
        } catch (const db::DbError &err) {
            ui::Dialogs::error(err.fullText(), {}, this);
        }
    }
    return QDialog::eventFilter(o, e);
}

// Sends the step numbers in the order of the rows. The list has to be complete at this point,
// because the store deletes the template's steps that a non-empty order leaves out.
void TlsjSQLf::renumber()
{
    QVector<int> order;
    for (int i = 0; i < m_list->count(); ++i)
        order << m_list->item(i)->data(Qt::UserRole).toInt();
    m_steps.renumber(order);
}

void TlsjSQLf::upClick()
{
    const int row = ui::chosenRowNumber(m_list);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的步骤"), this)
        || !ui::requireMovable(row - 1, m_list->count(), this))
        return;
    // Taking the item out changes the current row. With signals on, stepChanged would load a
    // neighbouring step, although the moved step ends up current again.
    m_list->blockSignals(true);
    auto *item = m_list->takeItem(row);
    m_list->insertItem(row - 1, item);
    m_list->setCurrentRow(row - 1);
    m_list->blockSignals(false);
}

void TlsjSQLf::downClick()
{
    const int row = ui::chosenRowNumber(m_list);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要移动的步骤"), this)
        || !ui::requireMovable(row + 1, m_list->count(), this))
        return;
    m_list->blockSignals(true);
    auto *item = m_list->takeItem(row);
    // The index counts rows after the removal. With three rows and row 1 moving down, two rows are
    // left after takeItem, and inserting at 2 puts the step last.
    m_list->insertItem(row + 1, item);
    m_list->setCurrentRow(row + 1);
    m_list->blockSignals(false);
}

void TlsjSQLf::addClick()
{
    try {
        // The step in view is stored first, so a failure here ends the click before a new step is
        // created.
        saveEditor();
        QVector<int> used;
        for (int i = 0; i < m_list->count(); ++i)
            used << m_list->item(i)->data(Qt::UserRole).toInt();
        // Gaps are filled again: with steps 1, 2 and 4 in the list, the new one gets number 3
        // although it is appended at the end.
        const SqlStepEntry e = m_steps.add(SqlSteps::nextNumber(used));
        auto *item = new QListWidgetItem(e.wfkc, m_list);
        item->setData(Qt::UserRole, e.bh);
        // Making the item current runs stepChanged, which loads the new step's empty text into the
        // editor.
        m_list->setCurrentItem(item);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlsjSQLf::deleteClick()
{
    const int bh = currentBh();
    if (!ui::requireChosen(bh >= 0, QStringLiteral("要删除的步骤"), this))
        return;
    try {
        m_steps.remove(bh);
        // Deleting the current item moves the selection and so runs stepChanged. Without these two
        // resets it would first try to save the text of the step that was just removed.
        m_memo->document()->setModified(false);
        m_shownBh = -1;
        delete m_list->currentItem();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlsjSQLf::afterFlowClick()
{
    // item() returns null for a row out of range, so a missing choice ends in the check below.
    auto *item = m_list->item(ui::chosenRowNumber(m_list));
    if (!ui::requireChosen(item, QStringLiteral("步骤"), this))
        return;
    try {
        // The stage is flipped by caption, not by number, so steps sharing a caption change
        // together. The stage box is not touched here and follows at the next stepChanged.
        m_steps.toggleStage(item->text());
        paintStages();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlsjSQLf::runOneClick()
{
    const int bh = currentBh();
    if (!ui::requireChosen(bh >= 0, QStringLiteral("要执行的步骤"), this))
        return;
    try {
        // The runner is given only the template and the step number, not the text, so edits and
        // the order of the rows have to be stored before it starts.
        saveEditor();
        renumber();
        app::SqlBatchRunner runner(m_system, m_projectPath, m_installPath);
        const app::SqlStepOutcome o = runner.runOne(m_mbmc, bh);
        m_edit3->setText(o.ok ? QStringLiteral("正常执行") : QStringLiteral("非正常执行"));
        m_edit3->setToolTip(o.error);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlsjSQLf::runManyClick()
{
    try {
        saveEditor();
        renumber();
        app::TSQLgaugef gauge(m_system, m_projectPath, m_installPath, m_mbmc,
                              m_stage->currentIndex() == 1 ? app::SqlStage::After : app::SqlStage::Before, this);
        gauge.exec();
        if (gauge.failedToRun())
            ui::Dialogs::warning(gauge.error(), QStringLiteral("警告框"), this);
        // Loads the step again so that its stored outcome is shown. This also sets the stage box
        // back to the stage of the step in view, whatever the user had chosen for the run.
        stepChanged();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlsjSQLf::buildSqlClick()
{
    if (currentBh() < 0) {
        ui::Dialogs::information(QStringLiteral("请先增加SQL条目"), QStringLiteral("信息"), this);
        return;
    }
    // The builder is tied to a step number and gets the live editor widget, which is why a current
    // step is required above.
    Tlupkf builder(m_system, m_projectPath, m_mbmc, currentBh(), m_memo, this);
    builder.exec();
}

void TlsjSQLf::closeClick() { close(); }

void TlsjSQLf::closeEvent(QCloseEvent *e)
{
    try {
        // The text is stored before the order. If either fails, the error is shown and the dialog
        // closes all the same.
        saveEditor();
        renumber();
    } catch (const db::DbError &err) {
        ui::Dialogs::error(err.fullText(), {}, this);
    }
    QDialog::closeEvent(e);
}

} // namespace ad::import
