#pragma once
// The drafts of the phase 审计报告 besides the entries draft: the report
// notes and the audit issues (the regions that papers mark with
// "---报表附注---" / "---审计问题---" comments, gathered into zbbfzk1 /
// zsjwtk1 and copied as tables under a linked "来源:" line), and the audit
// report (basic information, the findings of the verification tables and
// the 指标 sheet of the last computed month). Each draft is rebuilt from its
// blank in SOURCE every time.

#include "platform/db/database.h"

#include <QStringList>
#include <functional>

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::reports {

enum class RegionKind { Notes, Issues };

struct RegionDraftKind {
    QString table;   // zbbfzk1 / zsjwtk1
    QString marker;  // the comment line that marks a region
    QString book;    // 报表附注草稿 / 审计问题草稿, also the blank's name
    QString title;   // the text in front of "草稿"
    QString caption; // the window's
};
RegionDraftKind regionDraftKind(RegionKind kind);

struct RegionGathering {
    int workbooks = 0;       // workbooks read
    int regions = 0;         // marked comments stored
    QStringList unreadable;  // papers that could not be opened, with the reason
};

// The rows and columns of a marker's settings line "行,R,列,C": {R, C}; a
// field that is not a number, or no line at all, counts 0.
QPair<int, int> regionSize(const QString &settingsLine);

// Every Excel paper of the index but the statement template is read (the
// open copy in `excel` when there is one): each comment holding the marker
// line becomes a row, books numbered from 0, sheets and comments from 1.
// The region table is replaced in one transaction. `progress` gets 0..50.
RegionGathering gatherRegions(db::Database &project, RegionKind kind, const QString &workpath, const QString &key,
                              office::Appbook *excel = nullptr, const std::function<void(int)> &progress = {});

// workpath + key + "-审计报告-" + book + "@.docx".
QString draftFile(const QString &workpath, const QString &key, const QString &book);

struct DraftResult {
    QString file;
    int parts = 0;         // regions written (report: tables)
    QStringList skipped;   // what could not be written, named
    // Why the draft holds nothing below its title and what to do (also
    // written into the draft); empty when regions were written.
    QString emptyNote;
};

// The draft from the rows the region table holds now: the title at 表头,
// then per region "来源: phase-book-sheet" linked to "sheet!rRcC" of its
// workbook and the region's shown texts as a table. A region whose
// workbook or sheet is missing is named and skipped. A copy of the draft
// open in `word` is closed first; the book is registered in the paper
// index after the file is written. `progress` gets 50..100.
DraftResult writeRegionDraft(db::Database &project, RegionKind kind, const QString &workpath, const QString &key,
                             const QString &sourcepath, office::Appbook *excel = nullptr,
                             office::Appword *word = nullptr, const std::function<void(int)> &progress = {});

// Part one of the audit report: "----", "label :value" of the filled items
// numbered 100 and above, the free text (40) even when empty, "----".
QStringList basicInformationLines(db::Database &project);
// Part two: the findings of every saved verification table.
QStringList findingsLines(db::Database &project);
// The month whose computed statement gives part three: the last of the
// month list that is neither imported nor inherited; empty when none.
QString indicatorMonth(db::Database &project);

struct ReportDraft : DraftResult {
    QStringList findings;  // what part two holds
    QString indicators;    // the workbook part three was taken from, or empty
    // In its place, the line saying why there are no indicators and what
    // to run (初始化, 算全年); empty when they were written.
    QString indicatorsNote;
};

// The audit-report draft <key>-审计报告-审计报告草稿@.docx from the blank
// 审计问题草稿 in SOURCE, registered as the book 审计报告草稿 of 审计报告.
ReportDraft writeAuditReportDraft(db::Database &project, const QString &workpath, const QString &key,
                                  const QString &sourcepath, office::Appbook *excel = nullptr,
                                  office::Appword *word = nullptr);

} // namespace ad::reports
