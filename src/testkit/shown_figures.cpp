/*
 * Compares what a grid displays with what it ought to display and returns each mismatch as text,
 * so an empty list means none was found. cellsNotPainted relies on the record PaintedTexts kept
 * while painting; old entries stay in it, so it has to be cleared before the scroll under test.
 */
#include "testkit/shown_figures.h"

#include "platform/ui/data_grid.h"
#include "testkit/painted_texts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTableView>

namespace ad::testkit {

QStringList footerFaults(ui::DataGrid *grid)
{
    QWidget *footer = grid->findChild<QWidget *>(QStringLiteral("Footer"));
    if (!footer)
        return {QStringLiteral("no footer")};
    QStringList faults;
    QWidget *cells = grid->view()->viewport();
    // Both right edges are mapped into the grid's coordinates to be comparable: a label ending at
    // 310 with the cells ending at 300 is reported as 10 px past.
    const int edge = cells->mapTo(grid, QPoint(cells->width(), 0)).x();
    for (const QLabel *label : footer->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const int c = label->property("column").toInt();
        const QString shown = label->text(), whole = grid->footerText(c);
        const int room = label->contentsRect().width();
        const int right = label->mapTo(grid, QPoint(label->width(), 0)).x();
        if (right > edge)
            faults << QStringLiteral("column %1: \"%2\" reaches %3 px past the cells' edge").arg(c).arg(shown).arg(right - edge);
        // Hashes are checked for width only; whether the whole text would have fitted is not
        // asked.
        if (allHashes(shown)) {
            if (QFontMetrics(label->font()).horizontalAdvance(shown) > room)
                faults << QStringLiteral("column %1: hashes wider than their %2 px").arg(c).arg(room);
        } else if (shown != whole) {
            faults << QStringLiteral("column %1 shows \"%2\" for \"%3\"").arg(c).arg(shown, whole);
        } else if (QFontMetrics(label->font()).horizontalAdvance(shown) > room) {
            faults << QStringLiteral("column %1: \"%2\" cut to %3 px").arg(c).arg(shown).arg(room);
        }
    }
    return faults;
}

QStringList cellsNotPainted(QTableView *view, const PaintedTexts &painted)
{
    QStringList missing;
    if (!view->model())
        return missing;
    const int first = qMax(0, view->rowAt(0));
    int last = view->rowAt(view->viewport()->height() - 1);
    // rowAt gives -1 when the rows end above the viewport's bottom. In an empty model `last` stays
    // -1 and the loop does not run.
    if (last < 0)
        last = view->model()->rowCount() - 1;
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const int left = view->columnViewportPosition(c);
            // A column partly in view counts: at -30 with a width of 80 it still shows 50 px,
            // while at -80 it is skipped.
            if (view->isColumnHidden(c) || view->columnWidth(c) == 0 || left + view->columnWidth(c) <= 0
                || left >= view->viewport()->width())
                continue;
            if (!painted.cells.contains({r, c}))
                missing << QStringLiteral("%1,%2").arg(r).arg(c);
        }
    return missing;
}

} // namespace ad::testkit
