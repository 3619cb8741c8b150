#pragma once

// Every adtool command that reads a table the ledger derives from the
// vouchers or a table the ledger registers, as run on a project of the flow
// fixture (the generated sample books). On a ledger older than the vouchers
// each exits 1 with the message unless given --stale-ok.
#include "ledger/gate_check.h"
#include "testkit/adtool_run.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace ad::testkit {

// `other`: a second registered project that query-save copies into.
inline QVector<QStringList> staleLedgerReaders(const QString &key, int year, const QString &other)
{
    const QString y = QString::number(year);
    const QString dec = y + "12";
    QVector<QStringList> readers = {
        {"tb", "--project", key, "--month", dec},
        {"inquiry", "--project", key, "--account", "1002"},
        {"journal", "--project", key, "--cash"},
        {"journal", "--project", key, "--bank"},
        {"fetch", "run", "--project", key, "--paper", key + QStringLiteral("-会计报表-试算报表.xlsx")},
        {"fetch", "statements", "year", "--project", key},
        {"multicolumn", "--project", key, "--account", "6602"},
        {"review", "--project", key},
        {"direction", "--project", key},
        {"movement", "--project", key, "--base", "1002"},
        {"ratio", "--project", key, "--num", "6602", "--den", "1002", "--year", y},
        {"graph", "--project", key, "--accounts", "1002"},
        {"bad-debt", "--project", key, "--year", y, "--rate", "0.05"},
        {"finished-goods", "--project", key, "--year"},
        {"summary-analysis", "--project", key, "--table", QStringLiteral("计算库-分类帐"), "--main",
         QStringLiteral("科目编号"), "--field", QStringLiteral("期末借方余额:sum"), "--summary"},
        {"simple", "show", "--project", key, "--statement", "1"},
        {"statement", "wizard", "--project", key, "--import", "--show"},
        {"statement", "check", "--project", key, "--uncovered"},
        {"accounts-tree", "--project", key, "--figures", "1002"},
        {"accounts-tree", "--project", key, "--zfind1", "--rebuild"},
        {"accounts-tree", "--project", key, "--zfind2", "--rebuild"},
        {"query", "--project", key, "--target", QStringLiteral("分类帐"), "--kind", "1"},
        {"query", "--project", key, "--target", QStringLiteral("明细帐"), "--kind", "1"},
        {"query", "--project", key, "--target", QStringLiteral("产成品汇总库"), "--kind", "1"},
        {"sample", "--project", key, "--method", "pps", "--target", QStringLiteral("明细帐"), "--kind", "1", "--field",
         QStringLiteral("借方金额"), "--risk", "5", "--error", "5", "--seed", "1"},
        {"compare", "--project", key, "--a", QStringLiteral("计算库-分类帐"), "--b", QStringLiteral("计算库-明细帐"),
         "--same", QStringLiteral("科目编号=科目编号"), "--different", ""},
        {"item", "--project", key, "--month", dec, "#=1002"},
        {"send", "--project", key, "--sql", "SELECT KMBH, QMJFYE FROM flz WHERE YF = '" + dec + "'", "--copy"},
        {"send", "--project", key, "--sql", "SELECT * FROM WLKSUM", "--copy"},
        {"send", "--project", key, "--sql", "SELECT * FROM main.\"wlksum3\"", "--copy"},
        {"query-save", "--project", key, "--to", other, "--tables", QStringLiteral("计算库-分类帐")},
        {"fetch", "rollup", "--project", key},
        {"simple", "copy", "--project", key, "--statement", "1"},
        {"adjust", "entered", "--project", key, "--recompute"},
        {"adjust", "reclass", "--project", key, "--pair", "1122:2203"},
        {"query", "--project", key, "--target", "1002", "--kind", "4"},
        {"query", "--project", key, "--target", QStringLiteral("甲公司"), "--kind", "6"},
    };
    // Every stage of a statement item and a month before the chosen one.
    for (const char *stage : {"2", "3", "4"})
        readers.append({"item", "--project", key, "--month", dec, "--stage", stage, "#=1002"});
    readers.append({"item", "--project", key, "--month", dec, "--offset", "1", "#=1002"});
    readers.append({"item", "--project", key, "--month", dec, "--kind", "0", "#=1002"});
    return readers;
}

// A run of adtool with its table uses recorded: what it printed, and the
// statements that read a derived table past the gate (ledger/gate_check.h).
struct RecordedRun {
    ToolRun run;
    QStringList pastTheGate;
};
inline RecordedRun runRecorded(const QStringList &args)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("uses");
    qputenv("ADTOOL_RECORD_TABLES", file.toLocal8Bit());
    RecordedRun out{runAdtool(args), {}};
    qunsetenv("ADTOOL_RECORD_TABLES");
    out.pastTheGate = ledger::readsPastTheGate(ledger::readRecording(file));
    return out;
}

} // namespace ad::testkit
