#pragma once

#include "platform/db/database.h"

#include <QDialog>

class QLineEdit;

namespace ad::ledger {

// "定义科目长度": the cumulative code lengths of a template, typed as
// "3,5,7" and stored in the system table KMCD.
class Tkmmbf2 : public QDialog {
    Q_OBJECT
public:
    // `system` reaches KMCD as `schema`.KMCD.
    Tkmmbf2(db::Database &system, const QString &kmmb2_mbmc, QWidget *parent = nullptr,
            const QString &schema = QStringLiteral("main"));

    // 1 once lengths were written, -1 otherwise.
    int kmmb1_cdbz = -1;
    QLineEdit *entry() const { return m_entry; }

    void Button1Click();  // 确定

private:
    db::Database &m_db;
    QString m_template;
    QString m_schema;
    QLineEdit *m_entry;
};

} // namespace ad::ledger
