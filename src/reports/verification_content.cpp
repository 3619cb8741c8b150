// The rows the project template database ships for the verification tables
// and their summaries, and the blank page they describe.
#include "reports/verification_table.h"

namespace ad::reports {

namespace {

// A stretch of the form's HTML that ends where the value of element `id` goes. An lx from 1 to 7
// gives the element a row in zhtml10; 0 marks page text alone: the three xbt captions and the
// tail.
struct Piece {
    const char *id;
    int lx;
    const char *body;
};

// arg() fills both %1 places with the title. The percent signs of the style sheet are not followed
// by a digit, so arg() leaves them alone; a new rule must keep to that.
QString pageHead(const QString &title)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
               "<style>\nbody{font-family:\"SimSun\",\"WenQuanYi Micro Hei\",serif;font-size:10.5pt;margin:24px}\n"
               "h1{text-align:center;font-size:16pt}\ntable{border-collapse:collapse;width:100%}\n"
               "td,th{border:1px solid #000;padding:4px 6px;text-align:left;vertical-align:top}\n"
               "th{width:16%;font-weight:normal}\nspan{white-space:pre-wrap}\n.note{height:60px}\n"
               ".hidden{display:none}\n.foot td,.foot th{border:none}\n"
               ".inputmodify{border:none;border-bottom:1px solid #000}\n</style>\n</head>\n<body>\n<h1>%1</h1>")
        .arg(title);
}

// The verification page: each piece stands in front of its element's
// value; the last one is the tail.
QVector<Piece> facePieces()
{
    // The order is fixed by the markup: from the second piece on, a piece begins by closing the
    // span left open before it. The amounts are not numbered like the classifications beside them:
    // xcomb1 stands with sjrdje3, xcomb2 with sjrdje1 and xcomb3 with sjrdje2, the same pairs that
    // rebuildSums joins.
    return {
        {"DW", 1, "<form name=\"form1\">\n<table>\n<tr><th>被审计单位：</th><td colspan=\"3\"><span id=\"DW\">"},
        {"CHSXJX", 1,
         "</span></td></tr>\n<tr><th>查核事项纪实：</th><td colspan=\"3\" class=\"note\"><span id=\"CHSXJX\">"},
        {"xbt1", 0,
         "</span></td></tr>\n<tr><th>认定类别：</th><td colspan=\"3\">"
         "<input type=\"radio\" name=\"lb\" id=\"xra1\">违纪违规 <input type=\"radio\" name=\"lb\" id=\"xra2\">潜盈 "
         "<input type=\"radio\" name=\"lb\" id=\"xra3\">潜亏 <input type=\"radio\" name=\"lb\" id=\"rah\">混合</td></tr>\n"
         "<tr><th rowspan=\"3\">审计认定：</th><td><span id=\"xbt1\">"},
        {"xcomb1", 2, "</span></td><td><span id=\"xcomb1\">"},
        {"sjrdje3", 7, "</span></td><td>金额：<span id=\"sjrdje3\">"},
        {"xbt2", 0, "</span></td></tr>\n<tr><td><span id=\"xbt2\">"},
        {"xcomb2", 4, "</span></td><td><span id=\"xcomb2\">"},
        {"sjrdje1", 3, "</span></td><td>金额：<span id=\"sjrdje1\">"},
        {"xbt3", 0, "</span></td></tr>\n<tr><td><span id=\"xbt3\">"},
        {"xcomb3", 6, "</span></td><td><span id=\"xcomb3\">"},
        {"sjrdje2", 5, "</span></td><td>金额：<span id=\"sjrdje2\">"},
        {"CHGJ", 1, "</span></td></tr>\n<tr><th>查核的根据：</th><td colspan=\"3\" class=\"note\"><span id=\"CHGJ\">"},
        {"BSDWYJ", 1,
         "</span></td></tr>\n<tr><th>被审计单位意见：</th><td colspan=\"3\" class=\"note\"><span id=\"BSDWYJ\">"},
        {"tzfltext", 1, "</span></td></tr>\n<tr><th>调整分录：</th><td colspan=\"3\" class=\"note\"><span id=\"tzfltext\">"},
        {"tzfl", 1, "</span></td></tr>\n<tr class=\"hidden\"><th>调整分录取数：</th><td colspan=\"3\"><span id=\"tzfl\">"},
        {"SJRY", 1, "</span></td></tr>\n</table>\n<table class=\"foot\">\n<tr><th>审计人员：</th><td><span id=\"SJRY\">"},
        {"SJRQ", 1, "</span></td><th>日期：</th><td><span id=\"SJRQ\">"},
        {"FHR", 1, "</span></td></tr>\n<tr><th>复核人：</th><td><span id=\"FHR\">"},
        {"FHRQ", 1, "</span></td><th>日期：</th><td><span id=\"FHRQ\">"},
        {"", 0, "</span></td></tr>\n</table>\n</form>\n</body>\n</html>"},
    };
}

// The table name is put into the SQL text because a name cannot be bound as a parameter.
bool isEmpty(db::Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() == 0;
}

} // namespace

