#include "analysis/account_lookup.h"

#include <cmath>

namespace ad::analysis {

QString noRecordsMessage()
{
    return QStringLiteral("未查询到相关记录!");
}

QString accountCodeByName(db::Database &project, const QString &name)
{
    const QVector<QVariantList> rows =
        project.rows("SELECT KMBH FROM KMK WHERE KMMC = ?1 ORDER BY KMBH LIMIT 2", {name.trimmed()});
    if (rows.isEmpty())
        throw AccountToolError{QStringLiteral("科目库中没有名为“%1”的科目").arg(name.trimmed())};
    if (rows.size() > 1)
        throw AccountToolError{
            QStringLiteral("科目库中有多个名为“%1”的科目，请用“…”按钮选择科目").arg(name.trimmed())};
    return rows.first().value(0).toString();
}

QString accountNameByCode(db::Database &project, const QString &code)
{
    return project.scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1 ORDER BY rowid LIMIT 1", {code}).toString();
}

QString accountCodeOf(db::Database &project, const QString &codeOrName)
{
    const QString text = codeOrName.trimmed();
    if (project.scalar("SELECT COUNT(*) FROM KMK WHERE KMBH = ?1", {text}).toInt() > 0)
        return text;
    return accountCodeByName(project, text);
}

void requireLedger(db::Database &project)
{
    if (!project.tableExists("FLZ"))
        throw AccountToolError{QStringLiteral("此项目没有生成分类帐，请先执行会计流程")};
}

QString codeBeginsWith(const QString &column, int parameter)
{
    return QStringLiteral("substr(%1, 1, length(?%2)) = ?%2").arg(column).arg(parameter);
}

qint64 cents(const QVariant &amount)
{
    bool ok = false;
    const double v = amount.toDouble(&ok);
    return ok ? std::llround(v * 100) : 0;
}

} // namespace ad::analysis
