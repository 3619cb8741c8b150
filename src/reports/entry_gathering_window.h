#pragma once
// Tzbbf13 "调整分录明细汇总": 整理 (gathering, then the draft) or 显示 (the
// draft alone) as a job under a gauge.

#include "platform/db/database.h"
#include "platform/ui/job_window.h"
#include "reports/entry_gathering.h"

namespace ad::office {
class Appbook;
class Appword;
} // namespace ad::office

namespace ad::reports {

class Tzbbf13 : public ui::JobWindow {
    Q_OBJECT
public:
    struct Inputs {
        QString workpath, key, sourcepath;
        office::Appbook *excel = nullptr;  // open papers are read from here
        office::Appword *word = nullptr;   // an open draft is closed here
    };
    // gather: 整理 (mhwork, then mhwork1); otherwise 显示 (mhwork1 alone).
    Tzbbf13(db::Database &project, Inputs inputs, bool gather, QWidget *parent = nullptr);

    void mhwork();   // gathering
    void mhwork1();  // the draft

    bool succeeded() const { return m_ok; }
    const QString &draft() const { return m_draft; }
    const EntryGathering &gathering() const { return m_gathering; }

private:
    db::Database &m_project;
    Inputs m_in;
    bool m_gather;
    bool m_ok = false;
    QString m_draft;
    EntryGathering m_gathering;
};

} // namespace ad::reports
