#pragma once

#include "satellites/common/satellite_window.h"

#include <QWidget>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace ad::satellites::vouchchain {

// "凭证串联": the voucher folder and the chaining of its vouchers.
class Tkmchuanf : public QWidget {
    Q_OBJECT
public:
    explicit Tkmchuanf(QWidget *parent = nullptr);
    FolderBrowser *browser() const { return m_browser; }
    QCheckBox *checkBox() const { return CheckBox1; }
    void Button2Click();

private:
    FolderBrowser *m_browser;
    QCheckBox *CheckBox1;
    QPushButton *Button2;
    QProgressBar *Gauge1;
};

} // namespace ad::satellites::vouchchain
