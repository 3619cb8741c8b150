#pragma once
// What the four account tools' windows share beyond the analysis frame:
// the status bar with its progress texts and the guard that turns a failed
// run into a message.

#include "analysis/account_lookup.h"
#include "analysis/tool_frame.h"

#include <functional>

class QStatusBar;

namespace ad::analysis {

class AccountToolWindow : public AnalysisWindow {
    Q_OBJECT
public:
    AccountToolWindow(const AnalysisTool &tool, db::DatabasePtr project, QWidget *parent = nullptr);

    QStatusBar *statusBar() const { return m_status; }

protected:
    // Runs `work`; an AccountToolError is shown as a warning, a database
    // error as an error. False when it failed.
    bool guarded(const std::function<void()> &work);
    // The status text (empty clears it), painted at once.
    void status(const QString &text);
    // Loads a result grid with titles and widths per column and shows it;
    // false (and the grid hidden) when it failed or the result is empty,
    // which "未查询到相关记录!" says when `sayWhenEmpty`.
    bool showResult(ResultGrid *grid, const QString &sql, const QStringList &titles = {},
                    const QVector<int> &widths = {}, bool sayWhenEmpty = true);

private:
    QStatusBar *m_status;
};

} // namespace ad::analysis
