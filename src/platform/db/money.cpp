/*
 * Adds three SQL functions to a SQLite connection that round or sum amounts in whole cents. The
 * callbacks only pass values between SQLite and the cent arithmetic; a sum's running state lives
 * in the aggregate context, which SQLite allocates at the first step and frees itself, so the
 * state may own no memory.
 */
#include "platform/db/money.h"

#include <sqlite3.h>

namespace ad::db {

namespace {

void fnMoney(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // Text that reads as a number counts as one: '2.504' takes the float branch and gives 2.5.
    switch (sqlite3_value_numeric_type(a[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_value(ctx, a[0]);
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, toCent(sqlite3_value_double(a[0])));
    default: return sqlite3_result_value(ctx, a[0]);  // not a number: left as it is
    }
}

// SQLite hands out the context zeroed, which is an empty CentSum.
CentSum *state(sqlite3_context *ctx)
{
    return static_cast<CentSum *>(sqlite3_aggregate_context(ctx, int(sizeof(CentSum))));
}

void totalStep(sqlite3_context *ctx, int, sqlite3_value **a)
{
    CentSum *s = state(ctx);
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_type(a[0]) != SQLITE_NULL)
        s->add(sqlite3_value_double(a[0]));
}

void totalInverse(sqlite3_context *ctx, int, sqlite3_value **a)
{
    CentSum *s = state(ctx);
    // Takes off the same rounded cents the step added: 0.1 and 0.2 less 0.1 leaves exactly 20
    // cents.
    if (s && sqlite3_value_type(a[0]) != SQLITE_NULL)
        s->remove(sqlite3_value_double(a[0]));
}

void totalValue(sqlite3_context *ctx)
{
    // Size 0 allocates nothing, so the state is null when no row was stepped.
    const CentSum *s = static_cast<CentSum *>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_double(ctx, s ? s->value() : 0.0);
}

void figureStep(sqlite3_context *ctx, int, sqlite3_value **a)
{
    auto *s = static_cast<FigureSum *>(sqlite3_aggregate_context(ctx, int(sizeof(FigureSum))));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_type(a[0]) != SQLITE_NULL)
        s->add(sqlite3_value_double(a[0]));
}

void figureFinal(sqlite3_context *ctx)
{
    const auto *s = static_cast<FigureSum *>(sqlite3_aggregate_context(ctx, 0));
    // 5 and -5 give 0.0, only NULLs give NULL.
    if (s && s->any())
        sqlite3_result_double(ctx, s->value());
    else
        sqlite3_result_null(ctx);
}

} // namespace

void registerMoneyFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "money", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               fnMoney, nullptr, nullptr, nullptr);
    // totalValue serves as both final and value callback because it leaves the state unchanged.
    sqlite3_create_window_function(db, "money_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, totalStep, totalValue, totalValue, totalInverse, nullptr);
    sqlite3_create_function_v2(db, "figure_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nullptr, figureStep, figureFinal, nullptr);
}

} // namespace ad::db
