#include "app/column_width_service.h"

#include "platform/db/schema.h"
#include "platform/ui/dialogs.h"

#include <QHash>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <cmath>

namespace ad::app {

bool isNeverHidden(const QString &field)
{
    const QString f = field.trimmed().toUpper();
    return f == QLatin1String("PZBH") || f == QLatin1String("PZRQ") || f == QLatin1String("PZLX");
}

int zgetzdwidth(db::Database &db, const QString &kind, const QString &table, const QString &field)
{
    bool kindOk = false;
    const int klx = kind.trimmed().toInt(&kindOk);
    if (!kindOk || !db.tableExists("zfind2v2"))
        return 0;
    // Names compare without regard to case, as the original engine did.
    const QVariant v = db.scalar("SELECT showynwide FROM zfind2v2 WHERE knamee = ?1 COLLATE NOCASE "
                                 "AND zdnamee = ?2 COLLATE NOCASE AND klx = ?3",
                                 {table, field, klx});
    bool ok = false;
    const int width = v.toString().trimmed().toInt(&ok);
    return ok ? width : 0;
}

bool zsetzdwidth(db::Database &db, const QString &kind, const QString &table, const QString &field, int width)
{
    bool kindOk = false;
    const int klx = kind.trimmed().toInt(&kindOk);
    if (!kindOk || width <= 0 || !db.tableExists("zfind2v2"))
        return false;
    return db.execute("UPDATE zfind2v2 SET showynwide = ?1 WHERE knamee = ?2 COLLATE NOCASE "
                      "AND zdnamee = ?3 COLLATE NOCASE AND klx = ?4",
                      {QString::number(width), table, field, klx}) > 0;
}

namespace {

// Columns of each table, looked up once per job; an absent entry means the
// table is missing.
class SchemaCache {
public:
    explicit SchemaCache(db::Database &db) : m_db(db) {}

