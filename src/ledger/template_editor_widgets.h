#pragma once

#include <QListWidget>
#include <QTableWidget>
#include <QVariant>
#include <functional>

class QDropEvent;

namespace ad::ledger {

// A grid of rows read from a template table. Cells are editable where the
// editor allows; an edit calls `edited` with the row.
class TemplateGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TemplateGrid(const QStringList &captions, QWidget *parent = nullptr);

    // Replaces the rows; `keys` (one per row, may be empty) travel in the first cell.
    void fill(const QVector<QStringList> &rows, const QVariantList &keys = {});
    void setReadOnlyColumns(const QList<int> &columns) { m_readOnly = columns; }
    QString text(int row, int column) const;
    QVariant key(int row) const;
    QStringList rowTexts(int row) const;
    // Selects the first row whose first column begins with the text.
    void locate(const QString &start);

    // Accepts drops from one source only; `dropped` gets the drop's row and column.
    void acceptDropsFrom(QWidget *source, std::function<void(int row, int column)> dropped,
                         std::function<void(int row)> hovering = {});

    std::function<void(int row)> edited;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool fromSource(QDropEvent *event) const;

    QList<int> m_readOnly;
    QWidget *m_source = nullptr;
    std::function<void(int, int)> m_dropped;
    std::function<void(int)> m_hovering;
    bool m_filling = false;
};

// A step list with check boxes: a click on the box ticks or unticks and
// calls `toggled`; a click elsewhere selects.
class StepList : public QListWidget {
    Q_OBJECT
public:
    explicit StepList(QWidget *parent = nullptr);
    void fill(const QStringList &captions, const QList<bool> &ticked);
    QString currentCaption() const;
    bool isTicked(const QString &caption) const;
    void selectCaption(const QString &caption);
    // What a click on an item's check box does.
    void toggle(const QString &caption);

    std::function<void(const QString &caption, bool ticked)> toggled;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace ad::ledger
