#pragma once
// The windows of paper export and import, batch printing, headers and
// footers and the project archive; the work is done in papers/.

#include "papers/batch_print.h"
#include "papers/paper_headers.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::ui {
class OutlookBar;
}

namespace ad::projects {

class Tfrm_mhxm;

// Papers open in the program's windows, for commands that change papers.
papers::OpenPaperLookup openPaperLookup();

// "工作底稿导出": papers dragged from the wizard's paper tree are copied to output/.
class TTdgdcf : public QWidget {
    Q_OBJECT
public:
    TTdgdcf(db::Database &project, Tfrm_mhxm *wizard, QString tdgdc_path, QString tdgdc_workpath, QString key,
            QWidget *parent = nullptr);
    QListWidget *ListBox2() const { return m_list; }
    // A node of the wizard's tree dropped on the list.
    void ListBox2DragDrop(QTreeWidgetItem *node);
    void D1Click();
    void Button1Click() { close(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    db::Database &m_db;
    Tfrm_mhxm *m_wizard;
    QString m_path, m_workpath, m_key;
    QListWidget *m_list;
};

// "工作底稿导入": the papers of input/ into the open project.
class TTdgdrf : public QDialog {
    Q_OBJECT
public:
    TTdgdrf(db::Database &project, QString tdgdr_path, QString tdgdr_workpath, QString key,
            QWidget *parent = nullptr);
    void Button1Click();
    // Called after papers came in, to rebuild the wizard's phase groups.
    std::function<void()> phasesChanged;
    // 底稿附注 > 调整分录 > 整理, run after the import when set.
    std::function<void()> gatherEntries;
    // 审计问题 > 整理 and 报表附注 > 整理, run after it when ticked and set.
    std::function<void()> gatherIssues, gatherNotes;

private:
    db::Database &m_db;
    QString m_path, m_workpath, m_key;
    QGroupBox *m_group;
    QCheckBox *m_adjust, *m_problems, *m_notes;
    QPushButton *m_button;
    QProgressBar *m_progress;
};

// "集中打印": chosen papers of any registered project into pldy.xlsx and pldy.docx.
class Txdyf : public QDialog {
    Q_OBJECT
public:
    Txdyf(db::Database &system, QString installpath, QWidget *parent = nullptr);
    ~Txdyf() override;
    QListWidget *clients() const { return m_clients; }
    QListWidget *periods() const { return m_periods; }
    QTreeWidget *tree() const { return m_tree; }
    QTreeWidget *list() const { return m_list; }
    // Chooses a project as a double click on its period does.
    void chooseProject(const QString &client, const QString &nd);
    // A node of the paper tree dropped on the list.
    void dropNode(QTreeWidgetItem *node);
    void deleteSelected();
    void deleteAll();
    // 执行集中打印; true when print files were built (and opened).
    bool xpldy();
    // 打印: PDFs by LibreOffice, printed through the print dialog or lp.
    void printFiles();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillPeriods();
    void fillTree();
    void expandNode(QTreeWidgetItem *node);
    void refreshList();

    db::Database &m_system;
    QString m_installpath;
    db::DatabasePtr m_project;
    QString m_key, m_workpath;
    QStringList m_built;
    QListWidget *m_clients, *m_periods;
    ui::OutlookBar *m_phases;
    QTreeWidget *m_tree, *m_list;
    QProgressBar *m_progress;
};

// "设置页眉页脚": one set of headers and footers for every paper of the folder.
class Tzsetymygf1 : public QDialog {
    Q_OBJECT
public:
    Tzsetymygf1(QString workpath, QWidget *parent = nullptr);
    // The eight fields: Excel header L/C/R, Excel footer L/C/R, Word header, footer.
    QPlainTextEdit *field(int i) const { return m_fields[i]; }
    void Button1Click();

private:
    QString m_workpath;
    QPlainTextEdit *m_fields[8];
    QLineEdit *m_status;
    QProgressBar *m_progress;
};

// "项目归档": numbers the pages of a registered project's papers.
class Txxmgdf : public QDialog {
    Q_OBJECT
public:
    Txxmgdf(db::Database &system, QString installpath, QWidget *parent = nullptr);
    QListWidget *clients() const { return m_clients; }
    QListWidget *periods() const { return m_periods; }
    void chooseProject(const QString &client, const QString &nd);
    void Button1Click();

private:
    db::Database &m_system;
    QString m_installpath, m_client, m_key;
    QListWidget *m_clients, *m_periods;
    QLabel *m_chosen, *m_book, *m_sheet;
    QProgressBar *m_progress;
};

} // namespace ad::projects
