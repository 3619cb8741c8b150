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

    // Throws db::DbError with a Chinese message when the project, the
    // template or the data source cannot be opened.
    ConversionReport run();
    // The template the run used.
    QString usedTemplate;
};

// The template of a project (SJXMK.MBMC), empty when none.
QString projectTemplate(db::Database &system, const QString &projectKey);
// The same for a run: throws db::DbError when none was chosen, and naming
// it when it was deleted from the library since.
QString requireProjectTemplate(db::Database &system, const QString &projectKey);

} // namespace ad::import
