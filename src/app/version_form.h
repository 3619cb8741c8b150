#pragma once

#include <QDialog>

class QLabel;

namespace ad::app {

// The version form of the help menu: our picture and the version text.
class Txbjf2 : public QDialog {
    Q_OBJECT
public:
    explicit Txbjf2(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ad::app
