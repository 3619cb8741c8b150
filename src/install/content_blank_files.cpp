/*
 * Writes the blank office files and runs the whole sequence of content writers for an
 * installation. The system database is filled first, then the source database, then the files
 * under SOURCE. Each writer appends what it made to the same list.
 */
#include "reports/verification_table.h"
#include "install/content.h"
#include "install/statement_templates.h"
#include "platform/office/blank_documents.h"
#include "platform/office/blank_workbooks.h"

#include <QFileInfo>

namespace ad::install {

void writeBlankOfficeFiles(const QString &root, QStringList &created)
{
    const QString source = root + "SOURCE/";
    // The check has to come before writeBlankWorkbooks: afterwards both workbooks would exist and
    // neither could be reported as new.
    for (const char *name : {"onlyone.xlsx", "pldy.xlsx"})
        if (!QFileInfo::exists(source + name))
            created << QStringLiteral("SOURCE/") + name;
    office::writeBlankWorkbooks(source);
    for (const QString &name : office::writeBlankDocuments(source))
        created << "SOURCE/" + name;
}

void writeShippedContent(const QString &root, QStringList &created)
{
    {
        // The inner block releases this handle before DATA/SOURCE.db is opened.
        auto system = db::Database::open(root + "DATA/mhsys.db");
        writeIndustries(*system, created);
        writePaperTemplates(*system, root, created);
        writeStatementTemplates(*system, root, created);
        writeSimpleStatementTemplates(*system, created);
    }
    {
        auto source = db::Database::open(root + "DATA/SOURCE.db");
        writeFieldDictionary(*source, created);
        reports::writeVerificationContent(*source);
    }
    writeBlankOfficeFiles(root, created);
    writeCommonDocuments(root, created);
}

} // namespace ad::install
