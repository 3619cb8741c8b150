#pragma once
// The client query style "鹤川查询方式": condition rows entered with buttons
// for the comparison word, the link and the brackets; and "查询表达式", the
// statement the target's rows give.

#include "platform/db/database.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ad::query {

class Tzhccxf1 : public QDialog {
    Q_OBJECT
public:
    Tzhccxf1(db::DatabasePtr project, const QString &zhccx1_knamec, int zhccx1_klx, QWidget *parent = nullptr);

    void showRecords();
    void bsSkinButton17Click();  // 增加
    void bsSkinButton18Click();  // 清除
    void bsSkinButton11Click();  // 表达式
    void recordClicked(int row);
    // The button of a caption ("=", "并且", "（" …).
    QPushButton *button(const QString &caption) const;

    QListWidget *fields = nullptr;    // 选取字段
    QLineEdit *andorBox = nullptr;    // 当前设置, in row order
    QLineEdit *openBox = nullptr;
    QLineEdit *fieldBox = nullptr;
    QLineEdit *compareBox = nullptr;
    QComboBox *valueBox = nullptr;
    QLineEdit *closeBox = nullptr;
    QTableWidget *records = nullptr;  // 条件记录

private:
    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx;
};

class Tzhccxf2 : public QDialog {
    Q_OBJECT
public:
    Tzhccxf2(db::DatabasePtr project, const QString &zhccx2_knamec, int zhccx2_klx, QWidget *parent = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
};

// The statement lines of a target as a run would build them (mode 0), for
// showing only: a sampling condition draws no sample here. Brackets the
// statement leaves out are named below it.
QStringList expressionLines(db::Database &project, const QString &knamec, int klx);

} // namespace ad::query
