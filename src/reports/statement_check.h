#pragma once

// The statement checks of the window 报表检查 (Tbbmbf7) and adtool's
// statement check: the level-1 accounts that no formula of the report
// template names (bbk1), and the lines of a computed statement with a
// negative opening or closing value (LBBcheck).

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ad::office {
class Appbook;
}

namespace ad::reports {

inline const QString kChooseComputedStatement = QStringLiteral("请选计算过的会计报表页");
// A statement workbook in front that no run has computed (the template).
inline const QString kNotComputedStatement =
    QStringLiteral("不是计算过的会计报表，未检查负值：请把月份计算报表、录入报表、试算报表或审定报表放在前面再刷新");

struct StatementCheck {
    db::Database &project;
    office::Appbook &excel;
    QString workpath;  // the project's working folder, with its trailing separator
    QString key;       // xmmcnd
    std::function<void(int)> gauge;  // 0–100; -1 when done

    // Check 1 on the active workbook, which must be the report template.
    // Throws StatementFormulaError ("请选报表模板", "请退出ＥＸＥＣＬ编辑").
    // Returns the month whose balances bbk1 shows.
    QString zbbgsinsert();

    // Check 2 on the active sheet of the active workbook. Throws
    // StatementFormulaError ("请选计算过的会计报表页"); returns false when the
    // workbook is a statement but none of the computed kinds (nothing
    // checked). Cells of a value column that are no number and would have
    // passed for negative are listed in unreadable ("工作表!C5：文字").
    bool bbfzts(QStringList *unreadable = nullptr);

    // The result tables as the window shows them.
    static QString bbk1Sql();
    static QString lbbcheckSql();
};

// A value cell read as a number: numbers as they stand, texts with
// thousands separators, empty as 0; nullopt for any other text.
std::optional<double> statementCellNumber(const QString &text, bool isNumber, double number);

} // namespace ad::reports
