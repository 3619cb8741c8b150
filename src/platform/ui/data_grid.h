#pragma once

#include <QMap>
#include <QTableView>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QHBoxLayout;
class QLabel;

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
    // Sums the given columns over the model's rows (small, fully loaded models).
    void sumColumns(const QList<int> &columns);

    // A red line under every row for which the predicate holds.
    void setSeparatorRows(std::function<bool(int row)> predicate);

    // Column widths as text ("120,80,…") to store and restore.
    QString columnWidths() const;
    void setColumnWidths(const QString &widths);

    // The selection (or the whole grid) as tab-separated lines; with titles
    // the first line holds the column headers.
    QString selectionAsText(bool withTitles) const;

signals:
    void rowDoubleClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutFooter();

    QTableView *m_view;
    QWidget *m_footer;
    QHBoxLayout *m_footerLayout;
    QMap<int, QString> m_formats;
    QMap<int, QString> m_footerTexts;
    QList<QLabel *> m_footerCells;
    SelectionKind m_kind = SelectionKind::Rows;
    std::function<bool(int)> m_separator;
};

} // namespace ad::ui
