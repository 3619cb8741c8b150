#pragma once

#include "satellites/common/satellite_window.h"

#include <QWidget>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace ad::satellites::acctchain {

// "科目串联": the package folder and the chaining of its accounts.
class Tkmchuanf : public QWidget {
    Q_OBJECT
public:
    explicit Tkmchuanf(QWidget *parent = nullptr);
    FolderBrowser *browser() const { return m_browser; }
    QCheckBox *checkBox() const { return CheckBox1; }
    void Button1Click();

private:
    FolderBrowser *m_browser;
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QProgressBar *Gauge1;
};

} // namespace ad::satellites::acctchain
