#pragma once

#include "import/conversion_engine.h"

#include <QString>
#include <functional>

namespace ad::import {

// A whole conversion of one project without a window: the project database
// DATA/<key>.db of an installation, a template of its system database, the
// template's data source (or another path for it).
struct ProjectConversion {
    QString installPath;  // with trailing '/'
    QString projectKey;
    QString templateName;  // empty: the project's own template (SJXMK.MBMC)
    QString sourcePath;    // empty: SJLY.PATH of the template
    ConversionEngine::Progress progress;
    // Runs the prepared conversion in a window instead (the conversion form).
    std::function<ConversionReport(db::Database &project, const ConversionTemplate &tpl, ClientSource &source)>
        showConversion;
    // Told which folder, file or data source is read, before anything is.
    std::function<void(const QString &text)> sourceNamed;
    // The data source belongs to the template, not the project: when it was
    // last converted into another project this is asked (true goes on);
    // unset, the run is refused unless the source was confirmed (a path
    // given with sourcePath counts as confirmed).
    std::function<bool(const QString &question)> confirmSource;
    bool sourceConfirmed = false;

    // Throws db::DbError with a Chinese message when the project, the
    // template or the data source cannot be opened.
    ConversionReport run();
    // The template the run used.
    QString usedTemplate;
};

// How messages name a template's data source: its folder or file, or the
// ODBC data source; empty when none is set.
QString sourceText(const DataSourceSettings &source);
// The same for the data source of template `mbmc` as SJLY holds it.
QString templateSourceText(db::Database &system, const QString &mbmc);
// The registered project the source of `sourceKey` was last converted into,
// by what each project's last conversion recorded; empty when none.
QString lastProjectOf(db::Database &system, const QString &installPath, const QString &sourceKey);

// The template of a project (SJXMK.MBMC), empty when none.
QString projectTemplate(db::Database &system, const QString &projectKey);
// The same for a run: throws db::DbError when none was chosen, and naming
// it when it was deleted from the library since.
QString requireProjectTemplate(db::Database &system, const QString &projectKey);

} // namespace ad::import
