#pragma once
// Txhtmlf6 "审计查证表内容汇总" (the audit-report draft), and the twins
// Tzbbf7 "报表附注产生" / Tzbbf8 "审计问题汇总" (the note and issue drafts)
// as jobs under a gauge.

#include "platform/db/database.h"
#include "platform/ui/job_window.h"
#include "reports/report_drafts.h"

#include <QDialog>

class QPlainTextEdit;

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::reports {

struct DraftInputs {
    QString workpath, key, sourcepath;
    office::Appbook *excel = nullptr;  // open papers are read from here
    office::Appword *word = nullptr;   // an open draft is closed here
};

// The open project's paths and the workspace's Excel and Word, as the
// commands hand them over.
DraftInputs currentDraftInputs();

// 产生汇总问题报告 of the verification summary: Txhtmlf6 shown modally,
// building the draft as it shows.
void showReportDraftWindow(db::Database &project, QWidget *parent);

class Txhtmlf6 : public QDialog {
    Q_OBJECT
public:
    // runOnShow: the summary's button shows the window, which builds the
    // draft a moment later and then shows the findings until closed.
    Txhtmlf6(db::Database &project, DraftInputs inputs, bool runOnShow = false, QWidget *parent = nullptr);

    // Builds the draft; false (with a message) when it could not be made.
    bool zini();
    bool succeeded() const { return m_ok; }
    bool hasRun() const { return m_ran; }
    const ReportDraft &draft() const { return m_draft; }
    QPlainTextEdit *text() const { return m_text; }
    // Says what went wrong; the default shows a message box.
    std::function<void(const QString &)> warn;

signals:
    void finished();

protected:
    void showEvent(QShowEvent *e) override;

private:
    db::Database &m_project;
    DraftInputs m_in;
    bool m_runOnShow;
    bool m_started = false, m_ran = false, m_ok = false;
    ReportDraft m_draft;
    QPlainTextEdit *m_text;
};

class RegionDraftWindow : public ui::JobWindow {
    Q_OBJECT
public:
    // gather: 整理 (mhwork1: the gathering, then the draft, then the window
    // closes); otherwise 显示 (mhwork alone, called by the command).
    RegionDraftWindow(RegionKind kind, db::Database &project, DraftInputs inputs, bool gather,
                      QWidget *parent = nullptr);

    void mhwork1();
    void mhwork();
    // mhwork with the failure shown; false when the draft was not made.
    bool runDraft();

    RegionKind kind() const { return m_kind; }
    bool succeeded() const { return m_ok; }
    const DraftResult &draft() const { return m_draft; }
    const RegionGathering &gathering() const { return m_gathering; }
    // What was skipped, one line each (empty when nothing was).
    QStringList skipped() const;

private:
    RegionKind m_kind;
    db::Database &m_project;
    DraftInputs m_in;
    bool m_gather;
    bool m_ok = false;
    DraftResult m_draft;
    RegionGathering m_gathering;
};

class Tzbbf7 : public RegionDraftWindow {
    Q_OBJECT
public:
    Tzbbf7(db::Database &project, DraftInputs inputs, bool gather, QWidget *parent = nullptr)
        : RegionDraftWindow(RegionKind::Notes, project, std::move(inputs), gather, parent)
    {
        setObjectName(QStringLiteral("Tzbbf7"));
    }
};

class Tzbbf8 : public RegionDraftWindow {
    Q_OBJECT
public:
    Tzbbf8(db::Database &project, DraftInputs inputs, bool gather, QWidget *parent = nullptr)
        : RegionDraftWindow(RegionKind::Issues, project, std::move(inputs), gather, parent)
    {
        setObjectName(QStringLiteral("Tzbbf8"));
    }
};

} // namespace ad::reports
