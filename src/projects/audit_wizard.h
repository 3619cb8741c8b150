#pragma once

#include "platform/db/database.h"
#include "platform/ui/outlook_bar.h"

#include <QIcon>
#include <QPoint>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QMenu;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

class QDialog;

namespace ad::papers {
class PaperAdder;
struct PaperSite;
}

namespace ad::projects {

class Txdgtzf;
struct BookEntry;
struct PaperPlace;

// The audit wizard "审计向导": a side window whose outlook bar holds the
// project tree as its first group and one group per audit phase; the active
// phase group shows the paper tree of that phase, from which papers open.
// Makes the window of a verification table (page file, phase, book, sheet
// or "@"); unset, the page is shown read-only in the viewer.
using VerificationOpener =
    std::function<QWidget *(const QString &htmfile, const QString &phase, const QString &book, const QString &sheet)>;
VerificationOpener &verificationOpener();

class Tfrm_mhxm : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_mhxm(QWidget *parent = nullptr);
    ~Tfrm_mhxm() override;

    // Databases and applications the wizard works with; by default the open
    // project's connection, the system database and the shared applications.
    std::function<db::Database &()> projectDatabase;
    std::function<db::Database &()> systemDatabase;
    office::Appbook *Appbook;
    office::Appword *Appword;

    ui::OutlookBar *outbar() const { return m_outbar; }
    // The page the project tree docks into.
    QWidget *PageControl1() const { return m_page; }
    QTreeWidget *jd_treeview() const { return m_tree; }
    QListWidget *ListBox1() const { return m_phaseList; }
    QMenu *PopupMenu1() const { return m_popup; }
    void dock(QWidget *projectTree);
    // Places the wizard at the left: x 0, y 100, a fifth of the screen wide.
    void placeAtLeft();

    // The caption of the active group: the current phase.
    QString currentPhase() const;
    PaperPlace place() const;

    // ---- groups and the paper tree
    void sjjdqs();
    void scoutbar();
    void createtree(const QString &phase);
    void sjnr();
    void yfini();
    // No project open: group 0 alone.
    void clearPhases();
    // Rebuilds the groups and opens the group of phase; -1 when the project
    // has no such phase (then the first phase group is opened).
    int byoutbar(const QString &phase);
    // Phase, book and sheet of the active workbook when it is a paper of the
    // open project (upper-cased, else empty); makes the wizard show it.
    void zgetactivebooknamesheetname(QString &phase, QString &book, QString &sheet);

    // ---- opening papers
    int execlopenfile(const QString &path);
    int wordopenfile(const QString &path);
    int zfindappbookitem(const QString &path) const;
    int zfindappwordbookitem(const QString &path) const;
    // A top-level window of the kind ("XLMAIN" paper window, "OpusApp"
    // document window, "Txqtlxf" viewer) whose title contains text.
    QWidget *findawindow(const QString &text, const QString &classname) const;
    void chuangkouweizhi(QWidget *wizard, QWidget *other);
    int zshowactive();
    void findtree(const QString &book, const QString &sheet, int &found);
    void sheetcopy(const QString &source, const QString &destination, const QString &sheet);
    // Opens the paper of the selected node (double click).
    void zshowewp();
    // Shows a file or address in a viewer (re-using one that shows it).
    QWidget *showInViewer(const QString &address);

    // ---- popup commands
    void N2Click(); // 删除底稿
    void N1Click(); // 展开全部底稿
    void N4Click(); // 折叠全部底稿
    void N5Click(); // 底稿刷新
    void N6Click(); // 审计技巧
    void N7Click(); // 审计法规
    // ---- adding papers
    void EXECLL1Click(); // 添加空白底稿（EXECL类型）
    void WORD1Click();   // 添加空白底稿（WORD类型）
    void N10Click();     // 添加审计查证表
    void N3Click();      // 添加已有底稿
    void N8Click();      // 添加常用格式底稿
    void N9Click();      // 由目录刷新: the template drag window
    // Whether the popup was opened over a node: a hit test of the tree at
    // the last mouse point (Label1, Label2).
    bool menuOverNode() const;
    // A template paper dropped at pos of the tree's viewport.
    void dropTemplatePaper(Txdgtzf &source, const QPoint &pos);
    papers::PaperSite site() const;

    // Addresses of the two searches (file:// with the found anchor).
    QString tipsAddress(const QString &nodeText);
    QString lawsAddress(const QString &name);

    // 1 while a drop replaces a paper: delete asks nothing, findtree opens nothing.
    static int dgtzbz;
    // 0 while the paper export window is open.
    static int dgdcbz;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void addPaperCommands();
    // Shows the dialog of N3 or N8, made for the book of the menu context.
    void runAddingDialog(const std::function<QDialog *(papers::PaperAdder &, const QString &)> &make);
    // Book of the selected node (itself, or its parent); empty without one.
    QString selectedBook() const;
    // Refills the tree and selects (and, for Excel and Word, opens) a paper.
    void showAdded(const QString &book, const QString &sheet, bool open);
    void moveTreeOut();
    void putTreeIn(int group);
    BookEntry bookOf(QTreeWidgetItem *bookNode) const;
    void openExcel(const QString &book, const QString &sheet);
    void openWord(const QString &book, int kind, const QString &sheet);
    void openInViewer(const QString &book, int kind, const QString &sheet);
    void openVerificationTable(const QString &book, const QString &sheet);
    void releaseFile(const QString &file);
    void markReadOnly(QWidget *window, const QString &file);

    ui::OutlookBar *m_outbar;
    QWidget *m_page;
    QTreeWidget *m_tree;
    QLabel *m_emptyHint;
    QListWidget *m_phaseList;
    QMenu *m_popup;
    QLabel *m_mouseX = nullptr;
    QLabel *m_mouseY = nullptr;
    QPoint m_dragStart;
};

// Image index of a paper tree node (kind - 1).
int nodeImage(const QTreeWidgetItem *item);
// The picture of a paper kind's image index in the paper trees.
QIcon paperKindIcon(int image);
// A book node of a paper tree with its sheets and details as children.
QTreeWidgetItem *paperBookNode(const BookEntry &book);

} // namespace ad::projects

namespace ad::projects {
class Tfrm_xmtree;
// Lets the project tree rebuild and clear the wizard's phase groups and the
// month list when a project is opened or deleted.
void connectWizard(Tfrm_xmtree &tree, Tfrm_mhxm &wizard);
} // namespace ad::projects
