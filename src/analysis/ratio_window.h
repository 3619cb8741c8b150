#pragma once

#include "analysis/account_tool_window.h"
#include "app/app_state.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ad::analysis {

// "科目比照分析": the numerator account's block, the monthly ratios to the
// denominator account, the year's ratio and the denominator.
class TWFzfmf : public AccountToolWindow {
    Q_OBJECT
public:
    // The year defaults to the audit period's end; `workpath` is the
    // project's working folder (the account picker's tree).
    TWFzfmf(db::DatabasePtr project, const app::AuditPeriod &period, QString workpath, QWidget *parent = nullptr);

    void Button1Click();  // numerator from the account picker
    void Button2Click();  // denominator from the account picker
    void Chaxun();        // 查询 and a click on any side
    // What the picker hands back: the account by its code.
    void chooseNumerator(const QString &code);
    void chooseDenominator(const QString &code);

    QLineEdit *Edit1() const { return m_numerator; }
    QLineEdit *Edit2() const { return m_denominator; }
    QLineEdit *Edit3() const { return m_year; }
    QRadioButton *RadioButton(int n) const { return m_sides[n - 1]; }
    ResultGrid *DBGridEh1() const { return m_grid; }

private:
    QString codeOf(QLineEdit *edit, const QString &chosenCode, const QString &chosenName);
    void openAccountInquiry(int row);

    QString m_workpath;
    QLineEdit *m_numerator, *m_denominator, *m_year;
    QRadioButton *m_sides[4];
    ResultGrid *m_grid;
    // The picker's choices; a name typed over them is looked up again.
    QString m_numeratorCode, m_numeratorName, m_denominatorCode, m_denominatorName;
};

} // namespace ad::analysis
