/*
 * Splits each text into statements and runs them in order, printing a header and rows for those
 * that return any.
 */
#include "platform/db/sql_script.h"
#include "platform/db/value_text.h"

namespace ad::db::jet {

namespace {

// Writes line breaks and tabs as escapes, since a raw one inside a value would split its row or
// cell.
QString cell(const QVariant &v)
{
    QString s = plainText(v);
    s.replace('\t', "\\t");
    s.replace('\n', "\\n");
    s.replace('\r', "\\r");
    return s;
}

} // namespace

void runScript(Database &db, const QStringList &texts, QTextStream &out, const Context &context)
{
    for (const QString &text : texts) {
        for (const QString &statement : Translator::splitStatements(text)) {
            // Translated only when its turn comes, after the earlier statements have run. The
            // result just picks the branch; exec and prepare receive the original statement.
            Translation t = Translator(&db, context).translate(statement);
            if (!t.returnsRows) {
                exec(db, statement, {}, context);
                continue;
            }
            Statement st = prepare(db, statement, context);
            QStringList header;
            for (int i = 0; i < st.columnCount(); ++i)
                header << st.columnName(i);
            // Written before the first step, so a SELECT without rows still prints its column
            // names.
            out << header.join('\t') << '\n';
            while (st.next()) {
                QStringList cells;
                for (int i = 0; i < st.columnCount(); ++i)
                    cells << cell(st.value(i));
                out << cells.join('\t') << '\n';
            }
        }
    }
    out.flush();
}

} // namespace ad::db::jet
