#pragma once

// The yardstick of the conversion and the flow: the tables and indexes that
// a conversion made, rebuilt by a plain INSERT … SELECT copy of the client's
// SQLite tables into a fresh file of the project's page size, in one
// transaction. Timed in this process (warmed by one untimed copy, median of
// three) and, when the shell is on PATH, by the sqlite3 shell.
#include "bench_support.h"
#include "platform/db/database.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace adbench {

class PlainCopy {
public:
    bool prepared() const { return !m_script.isEmpty(); }

    // Takes the six tables and their indexes from a converted project; the
    // copy reads the client's SQLite file and is made in workDir.
    void prepare(const QString &convertedProject, const QString &clientBooks, const QString &workDir)
    {
        prepareTables(convertedProject, clientBooks, {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "ccpk2"}, true, workDir);
    }

    // The same for any tables of `project` (their schema and indexes), read
    // from `from`. Numbered: ZUSEINDEX takes the source's rowid, as the
    // conversion numbers the client's lines.
    void prepareTables(const QString &project, const QString &from, const QStringList &names, bool numbered,
                       const QString &workDir)
    {
        using namespace ad;
        m_client = from;
        m_dir = workDir;
        auto converted = db::Database::open(project, db::Database::Mode::ReadOnly);
        QStringList quoted;
        for (const QString &n : names)
            quoted << "'" + n + "'";
        const QString list = quoted.join(", ");
        const auto tables = converted->rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name IN (" + list + ")");
        const auto indexes = converted->rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                             "AND tbl_name IN (" + list + ")");
        QStringList copies;
        for (const auto &t : tables) {
            const QString name = t[0].toString();
            QStringList cols;
            for (const QString &c : converted->columns(name))
                if (!numbered || c.compare("ZUSEINDEX", Qt::CaseInsensitive) != 0)
                    cols << db::quoteIdentifier(c);
            const QString into = cols.join(", ") + (numbered ? QStringLiteral(", ZUSEINDEX") : QString());
            const QString select = cols.join(", ") + (numbered ? QStringLiteral(", rowid") : QString());
            copies << t[1].toString() + ";\nINSERT INTO " + db::quoteIdentifier(name) + " (" + into + ") SELECT "
                          + select + " FROM client." + db::quoteIdentifier(name) + ";";
        }
        for (const auto &i : indexes)
            copies << i[0].toString() + ";";
        m_script = copies.join("\n");
        // The copy's file gets the project's page size, which the writes depend on.
        QFile::remove(blankPath());
        auto blank = db::Database::openMemory();
        blank->exec("PRAGMA page_size = " + converted->scalar("PRAGMA page_size").toString());
        blank->execute("VACUUM INTO ?1", {blankPath()});
    }

    // One untimed copy, then the median of three, in process and in the shell.
    Yardstick measure(int runs = 3)
    {
        Yardstick y;
        y.firstSeconds = copyOnce();
        std::vector<double> own, shell;
        for (int i = 0; i < runs; ++i)
            own.push_back(copyOnce());
        y.seconds = median(own);
        if (shellCopyOnce() < 0) {
            y.shellNote = QStringLiteral("sqlite3 shell not on PATH or failed");
            return y;
        }
        for (int i = 0; i < runs; ++i)
            if (const double s = shellCopyOnce(); s >= 0)
                shell.push_back(s);
        if (int(shell.size()) == runs)
            y.shellSeconds = median(shell);
        else
            y.shellNote = QStringLiteral("sqlite3 shell failed");
        return y;
    }

    static const char *description()
    {
        return "ATTACH the client's books; CREATE TABLE + INSERT … SELECT of the six tables; the same indexes; "
               "one transaction";
    }

private:
    QString blankPath() const { return m_dir + "/blank.db"; }
    QString copyPath() const { return m_dir + "/copy.db"; }
    QString clientUri() const
    {
        return QString::fromUtf8(QUrl::fromLocalFile(m_client).toEncoded()) + "?mode=ro";
    }

    void freshCopy()
    {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(copyPath() + suffix);
        QFile::copy(blankPath(), copyPath());
        QFile(copyPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // On a connection opened as the program opens its projects (WAL, default cache).
    double copyOnce()
    {
        using namespace ad;
        freshCopy();
        return timeSeconds([&] {
            auto copy = db::Database::open(copyPath(), db::Database::Mode::Create);
            copy->attach(clientUri(), "client");
            db::Transaction tx(*copy);
            copy->exec(m_script);
            tx.commit();
        });
    }

    // The sum of the shell's statement timers; < 0 when the shell is missing or fails.
    double shellCopyOnce()
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty())
            return -1;
        freshCopy();
        const QString script = QStringLiteral("PRAGMA journal_mode=WAL;\n.timer on\nATTACH '%1' AS client;\n"
                                              "BEGIN;\n%2\nCOMMIT;\n")
                                   .arg(clientUri(), m_script);
        QProcess p;
        p.start(shell, {QStringLiteral("-batch"), copyPath()});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return -1;
        static const QRegularExpression real(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                             QRegularExpression::MultilineOption);
        double sum = 0;
        int n = 0;
        for (auto it = real.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext(); ++n)
            sum += it.next().captured(1).toDouble();
        return n ? sum : -1;
    }

    QString m_client, m_dir, m_script;
};

} // namespace adbench
