#include "reports/entry_editing.h"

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
    const bool book = subItem.isEmpty() || subItem == QStringLiteral("@");
    return workpath + key + "-" + stage + "-" + item + (book ? QString() : "-" + subItem) + ".htm";
}

fetch::EditedEntry closeEntryEdit(db::Database &project, const EntryPlace &place,
                                  const fetch::EditedEntry &notesAndFlags)
{
    EntryStore store(project);
    if (const QString problem = store.balanceProblem(); !problem.isEmpty())
        throw fetch::FetchError(problem);
    store.saveAtPlace(place, notesAndFlags);
    fetch::EditedEntry out = notesAndFlags;
    out.accepted = true;
    fetch::readEditedLines(project, out);
    return out;
}

fetch::EditedEntry storeEntry(db::Database &project, const EntryPlace &place, const fetch::EditedEntry &entry)
{
    db::Transaction tx(project);
    EntryStore(project).loadEditing(entry);
    fetch::EditedEntry out = closeEntryEdit(project, place, entry);
    tx.commit();
    return out;
}

} // namespace ad::reports
