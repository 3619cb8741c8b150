#pragma once
// What the fetch actions of adtool open for a project key and a paper file:
// the project and system databases and the engine context of the paper.

#include "command.h"
#include "fetch/fetch_session.h"
#include "platform/db/database.h"

#include <QFileInfo>

namespace adtool {

// A project's databases and the engine context of one of its papers.
struct FetchSession {
    ad::db::DatabasePtr system, project;
    ad::fetch::FetchContext ctx;
    ad::fetch::PaperOfFile paper;
    QString file;

    FetchSession(Context &c, const QString &key, const QString &paperFile)
    {
        project = ad::db::Database::open(projectDatabasePath(c, key));
        system = ad::db::Database::open(c.home + "DATA/mhsys.db");
        project->attach(c.home + "DATA/mhsys.db", "mhsys");
        try {
            ctx = ad::fetch::projectContext(*system, *project, c.home, key);
        } catch (const ad::fetch::FetchError &e) {
            throw UsageError{e.message()};
        }
        const auto p = ad::fetch::paperOfFile(paperFile, key);
        if (!p)
            throw UsageError{QStringLiteral("“%1”不是项目%2的底稿文件名").arg(paperFile, key)};
        paper = *p;
        file = ctx.workpath + QFileInfo(paperFile).fileName();
        if (!QFileInfo::exists(file))
            throw UsageError{QStringLiteral("底稿文件不存在：%1").arg(file)};
        ctx.zwork1_sjjdname = paper.phase;
        const bool word = paper.kind == 2 || paper.kind == 3;
        ctx.zwork1_bookname = paper.kind == 3 ? paper.book + "-" + paper.detail : word ? paper.book + "@" : paper.book;
        ctx.zwork1_dglx = paper.kind;
    }

    void selectMonth(const QString &month)
    {
        if (month.isEmpty())
            return;
        const int i = int(ctx.months.indexOf(month));
        if (i < 0)
            throw UsageError{QStringLiteral("月份%1不在项目的月份中（%2）").arg(month, ctx.months.join(' '))};
        ctx.monthIndex = i;
    }
};

} // namespace adtool
