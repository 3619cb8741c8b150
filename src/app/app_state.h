#pragma once

#include <QString>
#include <QStringList>

namespace ad::app {

// The audit period as dates, start and end as yyyymmdd: the project's XMND
// ("yyyymmdd-yyyymmdd"). Windows take their default dates and years from
// here; the display text `sjnd` is only shown.
struct AuditPeriod {
    QString start;  // yyyymmdd
    QString end;    // yyyymmdd

    static AuditPeriod fromXmnd(const QString &xmnd);
    QString xmnd() const { return start + '-' + end; }
    QString startYear() const { return start.left(4); }
    QString endYear() const { return end.left(4); }
    bool isEmpty() const { return start.isEmpty() && end.isEmpty(); }
};

// The shared state of the running program: application folders, the current
// project and the run-time flags. One instance, reached through state().
struct AppState {
    // Application folders, set once by the start-up sequence (trailing '/').
    QString installpath;
    QString datapath;
    QString sourcepath;

    // Current project.
    bool projectOpen = false;  // a real flag, not inferred from the wizard
    QString xmmcnd;            // project label: client "-" period (Label1)
    QString dwmc;              // client name
    QString xmnd;              // period as dates, yyyymmdd-yyyymmdd (read through period())
    QString sjnd;              // period for display only: yyyy年mm月dd日至yyyy年mm月dd日
    QString nd;                // year key (Label6)
    QString hyname;            // industry
    QString xmkey;             // project key: client + year key
    QString workpath;          // WORK/<key>/
    QString xmalias;           // ring alias of the open project ("mhxm0".."mhxm9")
    QStringList months;        // ledger months (ComboBox1)
    int currentMonth = -1;     // index into months

    // Alias ring.
    int xmaliasno = 0;
    int xmaliaslast = -1;

    // Run-time flags.
    int tcbz = 0;        // 1 once the exit is confirmed
    bool fsbtw = false;  // send to paper without asking
    int cxcs = 0;        // query runs in this session
    QString ljlx;        // "BDE" or "ADO": how the client source was opened
    bool fetchCurrentPageOnly = true;  // 取数只取当前页
    bool copyWithTitles = true;        // 复制发送带标题

    AuditPeriod period() const { return AuditPeriod::fromXmnd(xmnd); }

    QString currentMonthKey() const
    {
        return currentMonth >= 0 && currentMonth < months.size() ? months[currentMonth] : QString();
    }
};

AppState &state();

} // namespace ad::app
