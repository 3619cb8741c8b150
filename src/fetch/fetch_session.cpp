/*
 * Turns a project key and a paper file name into the values an engine starts from, and checks a
 * parsed formula against the project's dictionary. Parsing and project lookup are delegated, and
 * the results are copied into plain structs. An unreadable file name gives an empty optional,
 * while an unregistered key throws.
 */
#include "fetch/fetch_session.h"

#include "papers/paper_name.h"
#include "projects/project_register.h"
#include "projects/wizard_papers.h"

#include <QFileInfo>

namespace ad::fetch {

std::optional<PaperOfFile> paperOfFile(const QString &fileName, const QString &key)
{
    const papers::ProjectPaperName n = papers::parseProjectFileName(QFileInfo(fileName).fileName(), key);
    if (!n.valid)
        return std::nullopt;
    PaperOfFile p{n.phase, n.book, n.detail, n.kind};
    return p;
}

FetchContext projectContext(db::Database &system, db::Database &project, const QString &installpath,
                            const QString &key)
{
    // The key is name and year joined without a separator, so two rows could yield the same text:
    // "A1" with "2023" equals "A" with "12023". Ordering by rowid makes the choice repeatable: the
    // lowest rowid wins.
    const auto r = system.rows("SELECT XMMC, XMND, ND FROM SJXMK WHERE XMMC || ND = ?1 ORDER BY rowid LIMIT 1", {key});
    if (r.isEmpty())
        throw FetchError(QStringLiteral("没有登记项目“%1”").arg(key));
    const projects::OpenedProject p =
        projects::describeProject(system, installpath, r[0][0].toString(), r[0][1].toString(), r[0][2].toString());
    FetchContext c;
    c.workpath = p.workpath;
    c.key = p.xmkey;
    c.dwmc = p.dwmc;
    c.xmmc = p.dwmc;
    c.sjnd = p.sjnd;
    c.hyname = p.hyname;
    c.months = projects::ledgerMonths(project);
    // An index of -1 marks a project without ledger months; test it before using it on the list.
    c.monthIndex = c.months.isEmpty() ? -1 : 0;
    return c;
}

QVector<FormulaIssue> dictionaryIssues(Tzworkf1 &engine, const FetchFormula &f)
{
    QVector<FormulaIssue> out;
    // parseFormula already reports a missing source, so nothing is added here.
    if (f.source.isEmpty())
        return out;
    QString knamec, klx, table;
    engine.zcallklxknamee(f.source, knamec, klx, table);
    const int sourceLine = findLabel(f.lines, label::source) + 2;
    if (table.isEmpty()) {
        out.append({sourceLine, QStringLiteral("数据来源“%1”不是已登记的数据库").arg(f.source)});
        return out;
    }
    auto field = [&](const QString &name, int line, const QString &what) {
        int type = -1;
        QString physical;
        engine.zcallklxknamekzdzdlx(knamec, klx.toInt(), type, physical, name);
        // An output name left empty is the sign that the lookup failed; the type is not examined.
        if (physical.isEmpty())
            out.append({line + 1, QStringLiteral("%1“%2”不在“%3”中").arg(what, name, f.source)});
    };
    for (const TakeLine &t : f.takes)
        field(t.field, t.line, QStringLiteral("字段"));
    for (const ConditionLine &c : f.conditions)
        field(c.field, c.line, QStringLiteral("条件字段"));
    return out;
}

} // namespace ad::fetch
