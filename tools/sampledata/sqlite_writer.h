#pragma once

#include "sampledata/book_stream.h"

#include <memory>

namespace ad::db {
class Database;
}

namespace ad::sampledata {

// Writes the books into KMK, PZK, KMYE, WLK, CCPK1 and ccpk2 of an open
// database inside one transaction (committed by finish()). With
// lineNumbers, PZK gets ZUSEINDEX as the conversion would have added it.
class SqliteBookWriter : public BookSink {
public:
    SqliteBookWriter(ad::db::Database &db, bool lineNumbers);
    ~SqliteBookWriter() override;
    void begin(const Books &books) override;
    void voucher(const Voucher &v) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace ad::sampledata
