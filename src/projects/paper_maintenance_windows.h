#pragma once
// The progress dialogs of paper maintenance: 底稿重做 (Tzdgglf9), 模板刷新
// (Tzdgglf8), 工作底稿模板整理 (Tzdgglf5) and 当前模板刷新 (Tzdgglf6). Each
// runs its job a moment after it shows, closes itself when the job is done
// and stays open with the message when it failed.

#include "platform/db/database.h"
#include "platform/ui/job_window.h"

#include <QString>
#include <functional>

namespace ad::projects {

// Redoes the open project's papers from a template set.
class Tzdgglf9 : public ui::JobWindow {
    Q_OBJECT
public:
    struct Inputs {
        QString zdggl9_dgmb;      // set to apply; empty = the project's own
        QString zdggl9_datapath;  // DATA/ of the installation
        QString zdggl9_workpath;  // the project's working folder
        QString installpath;
        QString key;
    };
    Tzdgglf9(db::Database &project, db::Database &system, Inputs inputs, QWidget *parent = nullptr);

    // Called after a redo that changed the papers (the wizard rebuilds its phases).
    std::function<void()> rebuildWizard;

    void mhwork();

private:
    db::Database &m_project;
    db::Database &m_system;
    Inputs m_in;
};

// Rebuilds the open project's paper index from its working folder.
class Tzdgglf8 : public ui::JobWindow {
    Q_OBJECT
public:
    Tzdgglf8(db::Database &project, QString zdggl8_workpath, QWidget *parent = nullptr);
    std::function<void()> rebuildWizard;
    void mhwork();
    // What the run did, for a word once the window has closed itself
    // (empty when it failed or has not run).
    QString summary() const { return m_summary; }

private:
    db::Database &m_project;
    QString m_workpath;
    QString m_summary;
};

// Rebuilds the template index of all sets (mbmc empty: 工作底稿模板整理) or
// of one set (当前模板刷新).
class TemplateRebuildWindow : public ui::JobWindow {
    Q_OBJECT
public:
    TemplateRebuildWindow(db::Database &system, QString mbpath, QString mbmc, QWidget *parent = nullptr);
    void mhwork();
    bool succeeded() const { return m_succeeded; }

private:
    db::Database &m_system;
    QString m_mbpath;
    QString m_mbmc;
    bool m_succeeded = false;
};

class Tzdgglf5 : public TemplateRebuildWindow {
    Q_OBJECT
public:
    Tzdgglf5(db::Database &system, QString zdggl5_mbpath, QWidget *parent = nullptr)
        : TemplateRebuildWindow(system, std::move(zdggl5_mbpath), {}, parent)
    {
    }
};

class Tzdgglf6 : public TemplateRebuildWindow {
    Q_OBJECT
public:
    Tzdgglf6(db::Database &system, QString zdggl6_mbpath, QString zdggl6_mbmc, QWidget *parent = nullptr)
        : TemplateRebuildWindow(system, std::move(zdggl6_mbpath), std::move(zdggl6_mbmc), parent)
    {
    }
};

} // namespace ad::projects
