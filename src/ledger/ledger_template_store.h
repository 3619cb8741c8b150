#pragma once

#include "platform/db/database.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace ad::ledger {

// One entry of a master step list (FLZMB2, KMMB2): position, caption and the
// description shown as the step's hint.
struct MasterStep {
    int bh;
    const char *bj;
    const char *sm;
};

// Writes the master steps a master table (`schema`.FLZMB2, KMMB2) lacks.
void installMasterSteps(db::Database &system, const QString &schema, const QString &table,
                        const QVector<MasterStep> &steps);

// A step of a template's list (FLZMB1, KMMB1).
struct TemplateStep {
    QString caption;
    QString description;
    bool ticked = false;
    QString parameter;  // BHSM
};

// A template's rows of a step table (`qualifiedTable` is "schema".FLZMB1 or
// KMMB1): read in BH order, tick ('是'/'不是'), description.
QVector<TemplateStep> readTemplateSteps(db::Database &db, const QString &qualifiedTable, const QString &templateName);
void tickTemplateStep(db::Database &db, const QString &qualifiedTable, const QString &templateName,
                      const QString &caption, bool ticked);
QString templateStepDescription(db::Database &db, const QString &qualifiedTable, const QString &templateName,
                                const QString &caption);

// An account code with its name (FLZMB5, KMMB3 and KMMB4 rows, drop sources).
struct CodeName {
    QString code;
    QString name;
};

// One accounting period of a template (FLZMB3).
struct TemplatePeriod {
    int bh = 0;
    QString ny, strq, endrq;
};

// Every read and write of a template's ledger settings: the ticked steps
// (FLZMB1), its own accounting periods (FLZMB3), the opening-balance options
// (FLZMB4) and the accounts whose opening side is reversed (FLZMB5). The
// system tables are reached as `schema`.TABLE, so the system connection and
// a project connection with the system database attached both serve.
// Refused input throws db::DbError with the message for the user; nothing
// is written then.
class LedgerTemplateStore {
public:
    static constexpr int MaxPeriods = 131;
    enum class ClosingRule { ByDate, ByWeekday };  // 按日期, 按星期

    LedgerTemplateStore(db::Database &db, QString templateName, QString schema = QStringLiteral("main"));

    static const QVector<MasterStep> &masterSteps();
    // Writes the master steps that FLZMB2 lacks (delivered content).
    static void installMasterList(db::Database &system, const QString &schema = QStringLiteral("main"));

    // What a delivered template needs to build every book out of the box:
    // the master steps it lacks, ticked, and an opening row summing
    // bottom-level openings. Rows already there are left as they are.
    void giveDeliveredSettings();

    // Steps.
    QVector<TemplateStep> steps();
    void setTicked(const QString &caption, bool ticked);
    QString description(const QString &caption);
    // "清空": every master step unticked and without options, the opening
    // options emptied; periods and reversals stay.
    void reset();

    // Options of "各月发生额汇总": BHSM 1 standard, 2 own periods; hy 1 from
    // the bottom level only. Values that are no whole number read 0.
    int periodKind();
    bool bottomLevelOnly();
    void setPeriodOptions(bool ownPeriods, bool bottomLevelOnly);

    // Own periods.
    QVector<TemplatePeriod> periods();
    // Replaces the periods by the calendar months from start to end
    // (yyyymm), each from its 1st to its last day. Empty input does nothing
    // and returns false.
    bool generatePeriods(const QString &start, const QString &end);
    // Recomputes every period's first and last date from the day picked.
    void setClosingDay(int day, ClosingRule rule);
    // A grid edit of one period.
    void savePeriod(const TemplatePeriod &period);

    // Opening options (FLZMB4); the row is made on first use.
    void ensureOpeningRow();
    bool bottomLevelOpenings();      // DJH 底级余额汇总
    bool bottomLevelGoodsOpenings(); // a1 产成品年初数底级汇总
    void setOpeningOptions(bool bottomLevel, bool goodsBottomLevel);

    // Reversed accounts (FLZMB5), by code.
    QVector<CodeName> reversals();
    // False ("科目重名!") when the code is listed already.
    bool addReversal(const CodeName &account);
    // The account and every account below it from the given openings; false
    // when any of them is listed already, and nothing is added.
    bool addReversalTree(const QString &code, const QVector<CodeName> &openings);
    void removeReversal(const QString &code);

    const QString &templateName() const { return m_template; }

private:
    QString table(const QString &name) const;
    void insertMasterSteps(bool ticked);

    db::Database &m_db;
    QString m_template;
    QString m_schema;
};

// The openings of a project (KMYE) whose code begins with the given code.
QVector<CodeName> openingsUnder(db::Database &project, const QString &code);

} // namespace ad::ledger
