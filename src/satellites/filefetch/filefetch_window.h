#pragma once

#include "satellites/common/satellite_window.h"

#include <QWidget>

class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

namespace ad::satellites::filefetch {

// "浪潮5.5": runs the job a second after it shows, then closes.
class Tlc5copyfilef : public QWidget {
    Q_OBJECT
public:
    explicit Tlc5copyfilef(QWidget *parent = nullptr);
    void Button1Click();
    // Whether the last job went through (the program's exit code).
    bool succeeded() const { return m_ok; }

signals:
    // The job ran and the window closed.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Timer1Timer();

    QProgressBar *Gauge1;
    QPushButton *Button1;
    QListWidget *FileListBox1;
    QTextEdit *RichEdit1;
    QTimer *Timer1;
    bool m_ok = false;
};

} // namespace ad::satellites::filefetch
