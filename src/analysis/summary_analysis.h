#pragma once
// The pivot-style summary over a table of the query dictionary: a main item
// (and a secondary one) whose chosen values become the groups, report fields
// summed or sorted, conditions; one detail table per chosen main value and a
// summary table. The definition and the results live in the project's work
// tables zhztbl1 to zhztbl6, zhztblmx<n> and zhztblhz0.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace ad::analysis {

// A field reference "kind name-table display name.field display name"
// resolved through the dictionary.
struct ResolvedField {
    QString table;    // physical table
    QString field;    // physical field
    int type = 1;     // 1 text, 2 floating point, 3 date-like text, 4 integer
    QString display;  // the field's display name
    bool numeric() const { return type == 2 || type == 4; }
    QString sql() const;  // "table"."field"
};

struct ReportField {
    int bh = 0;
    QString zdnamec;
    bool hzzd = false;  // summed
    bool pxzd = false;  // sort key of the detail tables
};

struct ReportCondition {
    int bh = 0;
    QString andor = "and";
    QString zdnamec, zdtj, zdtjval;
};

enum class ValueFilter { Equal, Like, Contains, Greater, Less };  // 等于 象 包含 大于 小于

struct SummaryError {
    QString message;
};

// The operators of the condition grid, in its pick-list order.
const QStringList &conditionOperators();

inline const QString kMainItem = QStringLiteral("主汇总项目");
inline const QString kSecondaryItem = QStringLiteral("副汇总项目");

class SummaryAnalysis {
public:
    explicit SummaryAnalysis(db::Database &project) : m_db(project) {}

    bool hasTables();
    // "kind name-display name" of every table of kind below 3.
    QStringList tableList();
    // Field display names of a table entry, in dictionary order.
    QStringList fields(const QString &tableEntry);
    std::optional<ResolvedField> resolve(const QString &reference);

    // The last definition: table entry, main and secondary field.
    QStringList lastDefinition();

    // 生成项目: false (nothing done) when no table or the main field does not resolve.
    bool generateItems(const QString &tableEntry, const QString &mainField, const QString &secondaryField);

    // Values of the item lx (1 main, 2 secondary), chosen or not, in text order.
    QStringList values(int lx, bool chosen);
    void choose(int lx, const QString &value, bool chosen);
    void chooseAll(int lx, bool chosen);
    // 执行: every value of both items unchosen, then the matching ones chosen.
    // 大于 / 小于 need a number ("请输入数字").
    void filter(const QString &text, ValueFilter kind);

    QVector<ReportField> reportFields();
    void addReportField(const QString &tableEntry, const QString &field);
    void updateReportField(const ReportField &f);
    void deleteReportField(int bh);

    QVector<ReportCondition> conditions();
    void addCondition(const QString &tableEntry, const QString &field);
    void updateCondition(const ReportCondition &c);
    void deleteCondition(int bh);

    // 生成报告: the detail tables and the summary, in one transaction.
    // Throws SummaryError for a definition that cannot run (nothing is
    // written then) and db::DbError.
    void generateReport(bool secondaryUnique, const std::function<void(int)> &gauge = {});

    // The chosen main values in the order of the detail tables.
    QStringList chosenMainValues() { return values(1, true); }
    // The statements that show a detail table (n from 0) or the summary;
    // empty when the table does not exist.
    QString detailSql(int n);
    QString summarySql();

private:
    struct Fragment {
        QString sql;
        QVariantList params;
    };
    std::optional<Fragment> conditionFragment(const ReportCondition &c, const ResolvedField &f, QStringList &tables);
    int kindOf(const QString &kindName);
    db::Database &m_db;
};

} // namespace ad::analysis
