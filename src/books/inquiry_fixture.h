/*
 * Supplies the inquiry tests with a small project whose ledger is already built. A call to build()
 * sets the code lengths and ledger steps, adds accounts, an opening and balanced vouchers,
 * describes the voucher table's fields and then runs the ledger. Tests compare exact totals and
 * texts from these books, so a changed line here changes what they expect.
 */
#pragma once

#include "books/voucher_books_fixture.h"

#include <stdexcept>

namespace ad::books {

// A small project with a built ledger for the inquiry's tests: accounts of
// two levels (4,6), an opening, vouchers over three months and the voucher
// table's field layout in the query dictionary.
struct InquiryBooks {
    ledger::LedgerFixture fx;
    // Has to agree with the lengths given to setLengths in build(): four digits, then six, as in
    // 1002 and 100201.
    ledger::AccountLevels levels{QVector<int>{4, 6}};

    void build()
    {
        fx.setLengths("4,6");
        tickLedgerSteps(fx);
        fx.addQueryDictionary();
        fx.addAccount("1002", "银行存款");
        fx.addAccount("100201", "工行");
        fx.addAccount("100202", "建行");
        fx.addAccount("2202", "应付账款", "贷");
        fx.addAccount("6001", "主营业务收入", "贷");
        // With this opening, 100201 stands at 1100 after January (1000 + 100) and at 1085 after
        // February (1100 + 5 - 20).
        fx.addOpening("100201", 1000, 0);
        fx.addLine("20240105", "1", "100201", 100, 0, "记", "收货款");
        fx.addLine("20240105", "1", "6001", 0, 100, "记", "收货款");
        fx.addLine("20240110", "2", "100202", 50, 0, "记", "收货款");
        fx.addLine("20240110", "2", "6001", 0, 50, "记", "收货款");
        // Numbers start again each month, so a voucher is known by its date and number together.
        fx.addLine("20240203", "1", "2202", 20, 0, "记", "付货款");
        fx.addLine("20240203", "1", "100201", 0, 20, "记", "付货款");
        fx.addLine("20240203", "2", "100201", 5, 0, "记", "利息");
        fx.addLine("20240203", "2", "6001", 0, 5, "记", "利息");
        fx.addLine("20240301", "1", "2202", 30, 0, "记", "付货款");
        fx.addLine("20240301", "1", "100202", 0, 30, "记", "付货款");
        int bh = 0;
        // Naming std::tuple in the first entry gives the bare braces after it their type. The list
        // also holds a field of width 0 and one called NOSUCH.
        for (auto [field, title, width] : {std::tuple{"PZRQ", "凭证日期", 80}, {"PZBH", "凭证编号", 0},
                                           {"PZLX", "凭证类型", 50}, {"ZY", "摘要", 160}, {"KMBH", "科目编号", 70},
                                           {"KMMC", "科目名称", 120}, {"JFJE", "借方金额", 100},
                                           {"DFJE", "贷方金额", 100}, {"ZUSEINDEX", "序号", 40},
                                           {"NOSUCH", "不存在", 40}})
            fx.db().execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, showyn, showynwide) "
                            "VALUES (0, '凭证库', 'pzk', ?1, ?2, ?3, '是', ?4)",
                            {++bh, QString::fromUtf8(title), QString::fromUtf8(field), width});
        // Comes last because the ledger is computed from the accounts, opening and vouchers added
        // above.
        buildLedger(fx);
    }
};

} // namespace ad::books
