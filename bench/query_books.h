#pragma once
// The voucher books of the query benchmarks with one condition row on
// 凭证库 (科目编码 不象 2221).
#include "voucher_books.h"

namespace adbench {

struct QueryBooks : VoucherBooks {
    QueryBooks()
    {
        db->exec("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                 "VALUES ('凭证库', 0, 1, 'and', '0', '0', '科目编码', '不象', '2221')");
    }
};

} // namespace adbench
