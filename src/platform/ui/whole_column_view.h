#pragma once

#include <QTableView>

namespace ad::ui {

// A table view that scrolls sideways by whole columns, so that the first
// scrolled column always starts whole at the left edge of the cells, also
// at the far right (a plain view aligns the last column to the right edge
// there and cuts the first). It can keep room for columns shown frozen over
// its left edge: its cells then start at their right edge and those
// columns never scroll into the cells.
class WholeColumnView : public QTableView {
    Q_OBJECT
public:
    explicit WholeColumnView(QWidget *parent = nullptr);

    // `shownColumns` shown columns at the left, `width` pixels wide, stay out
    // of the scrolled cells (0, 0: none).
    void setFrozen(int shownColumns, int width);
    int frozenWidth() const;
    // The room of the row titles without the frozen columns' room.
    int rowTitlesWidth() const;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void keepWholeColumns();

    int m_frozenColumns = 0;
};

} // namespace ad::ui
