#pragma once
// textload: turns a 浪潮 5 text export (guide LSTABLE.TXT, tab-separated
// files) into LC5ACC.db beside it, with one table per copied file and the
// merged tables PZK (vouchers) and KMK (accounts) that the template
// 浪潮5.5ACC converts. The window Ttextloadf1 and `adtool textload` call
// these functions.

#include "satellites/common/satellite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::satellites::textload {

inline const QString GuideName = QStringLiteral("LSTABLE.TXT");
inline const QString ResultName = QStringLiteral("LC5ACC.db");

// The export files the guide names, in its order: the field after the one
// holding LSPZK1 (vouchers) or LSKMZD (accounts).
struct Guide {
    QStringList voucherFiles, accountFiles;
};
Guide zgetlctext(const QByteArray &guide);

// The *.TXT files of a folder (any case), sorted by name.
QStringList textFiles(const QString &folder);

// A column as lines 2 to 11 of a file show it.
struct SampledColumn {
    bool isFloat = false;
    int width = 20;
};
QVector<SampledColumn> sampleColumns(const QString &file);

// The schema.ini section of one file, its lines in order.
QStringList schemaSection(const QString &name, const QVector<SampledColumn> &columns);

// Replaces or adds the section `section` (the file name unless given) of
// the folder's schema.ini, describing `file`.
void SCHMA1(const QString &folder, const QString &file, const QString &section = {});

// One file to load and its kind: '1' voucher, '2' account.
struct LoadItem {
    QString name;
    QChar kind;
};

// The steps of the window, and all three in one go.
Report step1(const QString &folder);
Report step2(const QString &folder, const Progress &progress = {});
Report step3(const QString &folder, const Progress &progress = {});
Report allSteps(const QString &folder, const Progress &progress = {});

// Builds folder/LC5ACC.db anew from the listed copies.
Report BOTCHMOVE(const QString &folder, const QVector<LoadItem> &items, const Progress &progress = {});

} // namespace ad::satellites::textload
