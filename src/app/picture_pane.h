#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;

namespace ad::app {

class Tmh_dm;

// Draws the picture of the pane and of the version form (ours, no files).
void paintWorkbenchPicture(QPainter &p, const QRect &area);
// Where the picture's open ledger lies in it.
QRectF workbenchBook(const QRect &area);

// The borderless picture pane shown to the right of the audit wizard; also
// the home of the earlier-period lookup the ledger builder uses.
class Txbjf : public QWidget {
    Q_OBJECT
public:
    explicit Txbjf(Tmh_dm &dm, QWidget *parent = nullptr);
    explicit Txbjf(QWidget *parent = nullptr);

    // Appends to list the project keys (client + year key) of the open
    // client's registered periods whose year key sorts before the open one,
    // oldest first. The list is not cleared.
    void qyqnd(QStringList &list);

    // Where the pane goes: right of the wizard, from y 100 down to the task bar.
    static QRect placement(int screenWidth, int taskbarTop, int wizardWidth);
    // The wizard's current width (set by the workspace; 0 when unset).
    void setWizardWidth(std::function<int()> width) { m_wizardWidth = std::move(width); }

    QLabel *Label1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeVersion();
    Tmh_dm &m_dm;
    std::function<int()> m_wizardWidth;
};

} // namespace ad::app
