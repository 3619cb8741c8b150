#pragma once

// The simple statements of a project: a balance sheet and an income
// statement that the auditor lays out as trees of items tied to accounts
// (zjsbb1), with the columns of their template (zjsbbbt1), computed per
// ledger month into zjsbb2 and zjsbb3. No widgets here: the window 简式报表
// and `adtool simple` both work through these classes.

#include "platform/db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ad::reports {

inline constexpr int kBalanceSheet = 1;
inline constexpr int kIncomeStatement = 2;
// The window works on the working style (计算) only.
inline const QString kSimpleStyle = QStringLiteral("1");
inline const QString kUnmatchedGroup = QStringLiteral("报表末涉及一级科目");
inline const QString kUnmatchedPath = QStringLiteral("03");

// A refused edit or a bad template: the message is for the auditor.
class SimpleStatementError : public std::runtime_error {
public:
    explicit SimpleStatementError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One column of a statement (a zjsbbbt1 row).
struct SimpleColumn {
    QString bt;
    int wide = 0;
    QString qslbh;     // empty for a text column
    QString hzzdname;  // value field of zjsbb2 / zjsbb3
    QString lqsgs, lqsgs1, lqsgs2, lqsgs3;
    bool isValue() const { return !qslbh.trimmed().isEmpty(); }
};

// The value columns of a statement in column order, with their positions.
struct ValueColumn {
    int position = 0;  // cell that shows the values
    QString field;     // hzzdname
    QString expressions[3];  // lqsgs1..lqsgs3
    QString caption;
};
QVector<ValueColumn> valueColumns(const QVector<SimpleColumn> &columns);

// An item of a statement tree. The root of a tree is an item without a name
// whose children are the top items.
struct SimpleItem {
    QString name;        // cell 0
    QString signedCode;  // cell 1: "-" + code for a subtracted item
    int lx = 0;          // 10: account code used twice in the balance sheet
    QString code;        // own level code ("01".."99") as last stored
    QVector<std::optional<double>> values;  // by value column
    SimpleItem *parent = nullptr;
    std::vector<std::unique_ptr<SimpleItem>> children;

    int depth() const;  // 0 for a top item
    int row() const;    // position among its siblings
    QString path() const;  // stored level path ("01", "0102", …)
    QString account() const;  // code without the sign
    QString sign() const;     // "-" or empty
    int height() const;  // levels of this item's subtree, 1 for a leaf
    SimpleItem *addChild(std::unique_ptr<SimpleItem> child, int at = -1);
    std::unique_ptr<SimpleItem> take();  // out of its parent
    bool contains(const SimpleItem *other) const;  // itself or a descendant
    // Depth-first, the item before its sub-items.
    template <class F>
    void walk(F &&f) const
    {
        for (const auto &c : children) {
            f(*c);
            c->walk(f);
        }
    }
};

// Two-character level code of a counter: "" for 0, "01".."09", then "10"….
QString levelCode(int counter);
int maxLevels(int bname);

// Checks an edit before it is made: an item (with a subtree `height`
// levels high) to stand among the children of `parent` in statement bname.
// Empty when allowed, else the refusal for the auditor.
QString checkPlacement(int bname, const SimpleItem &root, const SimpleItem &parent, int height,
                       const SimpleItem *moving = nullptr);

// The edits of the window and of `adtool simple edit`; each checks first
// and returns the refusal (nothing changed) or empty.
struct SimpleEdits {
    static QString insertBefore(int bname, SimpleItem &root, SimpleItem &target, std::unique_ptr<SimpleItem> item,
                                SimpleItem **placed = nullptr);
    static QString addUnder(int bname, SimpleItem &root, SimpleItem &target, std::unique_ptr<SimpleItem> item,
                            SimpleItem **placed = nullptr);
    static QString moveBefore(int bname, SimpleItem &root, SimpleItem &item, SimpleItem &target);
};

// An item found by its path in a tree, nullptr when none.
SimpleItem *findByPath(SimpleItem &root, const QString &path);

// What an auditor gives an item: the name within the fixed length and a
// new code, when given, an account of the chart (the item's figures come
// from it: one the books lack would stay empty). Callers pass a code only
// when it is new: a template's item may stand on an account this client
// lacks. Empty when good.
QString itemInputProblem(db::Database &project, const QString &name, const QString &signedCode);

// A sub-item of the group of unmatched accounts (the submenus 末对应).
struct UnmatchedAccount {
    QString name, code;
    QString caption() const { return name + "-" + code; }
};

class SimpleStatements {
public:
    // project: the project database; system: path of the system database,
    // attached as mhsys when not yet (template list and load).
    explicit SimpleStatements(db::Database &project, QString systemPath = {});

