#pragma once

#include <QString>

class QFont;
class QHeaderView;
class QMenu;
class QTableView;
class QWidget;

namespace ad::ui {

// The width a column needs to show its whole title in the header's font.
int headerTitleWidth(const QHeaderView *header, int section);
// Widens every visible column whose title does not fit.
void fitHeaderTitles(QHeaderView *header);

// The width a window needs for its whole title in a window manager's title
// bar: the text (with the program's name the desktop adds after it) in a
// bold title font plus the icon and the buttons.
int windowTitleWidth(const QString &title, const QFont &font);
// Widens a dialog so that the window manager need not elide its title.
void fitWindowTitle(QWidget *window);

// Rows that carry one label and nothing else (a result's summary and total
// lines) show the whole label: spanned over the columns to its right, or
// with the last column widened. Looks at the rows loaded so far (a lazy
// model is not made to load the rest).
void fitLabelRows(QTableView *view);
// The rows from the top it looks at.
constexpr int LabelRowsLookedAt = 5000;
// The same for the rows from `first` to before `end` alone, the spans of the
// others kept (a large model looked at a slice a turn).
void fitLabelRows(QTableView *view, int first, int end);

// A menu whose items come and go (the open windows, the months) is greyed
// in its menu bar while it holds none: a menu that drops empty gets no
// size, and the display never shows it again once it has items.
void greyWhileEmpty(QMenu *menu);

// From now on every grid header and dialog that shows gets the two fits
// above; grids widen again when their model brings new columns.
void keepTextsWhole();

} // namespace ad::ui
