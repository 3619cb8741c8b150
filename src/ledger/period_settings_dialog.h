#pragma once

#include "ledger/ledger_template_store.h"

#include <QDialog>

class QCalendarWidget;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ad::ledger {

class TemplateGrid;

// "各月发生额汇总设置": the options of the monthly sums of a template and its
// own accounting periods. Periods are written at once by each command, the
// options when the dialog closes.
class Tflzmbf2 : public QDialog {
    Q_OBJECT
public:
    // `system` reaches the template tables as `schema`.
    Tflzmbf2(db::Database &system, const QString &flzmb2_mbmc, QWidget *parent = nullptr,
             const QString &schema = QStringLiteral("main"));

    QCheckBox *bottomOnlyBox() const { return m_bottomOnly; }
    QRadioButton *standardButton() const { return m_standard; }
    QRadioButton *ownButton() const { return m_own; }
    QLineEdit *startBox() const { return m_start; }
    QLineEdit *endBox() const { return m_end; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QRadioButton *byWeekdayButton() const { return m_byWeekday; }
    TemplateGrid *grid() const { return m_grid; }

    void FormShow();
    void Button1Click();  // 确定起始年月
    void Button2Click();  // 确定截止日
    void saveOptions();

    // Opens the dialog modally; installed as the ledger executor's period editor.
    static void edit(QWidget *parent, db::Database &system, const QString &templateName, const QString &schema);

protected:
    void done(int result) override;

private:
    void fillGrid();
    void gridEdited(int row);
    void followRow(int row);

    LedgerTemplateStore m_store;
    QCheckBox *m_bottomOnly;
    QRadioButton *m_standard, *m_own;
    QLineEdit *m_start, *m_end;
    QCalendarWidget *m_calendar;
    QRadioButton *m_byDate, *m_byWeekday;
    TemplateGrid *m_grid;
};

} // namespace ad::ledger
