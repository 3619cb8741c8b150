/*
 * Fills the system database with the standard table structure and four ready-made conversion
 * templates. standardStructure() is the single source: the SJSOUR rows, the target tables of each
 * template and the column lists of the text import are all generated from it.
 * installDeliveredTemplates drives the work, giving each absent template a number, a source kind
 * and its field mapping through a TemplateWriter. The text template also needs import
 * specifications, which go into a database of their own under datapath.
 */
#include "import/delivered_templates.h"

#include "import/data_source_connector.h"
#include "import/template_writer.h"
#include "import/text_import.h"

#include <QFileInfo>

namespace ad::import {

// The order of tables and fields matters beyond display. writeStandardTemplate pairs client tables
// with these by position, and writeLangchaoTemplate addresses tables by index and fields by their
// place. Inserting or moving an entry means adjusting those lists too. Indexes start at 0 while
// the table numbers start at 1, so index 2 is KMYE with number 3.
const QVector<StandardTable> &standardStructure()
{
    static const QVector<StandardTable> tables{
        {1, "KMK", "科目库",
         {{"KMBH", "科目编码", 7, 40, true},
          {"KMMC", "科目名称", 1, 80, false},
          {"KMFX", "余额方向", 1, 4, false},
          {"KMLX", "科目类型", 1, 20, false}}},
        {2, "PZK", "凭证库",
         {{"PZRQ", "凭证日期", 3, 12, true},
          {"PZBH", "凭证编号", 1, 20, false},
          {"PZLX", "凭证类型", 1, 20, false},
          {"ZY", "摘要", 1, 200, false},
          {"KMBH", "科目编码", 7, 40, true},
          {"KMMC", "科目名称", 1, 80, false},
          {"JFJE", "借方金额", 2, 0, false},
          {"DFJE", "贷方金额", 2, 0, false}}},
        {3, "KMYE", "科目余额库",
         {{"KMBH", "科目编码", 7, 40, true},
          {"KMMC", "科目名称", 1, 80, false},
          {"NCJFYE", "年初借方余额", 2, 0, false},
          {"NCDFYE", "年初贷方余额", 2, 0, false}}},
        {4, "WLK", "往来库",
         {{"KMBH", "科目编码", 7, 40, true},
          {"KMMC", "科目名称", 1, 80, false},
          {"DWBH", "单位编号", 1, 20, true},
          {"DWMC", "单位名称", 1, 80, false},
          {"RQ", "日期", 3, 12, false},
          {"JF", "借方金额", 2, 0, false},
          {"DF", "贷方金额", 2, 0, false},
          {"ZY", "摘要", 1, 200, false},
          {"PZBH", "凭证编号", 1, 20, false},
          {"PZLX", "凭证类型", 1, 20, false}}},
        {5, "CCPK1", "产成品库",
         {{"KMBH", "科目编码", 7, 40, true},
          {"PZRQ", "凭证日期", 3, 12, false},
          {"JJE", "借方金额", 2, 0, false},
          {"DJE", "贷方金额", 2, 0, false},
          {"JSL", "借方数量", 2, 0, false},
          {"DSL", "贷方数量", 2, 0, false}}},
        {6, "ccpk2", "产成品期初库",
         {{"KMBH", "科目编码", 7, 40, true},
          {"jsl", "借方数量", 2, 0, false},
          {"dsl", "贷方数量", 2, 0, false},
          {"jje", "借方金额", 2, 0, false},
          {"dje", "贷方金额", 2, 0, false}}},
    };
    return tables;
}

QStringList deliveredTemplateNames()
{
    return {delivered::Dbase, delivered::Text, delivered::Sqlite, delivered::Langchao};
}

namespace {

// The structure and a field-for-field mapping from client tables that carry
// the standard field names. clientTables gives the main client table per
// target; chains the tables read after it.
void writeStandardTemplate(TemplateWriter &w, const QStringList &clientTables,
                           const QHash<QString, QStringList> &chains)
{
    const auto &tables = standardStructure();
    for (int t = 0; t < tables.size(); ++t) {
        const auto &table = tables[t];
        const QString chinese = QString::fromUtf8(table.chinese);
        w.addTable(table.number, table.physical, chinese);
        // Field numbers start at 1 in each table and follow the order in the structure.
        int n = 1;
        for (const auto &f : table.fields)
            w.addField(table.number, n++, f.physical, QString::fromUtf8(f.chinese), f.typeCode, f.length, f.indexed);
        // Matched by position, so the caller's list must follow the order of standardStructure().
        // A list that is too short gives an empty client name here, not a failure.
        const QString client = clientTables.value(t);
        w.setMainTable(chinese, client);
        w.setDates(chinese, QStringLiteral("YYYYMMDD"));
        // Client columns are taken in capitals whatever the structure says: the field jsl of ccpk2
        // is mapped from JSL.
        for (const auto &f : table.fields)
            w.addItem(chinese, QString::fromUtf8(f.chinese), client, QString::fromLatin1(f.physical).toUpper());
        // The key has to equal the physical name exactly, including case. A table without an entry
        // yields an empty list and gets no chain.
        for (const auto &c : chains.value(table.physical))
            w.addChain(chinese, c);
    }
}

// The text export: account chart and vouchers tab-separated, the other tables
// comma-separated with quoted text, each file with a title line, GBK.
void writeTextSpecifications(db::Database &system, const QString &datapath)
{
    const QString file = DataSourceConnector::textTemplateDatabase(datapath, delivered::Text);
    if (QFileInfo::exists(file))
        return;
    auto specs = db::Database::open(file, db::Database::Mode::Create);
    text_import_specs::ensureTables(*specs);
    // The names are also the client table names that the text template's mapping uses, so both
    // lists have to change together.
    struct Layout {
        const char *name, *file;
        bool tab;
    } layouts[] = {{"KMK", "KMK.TXT", true},   {"PZK", "PZK.TXT", true},     {"KMYE", "KMYE.CSV", false},
                   {"WLK", "WLK.CSV", false}, {"CCPK1", "CCPK1.CSV", false}, {"CCPK2", "CCPK2.CSV", false}};
    int bh = 0;
    for (const auto &l : layouts) {
        TextImportSpec spec;
        spec.name = l.name;
        spec.layout.delimiter = l.tab ? QChar('\t') : QChar(',');
        // A null QChar means no quote character for the tab-separated files.
        spec.layout.quote = l.tab ? QChar() : QChar('"');
        spec.layout.header = true;
        spec.layout.codePage = QStringLiteral("936");
        for (const auto &t : standardStructure()) {
            // Case must not count here: the layout is called CCPK2 while the structure has ccpk2,
            // and an exact comparison would leave that specification without fields.
            if (QString::fromLatin1(t.physical).compare(l.name, Qt::CaseInsensitive) != 0)
                continue;
            for (const auto &f : t.fields) {
                sources::TextLayout::Field field;
                // Capitals again, to agree with the column names writeStandardTemplate maps from.
                // The fields are appended in structure order, which is thus the column order the
                // specification describes.
                field.name = QString::fromLatin1(f.physical).toUpper();
                // Only type code 2 is read as a number. Everything else, dates such as PZRQ
                // included, stays text.
                const bool number = f.typeCode == 2;
                field.type = number ? sources::ValueType::Number : sources::ValueType::Text;
                field.nativeType = number ? QStringLiteral("Double") : QStringLiteral("Text");
                spec.layout.fields << field;
            }
        }
        text_import_specs::save(*specs, spec);
        // Each specification gets one row here, numbered from 0 by bh, and one row in zwbinputk1
        // that ties it to its file. The second row has bh 0 each time because a specification has
        // a single file.
        system.execute("INSERT INTO zwbinputk2 (mbmc, bh, drgg) VALUES (?, ?, ?)", {delivered::Text, bh, spec.name});
        system.execute("INSERT INTO zwbinputk1 (mbmc, drgg, bh, wbname) VALUES (?, ?, 0, ?)",
                       {delivered::Text, spec.name, QString::fromLatin1(l.file)});
        ++bh;
    }
}

// Voucher lines: date, type, number, line, account code, name, summary, debit,
// credit, unit code, unit name. Accounts: code, name, level, direction, type,
// leaf flag, opening debit, opening credit.
void writeLangchaoTemplate(TemplateWriter &w)
{
    const auto &tables = standardStructure();
    // table is an index into standardStructure(), not a table number. columns needs an entry for
    // every field of that table, since the loop below reads it by field position. Example: PZK
    // lists PZBH before PZLX but the export has the type in F2 and the number in F3, hence F1, F3,
    // F2. KMK serves twice, for the account chart and for the opening balances in F7 and F8.
    struct Map {
        int table;
        const char *client;
        QVector<const char *> columns;  // per standard field, in order
    } maps[] = {
        {0, "KMK", {"F1", "F2", "F4", "F5"}},
        {1, "PZK", {"F1", "F3", "F2", "F7", "F5", "F6", "F8", "F9"}},
        {2, "KMK", {"F1", "F2", "F7", "F8"}},
    };
    for (const auto &m : maps) {
        const auto &table = tables[m.table];
        const QString chinese = QString::fromUtf8(table.chinese);
        w.addTable(table.number, table.physical, chinese);
        int n = 1;
        for (const auto &f : table.fields)
            w.addField(table.number, n++, f.physical, QString::fromUtf8(f.chinese), f.typeCode, f.length, f.indexed);
        w.setMainTable(chinese, m.client);
        w.setDates(chinese, QStringLiteral("YYYYMMDD"));
        for (int i = 0; i < table.fields.size(); ++i)
            w.addItem(chinese, QString::fromUtf8(table.fields[i].chinese), m.client, m.columns[i]);
    }
    // Opening balances: leaf accounts with a balance on either side.
    const QString balances = QString::fromUtf8(tables[2].chinese);
    // Conditions are attached to a target field, so the same three are written for each of the
    // four fields of this table, twelve in all.
    for (const auto &f : tables[2].fields) {
        const QString field = QString::fromUtf8(f.chinese);
        w.addCondition(balances, field, "AND", "KMK->F6", QStringLiteral("等于"), "1");
        w.addCondition(balances, field, "OR", "KMK->F7", QStringLiteral("不等于"), "0");
        w.addCondition(balances, field, "AND", "KMK->F8", QStringLiteral("不等于"), "0");
    }
}

// A name found in either table counts as existing, so a template present in just one of them is
// not written again.
bool templateExists(db::Database &system, const QString &name)
{
    return system.scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?", {name}).toInt() > 0
        || system.scalar("SELECT count(*) FROM SJMB WHERE MBMC = ?", {name}).toInt() > 0;
}

} // namespace

// All writes to the system database run under one transaction that is committed at the very end.
// The steps can be repeated: each checks first whether its part is already there.
QStringList installDeliveredTemplates(db::Database &system, const QString &datapath)
{
    db::Transaction tx(system);
    // Filled only when the table is empty, so an existing structure is kept even if it differs.
    // Each table gives one row without field columns, followed by one row per field that repeats
    // the table columns: KMK makes 1 + 4 = 5 rows, the six tables together 43.
    if (system.scalar("SELECT count(*) FROM SJSOUR").toInt() == 0) {
        for (const auto &table : standardStructure()) {
            system.execute("INSERT INTO SJSOUR (XKBH, XKMC, XKZC) VALUES (?, ?, ?)",
                           {table.number, table.physical, QString::fromUtf8(table.chinese)});
            int n = 1;
            for (const auto &f : table.fields)
                system.execute("INSERT INTO SJSOUR (XKBH, XKMC, XKZC, XZBH, XZMC, XZZC, XZCD, XZLE, XZLZ, XZLX, XZSY,"
                               " XZBS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               {table.number, table.physical, QString::fromUtf8(table.chinese), n++, f.physical,
                                QString::fromUtf8(f.chinese), f.length, typeName(f.typeCode), typeWord(f.typeCode),
                                f.typeCode, f.indexed ? QStringLiteral("是") : QStringLiteral("否"),
                                QStringLiteral("基本")});
        }
    }
    // New templates are numbered after the highest existing BH. With 7 as the maximum the first
    // one written gets 8; on an empty table coalesce gives 0 and numbering starts at 1. A template
    // that is skipped uses up no number.
    int order = system.scalar("SELECT coalesce(max(BH), 0) FROM MBXMK").toInt();

