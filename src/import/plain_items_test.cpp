// Whole-field items are copied straight from the cursor: whatever the
// field holds and whatever the target type, the value must be the one the
// general evaluation gives, or the plain read must decline.
#include "import/client_source.h"
#include "import/conversion_plan.h"
#include "platform/sources/dbase_source.h"
#include "platform/sys/encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace ad::import;

namespace {

// Names and widths run in step with the field definitions in writeTable(); change them together.
// The widths add up to 38 bytes, so a record takes 39 with its deletion mark.
const char *const kColumns[] = {"ZY", "JE", "SL", "RQ"};
const int kWidths[] = {10, 12, 8, 8};

// A dBASE table whose every field of row i holds contents[i] (cut to its width).
QString writeTable(const QString &folder, const QVector<QByteArray> &contents)
{
    const QString path = folder + "/T.dbf";
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "ZY", FTString, 10, 0);
    DBFAddField(h, "JE", FTDouble, 12, 2);
    DBFAddField(h, "SL", FTInteger, 8, 0);
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    // The placeholders only make shapelib create the rows and count them in the header. The
    // records are overwritten below with raw bytes, so a field can hold contents that do not suit
    // its type.
    for (int r = 0; r < contents.size(); ++r)
        for (int f = 0; f < 4; ++f)
            DBFWriteAttributeDirectly(h, r, f, const_cast<char *>("x"));
    DBFClose(h);
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    const QByteArray head = file.read(12);
    // Bytes 8 and 9 of a dBASE header hold its length, low byte first. A 32-byte head, four
    // 32-byte field descriptors and a closing byte make 161, stored as A1 00.
    const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
    for (int r = 0; r < contents.size(); ++r) {
        // The leading space marks the record as not deleted.
        QByteArray record(" ");
        // Cut or padded to exactly the field's width: the nine bytes of "20230105 " lose their
        // last one in an 8-byte field and gain a space in the 10-byte one.
        for (int width : kWidths)
            record += contents[r].left(width).leftJustified(width, ' ');
        // Every record is 39 bytes long, so with a header of 161 row 2 starts at 161 + 2 * 39 =
        // 239.
        file.seek(headerLength + qint64(r) * record.size());
        file.write(record);
    }
    return path;
}

// Every client field into a target field of every type.
TargetTable everyFieldEveryType()
{
    TargetTable t;
    t.physical = "OUT";
    t.chinese = QStringLiteral("输出");
    t.mainTable = "T";
    t.hasMainRow = true;
    int n = 1;
    // Four columns by six type codes give 24 target fields, named like "ZY_1".
    for (const char *column : kColumns)
        for (int type : {1, 2, 3, 4, 5, 7}) {
            TargetField f;
            f.number = n++;
            f.physical = QStringLiteral("%1_%2").arg(column).arg(type);
            f.chinese = f.physical;
            f.typeCode = type;
            t.fields << f;
            ValueItem item;
            item.order = 1;
            item.clientTable = "T";
            item.clientField = column;
            // Items are filed under the field's chinese name in upper case, which here equals its
            // physical name.
            t.items.insert(f.chinese.toUpper(), {item});
        }
    return t;
}

