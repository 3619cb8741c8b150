/*
 * Lets the user store a target's conditions as a named method or recall a stored one, and provides
 * the table and drop handling for dragging a row's text. Each dialog keeps the project database,
 * target name and kind it was opened with, and makes a MethodLibrary for each operation. Refusals
 * appear as information and database failures as errors, and the dialog closes as accepted only
 * once the operation has succeeded. On the drag side, the table packs the text under its format
 * and takeDrop unpacks it for a target that names the same format.
 */
#include "query/method_dialogs.h"

#include "platform/ui/dialogs.h"

#include <algorithm>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// Cancel is wired here, while OK is left to the caller because it must do its work before closing.
// The buttons belong to the dialog; the returned row has no owner until the caller adds it to a
// layout.
QHBoxLayout *okCancel(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName("Button2");
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace

DragTable::DragTable(int columns, QString format, int textColumn, QWidget *parent)
    : QTableWidget(0, columns, parent), m_format(std::move(format)), m_textColumn(textColumn)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

// Only the row of the first dragged item counts. A missing cell gives empty text, which takeDrop
// refuses, so such a row cannot be dropped. The caller owns the returned object.
QMimeData *DragTable::mimeData(const QList<QTableWidgetItem *> &items) const
{
    auto *data = new QMimeData;
    const QTableWidgetItem *cell = items.isEmpty() ? nullptr : item(items.first()->row(), m_textColumn);
    data->setData(m_format, (cell ? cell->text() : QString()).toUtf8());
    return data;
}

// Null data and a foreign format both give an empty string, which callers read as not our drag.
QString DragTable::draggedText(const QMimeData *data, const QString &format)
{
    return data && data->hasFormat(format) ? QString::fromUtf8(data->data(format)) : QString();
}

// Returns false for drags of another format or without text, leaving the event to the target's
// normal handling. `dropped` runs before this returns, with the position in the coordinates of the
// widget that received the event.
bool DragTable::takeDrop(QEvent *event, const QString &format,
                         const std::function<void(const QString &, const QPoint &)> &dropped)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (draggedText(e->mimeData(), format).isEmpty())
            return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QString text = draggedText(e->mimeData(), format);
        if (text.isEmpty())
            return false;
        e->acceptProposedAction();
        dropped(text, e->position().toPoint());
        return true;
    }
    default:
        return false;
    }
}

// Takes the base class and sorts by the actual type, so one catch of std::exception can serve
// callers.
void reportMethodFailure(const std::exception &e, QWidget *parent)
{
    if (auto *m = dynamic_cast<const MethodError *>(&e))
        ui::Dialogs::information(m->message(), QStringLiteral("信息"), parent);
    else if (auto *d = dynamic_cast<const db::DbError *>(&e))
        ui::Dialogs::error(d->fullText(), {}, parent);
    else
        ui::Dialogs::error(QString::fromUtf8(e.what()), {}, parent);
}

