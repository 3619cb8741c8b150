#include "platform/ui/cell_entry.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace ad::ui {

namespace {

const char *const kEntersAtOnce = "entersCellsAtOnce";

// The cell being edited with `editor`, or an invalid index when it is no
// editor of the view's. (A persistent editor the view keeps open after it
// is entered.)
QModelIndex editedCell(QAbstractItemView *view, QWidget *editor)
{
    QModelIndex index = view->currentIndex();
    if (view->indexWidget(index) != editor)
        index = view->indexAt(editor->geometry().center());
    if (!index.isValid() || view->indexWidget(index) != editor)
        return {};
    return index;
}

void enter(QAbstractItemView *view, QWidget *editor, const QModelIndex &cell, QAbstractItemDelegate::EndEditHint hint)
{
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(cell);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, hint);
}

class EnterCellsAtOnce : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto *typedInto = qobject_cast<QWidget *>(watched);
        // Text editors take Enter as a new line; input the editor refuses
        // as it stands is left to the toolkit, which fixes it up or keeps it.
        if (!typedInto || qobject_cast<QTextEdit *>(typedInto) || qobject_cast<QPlainTextEdit *>(typedInto))
            return false;
        if (auto *line = qobject_cast<QLineEdit *>(typedInto); line && !line->hasAcceptableInput())
            return false;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(typedInto); spin && !spin->hasAcceptableInput())
            return false;
        for (QWidget *editor = typedInto; editor && !editor->isWindow(); editor = editor->parentWidget()) {
            QWidget *viewport = editor->parentWidget();
            auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
            if (!view || view->viewport() != viewport)
                continue;
            // Grids that re-read their rows once an editor is gone keep the
            // toolkit's own entry, which they wait on.
            if (!view->property(kEntersAtOnce).toBool())
                return false;
            const QModelIndex cell = editedCell(view, editor);
            if (!cell.isValid() || !view->itemDelegateForIndex(cell))
                return false;
            enter(view, editor, cell, QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
        return false;
    }
};

} // namespace

void enterCellsAtOnce(QAbstractItemView *view)
{
    if (view)
        view->setProperty(kEntersAtOnce, true);
    static QPointer<EnterCellsAtOnce> filter;
    if (filter || !qApp)
        return;
    filter = new EnterCellsAtOnce(qApp);
    qApp->installEventFilter(filter);
}

void enterOpenEditor(QAbstractItemView *view)
{
    if (!view)
        return;
    QWidget *editor = view->indexWidget(view->currentIndex());
    // An editor holding the keyboard is inside the viewport.
    if (!editor)
        for (editor = QApplication::focusWidget(); editor && editor->parentWidget() != view->viewport();)
            editor = editor->parentWidget();
    if (!editor)
        return;
    const QModelIndex cell = editedCell(view, editor);
    if (cell.isValid() && view->itemDelegateForIndex(cell))
        enter(view, editor, cell, QAbstractItemDelegate::NoHint);
}

} // namespace ad::ui
