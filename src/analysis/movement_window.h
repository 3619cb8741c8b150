#pragma once

#include "analysis/account_tool_window.h"

class QLineEdit;

namespace ad::analysis {

// "科目变动情况分析": the base account and its sub-accounts over the year,
// each figure with its share of the base account's.
class TWkmbdf : public AccountToolWindow {
    Q_OBJECT
public:
    TWkmbdf(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void Button2Click();  // base from the account picker, then the run
    void Button1Click();  // 查询 for the name in Edit1
    void Chaxun();
    // What the picker hands back: its first-level account becomes the base.
    void chooseBase(const QString &code);
    const QString &baseCode() const { return m_baseCode; }

    QLineEdit *Edit1() const { return m_base; }
    ResultGrid *DBGridEh1() const { return m_grid; }

private:
    QString m_workpath;
    QLineEdit *m_base;
    ResultGrid *m_grid;
    // The base between the choice and the run, and the name the choice wrote.
    QString m_baseCode, m_baseName;
};

} // namespace ad::analysis