Tzfindf5::Tzfindf5(db::DatabasePtr project, QString knamec, int klx, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_knamec(std::move(knamec)), m_klx(klx)
{
    setObjectName("zfindf5");
    setWindowTitle(QStringLiteral("存入审计方法库"));
    auto *form = new QFormLayout;
    auto edit = [&](const char *objectName, const QString &label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(objectName);
        e->setMinimumWidth(260);
        form->addRow(label, e);
        return e;
    };
    Edit1 = edit("Edit1", QStringLiteral("方法名称"));
    Edit2 = edit("Edit2", QStringLiteral("敏感时间"));
    Edit3 = edit("Edit3", QStringLiteral("敏感科目"));
    Edit4 = edit("Edit4", QStringLiteral("敏感数字"));
    Edit5 = edit("Edit5", QStringLiteral("敏感事项"));
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(okCancel(this, Button1, Button2));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // A failure here is shown but does not stop the dialog from opening; the name is then left for
    // the user to type.
    try {
        Edit1->setText(MethodLibrary(*m_db).proposedName());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// Fills the editors only, replacing the proposed name; nothing is stored until Button1Click.
void Tzfindf5::setValues(const QString &name, const Sensitivity &s)
{
    Edit1->setText(name);
    Edit2->setText(s.mgtime);
    Edit3->setText(s.mgkm);
    Edit4->setText(s.mgsz);
    Edit5->setText(s.mgsx);
}

void Tzfindf5::Button1Click()
{
    try {
        // The four texts go in the order time, account, number, matter, matching how setValues
        // spreads them over Edit2 to Edit5.
        MethodLibrary(*m_db).store(m_knamec, m_klx, Edit1->text(),
                                   {Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text()});
    } catch (const MethodError &e) {
        ui::Dialogs::information(e.message(), QStringLiteral("信息"), this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    ui::Dialogs::information(QStringLiteral("已存入审计方法库"), QStringLiteral("信息"), this);
    accept();
}

Tzfindf9::Tzfindf9(db::DatabasePtr project, QString knamec, int klx, QWidget *parent)
    : QDialog(parent), m_db(std::move(project)), m_knamec(std::move(knamec)), m_klx(klx)
{
    setObjectName("zfindf9");
    setWindowTitle(QStringLiteral("调入审计方法"));
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("入库时间")});
    DBGrid1->setColumnWidth(0, 100);
    DBGrid1->setColumnWidth(1, 100);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Button1Click(); });
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(DBGrid1);
    outer->addLayout(okCancel(this, Button1, Button2));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The starting size must be set before zshow, which compares it with the width the list needs.
    resize(280, 320);
    zshow();
}

// Can be called again to refresh: the rows are cleared before the query, so a database error
// leaves an empty list instead of stale lines.
void Tzfindf9::zshow()
{
    DBGrid1->setRowCount(0);
    try {
        const auto list = MethodLibrary(*m_db).recallList(m_knamec, m_klx);
        DBGrid1->setRowCount(list.size());
        for (int r = 0; r < list.size(); ++r) {
            DBGrid1->setItem(r, 0, new QTableWidgetItem(list[r].first));
            DBGrid1->setItem(r, 1, new QTableWidgetItem(list[r].second));
        }
        // Preselects the first line so that OK works without a click.
        if (!list.isEmpty())
            DBGrid1->setCurrentCell(0, 0);
        // The whole time ("yyyymmdd-hh:mm") and name in view.
        for (int c = 0; c < 2; ++c) {
            int widest = 0;
            for (int r = 0; r < DBGrid1->rowCount(); ++r)
                if (const QTableWidgetItem *item = DBGrid1->item(r, c))
                    widest = std::max(widest, DBGrid1->fontMetrics().horizontalAdvance(item->text()));
            // Columns are at least 100 wide, with 16 to spare around the text: a widest text of
            // 120 gives 136, one of 60 gives 100.
            DBGrid1->setColumnWidth(c, std::max(100, widest + 16));
        }
        // Room for the vertical scroll bar is counted even when it is not showing, so a long list
        // does not cover the time column.
        const int need = DBGrid1->columnWidth(0) + DBGrid1->columnWidth(1) + 2 * DBGrid1->frameWidth() +
                         DBGrid1->verticalScrollBar()->sizeHint().width() + 24;
        // The dialog only grows; a width the user has enlarged is kept.
        if (width() < need)
            resize(need, height());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tzfindf9::Button1Click()
{
    const int row = DBGrid1->currentRow();
    // With no current line the name is empty, and it is left to recall to answer that.
    const QString name = row < 0 || !DBGrid1->item(row, 0) ? QString() : DBGrid1->item(row, 0)->text();
    try {
        MethodLibrary(*m_db).recall(m_knamec, m_klx, name);
    } catch (const MethodError &e) {
        ui::Dialogs::information(e.message(), QStringLiteral("信息"), this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // Reached only when recall did not throw, so an accepted dialog tells the caller that the
    // conditions were replaced.
    accept();
}

} // namespace ad::query
