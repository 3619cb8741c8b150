/*
 * Pairs a folder browser with four click handlers, one for each step and one for the three in a
 * row; finish() takes a step's Report, and the tests reach the buttons by object name and the
 * folder through browser().
 */
#pragma once

#include "satellites/common/satellite_window.h"

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace ad::satellites::textload {

// "浪潮5专门化处理": the export folder and the three steps.
class Ttextloadf1 : public QWidget {
    Q_OBJECT
public:
    explicit Ttextloadf1(QWidget *parent = nullptr);
    FolderBrowser *browser() const { return m_browser; }

    void bsSkinButton1Click();  // 第一步LSTABLE处理
    void bsSkinButton2Click();  // 第二步生成SCHEMA.INI
    void bsSkinButton3Click();  // 第三步导入至LC5ACC
    void Button1Click();        // 三步连续操作执行

private:
    void finish(const Report &report);

    FolderBrowser *m_browser;
    QPushButton *bsSkinButton1, *bsSkinButton2, *bsSkinButton3, *Button1;
    QProgressBar *Gauge1;
};

} // namespace ad::satellites::textload
