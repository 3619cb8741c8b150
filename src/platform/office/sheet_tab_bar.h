#pragma once
// The sheet tabs under a paper's grid. Tabs are set all at once and only
// those in view are painted: a workbook may hold 10,000 sheets, and a
// QTabBar lays out every tab again for each one added.

#include <QStringList>
#include <QVector>
#include <QWidget>

class QToolButton;

namespace ad::office {

class SheetTabBar : public QWidget {
    Q_OBJECT
public:
    explicit SheetTabBar(QWidget *parent = nullptr);

    void setTabs(const QStringList &names);
    int count() const { return int(m_names.size()); }
    QString tabText(int index) const { return m_names.value(index); }
    int currentIndex() const { return m_current; }
    // Selects the tab and scrolls it into view; emits currentChanged when
    // it changes.
    void setCurrentIndex(int index);
    // Where the tab is drawn now, in this widget; empty when out of view.
    QRect tabRect(int index) const;
    int tabAt(const QPoint &pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tabHeight() const;
    int left() const; // where the tabs start, right of the scroll buttons
    void scrollTo(int first);
    void ensureVisible(int index);
    void updateButtons();

    QStringList m_names;
    QVector<int> m_starts; // x of each tab from the first, and the end after the last
    int m_current = -1;
    int m_first = 0; // first tab in view
    QToolButton *m_back = nullptr, *m_forward = nullptr;
};

} // namespace ad::office
