#pragma once

#include <QWidget>

namespace ad::app {

// The start-up splash: borderless, centred, 450 x 350.
class Taboutf : public QWidget {
    Q_OBJECT
public:
    explicit Taboutf(QWidget *parent = nullptr);

    // Keeps the splash up for `ms` milliseconds on a monotonic clock,
    // repainting it meanwhile (no user input is processed).
    void hold(int ms = 1728);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace ad::app
