#pragma once
// Txhtmlf4 "设置审计查证表事项", Txhtmf2 "审计查证汇总表" and Txhtmf3
// "多项目汇总": the item lists and the two summaries as forms.

#include "reports/verification_summary.h"

#include <QDialog>
#include <QHash>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QListWidget;

namespace ad::reports {

class Txhtmlf4 : public QDialog {
    Q_OBJECT
public:
    explicit Txhtmlf4(db::DatabasePtr project, QWidget *parent = nullptr);
    // 1 潜盈, 2 潜亏, 3 违纪违规, 4 基本情况
    QListWidget *list(int category) const { return m_lists[category - 1]; }
    // 增加 (in front of the selected item) and 删除; false with a message.
    bool addItem(int category, const QString &text);
    void deleteItem(int category);
    void save();
    std::function<QString(const QString &caption, const QString &prompt)> ask;
    std::function<void(const QString &)> warn;

private:
    db::DatabasePtr m_project;
    QListWidget *m_lists[4] = {};
};

// The rows of a summary page as a grid of captions and amounts.
class SummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPage(QWidget *parent = nullptr);
    // withTotals: the summary's own first row (审计总金额, 潜亏合计, 违纪违规合计).
    void build(const QVector<SummaryRow> &rows, bool withTotals);
    QLineEdit *input(const QString &id) const;  // the first with that id
    QString shown(const QString &id) const;
    void setValue(const QString &id, const QString &value, bool readOnly);

private:
    QGridLayout *m_grid;
    QHash<QString, QLineEdit *> m_inputs;
};

class SummaryWindowBase : public QDialog {
    Q_OBJECT
public:
    SummaryWindowBase(db::DatabasePtr project, const QString &workpath, const QString &caption, QWidget *parent);
    SummaryPage *page() const { return m_page; }
    QStringList copyLines() const;
    std::function<void(const QString &)> warn;

protected:
    void addButton(const QString &text, std::function<void()> action);
    void saveCopy();
    void print();
    db::DatabasePtr m_project;
    QString m_workpath;
    QVector<SummaryRow> m_rows;
    // The rows begin with the totals (the multi-project page).
    bool m_rowsHoldTotals = false;
    SummaryPage *m_page;
    QHBoxLayout *m_bar;
};

class Txhtmf2 : public SummaryWindowBase {
    Q_OBJECT
public:
    Txhtmf2(db::DatabasePtr project, const QString &workpath, QWidget *parent = nullptr);
    void reload();
};

class Txhtmf3 : public SummaryWindowBase {
    Q_OBJECT
public:
    Txhtmf3(db::DatabasePtr project, const QString &workpath, QWidget *parent = nullptr);
    // Reads the copies one by one and shows their sums.
    void run(const QStringList &files);
};

} // namespace ad::reports
