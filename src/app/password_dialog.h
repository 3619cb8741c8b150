#pragma once

#include "app/password_list.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ad::app {

// 修改口令: the personnel password list. Names are edited in the grid; a
// password is typed into the masked editor below it and only its hash is kept.
class Tzpasswordf2 : public QDialog {
    Q_OBJECT
public:
    explicit Tzpasswordf2(db::Database &system, QWidget *parent = nullptr);

    QTableWidget *DBGrid1() const { return m_grid; }
    QLineEdit *Edit1() const { return m_password; }

    void zShow();
    void Button1Click();  // 增加
    void Button2Click();  // 删除
    void Button3Click();  // 关闭
    void Button4Click();  // 设置口令 of the current row
    // Closing stores a name still being typed.
    void done(int result) override;

private:
    qint64 currentBh() const;
    void commitPendingName();

    PasswordList m_list;
    QTableWidget *m_grid;
    QLineEdit *m_password;
    bool m_filling = false;
};

} // namespace ad::app