// Plain == would take -0.0 and 0.0 for equal, and the "-0.00" row is there to tell them apart.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(PlainItems, GiveWhatTheGeneralEvaluationGivesForEveryFieldAndType)
{
    // Each entry fills all four fields of one row. "20230230" has the form of a date but names no
    // day. The five Chinese characters take 10 bytes and are cut after the fourth in the 8-byte
    // fields, while left(7) splits the last character in half. The literals are written in two
    // pieces so that the following digit is not read as part of the escape, and the explicit
    // length 3 keeps the NUL.
    const QVector<QByteArray> contents{
        "",          "   ",        "-12.50",     "+.5",           "-0.00",      "0",
        "********",  "1,234.5",    "20230105",   "20230230",      "00000000",   "2023-1-5",
        "\t7\r",     "a\x01",      "20230105 ",  QByteArray("1\0" "2", 3),
        ad::sys::toGb18030(QStringLiteral("现金银行存")), ad::sys::toGb18030(QStringLiteral("现金银行")).left(7),
        ad::sys::toGb18030(QStringLiteral("𠀾")), "\x81\x20" "5",
    };
    QTemporaryDir dir;
    writeTable(dir.path(), contents);
    const TargetTable table = everyFieldEveryType();
    QStringList names;
    for (const auto &f : table.fields)
        names << f.chinese;

    // The second layout puts the day first, so the same eight digits read differently: "20230105"
    // would have month 23.
    for (const DateLayout &dates : {DateLayout{}, DateLayout::from("DDMMYYYY", {})}) {
        auto source = wrapSource(std::make_unique<ad::sources::DbaseSource>(dir.path()));
        QString error;
        auto cursor = source->open("T", &error);
        ASSERT_TRUE(cursor) << error.toStdString();
        ConversionPlan plan;
        ASSERT_TRUE(plan.build(table, names, cursor->fields(), &error)) << error.toStdString();
        plan.dates = dates;
        // One entry for each name asked for, which lets names[e] label entry e below.
        ASSERT_EQ(plan.entries().size(), names.size());
        QVector<QVariant> record(cursor->fields().size());
        int row = 0, plain = 0;
        while (cursor->next()) {
            // evaluate() works on this copy of the row, while evaluatePlain() reads the cursor
            // itself, so both must be called before the next next().
            for (int i = 0; i < record.size(); ++i)
                record[i] = cursor->value(i);
            for (int e = 0; e < plan.entries().size(); ++e) {
                // Whether an entry is plain depends on its item, not on the row. evaluatePlain()
                // may still decline a single value by returning false.
                ASSERT_GE(plan.plainField(e), 0);
                ValueProblems problems;
                const OutValue want = plan.evaluate(e, record.constData(), 1, 1, problems);
                PlainValue got;
                // Filled beforehand so that a text result reported without setting the string
                // fails the comparison.
                std::string utf8 = "stale";
                if (!plan.evaluatePlain(e, *cursor, plan.plainField(e), got, utf8))
                    continue;
                ++plain;
                const std::string where = "row " + std::to_string(row) + " " + names[e].toStdString() + " "
                    + dates.format.toStdString();
                // A value that the general way reports a problem for must be declined, or the
                // problem would go unreported.
                EXPECT_TRUE(problems.isEmpty()) << where;
                // An ASSERT, because the checks below pick the member to compare by the kind.
                ASSERT_EQ(got.kind, want.kind) << where;
                if (want.kind == OutValue::Text)
                    EXPECT_EQ(utf8, want.text.toStdString()) << where;
                if (want.kind == OutValue::Real)
                    EXPECT_TRUE(sameBits(got.real, want.real)) << where << ": " << got.real << " / " << want.real;
                if (want.kind == OutValue::Integer)
                    EXPECT_EQ(got.integer, want.integer) << where;
            }
            ++row;
        }
        // All 20 rows must be read. With 24 entries in each, the floor below comes to 20 * 24 / 5
        // = 96 plain reads.
        EXPECT_EQ(row, contents.size());
        // Text into number targets and numbers into text targets are always
        // declined, half the grid, as are dates that name no day and values
        // holding a NUL, which the general way judges; of the rest most
        // reads plainly.
        EXPECT_GT(plain, row * plan.entries().size() / 5) << dates.format.toStdString();
    }
}

// Anything more than a whole field goes the general way.
TEST(PlainItems, OnlyWholeFieldItemsWithoutConditionsArePlain)
{
    QTemporaryDir dir;
    // One row is enough, since only the plan is examined and no record is read.
    writeTable(dir.path(), {"1"});
    auto source = wrapSource(std::make_unique<ad::sources::DbaseSource>(dir.path()));
    QString error;
    auto cursor = source->open("T", &error);
    ASSERT_TRUE(cursor);

    // Each case after "whole" departs from the plain item in one respect, so a wrong answer points
    // to that property. The changes are function pointers, so the lambdas cannot capture anything.
    const struct {
        const char *what;
        void (*change)(TargetTable &, ValueItem &);
        bool plain;
    } cases[] = {
        {"whole", [](TargetTable &, ValueItem &) {}, true},
        {"cut", [](TargetTable &, ValueItem &i) { i.start = 1, i.end = 2, i.size = 10; }, false},
        {"subtracted", [](TargetTable &, ValueItem &i) { i.subtract = true; }, false},
        {"digits turned", [](TargetTable &, ValueItem &i) { i.digitTurn = true; }, false},
        {"one pass", [](TargetTable &, ValueItem &i) { i.pass = 1; }, false},
        {"replaced", [](TargetTable &, ValueItem &i) { i.replacements = {{"1", "2"}}; }, false},
        {"constant", [](TargetTable &, ValueItem &i) { i.clientTable = QStringLiteral("自定义"); i.clientField = "5"; }, false},
        {"condition",
         [](TargetTable &t, ValueItem &) {
             // Filed under the target field's name, not in the item: the item itself stays a whole
             // field.
             t.conditions.insert("F", {Condition{1, "AND", QStringLiteral("不为空"), "T", "ZY", {}, {}, {}}});
         },
         false},
    };
    for (const auto &c : cases) {
        TargetTable t;
        t.mainTable = "T";
        TargetField f;
        f.physical = f.chinese = "F";
        f.typeCode = 2;
        t.fields << f;
        ValueItem item;
        item.clientTable = "T";
        item.clientField = "JE";
        // Must come before the insert, which copies the item.
        c.change(t, item);
        t.items.insert("F", {item});
        ConversionPlan plan;
        // Building succeeds in every case; an item that is not plain is still a valid one.
        ASSERT_TRUE(plan.build(t, {"F"}, cursor->fields(), &error)) << c.what;
        ASSERT_EQ(plan.entries().size(), 1) << c.what;
        // A negative index is how the plan says that the entry has to go the general way.
        EXPECT_EQ(plan.plainField(0) >= 0, c.plain) << c.what;
    }
}
