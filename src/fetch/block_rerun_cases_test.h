#pragma once
// The rerun cases shared by the fetch tests and the toolbar's 取数 test: a
// converted sample project, column and group formulas of three heights,
// the layouts and height changes of the reruns, what the auditor typed
// round them, and a cell-by-cell picture of a sheet.

#include "fetch/column_fetch.h"
#include "fetch/fetch_engine.h"
#include "fetch/paper_fixture_test.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook_dump.h"

#include <stdexcept>

namespace ad::fetch::testing {

struct Blocks : PaperProject {
    QString month;
    // Account code prefixes whose level-2-and-below balances give blocks of
    // three different heights, smallest first.
    QStringList prefixes;

    Blocks()
    {
        fetch::installColumnFetch(fetch::fetchHooks());
        month = months.value(1);
        QVector<QPair<int, QString>> found;
        for (const QVariantList &r : db->rows("SELECT substr(KMBH, 1, 4), COUNT(*) FROM flz WHERE YF = ?1 "
                                              "GROUP BY 1 ORDER BY 2, 1",
                                              {month})) {
            const int n = r[1].toInt();
            if (n >= 2 && n <= 30 && (found.isEmpty() || found.last().first < n))
                found.append({n, r[0].toString()});
        }
        if (found.size() < 3)
            throw std::runtime_error("the sample has no three account groups of different sizes");
        prefixes = {found[0].second, found[found.size() / 2].second, found.last().second};
    }

    void addPaper(const QString &book, const std::function<void(office::Worksheet &)> &typed)
    {
        papers::PaperAdder(*db, site).addWorkbook(book, "A");
        auto wb = office::Workbook::open(file(book));
        typed(*wb->sheet(0));
        wb->save();
    }

    struct Run {
        QStringList said;
        QString error;
        fetch::RunReport report;
    };
    Run runWith(office::Appbook &excel, const QString &book)
    {
        FetchContext c = paperContext(book);
        c.monthIndex = int(c.months.indexOf(month));
        Tzworkf1 e(*db, excel, c);
        Run out;
        e.message = [&](const QString &m) { out.said << m; };
        e.zini();
        try {
            out.report = e.RUN();
        } catch (const fetch::FetchError &err) {
            out.error = err.message();
        }
        return out;
    }
    // Writes a formula as the dialog does, into the paper as excel has it.
    void putWith(office::Appbook &excel, const QString &book, const QString &cell, const QString &text) const
    {
        FetchContext c = context(book);
        office::Workbook *wb = excel.item(excel.open(file(book)));
        wb->setActiveSheet(0);
        wb->sheet(0)->setActiveCell(*office::parseCell(cell));
        excel.activate(wb);
        Tzworkf1 e(*db, excel, c);
        e.confirm = [](const QString &) { return true; };
        e.zini();
        e.writeFormulaText(text);
    }
    Run run(const QString &book)
    {
        office::Appbook excel;
        return runWith(excel, book);
    }
};

inline Blocks &blocks()
{
    static Blocks b;
    return b;
}

// A column formula: each account of a prefix with its balance, titled.
inline QString columnFormula(const QString &prefix)
{
    return fetch::joinLines({"---列取数---", "---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列",
                             "+,科目编号", "第2列", "+,期末借方余额", "-,期末贷方余额", "条件：------",
                             "and,0,科目编号,象," + prefix + ",0", "and,0,月份,月份字段,,0", "排序：------", "科目编号",
                             "取数行数：------"});
}

// A group formula: the accounts of a prefix, one column per month of the
// first three.
inline QString groupFormula(const QString &prefix)
{
    const QStringList m = blocks().months.mid(0, 3);
    return fetch::joinLines({"---分组取数---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列", "+,科目编号",
                             "第2列(分组)", "+,期末借方余额", "条件：------", "and,0,月份,分组字段,,0",
                             "and,0,科目编号,象," + prefix + ",0", "and,0,月份,区间," + m.first() + "-" + m.last() + ",0",
                             "排序：------", "科目编号", "取数行数：------"});
}

// What a sheet shows, cell by cell, formats and hidden names included,
// one line each.
inline std::string picture(const office::Workbook &wb)
{
    QStringList out = office::dumpWorkbook(wb);
    const office::Worksheet &w = *wb.sheet(0);
    for (const auto &[row, r] : w.rows())
        for (const auto &[col, cell] : r.cells) {
            const office::CellStyle s = w.style(row, col);
            if (s.numberFormat != "General" || s.bold)
                out << QStringLiteral("#style %1 %2%3").arg(office::cellName(row, col), s.numberFormat,
                                                             s.bold ? " bold" : "");
        }
    return out.join('\n').toStdString();
}

struct Placed {
    const char *cell;
    bool group;
};

// Sizes by index into Blocks::prefixes: first run, second run.
struct Heights {
    int first, second;
};

struct Layout {
    const char *name;
    QVector<Placed> formulas;
};

inline const Layout kLayouts[] = {
    {"列块在左分组块在右", {{"A2", false}, {"H2", true}}},
    {"分组块在左列块在右", {{"A2", true}, {"H2", false}}},
    {"列块在上分组块在下", {{"A2", false}, {"B4", true}}},
};

// Each formula's height in the two runs: grow, shrink, the same, and the
// two blocks going opposite ways.
inline const QVector<Heights> kHeights[] = {
    {{0, 2}, {1, 1}},
    {{2, 0}, {2, 0}},
    {{1, 1}, {1, 1}},
    {{0, 2}, {2, 0}},
};

// What the auditor typed round the formulas: titles, a row below the
// blocks with a note, and a sum below them.
inline void typed(office::Worksheet &w)
{
    w.setText(1, 1, "余额表");
    w.setText(1, 8, "按月余额");
    w.setText(3, 1, "合计");
    w.setText(3, 5, "说明：按科目列示");
    w.setNumber(3, 7, 42);
    w.setText(5, 1, "编制人");
    w.setBold({{5, 1}, {5, 1}}, true);
}

// Writes the layout's formulas, into the file or into the paper kept open.
inline void place(Blocks &b, office::Appbook *excel, const QString &book, const Layout &l, const QVector<Heights> &h,
           bool second)
{
    // A first run moved the formula cells: they keep their order.
    QStringList cells;
    for (const Placed &f : l.formulas)
        cells << f.cell;
    if (second) {
        std::unique_ptr<office::Workbook> file;
        const office::Workbook *wb = excel ? excel->item(excel->open(b.file(book))) : nullptr;
        if (!wb) {
            file = office::Workbook::open(b.file(book));
            wb = file.get();
        }
        const QList<office::Comment> now = wb->sheet(0)->comments();
        if (!now.isEmpty())
            cells.clear();
        for (const office::Comment &c : now)
            cells << office::cellName(c.pos);
    }
    for (int i = 0; i < l.formulas.size(); ++i) {
        const QString prefix = b.prefixes[second ? h[i].second : h[i].first];
        const QString text = l.formulas[i].group ? groupFormula(prefix) : columnFormula(prefix);
        if (excel)
            b.putWith(*excel, book, cells.value(i), text);
        else
            b.put(book, "A", cells.value(i), text);
    }
}

} // namespace ad::fetch::testing
