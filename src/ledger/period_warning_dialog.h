#pragma once

#include <QDialog>

namespace ad::ledger {

// "按月汇总月份提示": shown when the vouchers form no accounting month.
// flzmb6_button: 0 closed otherwise, 1 调整, 2 忽略, 3 退出.
class TFLZMBF6 : public QDialog {
    Q_OBJECT
public:
    explicit TFLZMBF6(const QString &flzmb6_bhsm, QWidget *parent = nullptr);
    int flzmb6_button = 0;

    static QString warningText(const QString &flzmb6_bhsm);
    // Shows the warning modally and returns the answer.
    static int ask(const QString &flzmb6_bhsm, QWidget *parent = nullptr);
};

} // namespace ad::ledger
