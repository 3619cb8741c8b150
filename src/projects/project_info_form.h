#pragma once

#include "platform/db/database.h"

#include <QDialog>

class QPlainTextEdit;

namespace ad::projects {

// "审计项目基本情况": the project's descriptive facts in three groups, one
// field per item (tag = item number, hint = label) and the memo of item 40.
// Every close saves; there is no cancel.
class Tzsjxmjbxkf1 : public QDialog {
    Q_OBJECT
public:
    explicit Tzsjxmjbxkf1(db::Database &project, QWidget *parent = nullptr);

    void zsetini();
    // Saves every field; false (with the message shown) when the write failed.
    bool zintoini();
    // Puts value into the field of item bh.
    void zsetini1(const QString &value, int bh);

    void done(int result) override;

private:
    db::Database &m_db;
    QPlainTextEdit *m_memo;
};

} // namespace ad::projects
