#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class QTreeWidget;

namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// A grid column as the chooser lists it: its title and whether it shows.
struct ColumnChoice {
    QString title;
    bool visible = true;
};

// The columns of a grid in column order.
QVector<ColumnChoice> gridColumnChoices(const ui::DataGrid &grid);
// Shows or hides each column by its choice; the data is not reloaded.
void applyColumnChoices(ui::DataGrid &grid, const QVector<ColumnChoice> &choices);

// "字段调整": ticks for the columns of the inquiry's active grid.
class TlTZZDF : public QDialog {
    Q_OBJECT
public:
    explicit TlTZZDF(ui::DataGrid *grid, QWidget *parent = nullptr);

    QTreeWidget *ListView1;
    // 确定: every column takes its tick.
    void Button1Click();

private:
    ui::DataGrid *m_grid;
};

} // namespace ad::books
