#pragma once
// The verification summary (审计查证汇总表) and the multi-project summary
// (多项目汇总): the sums over all tables of a project, the row plan of the
// summary pages, their static copies and the reading of such copies.

#include "reports/verification_table.h"

#include <QMap>

namespace ad::reports {

// One input of a summary page: its caption is its id; the name code is the
// category digit in front of the id in the input's name.
struct SummaryCell {
    enum Kind { Empty, Item, GainHeader } kind = Empty;
    QString id;
    int nameCode = 0;
};
struct SummaryRow {
    SummaryCell left, middle, right;
};

// Rebuilds zhtml21 from the project's findings (amounts copied onto their
// paired classifications, a missing amount counting 0) and returns the sums
// by classification text and by "潜盈合计", "潜亏合计", "违纪违规合计".
QMap<QString, double> rebuildSums(db::Database &project);

// The rows of a summary page for item lists (basic = 4, gain = 1, loss = 2,
// violation = 3): P = max(c1 + c4, c2, c3), P + 2 rows.
QVector<SummaryRow> summaryRows(const ItemLists &lists);
// The same plan over the ids read from copies (zhtml33 order): the 潜盈
// header follows the category-4 ids, then the category-1 ids.
QVector<SummaryRow> multiSummaryRows(const QStringList &basic, const QStringList &gain, const QStringList &loss,
                                     const QStringList &violation);
// Row counts of the plan: (c1..c4, c1 + c4) through zhtmltemp, P read back.
int planLength(db::Database &project, int c1, int c2, int c3, int c4);

// The lines of a static copy: zhtml51 row 3, the totals row, the rows with
// each input's value from `shown(id)`, zhtml51 row 2. `totalNameCode` is
// the name code of 审计总金额 in the totals row.
QStringList summaryCopyLines(db::Database &project, const QVector<SummaryRow> &rows,
                             const std::function<QString(const QString &)> &shown, int totalNameCode = 4);
// The multi-project summary's copy: its rows already begin with the totals
// (the first ids read), so no totals row is added and each id stands once;
// 审计总金额 carries name code 1. Read back, it sums to what it shows.
QStringList multiSummaryCopyLines(db::Database &project, const QVector<SummaryRow> &rows,
                                  const std::function<QString(const QString &)> &shown);

// The grand total shown as 审计总金额: the three category totals added.
double auditTotal(const QMap<QString, double> &sums);

// What a copy holds: every input of every form, in document order, with its
// position in its form, its name's category digit, id and value.
struct CopyInput {
    int bh = 0;
    int lx = 0;
    QString id;
    double val = 0;
};
// Reads a static copy with the HTML parser. `hasForm` is false for a page
// without any form (then nothing is read).
QVector<CopyInput> readSummaryCopy(const QString &file, bool *hasForm, QString *error = nullptr);

// The multi-project run over copies: zhtml31 refilled, zhtml32 and zhtml33
// rebuilt. A page that cannot be read, or holds no input of a summary's
// form, is refused with VerificationError naming it before anything is
// stored.
struct MultiSummary {
    QVector<SummaryRow> rows;
    QMap<QString, double> sums;  // by id
};
MultiSummary runMultiSummary(db::Database &project, const QStringList &files,
                             const std::function<void(int, const QString &)> &progress = {});

} // namespace ad::reports
