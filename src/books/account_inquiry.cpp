/*
 * Opens the inquiry window at an account, reusing one already open where it can, and reads the
 * account tree and registered tables that the window shows. Both public openers go through openAt
 * and differ only in whether an open window is moved to the given account. A new window takes its
 * connection from a provider that can be replaced. The two readers work on a database handed to
 * them, need no window and let database errors pass to the caller.
 */
#include "books/account_inquiry.h"
#include "ledger/derived_tables.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "books/account_inquiry_window.h"
#include "platform/ui/dialogs.h"

#include <QLineEdit>
#include <QMap>

namespace ad::books {

namespace {

// A static inside the function is built on first use, so the provider can be set at any time.
// While it is empty, openAt takes the data module's connection.
std::function<db::DatabasePtr()> &connectionProvider()
{
    static std::function<db::DatabasePtr()> provider;
    return provider;
}

// The open 查账 sent to another account: it stays where the user put it,
// comes to the front and shows the account.
TLSJCZ *retargetOpen(const QString &kmbh)
{
    // A null result from this function sends openAt on to the general opener.
    app::WindowRegistry *registry = app::shell().registry;
    if (!registry)
        return nullptr;
    auto *open = qobject_cast<TLSJCZ *>(
        registry->findmenuw(app::state().xmmcnd + QStringLiteral("查账-"), QStringLiteral("查账"), false));
    if (!open)
        return nullptr;
    registry->zsetactivewindows(open);
    if (open->isMinimized())
        open->showNormal();
    open->show();
    open->raise();
    open->activateWindow();
    // Comes after show(), because a first show runs FormShow, which loads the levels that retarget
    // needs for its caption.
    open->retarget(kmbh);
    return open;
}

TLSJCZ *openAt(const QString &kmbh, bool retarget)
{
    // Without an open project the opener below refuses with its message.
    if (retarget && !kmbh.isEmpty() && app::state().projectOpen)
        if (TLSJCZ *open = retargetOpen(kmbh))
            return open;
    // Set only inside the factory, so afterwards it tells a window built here from one that was
    // already open. A new window has the code in Edit1 and loads it on its first show.
    bool created = false;
    QWidget *w = app::openToolWindow({QStringLiteral("查账"), QStringLiteral("查账-"), true}, [&]() -> QWidget * {
        try {
            auto *form = new TLSJCZ(connectionProvider() ? connectionProvider()()
                                                          : app::dataModule().database(app::state().xmalias));
            form->Edit1->setText(kmbh);
            created = true;
            return form;
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
            return nullptr;
        }
    });
    auto *inquiry = qobject_cast<TLSJCZ *>(w);
    if (inquiry && !created && retarget && !kmbh.isEmpty())
        inquiry->retarget(kmbh);
    return inquiry;
}

} // namespace

void setInquiryConnection(std::function<db::DatabasePtr()> provider)
{
    // An empty function brings back the data module's connection, since openAt tests the provider
    // before calling it.
    connectionProvider() = std::move(provider);
}

TLSJCZ *lcz(const QString &kmbh)
{
    return openAt(kmbh, true);
}

TLSJCZ *openInquiry(const QString &kmbh)
{
    return openAt(kmbh, false);
}

QVector<AccountNode> accountTree(db::Database &db, const ledger::AccountLevels &levels)
{
    QVector<AccountNode> out;
    // The map keeps one name per code, the last one read, and sorts by code. A parent's code is a
    // prefix of its children's and so comes out before them, which treeshow relies on.
    QMap<QString, QString> names;
    for (const auto &r : db.rows("SELECT KMBH, KMMC FROM KMK WHERE coalesce(KMBH, '') <> '' ORDER BY KMBH"))
        names.insert(r.value(0).toString(), r.value(1).toString());
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        AccountNode node{it.key(), it.value(), {}};
        // The nearest level prefix (shorter than the code) that is an account.
        const QStringList prefixes = levels.prefixesOf(it.key());
        // Runs from the longest prefix down. If 1010201 has the prefixes 101, 10102 and 1010201,
        // the last is the code itself and is skipped; with 10102 missing from KMK the parent
        // becomes 101.
        for (int i = prefixes.size() - 1; i >= 0; --i)
            if (prefixes[i].size() < it.key().size() && names.contains(prefixes[i])) {
                node.parent = prefixes[i];
                break;
            }
        out.push_back(node);
    }
    return out;
}

RegisteredTable registeredTable(db::Database &db, const QString &caption)
{
    const QString physical = db.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1", {caption}).toString();
    // Only a table of the project is opened, under its own spelling.
    RegisteredTable out;
    for (const QString &t : db.tables())
        if (t.compare(physical, Qt::CaseInsensitive) == 0)
            out.table = t;
    // Reached both when the caption is not registered and when the registered table is not in the
    // database.
    if (out.table.isEmpty())
        throw db::DbError(QStringLiteral("没有表 %1").arg(physical));
    ledger::readTable(db, out.table);
    // One title per column in the table's order, so the list lines up with a query of all columns.
    // A column without a title adds an empty string, which keeps the positions right.
    for (const QString &field : db.columns(out.table))
        out.titles << db.scalar("SELECT zdnamec FROM zfind2v2 WHERE knamec = ?1 AND zdnamee = ?2 COLLATE NOCASE",
                                {caption, field})
                          .toString();
    return out;
}

} // namespace ad::books
