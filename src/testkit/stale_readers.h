#pragma once

// Every adtool command that reads a table the ledger derives from the
// vouchers, as run on a project of the flow fixture (the generated sample
// books). On a ledger older than the vouchers each exits 1 with the message
// unless given --stale-ok.
#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::testkit {

inline QVector<QStringList> staleLedgerReaders(const QString &key, int year)
{
    const QString y = QString::number(year);
    return {
        {"tb", "--project", key, "--month", y + "12"},
        {"inquiry", "--project", key, "--account", "1002"},
        {"journal", "--project", key, "--cash"},
        {"journal", "--project", key, "--bank"},
        {"fetch", "run", "--project", key, "--paper", key + QStringLiteral("-审计准备-试算.xlsx")},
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
         QStringLiteral("科目编号"), "--summary"},
        {"simple", "show", "--project", key, "--statement", "1"},
        {"statement", "wizard", "--project", key, "--import", "--show"},
        {"statement", "check", "--project", key, "--uncovered"},
        {"accounts-tree", "--project", key, "--figures", "1002"},
        {"query", "--project", key, "--target", QStringLiteral("分类帐"), "--kind", "1"},
    };
}

} // namespace ad::testkit
