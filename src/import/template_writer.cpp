/*
 * Fills the nine tables of a conversion template with rows keyed by the template name, and maps
 * field type codes to their stored words. Each method of TemplateWriter runs its SQL at once on
 * the shared database reference, and no transaction is opened here, so a caller wanting all or
 * nothing must open one. Order matters: addTable comes before addField, which reads the table row
 * back, and before setDates, which replaces a row addTable made. The add methods append, so
 * clear() goes first when a template is rebuilt.
 */
#include "import/template_writer.h"

namespace ad::import {

// An unknown code gives a null string, which addField stores as it is.
QString typeWord(int typeCode)
{
    switch (typeCode) {
    case 1: return QStringLiteral("字符型");
    case 2: return QStringLiteral("浮点型");
    case 3: return QStringLiteral("日期型");
    case 4: return QStringLiteral("整数型");
    case 5: return QStringLiteral("贷币型");
    case 6: return QStringLiteral("文字型");
    case 7: return QStringLiteral("科目编号型");
    default: return {};
    }
}

// Codes 1, 3 and 7 share the default, so a date field is stored with the string type name.
QString typeName(int typeCode)
{
    switch (typeCode) {
    case 2: return QStringLiteral("ftfloat");
    case 4: return QStringLiteral("ftinteger");
    case 5: return QStringLiteral("ftCurrency");
    case 6: return QStringLiteral("ftmemo");
    default: return QStringLiteral("ftstring");
    }
}

TemplateWriter::TemplateWriter(db::Database &system, const QString &name) : m_db(system), m_name(name) {}

void TemplateWriter::clear()
{
    // Table names cannot be bound as parameters, so they are put into the text from this fixed
    // list; the template name is bound.
    for (const char *t : {"MBXMK", "SJLY", "SJMB", "SJZK", "SJDY", "SJTJ", "SJCS", "SJZDCL", "SJCL"})
        m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?").arg(QLatin1String(t)), {m_name});
}

void TemplateWriter::registerTemplate(int order)
{
    m_db.execute("INSERT INTO MBXMK (BH, MBMC) VALUES (?, ?)", {order, m_name});
}

void TemplateWriter::setSource(const QString &type, const QString &path, const QString &extent)
{
    // Deleting first keeps one source row per template when this is called again.
    m_db.execute("DELETE FROM SJLY WHERE MBMC = ?", {m_name});
    m_db.execute("INSERT INTO SJLY (MBMC, TYPE, PATH, ZHLX) VALUES (?, ?, ?, ?)", {m_name, type, path, extent});
}

void TemplateWriter::addTable(int number, const QString &physical, const QString &chinese, bool convert)
{
    m_db.execute("INSERT INTO SJMB (MBMC, XKBH, XKMC, XKZC, ZHYN) VALUES (?, ?, ?, ?, ?)",
                 {m_name, number, physical, chinese, convert ? QStringLiteral("是") : QVariant()});
    // This row holds no date format yet; setDates later replaces it, matching on the Chinese table
    // name.
    m_db.execute("INSERT INTO SJCS (MBMC, XKZC) VALUES (?, ?)", {m_name, chinese});
}

void TemplateWriter::addField(int table, int number, const QString &physical, const QString &chinese, int typeCode,
                              int length, bool indexed, const QString &displayMark)
{
    // The table's own row is the one without a field number. If addTable has not run for this
    // number, both names are stored as NULL.
    auto info = m_db.rows("SELECT XKMC, XKZC FROM SJMB WHERE MBMC = ? AND XKBH = ? AND XZBH IS NULL",
                          {m_name, table});
    // The length counts for codes 1 and 7 alone: code 1 with length 20 stores 20, code 3 stores 12
    // whatever was passed, and code 2 with length 20 stores 0.
    m_db.execute("INSERT INTO SJMB (MBMC, XKBH, XKMC, XKZC, XZBH, XZMC, XZZC, XZLX, XZLZ, XZLE, XZCD, XZSY, XZBS,"
                 " XZYN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {m_name, table, info.value(0).value(0), info.value(0).value(1), number, physical, chinese, typeCode,
                  typeWord(typeCode), typeName(typeCode), typeCode == 1 || typeCode == 7 ? length : (typeCode == 3 ? 12 : 0),
                  indexed ? QStringLiteral("是") : QStringLiteral("否"), displayMark, QStringLiteral("是")});
}

