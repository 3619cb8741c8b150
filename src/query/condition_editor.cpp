/*
 * Lets the user edit a target's conditions in a grid beside a list of fields and run the query
 * from there. Fields can be dragged from the list or sent to the grid by double-click. Both
 * widgets are bound to the same project, knamec and klx, which BitBtn1Click also hands to the
 * result window.
 */
#include "query/condition_editor.h"

#include "platform/ui/dialogs.h"
#include "query/condition_grid.h"
#include "query/query_engine.h"
#include "query/result_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::query {

Tzfindf8::Tzfindf8(db::DatabasePtr project, const QString &zfind8_knamec, int zfind8_klx, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_knamec(zfind8_knamec), m_klx(zfind8_klx)
{
    setObjectName("zfindf8");
    setWindowTitle(QStringLiteral("查询条件设置"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("执行查询"), this);
    BitBtn1->setObjectName("BitBtn1");
    CheckBox1 = new QCheckBox(QStringLiteral("同张凭证"), this);
    CheckBox1->setObjectName("CheckBox1");
    bar->addWidget(BitBtn1);
    bar->addWidget(CheckBox1);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto *grids = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("条件"), this));
    DBGridEh1 = new ConditionGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    left->addWidget(DBGridEh1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("字段设置"), this));
    DBGridEh2 = new FieldPalette(this);
    DBGridEh2->setObjectName("DBGridEh2");
    DBGridEh2->setDragEnabled(true);
    // Fields can be dragged out, but nothing can be dropped here, so dragging does not alter the
    // list.
    DBGridEh2->setDragDropMode(QAbstractItemView::DragOnly);
    right->addWidget(DBGridEh2);
    grids->addLayout(left, 3);
    grids->addLayout(right, 1);
    layout->addLayout(grids, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tzfindf8::BitBtn1Click);
    connect(DBGridEh2, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { DBGridEh1->dropField(item->text(), 0); });
    resize(720, 420);
    try {
        // The work tables are ensured before the two widgets load their target, so keep this
        // order. A database error is shown and construction still completes.
        Tzqueryrunf1::ensureWorkTables(*m_db);
        zshow2();
        zshow3();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzfindf8::zshow2()
{
    DBGridEh1->setTarget(m_db, m_knamec, m_klx);
}

void Tzfindf8::zshow3()
{
    DBGridEh2->setTarget(m_db, m_knamec, m_klx);
}

void Tzfindf8::BitBtn1Click()
{
    // The check box is passed as 1 or 0. A null result is treated like one with a message: the
    // editor stays open.
    Tzfindf2 *result = openResultWindow(m_db, m_knamec, m_klx, CheckBox1->isChecked() ? 1 : 0);
    // A result that could not run keeps the editor open to mend the rows.
    if (result && result->message().isEmpty())
        accept();
}

// Blocks until the editor is closed, since the dialog lives on this function's stack and runs
// modally.
void openLedgerConditionEditor(db::DatabasePtr project, QWidget *parent)
{
    // The saved conditions of the ledger are shown and kept: nothing is
    // replaced on opening.
    Tzfindf8 editor(std::move(project), QStringLiteral("分类帐"), 1, parent);
    editor.exec();
}

} // namespace ad::query
