#include "import/conversion_run.h"

#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/template_library.h"
#include "import/text_import.h"

#include <QFileInfo>

namespace ad::import {

QString projectTemplate(db::Database &system, const QString &projectKey)
{
    for (const auto &r : system.rows("SELECT XMMC || ND, MBMC FROM SJXMK"))
        if (r[0].toString() == projectKey)
            return r[1].toString();
    return {};
}

QString requireProjectTemplate(db::Database &system, const QString &projectKey)
{
    const QString name = projectTemplate(system, projectKey);
    if (name.isEmpty())
        throw db::DbError(QStringLiteral("项目%1没有选定会计流模板，请用 --template 指定").arg(projectKey));
    if (const QString problem = missingTemplateProblem(system, name); !problem.isEmpty())
        throw db::DbError(problem);
    return name;
}

ConversionReport ProjectConversion::run()
{
    const QString projectPath = installPath + "DATA/" + projectKey + ".db";
    if (projectKey.trimmed().isEmpty() || !QFileInfo::exists(projectPath))
        throw db::DbError(QStringLiteral("没有项目数据库：%1").arg(projectPath));
    auto system = db::Database::open(installPath + "DATA/mhsys.db");
    usedTemplate = templateName.isEmpty() ? requireProjectTemplate(*system, projectKey) : templateName;
    // A path given here becomes the template's data source, as the
    // data-interface form would record it, so the window's run finds it too.
    if (!sourcePath.isEmpty())
        DataLink(*system, usedTemplate).recordPath(sourcePath);
    ConversionTemplate tpl = TemplateStore(*system).load(usedTemplate);
    if (tpl.source.type == kinds::Text) {
        // Text files are first loaded by the template's import specifications.
        const QString workpath = installPath + "WORK/" + projectKey + "/";
        if (tpl.source.path.isEmpty())
            throw db::DbError(QStringLiteral("请指定澄衡文本文件导入数据路径"));
        TextImporter importer(*system, installPath + "DATA/", workpath, usedTemplate, tpl.source.path);
        // A file left out would convert as an empty table: nobody here
        // sees a warning, so the run stops and says which and why.
        const TextImporter::Result imported = importer.run();
        if (!imported.skipped.isEmpty())
            throw db::DbError(QStringLiteral("下列文本文件未能导入，未转换：\n") + imported.skipped.join('\n'));
        tpl.source.type = kinds::Access;
        tpl.source.path = DataSourceConnector::textRunDatabase(workpath, usedTemplate);
    }
    QString error;
    auto source = openClientSource(tpl.source, &error);
    if (!source)
        throw db::DbError(error.isEmpty() ? QStringLiteral("请设置好数据源！") : error);

    auto project = db::Database::open(projectPath);
    if (showConversion)
        return showConversion(*project, tpl, *source);
    ConversionEngine engine(*project, tpl, *source);
    engine.setProgress(progress);
    engine.prepareTargets();
    return engine.run();
}

} // namespace ad::import
