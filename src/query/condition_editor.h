#pragma once
// The condition editor "查询条件设置": the saved conditions and the fields of
// one target side by side, and 执行查询 into a result window.

#include "platform/db/database.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace ad::query {

class ConditionGrid;
class FieldPalette;

class Tzfindf8 : public QDialog {
    Q_OBJECT
public:
    Tzfindf8(db::DatabasePtr project, const QString &zfind8_knamec, int zfind8_klx, QWidget *parent = nullptr);

    void zshow2();
    void zshow3();
    // 执行查询: a result window; the editor closes when it ran.
    void BitBtn1Click();

    ConditionGrid *DBGridEh1 = nullptr;  // 条件
    FieldPalette *DBGridEh2 = nullptr;   // 字段设置, ticked = shown
    QPushButton *BitBtn1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

private:
    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx;
};

// The trial balance's 高级: the editor over the ledger target "分类帐".
void openLedgerConditionEditor(db::DatabasePtr project, QWidget *parent);

} // namespace ad::query
