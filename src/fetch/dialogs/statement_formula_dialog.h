#pragma once
// 报表取数公式定义: the statement formula of a column of the statement
// template, with the adjustment flag, the account side, the statement
// wizard's columns and remark fields. Choosing another source starts over.

#include "fetch/dialogs/formula_dialog_frame.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace ad::fetch {

class Tzbbf2 : public FormulaDialogFrame {
    Q_OBJECT
public:
    Tzbbf2(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent = nullptr);

    // Kind name of the first dictionary table of a kind, empty when none.
    QString klxname(int klx);

    QCheckBox *CheckBox1 = nullptr;        // 调整分录有效
    QRadioButton *RadioButton1 = nullptr;  // 科目借
    QRadioButton *RadioButton2 = nullptr;  // 科目贷
    QRadioButton *RadioButton3 = nullptr;  // 资产类向导
    QRadioButton *RadioButton4 = nullptr;  // 负债类向导
    QSpinBox *SpinEdit1 = nullptr;         // 期初列
    QSpinBox *SpinEdit2 = nullptr;         // 期末列
    QSpinBox *SpinEdit3 = nullptr;         // 标题列

protected:
    void loadBuffer(const QStringList &lines) override;
    void dropOnThirdGrid(const QString &field) override;
    void sourceChanged() override;
    void handOver() override;

private:
    void readWizardLine(const QString &line);
};

} // namespace ad::fetch
