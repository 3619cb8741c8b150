#pragma once

#include "import/client_source.h"
#include "import/conversion_plan.h"
#include "import/template_store.h"
#include "platform/db/database.h"

#include <functional>
#include <optional>

namespace ad::import {

// The source (its sourceKey) a conversion of the project last read, with
// when: written in the conversion's transaction, so that it holds exactly
// when the project's tables came from that source.
void recordConvertedSource(db::Database &project, const QString &sourceKey);
// When the project was last converted from that source ("yyyy-MM-dd
// hh:mm:ss.zzz" UTC), empty when its last conversion read another.
QString convertedSourceTime(db::Database &project, const QString &sourceKey);

// Status words of a target in SJK.
namespace status {
inline const QString prepared = QStringLiteral("准备转换");
inline const QString converting = QStringLiteral("正在转换");
inline const QString converted = QStringLiteral("正常转换");
inline const QString noClientTable = QStringLiteral("没有客户库");
inline const QString noMainTable = QStringLiteral("未对应主库");
inline const QString failed = QStringLiteral("转换失败");
inline const QString cancelled = QStringLiteral("转换取消");
// Converted, but some values could not be read (taken as 0): see the notes.
inline const QString unreadable = QStringLiteral("有值无法读取");
}

// One row of the target list SJK.
struct TargetRow {
    int number = 0;
    QString physical, chinese, convert, status;
};

struct TableOutcome {
    int number = 0;
    QString physical, chinese, status;
    qint64 rows = 0;
    bool failed = false;
    QStringList messages;  // the reason of a failure first, then notes
};

struct ConversionReport {
    QVector<TableOutcome> tables;
    bool noTargets = false;  // 无可转换库
    bool cancelled = false;
    bool registered = false;
    // The run did not complete: no table of the project was replaced.
    bool keptPrevious = false;
    // What reading the client's files noted outside any one table.
    QStringList notes;
    bool failed() const;     // a table failed: the flow stops after the conversion
    // Tables with values that could not be read: the flow stops before the
    // ledger unless the user accepts them.
    bool hasUnreadable() const;
    QStringList messages() const;  // one line per table note, table name first
};

// Fills the project's target tables from the client's tables by a template.
class ConversionEngine {
public:
    ConversionEngine(db::Database &project, const ConversionTemplate &tpl, ClientSource &source);
    ~ConversionEngine();

    // Rebuilds SJK from the template (the tables marked for conversion) and
    // marks the targets that have value items "准备转换", inside the run's
    // transaction, which begins here: only a run that completes commits
    // SJK; one refused, cancelled, never started or killed leaves it as the
    // last whole run did.
    void prepareTargets();
    QVector<TargetRow> targets();
    // Toggles 是否转换 of a target as the grid does.
    void toggleConvert(int number);

    using Progress = std::function<void(int percent, const QString &status)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Asked between records; true stops the run.
    void setCancelCheck(std::function<bool()> cancel) { m_cancel = std::move(cancel); }

    // Converts every prepared target, each in a savepoint of the run's one
    // transaction, then registers the converted tables in the query dictionary.
    ConversionReport run();

    // Registers the tables marked 正常转换 as kind-0 entries of the query dictionary.
    void registerConverted();

    // SQL functions the lookup fill uses (ad_text, ad_digits, ad_date).
    static void registerFunctions(db::Database &db);

private:
    struct LookupTable;
    void createTargetTable(const TargetTable &table, const QStringList &extraColumns);
    TableOutcome convertTable(const TargetTable &table, int position, int count);
    void fillLookups(const TargetTable &table, const QStringList &lookupFields,
                     const QHash<QString, QString> &mainColumns, const QVector<ClientField> &mainCatalogue,
                     TableOutcome &outcome);
    bool copyStraight(const TargetTable &table, const ConversionPlan &plan, const QVector<ClientField> &catalogue,
                      TableOutcome &out);
    void setStatus(int number, const QString &word);
    void keepPreviousTables(ConversionReport &report);
    bool cancelled();
    void progress(int percent, const QString &text);

    db::Database &m_db;
    const ConversionTemplate &m_tpl;
    ClientSource &m_source;
    Progress m_progress;
    std::function<bool()> m_cancel;
    bool m_cancelled = false;
    int m_lastPercent = -1;
    bool m_clientAttached = false;  // the SQLite client file, as schema adclient
    struct RunScope;
    std::unique_ptr<RunScope> m_run;
    struct ReadBeside;
    std::unique_ptr<ReadBeside> m_balance;  // of the PZK this run copied straight
    void beginRun();
};

} // namespace ad::import