    if (!templateExists(system, delivered::Dbase)) {
        // One voucher file per month: the first is the main table, the others follow it.
        QStringList months;
        // Gives PZ02.DBF to PZ12.DBF; arg() pads the month to two digits.
        for (int m = 2; m <= 12; ++m)
            months << QStringLiteral("PZ%1.DBF").arg(m, 2, 10, QLatin1Char('0'));
        TemplateWriter w(system, delivered::Dbase);
        w.registerTemplate(++order);
        w.setSource(kinds::Folder, QString());
        writeStandardTemplate(w, {"KMK.DBF", "PZ01.DBF", "KMYE.DBF", "WLK.DBF", "CCPK1.DBF", "CCPK2.DBF"},
                              {{"PZK", months}});
    }
    // The specifications need a folder, so without a datapath the text template is left out
    // altogether and is missing from the returned list.
    if (!datapath.isEmpty() && !templateExists(system, delivered::Text)) {
        TemplateWriter w(system, delivered::Text);
        w.registerTemplate(++order);
        w.setSource(kinds::Text, QString());
        writeStandardTemplate(w, {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "CCPK2"}, {});
        // templateExists does not look at these two tables, so rows under this name can be left
        // over although the template counts as absent. They are cleared before new ones are
        // inserted.
        system.execute("DELETE FROM zwbinputk2 WHERE mbmc = ?", {delivered::Text});
        system.execute("DELETE FROM zwbinputk1 WHERE mbmc = ?", {delivered::Text});
        writeTextSpecifications(system, datapath);
    }
    if (!templateExists(system, delivered::Langchao)) {
        TemplateWriter w(system, delivered::Langchao);
        w.registerTemplate(++order);
        w.setSource(kinds::Access, QString());
        writeLangchaoTemplate(w);
    }
    if (!templateExists(system, delivered::Sqlite)) {
        TemplateWriter w(system, delivered::Sqlite);
        w.registerTemplate(++order);
        w.setSource(kinds::Access, QString());
        writeStandardTemplate(w, {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "ccpk2"}, {});
    }
    QStringList present;
    // Asks the database again instead of noting what was written, so templates that were there
    // before are listed as well. The order here differs from that of deliveredTemplateNames().
    for (const QString &name : {delivered::Dbase, delivered::Text, delivered::Langchao, delivered::Sqlite})
        if (templateExists(system, name))
            present << name;
    tx.commit();
    return present;
}

} // namespace ad::import
