#pragma once

#include <QDialog>

class QProgressBar;

namespace ad::app {

// The small "正在形成科目表" window shown while an account tree is built.
// Stays on top, centred on the screen; frees itself when closed.
class TLprobarf : public QDialog {
    Q_OBJECT
public:
    explicit TLprobarf(QWidget *parent = nullptr);
    // The same small gauge for another long build, under its own caption.
    TLprobarf(const QString &caption, QWidget *parent);

    // Sets the gauge (0..100) and paints it at once, since the build holds
    // the interface thread.
    void setPosition(int percent);
    int position() const;
    // Moves the gauge on by a step, from the end back to the start: for a
    // build whose length is not known beforehand.
    void advance();

private:
    QProgressBar *m_gauge = nullptr;
};

} // namespace ad::app
