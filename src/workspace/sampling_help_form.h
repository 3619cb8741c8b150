#pragma once

#include <QDialog>
#include <QVector>
#include <functional>

class QPlainTextEdit;

namespace ad::app {

// 审计抽样选取: the five read-only texts explaining the sampling kinds, with
// 产生随机数 and 取消.
class Tzsjcyf1 : public QDialog {
    Q_OBJECT
public:
    explicit Tzsjcyf1(QWidget *parent = nullptr);

    // Opens the random-number tool; until the sampling tools provide it, the
    // button says which tool is missing.
    static std::function<void(QWidget *parent)> &randomTool();

    const QVector<QPlainTextEdit *> &texts() const { return m_texts; }
    void Button1Click();  // 产生随机数

private:
    QVector<QPlainTextEdit *> m_texts;
};

} // namespace ad::app
