/*
 * Checks an adjusting entry and stores it at its place in a paper. The lines are taken from the
 * editing tables, so whoever closes an edit must have filled those first: the window does it
 * through its grids, storeEntry by loading the entry it is given. Both then pass through
 * closeEntryEdit and meet the same checks.
 */
#include "reports/entry_editing.h"

#include "app/input_checks.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"

namespace ad::reports {

EntryPlace enginePlace(fetch::Tzworkf1 &engine)
{
    office::Worksheet *sheet = engine.excel().activeSheet();
    if (!sheet || !engine.excel().activeWorkbook())
        throw fetch::FetchError(QStringLiteral("没有打开工作底稿"));
    const fetch::FetchContext &c = engine.ctx;
    return EntryPlace::paperCell(c.workpath, c.key, c.zwork1_sjjdname, c.zwork1_bookname,
                                 papers::normaliseSheetName(sheet->name()), engine.excel().activeCell());
}

QString verificationPaper(const QString &workpath, const QString &key, const QString &stage, const QString &item,
                          const QString &subItem)
{
    // With key K, stage S and item 3, sub-item 2 gives "K-S-3-2.htm" and "@" gives "K-S-3.htm". No
    // separator is added after workpath, so it must already end with one.
    const bool book = subItem.isEmpty() || subItem == QStringLiteral("@");
    return workpath + key + "-" + stage + "-" + item + (book ? QString() : "-" + subItem) + ".htm";
}

QString entryLinesProblem(db::Database &project, const QVector<fetch::EntryLine> &lines, const QString &part,
                          bool inChart)
{
    for (int i = 0; i < lines.size(); ++i) {
        const fetch::EntryLine &l = lines[i];
        QString problem;
        if (!inChart) {
            if (l.kmbh.trimmed().isEmpty() && l.kmmc.trimmed().isEmpty())
                problem = QStringLiteral("没有科目");
        } else if (!l.kmbh.trimmed().isEmpty()) {
            // A code, when present, decides alone; the name is not compared with it and only helps
            // the user recognise the line in the message.
            problem = app::accountProblem(project, l.kmbh);
            if (!problem.isEmpty() && !l.kmmc.isEmpty())
                problem += QStringLiteral("（%1）").arg(l.kmmc.left(app::kMaxNameLength));
        } else if (l.kmmc.trimmed().isEmpty()) {
            problem = QStringLiteral("没有科目");
        } else {
            problem = app::accountNameProblem(project, l.kmmc);
        }
        // One problem is reported per call: the account goes before the debit, the debit before
        // the credit.
        if (problem.isEmpty())
            problem = app::amountProblem(l.jf, QStringLiteral("借方金额"));
        if (problem.isEmpty())
            problem = app::amountProblem(l.df, QStringLiteral("贷方金额"));
        if (!problem.isEmpty())
            return QStringLiteral("%1第%2行：%3").arg(part).arg(i + 1).arg(problem);
    }
    return {};
}

QString entryLinesProblem(db::Database &project, const fetch::EditedEntry &entry)
{
    QString problem = entryLinesProblem(project, entry.adjusting, QStringLiteral("调整分录"), true);
    if (problem.isEmpty())
        problem = entryLinesProblem(project, entry.reclassification, QStringLiteral("重分类"), false);
    return problem;
}

fetch::EditedEntry closeEntryEdit(db::Database &project, const EntryPlace &place,
                                  const fetch::EditedEntry &notesAndFlags)
{
    // Filled from the tables, because notesAndFlags is used only for what its name says.
    fetch::EditedEntry edited;
    fetch::readEditedLines(project, edited);
    if (const QString problem = entryLinesProblem(project, edited); !problem.isEmpty())
        throw fetch::FetchError(problem);
    EntryStore store(project);
    if (const QString problem = store.balanceProblem(); !problem.isEmpty())
        throw fetch::FetchError(problem);
    fetch::EditedEntry out = store.saveAtPlace(place, notesAndFlags);
    // Reached only once the checks and the save are through, so a refused entry is never marked
    // accepted.
    out.accepted = true;
    fetch::readEditedLines(project, out);
    return out;
}

fetch::EditedEntry storeEntry(db::Database &project, const EntryPlace &place, const fetch::EditedEntry &entry)
{
    // Spans loading and closing, so a refusal thrown by closeEntryEdit leaves before the commit.
    db::Transaction tx(project);
    EntryStore(project).loadEditing(entry);
    fetch::EditedEntry out = closeEntryEdit(project, place, entry);
    tx.commit();
    return out;
}

} // namespace ad::reports
