#pragma once
// "另存入其它审计项目": pick another period of a client and the query tables
// to carry over to it.

#include "platform/db/database.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ad::query {

class Tzfindf7 : public QDialog {
    Q_OBJECT
public:
    // `system` holds the register; `currentKey` is the open project's key.
    Tzfindf7(db::DatabasePtr project, db::DatabasePtr system, QString installpath, QString currentKey,
             QWidget *parent = nullptr);

    void BitBtn1Click();  // 执行
    void setAllTicked(bool ticked);

    QTreeWidget *TreeView1 = nullptr;  // 选取审计项目
    QListWidget *CheckListBox1 = nullptr;  // 确定需另存数据库
    QCheckBox *CheckBox1 = nullptr;    // 按查询条件另存
    QCheckBox *CheckBox2 = nullptr;    // 另存入时，清空其它审计项目
    QProgressBar *Gauge1 = nullptr;

private:
    db::DatabasePtr m_db;
    QString m_installpath;
};

} // namespace ad::query
