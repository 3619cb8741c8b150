#pragma once
// filefetch: copies the export files that the 浪潮 5.5 guide LSTABLE.TXT
// lists to copies named MHTMP_ + table code + the end of the file name, in
// the data folder of the template the flow runner marked. The window
// Tlc5copyfilef and `adtool filefetch` call these functions.

#include "satellites/common/satellite.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ad::satellites::filefetch {

// One line of the guide: the export file and the name of its copy.
struct Fetch {
    QString exportFile;
    QString copyName;
    int line = 0;  // of the guide, from 1
};
// The copies a guide asks for, by the layout its first line shows.
QVector<Fetch> guideCopies(const QByteArray &guide);

// The job on a data folder.
Report copyExports(const QString &folder, const Progress &progress = {});

// The job of the marked template (`Tlc5copyfilef.Button1Click`); the
// system database as systemDatabasePath() finds it unless given.
Report Button1Click(const Progress &progress = {}, const QString &systemDatabase = {});

} // namespace ad::satellites::filefetch
