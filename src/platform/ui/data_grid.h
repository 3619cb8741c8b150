#pragma once

#include <QColor>
#include <QKeySequence>
#include <QMap>
#include <QSet>
#include <QModelIndex>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;

namespace ad::ui {

// Formats a number with a display format of the kind the grids and papers
// use: "#,##0.00", "0.00", "#,##0", "0" (grouping, fixed decimals); an empty
// format gives the shortest form.
QString formatNumber(double value, const QString &format);

// The one result grid of the system: a table view over any model (lazy
// database models included), display formats per column, a footer row with
// sums or texts, selection kinds, stored column widths, and optional
// separator lines under chosen rows.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    enum class SelectionKind { Rows, Rectangle, Columns, All };

    explicit DataGrid(QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;

    void setSelectionKind(SelectionKind kind);
    SelectionKind selectionKind() const { return m_kind; }

    // Display format of a column ("#,##0.00"); numbers are right-aligned.
    void setColumnFormat(int column, const QString &format);
    QString columnFormat(int column) const { return m_formats.value(column); }

    // Footer row: texts per column. `setFooterSums` fills them from a
    // provider (for lazy models: a SUM query, not a walk over the rows).
    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setFooterText(int column, const QString &text);
    QString footerText(int column) const;
    void setFooterSum(int column, double value);
    // A footer cell drawn bold and left-aligned (the voucher view's sums).
    void setFooterEmphasis(int column, bool on);
    // Sums the given columns over the model's rows (small, fully loaded models).
    void sumColumns(const QList<int> &columns);
    // How footer sums look in this grid: the number format (empty: the
    // column's display format, else "#,##0.00") and bold text.
    void setFooterFormat(const QString &format, bool bold);
    QString footerFormat() const { return m_footerFormat; }
    bool footerBold() const { return m_footerBold; }

    // A column title "名称|借方" shows as two header levels: the name over
    // 借方, one band over neighbouring columns with the same name.
    bool twoLevelTitles() const;

    // The first `count` shown columns stay in view while the others scroll
    // horizontally (0: none); hidden columns before them do not count.
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen; }
    // The shown columns frozen now: fewer than asked while the window
    // leaves less room right of the block than its widest scrolled column.
    int frozenColumnsShown() const;
    // Of `wanted` frozen columns, how many leave that room now; and the
    // sentence that says so when it is fewer (empty otherwise).
    int frozenColumnsThatFit(int wanted) const;
    QString frozenProblem(int wanted) const;
    // Freezes `count` columns as a user asks: where that leaves too little
    // room, says so and freezes what fits. Returns the count frozen.
    int freezeAsAsked(int count);
    // The view that shows the frozen columns over the left edge (nullptr
    // while none are frozen).
    QTableView *frozenView() const { return m_frozenView; }

    // A red line under every row for which the predicate holds.
    void setSeparatorRows(std::function<bool(int row)> predicate, const QColor &color = Qt::red, int width = 1);
    // A background colour for a whole column (an invalid colour removes it).
    void setColumnBackground(int column, const QColor &color);
    QColor columnBackground(int column) const { return m_backgrounds.value(column); }

    // Widens a column so that its cells and its footer text show whole; a
    // wider set width stays.
    void widenToContents(int column);
    // The width that shows every visible column without scrolling: the
    // columns, the row titles, the frame and room for a vertical scroll bar.
    int wholeWidth() const;

    // Column widths as text ("120,80,…") to store and restore.
    QString columnWidths() const;
    void setColumnWidths(const QString &widths);

    // What the auditor has selected, as the copy and send commands read it.
    enum class Selected { Nothing, Rows, Rectangle, Columns, All };
    struct Selection {
        Selected kind = Selected::Nothing;
        QList<int> rows;           // Rows: in model order
        int top = -1, bottom = -1; // Rectangle: first and last row
        QList<int> columns;        // visible columns concerned, in grid order
        QModelIndex current;       // Nothing: the current cell (invalid: none)
    };
    Selection selection() const;
    // Selects every cell; the grid reads as wholly selected until the
    // auditor selects something else.
    void selectWholeGrid();

    // Visible columns in the order the grid shows them.
    QList<int> visibleColumns() const;
    QString columnCaption(int column) const;
    int columnWidth(int column) const { return m_view->columnWidth(column); }
    // A cell as the grid shows it (the column's display format applied).
    QString cellText(int row, int column) const;
    // Footer rows shown under the data: 0 or 1.
    int footerRowCount() const { return footerVisible() ? 1 : 0; }

    // The grid's popup menu: `build` fills it afresh each time it is asked
    // for (right click, the menu key). A key that is the shortcut an item
    // of it shows does what that item does, whether the menu is open or not.
    void setPopupMenu(std::function<void(QMenu &)> build);
    // Whether an item of the popup menu has the shortcut `keys`, and
    // triggering it (false when none has it).
    bool hasMenuShortcut(const QKeySequence &keys) const;
    bool triggerMenuShortcut(const QKeySequence &keys);

    // What the model says it reads beside the grid, shown with a gauge under
    // the rows (empty: nothing is shown); `percent` -1 when not known.
    void showReading(const QString &what, int percent = -1);
    // The text shown of it, empty when none.
    QString readingShown() const;

signals:
    void rowDoubleClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutFooter();
    void layoutFrozen();
    void relayoutHeader();
    void syncFrozenColumns();
    void followModel(QAbstractItemModel *model);
    // Shows what `model` (or the model under a proxy) says of its reads.
    void tellFor(QAbstractItemModel *model);
    void watchSelection();
    // Widens number columns so that the figures of the rows in view and of
    // the footer show whole; a column the auditor sized by hand keeps its
    // width (and shows "###" for a figure too wide). Later: once control is
    // back in the event loop (rows arrive while the view paints).
    void widenToFigures();
    void widenToFiguresLater();
    // The width a column needs for its footer text.
    int footerNeed(int column) const;

    QTableView *m_view;
    QWidget *m_footer;
    QWidget *m_reading = nullptr;
    QLabel *m_readingText = nullptr;
    QProgressBar *m_readingGauge = nullptr;
    QHBoxLayout *m_footerLayout;
    QMap<int, QString> m_formats;
    QMap<int, QColor> m_backgrounds;
    QMap<int, QString> m_footerTexts;
    QSet<int> m_footerEmphasis;
    QList<QLabel *> m_footerCells;
    SelectionKind m_kind = SelectionKind::Rows;
    std::function<bool(int)> m_separator;
    bool m_wholeGrid = false;
    QPointer<QAbstractItemModel> m_toldBy;  // the model whose notices the grid shows
    bool m_selectingWhole = false;
    QString m_footerFormat;
    bool m_footerBold = false;
    int m_frozen = 0;
    // The model column after the last frozen one.
    int frozenEnd() const;
    QList<int> shownColumns() const;
    int m_frozenSyncedEnd = -1;
    QTableView *m_frozenView = nullptr;
    std::function<void(QMenu &)> m_popup;
    QSet<int> m_sizedByHand;
    bool m_figuresPending = false;
};

} // namespace ad::ui
