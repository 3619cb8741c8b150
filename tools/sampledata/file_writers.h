#pragma once
// Writers of the client file formats. Each writes while the vouchers stream.

#include "sampledata/book_stream.h"

#include <memory>

namespace ad::sampledata {

// A file name as the client's package spells it (lower case under that variant).
QString clientFileName(const Books &books, const QString &name);

// dBASE folder: KMK, KMYE, PZ01 … PZ12 (one per month), WLK, CCPK1, CCPK2.
std::unique_ptr<BookSink> makeDbaseWriter(const QString &dir);
// dBASE of a package with names of its own: KJKM (chart), QCYE (openings
// at every level, MJ "1" on the rows as posted), PZA and PZB (vouchers of
// January to June and July to December: RQ text "d.m.yyyy", one amount JE
// and its side JD 借/贷).
std::unique_ptr<BookSink> makeOwnLayoutDbaseWriter(const QString &dir);
// Delimited text in GB18030 with schema.ini: tab-separated .TXT and comma-separated .CSV.
std::unique_ptr<BookSink> makeTextWriter(const QString &dir);
// The 浪潮 text export with its guide LSTABLE.TXT.
std::unique_ptr<BookSink> makeLangchaoWriter(const QString &dir);
// The 九章 package folder with ZHANG, jiuzhang, ZHENG and BIAO.
std::unique_ptr<BookSink> makeJiuzhangWriter(const QString &dir);

}  // namespace ad::sampledata
