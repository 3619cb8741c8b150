#pragma once

// 简式报表: the two simple statements of the open project as trees, with
// the month list, the edits of their popup menus, the template dialog and
// the copy and workbook output.

#include "reports/simple_statement.h"
#include "platform/db/table_watch.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QTabWidget;

namespace ad::office {
class Appbook;
}

namespace ad::reports {

// A statement tree for a tree view: name and signed code editable in place.
class SimpleStatementModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit SimpleStatementModel(int bname, QObject *parent = nullptr);

    int bname() const { return m_bname; }
    SimpleItem &root() { return *m_root; }
    const QVector<SimpleColumn> &columns() const { return m_columns; }
    const QVector<ValueColumn> &values() const { return m_values; }
    void reset(std::unique_ptr<SimpleItem> root, QVector<SimpleColumn> columns);
    // Any change of the tree's shape goes through here.
    void change(const std::function<void()> &f);
    void valuesChanged();

    SimpleItem *item(const QModelIndex &index) const;
    QModelIndex indexOf(const SimpleItem *item, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // Checks a name and signed code typed in place; a refusal keeps the
    // item as it was and is sent as refused().
    std::function<QString(const QString &name, const QString &code)> inputCheck;

    // The figures were computed now from the ledger of `project`.
    void figuresRead(db::Database &project);
    const QStringList &watchedTables() const;

signals:
    void edited();  // a name or code was changed in place
    void refused(const QString &problem);
    // The ledger changed under the figures shown (see db::TableWatch).
    void booksChanged(const QString &notice);

private:
    db::TableWatch *m_watch;
    int m_bname;
    std::unique_ptr<SimpleItem> m_root;
    QVector<SimpleColumn> m_columns;
    QVector<ValueColumn> m_values;
};

// The tree list: drags only within itself.
class SimpleStatementTree : public QTreeView {
    Q_OBJECT
public:
    explicit SimpleStatementTree(QWidget *parent = nullptr);
    QStringList footers;  // under the value columns (balance sheet only)
    bool showFooter = true;

signals:
    void dropped(QObject *source, const QModelIndex &target);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

class Tzjsbbf1 : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        db::DatabasePtr project;
        QString systemPath;    // DATA/mhsys.db
        QString industry;      // hyname: its template for an empty project
        QString workpath;
        QString captionPrefix; // project label
        office::Appbook *appbook = nullptr;  // EXECL输出
    };
    explicit Tzjsbbf1(Inputs inputs, QWidget *parent = nullptr);

    // The account inquiry (查帐) at an account; set by the workspace.
    static std::function<void(const QString &)> &accountInquiry();
    // The account picker: name and code of the chosen account; false when
    // cancelled. Defaults to 科目查询.
    std::function<bool(QString &name, QString &code)> pickAccount;

    // Hand-over with the item dialog.
    QString zjsbb1_bt, zjsbb1_gs, zjsbb1_fh;
    QString zjsbb1_blx = kSimpleStyle;
    QString zjsbb1_yf;

    void FormShow();
    void zbbinioen();
    void Button2Click();     // 取数
    void ComboBox1Change();  // a month chosen
    void zoom(int level);    // 缩放: 1, 2, 3, 0 = 全放
    void N10Click();         // 更换报表模板

    // Popup commands on tree 0 (balance sheet) or 1 (income statement).
    void newItem(int tree, bool under);
    void takeUnmatched(int tree, bool under, int k);
    void modifyItem(int tree);
    void deleteItem(int tree);
    void copySelected(int tree);
    void copySameLevel(int tree);
    void copyAll(int tree);
    void excelOutput();
    // A drop of the selection of `source` on the item at target of tree.
    bool dropOn(QObject *source, int tree, const QModelIndex &target);
    void doubleClick(int tree, const QModelIndex &index);

    SimpleStatementTree *tree(int i) const { return m_trees[i]; }
    SimpleStatementModel *model(int i) const { return m_models[i]; }
    QTabWidget *tabs() const { return m_tabs; }
    QComboBox *monthList() const { return m_months; }
    QMenu *popup(int tree) const { return m_popups[tree]; }
    QMenu *unmatchedMenu(int tree, bool under) const { return under ? m_under[tree] : m_same[tree]; }
    SimpleStatements &statements() { return m_statements; }
    QString lastNotice() const { return m_notice; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPopup(int tree);
    void zpopini();
    void writeBack(int tree);
    void compute();
    void place(int tree, std::unique_ptr<SimpleItem> item, bool under, SimpleItem *focused);
    bool guarded(const std::function<void()> &f);
    void keepExpansion(int tree, const std::function<void()> &f);
    QString statementText(int tree, const QVector<QStringList> &lines) const;

    Inputs m_in;
    SimpleStatements m_statements;
    bool m_shown = false;
    QString m_notice;
    QCheckBox *m_grid;
    QButtonGroup *m_zoom;
    QComboBox *m_months;
    QTabWidget *m_tabs;
    SimpleStatementTree *m_trees[2];
    SimpleStatementModel *m_models[2];
    QMenu *m_popups[2];
    QMenu *m_same[2];
    QMenu *m_under[2];
};

// 输入报表项: name, code and sign of an item.
class Tzjsbbf2 : public QDialog {
    Q_OBJECT
public:
    Tzjsbbf2(Tzjsbbf1 &owner, const QString &name, const QString &code, bool minus, QWidget *parent = nullptr);
    void Button1Click();  // 确定
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *codeEdit() const { return m_code; }
    QRadioButton *minusButton() const { return m_minus; }

private:
    Tzjsbbf1 &m_owner;
    QString m_shownCode;  // the item's own: kept even when the chart lacks it
    QLineEdit *m_name, *m_code;
    QRadioButton *m_plus, *m_minus;
};

// 选取报表模板: loads a template into the project.
class Tzjsbbf3 : public QDialog {
    Q_OBJECT
public:
    Tzjsbbf3(Tzjsbbf1 &owner, QWidget *parent = nullptr);
    void Button1Click();  // 确定
    QListWidget *list() const { return m_list; }

private:
    Tzjsbbf1 &m_owner;
    QListWidget *m_list;
};

} // namespace ad::reports