    db::Database &database() const { return m_db; }

    // ---- model
    QVector<SimpleColumn> columns(int bname);
    int kind();  // lx of zjsbblx, 0 without a row
    QString secondCaption();  // 利润表 or 收入支出表
    bool isEmpty();  // no item of the working style in either statement
    // The tree of a statement as stored (zbbini): codes in order, every
    // item filled from its own row; values sized to the value columns.
    std::unique_ptr<SimpleItem> tree(int bname);
    // zsetbbk1 / zsetbbk2: the tree written back, renumbered, in one
    // transaction; codes of the tree's items follow what was written.
    void writeBack(int bname, SimpleItem &root);
    // zsetcfkm: the group of unmatched accounts and the marks of codes
    // used twice, in one transaction.
    void zsetcfkm(const QString &style = kSimpleStyle);
    QVector<UnmatchedAccount> unmatchedAccounts();  // zpopini

    // ---- computation of a month
    void zbbyfqs(const QString &month);
    void zbbyfqs2(const QString &month);
    // Both statements for several months with one read of the ledger.
    void computeMonths(const QStringList &months);
    // Values of the month put into the tree; the balance sheet's footer
    // texts (item 01 less item 02 per value column) are returned.
    QStringList zsets(const QString &month, SimpleItem &root);
    void zsets2(const QString &month, SimpleItem &root);

    // ---- templates
    QStringList templateNames();
    // Replaces both statements, their columns and the kind by a template's,
    // in one transaction; a bad expression or value field stops it first.
    void loadTemplate(const QString &name);
    // The template delivered for an industry ("<industry>简式报表").
    static QString industryTemplate(const QString &industry);

    // What the computations stored, kept by the object (opaque here).
    struct Computed;

private:
    void ensureSystem();
    // The statements' values for the months from one read of the ledger,
    // stored in one transaction.
    void compute(const QVector<int> &bnames, const QStringList &months);
    // Hands `use` the values of the month as the last computation stored
    // them (row of each path, values[row * width + column], width), while
    // they are still what the table holds; false otherwise.
    bool computedValues(int bname, const QString &month,
                        const std::function<void(const QHash<QString, int> &, const double *, int)> &use);
    int showValues(int bname, const QString &month, SimpleItem &root);  // value columns

    db::Database &m_db;
    QString m_systemPath;
    QHash<QString, QString> m_translated;  // Jet text -> SQLite of the ledger reads
    std::shared_ptr<Computed> m_computed;
};

// Opening the statements as the window does: a project without items
// first gets its industry's template (the notice says so); then the group
// of unmatched accounts is rebuilt.
struct SimpleOpening {
    QString notice;  // empty when nothing was loaded
};
SimpleOpening prepareSimpleStatements(SimpleStatements &s, const QString &industry);

// ---- texts (全部复制, 复制, EXECL输出, adtool)
// The cells of an item in column order: name, signed code, value cells
// (two decimals, empty without a value), texts in the other columns.
QStringList itemCells(const SimpleItem &item, int columnCount, const QVector<ValueColumn> &values);
// Lines of the indented text: the name after one space per level below the top.
QVector<QStringList> indentedLines(const SimpleItem &root, int columnCount, const QVector<ValueColumn> &values);
// The balance sheet with section headings and "…合计" lines.
QVector<QStringList> sectionedLines(const SimpleItem &root, int columnCount, const QVector<ValueColumn> &values);
// Every cell followed by a tab, lines joined by line breaks.
QString linesText(const QVector<QStringList> &lines);
// The footer line of the balance sheet under its value columns.
QStringList footerCells(const QStringList &footers, int columnCount, const QVector<ValueColumn> &values);

} // namespace ad::reports

namespace ad::office {
class Workbook;
}

namespace ad::reports {

// The two sheets of EXECL输出 written into a workbook (its first sheet is
// renamed to the first caption): value cells as numbers, columns fitted.
void writeSimpleWorkbook(office::Workbook &book, const QString &firstCaption, const QVector<QStringList> &balance,
                         const QString &secondCaption, const QVector<QStringList> &income,
                         const QVector<ValueColumn> &balanceValues, const QVector<ValueColumn> &incomeValues);

} // namespace ad::reports