QString verificationFace()
{
    QStringList lines{pageHead(QStringLiteral("审计查证表"))};
    for (const Piece &p : facePieces())
        lines << QString::fromUtf8(p.body) << QString();
    // An empty line stands in each value's place; the tail has no value after it, so its empty
    // line goes.
    lines.removeLast();
    return lines.join("\r\n");
}

// A table is filled only when it has no rows, so a second call adds nothing and rows changed since
// then stay. A table with even one row is not topped up.
void writeVerificationContent(db::Database &db)
{
    db::Transaction tx(db);
    if (isEmpty(db, "zhtml10")) {
        // The stored elements in the order the form shows them.
        int bh = 0;
        // bh counts the stored elements alone: DW gets 1, CHSXJX 2 and xcomb1 3, as xbt1 before it
        // has lx 0 and is passed over.
        for (const Piece &p : facePieces())
            if (p.lx >= 1 && p.lx <= 7)
                db.execute("INSERT INTO zhtml10 (id, lx, bh) VALUES (?1, ?2, ?3)",
                           {QString::fromUtf8(p.id), p.lx, ++bh});
    }
    // Captions and tail are rows here too, so bh differs from zhtml10: xcomb1 is 4. With the page
    // head put before the first piece, the bodies in bh order give the whole page.
    if (isEmpty(db, "zhtml16")) {
        const QVector<Piece> pieces = facePieces();
        for (int i = 0; i < pieces.size(); ++i) {
            QString body = QString::fromUtf8(pieces[i].body);
            if (i == 0)
                body = pageHead(QStringLiteral("审计查证表")) + "\n" + body;
            db.execute("INSERT INTO zhtml16 (id, lx, body, bh) VALUES (?1, ?2, ?3, ?4)",
                       {QString::fromUtf8(pieces[i].id), pieces[i].lx, body, i + 1});
        }
    }
    if (isEmpty(db, "zhtml15")) {
        // The first index is the category less one. nullptr ends a list, so the inner size must be
        // one more than the longest list, now five items.
        const char *items[4][6] = {
            {"少计收入", "多计成本费用", "少计资产", "多计负债", "虚列支出", nullptr},
            {"多计收入", "少计成本费用", "虚增资产", "少计负债", "潜亏挂账", nullptr},
            {"私设小金库", "偷漏税款", "违规收费", "挪用专项资金", "白条抵库", nullptr},
            {"资产总额", "负债总额", "所有者权益", "营业收入", "利润总额", nullptr},
        };
        for (int lx = 1; lx <= 4; ++lx)
            for (int i = 0; items[lx - 1][i]; ++i)
                db.execute("INSERT INTO zhtml15 (lx, bt, bh) VALUES (?1, ?2, ?3)",
                           {lx, QString::fromUtf8(items[lx - 1][i]), i + 1});
    }
    // Row 1 starts a page with its totals, row 2 ends a page, and row 3 starts one without totals.
    // copyLines takes rows 3 and 2, because its totals come as ordinary cells.
    if (isEmpty(db, "zhtml51")) {
        // %2 is the category digit that opens the name, as in 4审计总金额; readSummaryCopy takes the
        // category from it.
        const QString input = QStringLiteral(
            "<input class=inputmodify id=\"%1\" name=\"%2%1\" size=\"14\" maxlength=\"14\">");
        const QString totals =
            QStringLiteral("<tr valign=\"middle\"><td>审计总金额</td><td>%1</td><td>潜亏合计</td><td>%2</td>"
                           "<td>违纪违规合计</td><td>%3</td></tr>")
                .arg(input.arg(QStringLiteral("审计总金额"), "4"), input.arg(QStringLiteral("潜亏合计"), "2"),
                     input.arg(QStringLiteral("违纪违规合计"), "3"));
        // The columns' titles: the basic situation (the 潜盈 part comes
        // under it), 潜亏, 违纪违规.
        QString headings = QStringLiteral("<tr valign=\"middle\">");
        for (const char *title : {"基本情况", "潜 亏", "违纪违规"})
            headings += QStringLiteral(" <td colspan=\"2\"> <div align=\"center\"><font size=\"2\" face=\"宋体\"><b>%1</b>"
                                       "</font></div> </td>")
                            .arg(QString::fromUtf8(title));
        headings += QStringLiteral(" </tr>");
        const QString open = QStringLiteral("\n<form name=\"form1\">\n<table border=\"1\" width=\"100%\">\n") + headings;
        db.execute("INSERT INTO zhtml51 (bh, bt) VALUES (1, ?1)",
                   {pageHead(QStringLiteral("审计查证汇总表")) + open + "\n" + totals});
        db.execute("INSERT INTO zhtml51 (bh, bt) VALUES (2, ?1)", {QStringLiteral("</table>\n</form>\n</body>\n</html>")});
        db.execute("INSERT INTO zhtml51 (bh, bt) VALUES (3, ?1)", {pageHead(QStringLiteral("审计查证汇总表")) + open});
    }
    tx.commit();
}

} // namespace ad::reports
