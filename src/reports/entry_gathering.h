#pragma once
// 整理 and 显示 of 底稿附注 > 调整分录: the entry tables rebuilt from the
// "---调整分录---" comments of the project's Excel papers, and the entries
// draft <key>-审计报告-调整分录草稿@.docx made from the blank in SOURCE.

#include "platform/db/database.h"

#include <functional>

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::reports {

struct EntryGathering {
    int workbooks = 0;        // workbooks read
    int entries = 0;          // comments gathered
    QStringList unreadable;   // papers that could not be opened, with the reason
};

// Every Excel paper of the index but the statement template (phase
// 会计报表, book 报表模板) is read, the open copy in `excel` when there is
// one; entries are numbered bh = workbook, bh1 = sheet, bh2 = comment, lines
// from 1. Both entry tables are replaced in one transaction, entries made in
// verification tables included. `progress` gets 0..70.
EntryGathering gatherEntries(db::Database &project, const QString &workpath, const QString &key,
                             office::Appbook *excel = nullptr, const std::function<void(int)> &progress = {});

// The draft's file: workpath + key + "-审计报告-调整分录草稿@.docx".
QString entriesDraftFile(const QString &workpath, const QString &key);

// Writes the draft from the stored entries (closing a copy open in `word`
// first): the title at the bookmark 表头, then the tables "调整分录（调整）",
// "调整分录（不调整）", "重分类（调整）", "重分类（不调整）", each entry's
// header row merged, yellow and linked to its cell ("sheet!rRcC"), its lines
// below. Then registers the book 调整分录草稿 of the phase 审计报告 (6, 3, 2).
// `progress` gets 70..100. Returns the file.
QString writeEntriesDraft(db::Database &project, const QString &workpath, const QString &key,
                          const QString &sourcepath, office::Appword *word = nullptr,
                          const std::function<void(int)> &progress = {});

} // namespace ad::reports
