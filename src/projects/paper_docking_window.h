#pragma once
// "工作底稿与底稿模板对接": the project's papers of one phase on the left,
// a template set's papers of one phase on the right; template books and
// sheets are dragged onto the project's books and sheets.

#include "platform/db/database.h"
#include "projects/paper_docking.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::projects {

class Tzdgglf7 : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QString zdggl7_mbpath;    // the template root
        QString zdggl7_workpath;  // the project's working folder
        QString xmmcnd;           // the project key
        QString sourcepath;       // SOURCE/ of the installation
        QString projectSet;       // the set the project was registered with
    };
    Tzdgglf7(db::Database &project, db::Database &system, Inputs inputs, QWidget *parent = nullptr);

    QLabel *Label2;             // the project's template set
    QComboBox *ComboBox1;       // project phases
    QTreeWidget *TreeView1;     // project papers
    QComboBox *ComboBox2;       // template sets
    QComboBox *ComboBox3;       // template phases
    QTreeWidget *TreeView2;     // template papers

    // Called when the dialog closes (the wizard rebuilds its phases).
    std::function<void()> rebuildWizard;

    void zShow1();
    void zShow2();
    void fillTemplatePhases();
    // Drops the selected template node on a project node (the drop of a drag).
    void dropOn(QTreeWidgetItem *projectNode);

protected:
    void done(int result) override;

private:
    db::Database &m_project;
    db::Database &m_system;
    Inputs m_in;
    PaperDocker m_docker;
};

} // namespace ad::projects