void TemplateWriter::setMainTable(const QString &table, const QString &clientTable, int maxrec)
{
    m_db.execute("DELETE FROM SJZK WHERE MBMC = ? AND XKZC = ?", {m_name, table});
    m_db.execute("INSERT INTO SJZK (MBMC, XKZC, KKMC, ID0, ID1, MAXREC) VALUES (?, ?, ?, 0, 0, ?)",
                 {m_name, table, clientTable, maxrec});
}

void TemplateWriter::addItem(const QString &table, const QString &field, const QString &clientTable,
                             const QString &clientField, const QString &sign, int start, int end, int size,
                             bool digitTurn, int pass)
{
    // Items of one field are numbered from 0 by counting those present, so the third call for a
    // field gets 2 and call order is kept.
    int order = m_db.scalar("SELECT count(*) FROM SJDY WHERE MBMC = ? AND XKZC = ? AND XZZC = ?",
                            {m_name, table, field})
                    .toInt();
    // Zero stands for "not set" and is stored as NULL.
    auto nullable = [](int v) { return v ? QVariant(v) : QVariant(); };
    m_db.execute("INSERT INTO SJDY (MBMC, XKZC, XZZC, ID2, ANDOR, KKMC, KZMC, ID1, ID3, ID4, TJ, NOWREC)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {m_name, table, field, order, sign, clientTable, clientField, nullable(start), nullable(end),
                  nullable(size), digitTurn ? "1" : "0", QString::number(pass)});
}

void TemplateWriter::addCondition(const QString &table, const QString &field, const QString &connective,
                                  const QString &left, const QString &op, const QString &right)
{
    // Conditions are numbered from 1 within a table, not within a field.
    int id = m_db.scalar("SELECT coalesce(max(TJID), 0) + 1 FROM SJTJ WHERE MBMC = ? AND XKZC = ? AND ID1 = 1",
                         {m_name, table})
                 .toInt();
    // "A->B" splits at 1 into "A" and "B". A constant has no arrow, so both of its name columns
    // become NULL.
    auto split = [](const QString &s, int part) {
        int at = s.indexOf("->");
        return at < 0 ? QVariant() : QVariant(part == 0 ? s.left(at) : s.mid(at + 2));
    };
    m_db.execute("INSERT INTO SJTJ (MBMC, XKZC, XZZC, ZDZC, TJID, ID1, ANDOR, TJ1, TJ, TJ2, KKMC1, KZMC1, KKMC2,"
                 " KZMC2) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {m_name, table, field, field, id, connective, left, op, right.isNull() ? QVariant() : right,
                  split(left, 0), split(left, 1), split(right, 0), split(right, 1)});
}

void TemplateWriter::setDates(const QString &table, const QString &format, const QString &separator)
{
    // Replaces the row from addTable, so table must be the Chinese name given there.
    m_db.execute("DELETE FROM SJCS WHERE MBMC = ? AND XKZC = ?", {m_name, table});
    m_db.execute("INSERT INTO SJCS (MBMC, XKZC, RQ, RQF) VALUES (?, ?, ?, ?)", {m_name, table, format, separator});
}

void TemplateWriter::addChain(const QString &table, const QString &clientTable)
{
    m_db.execute("INSERT INTO SJCL (MBMC, KKMC, CLMC) VALUES (?, ?, ?)", {m_name, table, clientTable});
}

} // namespace ad::import
