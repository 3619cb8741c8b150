#pragma once

#include "platform/db/database.h"
#include "query/where_builder.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>

namespace ad::query {

// What a result window needs to title, size and colour its columns: the
// builder's lists 2 to 15 and the voucher-key fields of same-voucher mode.
struct DisplaySpec {
    QStringList titles;                      // ztitlelist
    QStringList widths;                      // zwidelist, characters
    std::array<QStringList, 3> lineNames;    // addline1..3 namelist
    std::array<QStringList, 3> lineTexts;    // addline1..3 textlist
    std::array<QStringList, 3> colourNames;  // textcolor1..3 namelist
    std::array<QStringList, 3> colourTexts;  // textcolor1..3 textlist
    QStringList keyFields;                   // ztzpznamelist
    void clear() { *this = DisplaySpec{}; }
};

// A complete statement and its display lists.
struct BuiltQuery {
    QStringList statement;  // one fragment per entry
    DisplaySpec display;
    int mode = 0;           // same-voucher mode as it ended
    QString knamec;         // the target whose rows it selects (a sample
    int klx = 0;            // target after a sampling run)
    int orderAt = -1;       // first sort entry, -1 when unsorted
    QStringList droppedBrackets;  // brackets of the rows the statement left out
    QString sql() const { return statement.join('\n'); }
    // The same rows unsorted, for counts and sums.
    QString unsortedSql() const { return (orderAt < 0 ? statement : statement.mid(0, orderAt)).join('\n'); }
};

// One sampling run asked for by a condition row.
struct SamplingRequest {
    QString word;  // "PPS", "属性抽样", "停走抽样", "发现抽样"
    QString knamec;
    int klx = 0;
    int mode = 0;
    QVector<ConditionRow> rows;
};
struct SamplingOutcome {
    bool ok = false;
    QString knamec;   // the kind-3 target the run registered
    QString message;  // why it drew no sample
};
using SamplingRun = std::function<SamplingOutcome(db::Database &, const SamplingRequest &)>;

// The fields a target's lines name their voucher by (physical names, empty
// where the target has none), found in the query dictionary: by the field
// name of the voucher books (pzrq, pzbh, pzlx) or else by the field's title
// (往来库 keeps the voucher's date as 日期).
struct VoucherKeyFields {
    QString date, number, type;
    // The titles of the keys a whole voucher needs and the target lacks: its
    // date and its number; the type is matched too where the target has one.
    QStringList missing() const;
    QStringList present() const;
};
VoucherKeyFields voucherKeyFields(db::Database &project, int klx, const QString &knamec);
// The target's voucher keys, or a ConditionError naming the target and what
// it lacks ("往来库没有凭证日期字段，不能按同张凭证抽样"); `doing` is 抽样
// or 查询.
VoucherKeyFields requireVoucherKeys(db::Database &project, int klx, const QString &knamec, const QString &doing);

// The SQL builder of the query engine, kept for the whole run; other
// subsystems call its methods through zqueryrunf1(). Each operation works
// on the project database it is given (the current project's alias in the
// program) and keeps nothing between calls.
class Tzqueryrunf1 : public QObject {
    Q_OBJECT
public:
    explicit Tzqueryrunf1(QObject *parent = nullptr);

    // Filled by the sampling tool; empty until then.
    static SamplingRun &samplingRun();

    // The WHERE lines of the rows in `scratch` (zfind3v2ls1 or zfind7v2)
    // for the target, after cleaning and bracket repair of that table.
    void zwheresql(db::Database &project, const QString &scratch, int mode, QStringList &out, int klx,
                   const QString &knamec);
    // The same with the sampling rows it met (they give comparison entries).
    WhereLines whereLines(db::Database &project, const QString &scratch, int mode, int klx, const QString &knamec);

    int zcallkmcd(db::Database &project, int level);
    std::optional<QString> zcallyf(db::Database &project, int n);

    QString zfromsql(db::Database &project, int klx, const QString &knamec);
    void zselectsql(db::Database &project, int &mode, QStringList &statement, DisplaySpec &display, int klx,
                    const QString &knamec);
    void zordersql(db::Database &project, int mode, QStringList &out, int klx, const QString &knamec);
    BuiltQuery zgetsql(db::Database &project, int mode, int klx, const QString &knamec);
    BuiltQuery zgetshow1(db::Database &project, int klx, const QString &knamec);
    // Fills zfind9 with the vouchers meeting the target's conditions; clears
    // `mode` when none of their keys is usable. One transaction.
    // zfind9's pzrq, pzbh and pzlx hold the target's own key fields.
    void ztzpzinsertfind9(db::Database &project, const QString &knamec, int klx, int &mode, bool &pzbh, bool &pzlx,
                          bool &pzrq);
    void zsetwide(db::Database &project, const QString &zdnamec, int width, int klx, const QString &knamec);

    // Copies the target's saved rows into zfind3v2ls1, or the given rows
    // when `rows` is set (a run with conditions of its own).
    void fillScratch(db::Database &project, int klx, const QString &knamec);
    // The work tables of the builder, created when missing.
    static void ensureWorkTables(db::Database &project);

    // Completes the target's condition rows with the physical field name
    // and type of their field.
    void copyFieldTypes(db::Database &project, int klx, const QString &knamec);
};

// The sampling engine, kept for the whole run (Wqueryrun1F()).
class TWqueryrun1F : public QObject {
    Q_OBJECT
public:
    explicit TWqueryrun1F(QObject *parent = nullptr);
};

Tzqueryrunf1 *zqueryrunf1();
TWqueryrun1F *Wqueryrun1F();

// The builder of the run, or one made for the caller when none exists
// (adtool, tests).
Tzqueryrunf1 &queryBuilder();

} // namespace ad::query
