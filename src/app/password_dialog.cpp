/*
 * Shows the people of a PasswordList in a two-column grid and passes changes on to it: names
 * through the cells, passwords through the masked field, adding and deleting through buttons.
 * After those button actions zShow reads the list again, so the grid follows the database. While
 * it fills the cells, m_filling mutes the handler that would store them as edits. Handlers catch
 * DbError and show it, which keeps it from escaping into Qt's event loop.
 */
#include "app/password_dialog.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::app {

namespace {
// Role under which a name cell carries the bh of its record. The number is not displayed, yet
// renaming, deleting and setting a password all find the record by it.
constexpr int BhRole = Qt::UserRole + 1;
}

// Constructing m_list can already write to the database, and a DbError from it goes to whoever
// creates the dialog.
Tzpasswordf2::Tzpasswordf2(db::Database &system, QWidget *parent)
    : QDialog(parent), m_list(system), m_grid(new QTableWidget(this)), m_password(new QLineEdit(this))
{
    setObjectName("Tzpasswordf2");
    setWindowTitle(QStringLiteral("修改口令"));
    m_grid->setObjectName("DBGrid1");
    m_grid->setColumnCount(2);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("口令")});
    m_grid->setColumnWidth(0, 105);
    m_grid->setColumnWidth(1, 105);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_password->setObjectName("Edit1");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("输入当前人员的新口令"));

    auto *setButton = new QPushButton(QStringLiteral("设置口令"), this);
    setButton->setObjectName("Button4");
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("口令"), this));
    row->addWidget(m_password, 1);
    row->addWidget(setButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The order fixes the object names: 增加 becomes Button1, 删除 Button2 and 关闭 Button3. Button4 is
    // the separately built 设置口令.
    const std::pair<const char *, void (Tzpasswordf2::*)()> actions[] = {
        {"增加", &Tzpasswordf2::Button1Click},
        {"删除", &Tzpasswordf2::Button2Click},
        {"关闭", &Tzpasswordf2::Button3Click}};
    int n = 1;
    for (auto [caption, slot] : actions) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QStringLiteral("Button%1").arg(n++));
        // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter
        // trigger one of these.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(row);
    layout->addLayout(buttons);
    resize(277, 240);

    connect(setButton, &QPushButton::clicked, this, &Tzpasswordf2::Button4Click);
    connect(m_password, &QLineEdit::returnPressed, this, &Tzpasswordf2::Button4Click);
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Filling the grid emits itemChanged too; without the flag each name just read would be
        // written straight back.
        if (m_filling || item->column() != 0)
            return;
        try {
            m_list.rename(item->data(BhRole).toLongLong(), item->text().trimmed());
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    });
    zShow();
}

void Tzpasswordf2::zShow()
{
    m_filling = true;
    // Has to be read before setRowCount(0), which loses the current row.
    const int keep = m_grid->currentRow();
    m_grid->setRowCount(0);
    try {
        const auto rows = m_list.rows();
        m_grid->setRowCount(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            auto *name = new QTableWidgetItem(rows[i].name);
            name->setData(BhRole, rows[i].bh);
            // The grid says only whether a password is set, never what it is.
            auto *mm = new QTableWidgetItem(rows[i].hasPassword ? QStringLiteral("已设置") : QStringLiteral("未设置"));
            mm->setFlags(mm->flags() & ~Qt::ItemIsEditable);
            m_grid->setItem(i, 0, name);
            m_grid->setItem(i, 1, mm);
        }
        // Keeps the selection near its old place: after deleting the last of five rows, keep is 4
        // and is clamped to 3. On the first fill keep is -1, which selects row 0.
        if (!rows.isEmpty())
            m_grid->setCurrentCell(qBound(0, keep, int(rows.size()) - 1), 0);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // Reached after a caught DbError too, so a failed read does not leave later name edits muted.
    m_filling = false;
}

qint64 Tzpasswordf2::currentBh() const
{
    QTableWidgetItem *item = m_grid->item(ui::chosenRowNumber(m_grid), 0);
    return item ? item->data(BhRole).toLongLong() : -1;
}

void Tzpasswordf2::commitPendingName()
{
    // The open editor of a name cell, if any, writes its text back to the cell,
    // which stores it through itemChanged.
    QTableWidgetItem *item = m_grid->currentItem();
    QLineEdit *editor = nullptr;
    // Cell editors are children of the viewport. A closed one may linger hidden until Qt deletes
    // it, so only one still showing counts.
    for (QLineEdit *e : m_grid->viewport()->findChildren<QLineEdit *>())
        if (!e->isHidden())
            editor = e;
    if (item && item->column() == 0 && editor)
        item->setText(editor->text());
}

void Tzpasswordf2::done(int result)
{
    // accept() and reject() both end in done(), so a half-typed name is stored whether the dialog
    // is closed by 关闭 or by its window frame. It must run before the base class closes the dialog.
    commitPendingName();
    QDialog::done(result);
}

void Tzpasswordf2::Button1Click()
{
    try {
        m_list.add();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
    // The new person is in the last row because add() gives the highest bh plus one and rows()
    // sorts by bh. The record is already stored, without a name, when the editor opens.
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
    m_grid->editItem(m_grid->item(m_grid->rowCount() - 1, 0));
}

void Tzpasswordf2::Button2Click()
{
    if (!ui::requireChosen(ui::chosenRowNumber(m_grid) >= 0, QStringLiteral("要删除的人员"), this))
        return;
    try {
        // The zShow below keeps the row index, so the selection moves to the person who followed
        // the deleted one.
        m_list.remove(currentBh());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    zShow();
}

void Tzpasswordf2::Button3Click()
{
    // The list should not stay empty, but nobody is kept in the dialog for it.
    if (m_grid->rowCount() == 0)
        ui::Dialogs::warning(QStringLiteral("人员口令不能为空！请添加！"));
    accept();
}

void Tzpasswordf2::Button4Click()
{
    if (m_grid->currentRow() < 0) {
        ui::Dialogs::warning(QStringLiteral("请先选择或增加人员！"));
        return;
    }
    try {
        m_list.setPassword(currentBh(), m_password->text());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // Cleared after a failure as well, so the typed password does not stay in the dialog.
    m_password->clear();
    zShow();
}

} // namespace ad::app
