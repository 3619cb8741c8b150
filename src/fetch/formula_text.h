#pragma once
// The fetch formula text: the one reader and writer of every kind, used by
// the engine, the dispatcher, the checker and (later) the formula dialogs.
// A formula is a list of lines; labels and headers are whole lines.

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ad::fetch {

namespace label {
inline const QString single = QStringLiteral("---单格取数---");
inline const QString column = QStringLiteral("---列取数---");
inline const QString group = QStringLiteral("---分组取数---");
inline const QString area = QStringLiteral("---工作底稿取数---");
inline const QString entry = QStringLiteral("---调整分录---");
inline const QString note = QStringLiteral("---报表附注---");
inline const QString issue = QStringLiteral("---审计问题---");
inline const QString statement = QStringLiteral("---报表取数---");
inline const QString auditMark = QStringLiteral("---审计标识---");
inline const QString source = QStringLiteral("选取数据库：---");
inline const QString take = QStringLiteral("取数：------");
inline const QString condition = QStringLiteral("条件：------");
inline const QString sort = QStringLiteral("排序：------");
inline const QString remark = QStringLiteral("备注：------");
inline const QString rowCount = QStringLiteral("取数行数：------");
inline const QString rowsTaken = QStringLiteral("已取行数：");
inline const QString withTitle = QStringLiteral("---要标题---");
inline const QString withoutTitle = QStringLiteral("---不要标题---");
inline const QString phase = QStringLiteral("审计阶段：----");
inline const QString book = QStringLiteral("审计项：-----");
inline const QString region = QStringLiteral("区域：------");
inline const QString monthStatement = QStringLiteral("月份报表：------");
inline const QString ownBook = QStringLiteral("审计项自动替换");
} // namespace label

// Kind numbers as the dispatcher is called with them; -1 = no formula.
enum Kind {
    NoFormula = -1,
    SingleCell = 0,
    ColumnFetch = 1,
    GroupFetch = 2,
    PaperArea = 3,
    AdjustingEntry = 4,
    ReportNote = 5,
    AuditIssue = 6,
    StatementColumn = 7,
    RunDate = 10,
    IndexNumber = 11,
    AuditPeriod = 12,
    ProjectName = 13,
    Industry = 14,
    Executor = 15,
    CurrentMonth = 16,
};

// Second line of the special values 10 to 16 ("取日期---" …).
QString specialLine(int kind);
// "取单位名称---": read by the evaluator, written by no one.
inline const QString clientNameLine = QStringLiteral("取单位名称---");

// Lines of a text: CR LF, CR or LF each end a line; a last empty line
// after the final break is not a line.
QStringList formulaLines(const QString &text);
// The kind of a text by its highest-priority line (Word and Excel alike).
int formulaKind(const QString &text);
int formulaKind(const QStringList &lines);
// The first line equal to label (letter case ignored), or -1.
int findLabel(const QStringList &lines, const QString &label, int from = 0);

// Cuts `count` comma-separated fields off the front of a line; the last
// takes the rest, commas included. Missing fields are empty.
QStringList cutFields(const QString &line, int count);

struct TakeLine {
    QString sign;      // "+", "-" or anything else (text)
    QString absolute;  // "y" = absolute value
    QString sum;       // "y" = sum(field)
    QString field;     // display name
    int line = 0;      // 0-based line index in the text
};

struct ConditionLine {
    QString andor, kh1, field, op, value, kh2;
    int line = 0;
};

struct ColumnLine {  // kinds 1 and 2: "第n列" headers and their fields
    QString header;  // empty for a field line
    bool grouped = false;
    QString sign, field;
    int number = 0;  // the column number of a header and of its fields
    int line = 0;    // 0-based line index in the text
};

// What a text holds, read once. Only what the kind has is filled.
struct FetchFormula {
    int kind = NoFormula;
    QStringList lines;
    bool hasSingle = false, hasArea = false, hasColumn = false, hasGroup = false;
    // kinds 0, 1, 2, 7
    QString source;
    QVector<TakeLine> takes;
    QVector<ConditionLine> conditions;
    int firstCondition = -1;  // line index of the first condition line
    QVector<ColumnLine> columns;
    QStringList sortFields;
    bool title = false;
    std::optional<int> rowsTaken;
    // kind 3
    QString areaPhase, areaBook, areaName;
    std::optional<int> monthPosition;
    bool monthPositionReadable = true;
};

// A problem of one line; line is 1-based, 0 for the text as a whole.
struct FormulaIssue {
    int line = 0;
    QString reason;
    QString text() const;  // "第5行：取数行没有字段名"
};

struct FormulaCheck {
    FetchFormula formula;
    QVector<FormulaIssue> errors;    // a run refuses the formula
    QVector<FormulaIssue> warnings;  // a run tolerates these
    bool ok() const { return errors.isEmpty(); }
};

// Longest text and most lines a formula may have; beyond them the text is
// refused without being read further.
constexpr int kMaxFormulaChars = 200000;
constexpr int kMaxFormulaLines = 5000;

FormulaCheck parseFormula(const QString &text);

// ---- writing

// The texts of each kind, every line ending CR LF.
QString renderSingleCell(const QString &source, const QVector<TakeLine> &takes,
                         const QVector<ConditionLine> &conditions);
QString renderColumn(bool title, const QString &source, const QVector<ColumnLine> &columns,
                     const QVector<ConditionLine> &conditions, const QStringList &sortFields);
QString renderGroup(const QString &source, const QVector<ColumnLine> &columns,
                    const QVector<ConditionLine> &conditions, const QStringList &sortFields);
// monthPosition: as written after "月份报表：------"; nullopt = no month statement.
QString renderPaperArea(const QString &phase, const QString &book, const QString &area,
                        std::optional<int> monthPosition);
QString renderSpecial(int kind);
QString renderLocation(int kind, int rows, int columns);  // kinds 5 and 6
QString joinLines(const QStringList &lines);              // each line + CR LF

// The display-line estimate the comment is sized from.
int lineEstimate(const FetchFormula &f);

// Stretches of a comment to colour: the labels, 9 characters each (11 for
// "取数行数：------"), at their first occurrence, in text positions of the
// comment as stored (lines separated by "\n").
struct LabelSpan {
    int start = 0;
    int length = 0;
};
QVector<LabelSpan> labelSpans(const QString &storedText);

} // namespace ad::fetch
