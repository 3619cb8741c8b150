#pragma once
// 单格取数公式设置: the single-cell formula's fetch fields (sign, absolute
// value, sum) and conditions over one source.

#include "fetch/dialogs/formula_dialog_frame.h"

namespace ad::fetch {

// The condition words every member offers after its own first ones.
QStringList comparisonOperators();

class Tzbbf4 : public FormulaDialogFrame {
    Q_OBJECT
public:
    Tzbbf4(db::Database &project, FetchContext &context, const QStringList &memo, QWidget *parent = nullptr);

protected:
    void loadBuffer(const QStringList &lines) override;
};

} // namespace ad::fetch
