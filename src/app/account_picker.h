#pragma once

#include "app/tree_file.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::app {

// What the account picker hands back, for the whole run.
struct AccountChoice {
    static inline QString lkm_kmbh;   // code chosen with 确定; empty after 取消
    static inline QString lkm_kmbh2;  // the same code, read by the multi-column ledger
    static inline QString lkm_kmmc;   // name of the chosen account
    static inline QString sckmbh;     // last code chosen; searched for at the next opening
};

// The account-tree cache of a project: workpath + "KMB".
QString accountTreeFile(const QString &workpath);

struct AccountTreeBuild {
    bool ok = false;
    QString message;  // why nothing was built, for the user
    TextTree tree;    // node texts code + "-" + name
};

// Rebuilds the cache: deletes the file, reads the accounts of KMK in code
// order, nests them by the parent rule and saves the tree. `progress` gets
// 0..100 while the nodes are added (not called when KMK is empty).
// Database errors propagate as db::DbError.
AccountTreeBuild buildAccountTree(db::Database &db, const QString &workpath,
                                  const std::function<void(int)> &progress = {});

// The account's direction and type from KMK and its figures from its latest
// month in FLZ (all 0 without FLZ rows).
struct AccountFigures {
    QString kmfx;
    QString kmlx;
    double ncjfye = 0, ncdfye = 0, jfljfse = 0, dfljfse = 0, qmjfye = 0, qmdfye = 0;
};
AccountFigures accountFigures(db::Database &db, const QString &code);
// An amount as the picker shows it: thousands separators, two decimals.
QString figureText(double amount);

// The picker's search over node texts in tree order: from the node after
// `selected` (from the first when -1) to the last; with `atStart` a text
// matches when it begins with the trimmed search text, otherwise when it
// contains the search text. Returns the position of the first match or -1.
int searchNodes(const QStringList &texts, int selected, const QString &search, bool atStart);

// The account picker "科目查询". Open it modally and read AccountChoice when
// exec() returns QDialog::Accepted:
//     Tlkmf lkmf(project, state().workpath, parent);
//     if (lkmf.exec() == QDialog::Accepted && !AccountChoice::lkm_kmbh.isEmpty()) …
// A picker that is never shown can refresh the cache with Button2Click().
class Tlkmf : public QDialog {
    Q_OBJECT
public:
    Tlkmf(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);

    void Button1Click();      // 确定
    void Button2Click();      // 刷新 / 科目刷新: rebuild the tree and the cache
    void Button3Click();      // 取消
    void SpeedButton1Click(); // 查找
    void showFL(const QString &code);

    QTreeWidget *treeView() const { return m_tree; }
    QLineEdit *searchBox() const { return m_edit1; }
    QCheckBox *atStartBox() const { return m_atStart; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void fillTree(const TextTree &tree);
    void TreeView1Change();
    void TreeView1Click(QTreeWidgetItem *item);
    QString selectedText() const;

    db::DatabasePtr m_db;
    QString m_workpath;
    QTreeWidget *m_tree = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QCheckBox *m_atStart = nullptr;
    QLabel *m_labels1 = nullptr, *m_labels2 = nullptr, *m_labels3 = nullptr, *m_labels4 = nullptr;
    QLabel *m_label3 = nullptr, *m_label4 = nullptr;
    QLineEdit *m_edit4 = nullptr, *m_edit5 = nullptr;
};

} // namespace ad::app
