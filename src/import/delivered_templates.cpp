#include "import/delivered_templates.h"

#include "import/template_writer.h"

namespace ad::import {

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
    return {delivered::Dbase, delivered::Sqlite};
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
        int n = 1;
        for (const auto &f : table.fields)
            w.addField(table.number, n++, f.physical, QString::fromUtf8(f.chinese), f.typeCode, f.length, f.indexed);
        const QString client = clientTables.value(t);
        w.setMainTable(chinese, client);
        w.setDates(chinese, QStringLiteral("YYYYMMDD"));
        for (const auto &f : table.fields)
            w.addItem(chinese, QString::fromUtf8(f.chinese), client, QString::fromLatin1(f.physical).toUpper());
        for (const auto &c : chains.value(table.physical))
            w.addChain(chinese, c);
    }
}

bool templateExists(db::Database &system, const QString &name)
{
    return system.scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?", {name}).toInt() > 0
        || system.scalar("SELECT count(*) FROM SJMB WHERE MBMC = ?", {name}).toInt() > 0;
}

} // namespace

void installDeliveredTemplates(db::Database &system)
{
    db::Transaction tx(system);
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
    int order = system.scalar("SELECT coalesce(max(BH), 0) FROM MBXMK").toInt();

    if (!templateExists(system, delivered::Dbase)) {
        // One voucher file per month: the first is the main table, the others follow it.
        QStringList months;
        for (int m = 2; m <= 12; ++m)
            months << QStringLiteral("PZ%1.DBF").arg(m, 2, 10, QLatin1Char('0'));
        TemplateWriter w(system, delivered::Dbase);
        w.registerTemplate(++order);
        w.setSource(QStringLiteral("DBASE(*.DBF)PRODOX(*.DB)"), QString());
        writeStandardTemplate(w, {"KMK.DBF", "PZ01.DBF", "KMYE.DBF", "WLK.DBF", "CCPK1.DBF", "CCPK2.DBF"},
                              {{"PZK", months}});
    }
    if (!templateExists(system, delivered::Sqlite)) {
        TemplateWriter w(system, delivered::Sqlite);
        w.registerTemplate(++order);
        w.setSource(QStringLiteral("ACCESS97(*.MDB)"), QString());
        writeStandardTemplate(w, {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "ccpk2"}, {});
    }
    tx.commit();
}

} // namespace ad::import
