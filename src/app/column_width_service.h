#pragma once

#include "platform/db/database.h"
#include "platform/ui/job_window.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ad::app {

// Display widths and the shown flag of the query dictionary's fields
// (zfind2v2), measured from the data.

// Voucher number, date and type stay shown even when empty.
bool isNeverHidden(const QString &field);

// Stored width of one field; 0 when the field is not registered or its width
// is empty or not a whole number. `kind` is the kind as text ("0", "1").
int zgetzdwidth(db::Database &db, const QString &kind, const QString &table, const QString &field);

// Stores the width (in characters) a user gave a registered field; false
// when the field has no row of that kind.
bool zsetzdwidth(db::Database &db, const QString &kind, const QString &table, const QString &field, int width);

// Longest text length of a field's values (numbers as their text); 0 when a
// name is empty, the table has no values, or the table or field is missing.
int zmaxlen(db::Database &db, const QString &table, const QString &field);

// As zmaxlen, but no value when the table or the field does not exist.
std::optional<int> longestValueLength(db::Database &db, const QString &table, const QString &field);

enum class WidthTask { Widths = 1, HideEmpty = 2 };

struct WidthJobReport {
    int rows = 0;       // dictionary rows looked at
    int widened = 0;    // rows whose width was stored
    int hidden = 0;     // rows set to not shown
    bool stopped = false;
    QStringList skipped;  // "table.field" of rows whose table or field is missing
};

// Runs over every row of zfind2v2 (all targets, all kinds). Each row's change
// is committed as it is made, so a job that stops keeps what it did. A row
// whose table or field no longer exists is skipped. `progress` gets the
// percentage before each row and may return false to stop.
WidthJobReport runWidthJob(db::Database &db, WidthTask task,
                           const std::function<bool(int percent)> &progress = {});

// The column-width window: a gauge while one of the two jobs runs; it closes
// itself when the job ends. Opened modally after the opener has asked.
class Tzallgetgridzdwidthf : public ui::JobWindow {
    Q_OBJECT
public:
    explicit Tzallgetgridzdwidthf(db::DatabasePtr db, int zallgetgridwidth1_lx, QWidget *parent = nullptr);

    int zgetzdwidth(const QString &kind, const QString &table, const QString &field);
    int zmaxlen(const QString &table, const QString &field);

    void Timer1Timer();
    void zallzdwidth();
    void zallzdyesno();

    const WidthJobReport &report() const { return m_report; }

private:
    void run(WidthTask task);

    db::DatabasePtr m_db;
    int zallgetgridwidth1_lx;
    WidthJobReport m_report;
};

// Shows the column-width window modally for job 1 (widths and hiding) or
// 2 (hiding only) and returns what it did.
WidthJobReport runColumnWidthWindow(db::DatabasePtr db, int zallgetgridwidth1_lx, QWidget *parent = nullptr);

} // namespace ad::app
