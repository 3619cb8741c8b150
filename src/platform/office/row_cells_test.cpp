// A row's cells behave as a map from column to cell, whatever order they
// are written, cleared and moved in.
#include "platform/office/workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace ad::office;

namespace {

std::map<int, double> contents(const RowCells &cells)
{
    std::map<int, double> out;
    int last = 0;
    for (const auto &[col, cell] : cells) {
        EXPECT_GT(col, last) << "columns out of order";
        last = col;
        out[col] = cell.value.number;
    }
    return out;
}

Cell numberCell(double v)
{
    Cell c;
    c.value = CellValue::fromNumber(v);
    return c;
}

} // namespace

TEST(RowCells, MatchesAMapUnderMixedEdits)
{
    std::mt19937 random(57);
    RowCells cells;
    std::map<int, double> expected;
    for (int step = 0; step < 4000; ++step) {
        const int col = int(random() % 40) + 1;
        const double v = step;
        switch (random() % 6) {
        case 0: // insert only when absent
            if (cells.emplace(col, numberCell(v)).second)
                expected.emplace(col, v);
            break;
        case 1: // appended when right of the others, placed otherwise
            cells.insert_or_assign(cells.end(), col, numberCell(v));
            expected[col] = v;
            break;
        case 2:
            cells[col].value = CellValue::fromNumber(v);
            expected[col] = v;
            break;
        case 3:
            EXPECT_EQ(cells.erase(col), expected.erase(col));
            break;
        case 4: {
            auto it = cells.lower_bound(col);
            auto want = expected.lower_bound(col);
            ASSERT_EQ(it == cells.end(), want == expected.end());
            if (want != expected.end()) {
                EXPECT_EQ(it->first, want->first);
                cells.erase(it);
                expected.erase(want);
            }
            break;
        }
        default:
            EXPECT_EQ(cells.contains(col), expected.count(col) == 1);
            EXPECT_EQ(cells.find(col) == cells.end(), expected.find(col) == expected.end());
            if (auto it = cells.upper_bound(col); it != cells.end()) {
                EXPECT_EQ(it->first, expected.upper_bound(col)->first);
            }
        }
        ASSERT_EQ(contents(cells), expected) << "step " << step;
    }
}

TEST(RowCells, SheetKeepsColumnOrderThroughWritesAndColumnMoves)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.filePath("r.xlsx"), "数据");
    Worksheet *ws = wb->sheet(0);
    // Written right to left, with a formula that reads across the row.
    for (int c = 8; c >= 1; --c)
        ws->setNumber(1, c, c);
    ws->setFormula(1, 10, "=SUM(A1:H1)");
    ws->insertColumns(3, 2);   // C:D empty, C..H move to E..J, the sum to L
    ws->deleteColumns(1, 1);   // A goes, everything one left
    ws->clearCell(1, 5);       // the 4 that was in D
    const std::map<int, double> expected = {{1, 2}, {4, 3}, {6, 5}, {7, 6}, {8, 7}, {9, 8}};
    std::map<int, double> got = contents(ws->rows().at(1).cells);
    got.erase(11);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ws->formula(1, 11), "=SUM(A1:I1)");
    EXPECT_EQ(ws->value(1, 11).number, 31);
    wb->save();
    auto again = Workbook::open(wb->path());
    EXPECT_EQ(again->sheet(0)->value(1, 11).number, 31);
    EXPECT_EQ(contents(again->sheet(0)->rows().at(1).cells).size(), 7u);
}
