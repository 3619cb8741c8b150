#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::import {

// One naming rule of a template (table filename).
struct NamingRule {
    QString rule;         // 文件命名规则: "@YYYY", "@YY" or "#"s in a file name
    QString replacement;  // 更改为: what takes the places of the "#"s
};

QVector<NamingRule> namingRules(db::Database &system, const QString &mbmc);

// The name a file is copied to under one rule (without the "MHTMP_"
// prefix); empty when the rule does not take the file. `final` tells that
// no later rule is tried for the file.
QString copyNameFor(const QString &file, const NamingRule &rule, const QString &year, bool *final = nullptr);

struct FileCopyResult {
    QStringList removed;  // old MHTMP_ files
    QStringList copied;   // "file -> MHTMP_name"
    QStringList failed;   // files that could not be copied, with the reason
};

// Deletes the folder's old "MHTMP_" files and copies every file that the
// mask shows and a rule takes to its fixed name. Nothing happens without rules.
FileCopyResult applyNamingRules(const QString &folder, const QString &mask, const QVector<NamingRule> &rules,
                                const QString &year);

// The files of a folder under a file mask ("*.*" means every file).
QStringList maskedFiles(const QString &folder, const QString &mask);

} // namespace ad::import
