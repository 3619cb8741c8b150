#pragma once

#include <QWidget>

class QToolBox;

namespace ad::projects {

// The audit wizard "审计向导": a side window whose outlook bar holds the
// project tree as its first group and one group per audit phase.
class Tfrm_mhxm : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_mhxm(QWidget *parent = nullptr);

    QToolBox *outbar() const { return m_outbar; }
    // The page the project tree docks into.
    QWidget *PageControl1() const { return m_page; }
    void dock(QWidget *projectTree);
    // Places the wizard at the left: x 0, y 100, a fifth of the screen wide.
    void placeAtLeft();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBox *m_outbar;
    QWidget *m_page;
};

} // namespace ad::projects
