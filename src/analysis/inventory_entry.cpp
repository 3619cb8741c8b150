/*
 * Checks one typed inventory movement and writes it to table CHK, where item, date and serial
 * together pick out a row. Saving turns the text into values first and opens the transaction only
 * when they have been accepted, so refused input does not reach the database. Refusals leave as
 * InventoryError with a message for the user. The type list and the grid query are kept here too,
 * so that the input check and the window work from the same ones.
 */
#include "analysis/inventory_entry.h"

#include "app/input_checks.h"

#include <QDate>

namespace ad::analysis {

const QStringList &movementTypes()
{
    static const QStringList types{QStringLiteral("转入"), QStringLiteral("发出"), QStringLiteral("非正常发出")};
    return types;
}

// ?1 is the item. Date and serial must stay the first two columns, because the window reads a
// row's key from positions 0 and 1.
QString movementsSql()
{
    return QStringLiteral("SELECT chrq, chxh, chsl, chdj, chje, chlx, jcsl, jcdj, jcje, chje1, chje2, cyl, cye "
                          "FROM CHK WHERE CHMC = ?1 ORDER BY CHRQ, CHXH");
}

namespace {

// Empty text counts as 0. Otherwise amountTextProblem fills d and returns an empty string when it
// accepts the text; the caption tells the user which field was refused.
QVariant number(const QString &text, const QString &caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    double d = 0;
    if (const QString problem = app::amountTextProblem(t, caption, &d); !problem.isEmpty())
        throw InventoryError{problem};
    return d;
}

// An empty text is stored as a single space.
QString orBlank(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral(" ") : text.trimmed();
}

bool keyTaken(db::Database &project, const QString &item, const QString &date, qint64 serial)
{
    return project.scalar("SELECT COUNT(*) FROM CHK WHERE CHRQ = ?1 AND CHMC = ?2 AND CHXH = ?3",
                          {date, item, serial})
               .toInt() > 0;
}

} // namespace

std::optional<MovementKey> saveMovement(db::Database &project, const QString &item, const MovementEntry &entry,
                                        EntryMode mode)
{
    if (item.trimmed().isEmpty())
        throw InventoryError{QStringLiteral("请选择商品名称！")};
    if (const QString problem = app::nameProblem(item, QStringLiteral("商品名称")); !problem.isEmpty())
        throw InventoryError{problem};
    const QString date = entry.date.trimmed();
    const QString serialText = entry.serial.trimmed();
    // A date "0" with serial "1" gets past this line and is refused below as a date.
    if (date.isEmpty() || serialText.isEmpty() || (date == "0" && serialText == "0"))
        return std::nullopt;
    // The calendar check is needed besides the length: 20230230 has eight digits but is no day.
    if (date.size() != 8 || !QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid())
        throw InventoryError{QStringLiteral("日期格式如20010101")};
    bool ok = false;
    const qint64 serial = serialText.toLongLong(&ok);
    if (!ok)
        throw InventoryError{QStringLiteral("序号“%1”不是整数").arg(serialText)};
    if (!movementTypes().contains(entry.type.trimmed()))
        throw InventoryError{QStringLiteral("请选择类型：转入、发出或非正常发出")};
    // Both statements below share this list, so position n must stay ?n in each; the item, for
    // example, is ?7.
    const QVariantList values{date,
                              serial,
                              number(entry.quantity, QStringLiteral("数量")),
                              number(entry.price, QStringLiteral("单价")),
                              number(entry.amount, QStringLiteral("金额")),
                              entry.type.trimmed(),
                              item,
                              orBlank(entry.code),
                              number(entry.actual, QStringLiteral("实转金额")),
                              number(entry.difference, QStringLiteral("差异额")),
                              orBlank(entry.method)};
    // The key check and the write belong to one transaction; the duplicate refusal leaves it
    // without a commit.
    db::Transaction tx(project);
    const bool taken = keyTaken(project, item, date, serial);
    if (taken && mode == EntryMode::New)
        throw InventoryError{QStringLiteral("已有相同日期及序号的记录")};
    // The update leaves the balance columns such as jcsl and jcje as they are.
    if (taken)
        project.execute(
            "UPDATE CHK SET CHSL = ?3, CHDJ = ?4, CHJE = ?5, CHLX = ?6, chbh = ?8, chje1 = ?9, chje2 = ?10, CHFF = ?11 "
            "WHERE CHMC = ?7 AND CHRQ = ?1 AND CHXH = ?2",
            values);
    else
        project.execute("INSERT INTO CHK (CHRQ, CHXH, CHSL, CHDJ, CHJE, CHLX, CHMC, chbh, chje1, chje2, CHFF) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                        values);
    tx.commit();
    return MovementKey{date, serial};
}

bool deleteMovement(db::Database &project, const QString &item, const QString &date, qint64 serial)
{
    return project.execute("DELETE FROM CHK WHERE CHMC = ?1 AND CHRQ = ?2 AND CHXH = ?3", {item, date, serial}) > 0;
}

} // namespace ad::analysis
