#pragma once
// 从工作底稿取数设置: a paper-area formula picks a phase, a book of that
// phase and a defined name of the book's workbook, or the workbook the
// formula runs in, or a month's computed statement by position.

#include "fetch/fetch_engine.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace ad::fetch {

class Tzbbf9 : public QDialog {
    Q_OBJECT
public:
    Tzbbf9(db::Database &project, office::Appbook &excel, FetchContext &context, const QStringList &memo,
           QWidget *parent = nullptr);

    void zini();    // the buffer into the controls (once)
    void ZShow1();  // books of the selected phase
    void ZShow2();  // defined names of the selected book's workbook
    void Button1Click();  // 确定
    void Button2Click();  // 放弃
    void CheckBox1Click();

    QComboBox *ComboBox1 = nullptr;   // 审计阶段
    QListWidget *ListBox1 = nullptr;  // 审计项
    QListWidget *ListBox2 = nullptr;  // 选取区域
    QCheckBox *CheckBox1 = nullptr;   // 使用当前工作簿
    QGroupBox *GroupBox2 = nullptr;   // 报表
    QComboBox *ComboBox2 = nullptr;   // 月份报表
    QCheckBox *CheckBox2 = nullptr;   // 按倒数位置
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    db::Database &m_db;
    office::Appbook &m_excel;
    FetchContext &m_ctx;
    QStringList m_memo;
    bool m_shown = false;
    bool m_read = false;
    bool m_filling = false;
};

} // namespace ad::fetch