    bool has(const QString &table, const QString &field)
    {
        const QString key = table.toUpper();
        auto it = m_columns.find(key);
        if (it == m_columns.end()) {
            std::optional<QSet<QString>> cols;
            if (m_db.tableExists(table)) {
                cols.emplace();
                for (const QString &c : m_db.columns(table))
                    cols->insert(c.toUpper());
            }
            it = m_columns.insert(key, cols);
        }
        return it->has_value() && (*it)->contains(field.toUpper());
    }

private:
    db::Database &m_db;
    QHash<QString, std::optional<QSet<QString>>> m_columns;
};

std::optional<int> measure(db::Database &db, SchemaCache &schema, const QString &table, const QString &field)
{
    if (table.trimmed().isEmpty() || field.trimmed().isEmpty())
        return 0;
    if (!schema.has(table, field))
        return std::nullopt;
    // LEN of CSTR counts characters of the value as the original shows it,
    // numbers included.
    const QVariant v = db.scalar(QStringLiteral("SELECT max(len(cstr(%1))) FROM %2")
                                     .arg(db::quoteIdentifier(field), db::quoteIdentifier(table)));
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// The table whose values a dictionary row's widths come from: the voucher
// view's layout ("pzxs", kind 100) has no table of its own and shows the
// vouchers' fields.
QString dataTableOf(const QString &knamee)
{
    return knamee.compare(QLatin1String("pzxs"), Qt::CaseInsensitive) == 0 ? QStringLiteral("pzk") : knamee;
}

} // namespace

std::optional<int> longestValueLength(db::Database &db, const QString &table, const QString &field)
{
    SchemaCache schema(db);
    return measure(db, schema, table, field);
}

int zmaxlen(db::Database &db, const QString &table, const QString &field)
{
    return longestValueLength(db, table, field).value_or(0);
}

WidthJobReport runWidthJob(db::Database &db, WidthTask task, const std::function<bool(int percent)> &progress)
{
    WidthJobReport report;
    if (!db.tableExists("zfind2v2"))
        return report;
    db::ensureTable(db, {"zfind2v2", {"showyn TEXT", "showynwide INTEGER"}, {}});

    const auto rows = db.rows("SELECT rowid, knamee, zdnamee FROM zfind2v2");
    db::Statement setWidth = db.prepare("UPDATE zfind2v2 SET showynwide = ?1 WHERE rowid = ?2");
    db::Statement hide = db.prepare("UPDATE zfind2v2 SET showyn = '否' WHERE rowid = ?1");
    SchemaCache schema(db);
    // Several targets may read one physical table (the detail-ledger
    // targets all read mxz): measure each column once.
    QHash<QString, std::optional<int>> measured;
    const int n = rows.size();
    for (int i = 0; i < n; ++i) {
        if (progress && !progress(int(std::lround(100.0 * i / n)))) {
            report.stopped = true;
            break;
        }
        ++report.rows;
        const QVariant rowid = rows[i].value(0);
        const QString table = dataTableOf(rows[i].value(1).toString().trimmed());
        const QString field = rows[i].value(2).toString().trimmed();
        const QString key = table.toUpper() + QLatin1Char('\x1f') + field.toUpper();
        auto it = measured.find(key);
        if (it == measured.end())
            it = measured.insert(key, measure(db, schema, table, field));
        if (!it->has_value()) {
            report.skipped << table + QLatin1Char('.') + field;
            continue;
        }
        const int width = **it;
        // Each statement commits on its own: what is done stays done.
        if (width > 0) {
            if (task == WidthTask::Widths) {
                setWidth.reset();
                setWidth.bindAll({width, rowid}).run();
                ++report.widened;
            }
        } else if (!isNeverHidden(field)) {
            hide.reset();
            hide.bindAll({rowid}).run();
            ++report.hidden;
        }
    }
    if (progress && !report.stopped)
        progress(100);
    return report;
}

Tzallgetgridzdwidthf::Tzallgetgridzdwidthf(db::DatabasePtr db, int lx, QWidget *parent)
    : ui::JobWindow(QStringLiteral("调整列宽"), parent), m_db(std::move(db)), zallgetgridwidth1_lx(lx)
{
    setObjectName("Tzallgetgridzdwidthf");
    // No border icons: the window goes away when its job ends.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Only the gauge: the window closes itself, so the shared close button
    // would never be usable here.
    if (auto *gauge = findChild<QProgressBar *>("Gauge1"))
        gauge->setMinimumWidth(320);
    if (auto *close = findChild<QPushButton *>("closeButton"))
        close->hide();
    setJob([this] { Timer1Timer(); });
}

int Tzallgetgridzdwidthf::zgetzdwidth(const QString &kind, const QString &table, const QString &field)
{
    return app::zgetzdwidth(*m_db, kind, table, field);
}

int Tzallgetgridzdwidthf::zmaxlen(const QString &table, const QString &field)
{
    return app::zmaxlen(*m_db, table, field);
}

void Tzallgetgridzdwidthf::Timer1Timer()
{
    if (zallgetgridwidth1_lx == 1)
        zallzdwidth();
    else if (zallgetgridwidth1_lx == 2)
        zallzdyesno();
    else
        finish(true);
}

void Tzallgetgridzdwidthf::zallzdwidth()
{
    run(WidthTask::Widths);
}

void Tzallgetgridzdwidthf::zallzdyesno()
{
    run(WidthTask::HideEmpty);
}

void Tzallgetgridzdwidthf::run(WidthTask task)
{
    setProgress(0);
    QString failure;
    try {
        m_report = runWidthJob(*m_db, task, [this](int percent) {
            setProgress(percent);
            refresh();
            return true;
        });
    } catch (const db::DbError &e) {
        failure = e.message();
    }
    // The window has no close button of its own: it closes in every case,
    // and a failure is told afterwards.
    finish(true);
    if (!failure.isEmpty())
        ui::Dialogs::error(QStringLiteral("调整列宽未能完成，已处理的字段保留：") + failure, {}, parentWidget());
}

WidthJobReport runColumnWidthWindow(db::DatabasePtr db, int lx, QWidget *parent)
{
    Tzallgetgridzdwidthf form(std::move(db), lx, parent);
    form.exec();
    return form.report();
}

} // namespace ad::app
