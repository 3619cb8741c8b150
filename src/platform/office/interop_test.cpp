// Workbooks written by another producer survive our edits, and what we
// write reads back in other programs.

#include "platform/office/workbook.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#ifdef AD_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

using namespace ad::office;

namespace {

// Every entry of a zip file, read with libzip alone.
QMap<QString, QByteArray> zipEntries(const QString &path)
{
    QMap<QString, QByteArray> out;
    // A path that cannot be opened gives an empty map rather than an error, so callers have to
    // check for an entry they expect before they compare maps.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        // The buffer has the entry's uncompressed size, so a single read fills it.
        QByteArray data(qsizetype(st.size), 0);
        zip_file_t *f = zip_fopen_index(za, i, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.insert(QString::fromUtf8(st.name), data);
    }
    // Discarding closes the archive without writing anything. The names and data in the map are
    // copies and outlive it.
    zip_discard(za);
    return out;
}

// Cells of a sheet part as "A1 s= t= f= v=" lines, read with pugixml alone.
QMap<QString, QString> cellsOf(const QByteArray &xml)
{
    // pugixml gives an empty string for a missing attribute or child, so a plain number reads "t=
    // f= v=1000.25". The value stands last, which lets callers test it with endsWith. For a shared
    // string, v is its index in the string table, not its text.
    QMap<QString, QString> out;
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    for (auto row : doc.child("worksheet").child("sheetData").children("row"))
        for (auto c : row.children("c"))
            out.insert(c.attribute("r").value(), QStringLiteral("s=%1 t=%2 f=%3 v=%4")
                                                     .arg(c.attribute("s").value(), c.attribute("t").value(),
                                                          c.child("f").text().get(), c.child("v").text().get()));
    return out;
}

#ifdef AD_HAVE_XLSXWRITER
// libxlsxwriter counts rows and columns from 0, while Worksheet counts from 1: the comment written
// at (1, 1) here is read as comment(2, 2), cell B2.
QString writeWithXlsxwriter(const QString &path)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "数据");
    lxw_worksheet *ws2 = workbook_add_worksheet(wb, "说明");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    format_set_bg_color(bold, 0xFFCC99);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00_ ");
    format_set_border(money, LXW_BORDER_THIN);
    worksheet_write_string(ws, 0, 0, "科目", bold);
    worksheet_write_string(ws, 0, 1, "金额", bold);
    const char *names[] = {"库存现金", "银行存款", "应收账款"};
    for (int i = 0; i < 3; ++i) {
        worksheet_write_string(ws, 1 + i, 0, names[i], nullptr);
        // B2 to B4 become 1000.25, 2000.5 and 3000.75, which add up to the 6001.5 the test expects
        // in B5.
        worksheet_write_number(ws, 1 + i, 1, 1000.25 * (i + 1), money);
    }
    worksheet_write_string(ws, 4, 0, "合计", bold);
    worksheet_write_formula(ws, 4, 1, "=SUM(B2:B4)", money);
    // B6 depends on B5, which depends on B2, so changing B2 has to carry through two formulas.
    worksheet_write_formula(ws, 5, 1, "=ROUND(B5/3,2)", money);
    worksheet_merge_range(ws, 6, 0, 6, 2, "合并的说明", bold);
    worksheet_write_comment(ws, 1, 1, "---单格取数---\n来源");
    worksheet_set_column(ws, 0, 0, 18, nullptr);
    worksheet_write_string(ws2, 0, 0, "第二页", nullptr);
    workbook_define_name(wb, "合计额", "=数据!$B$5");
    // Closing writes the file and frees the workbook with its sheets and formats, so none of these
    // pointers may be used afterwards.
    workbook_close(wb);
    return path;
}
#endif

} // namespace

#ifdef AD_HAVE_XLSXWRITER
// Compares the zip entries before and after a single setNumber on B2: other parts must match byte
// for byte, and the sheet's own part cell by cell.
TEST(Interop, OtherProducersWorkbookKeepsEverythingButTheChangedCell)
{
    QTemporaryDir dir;
    QString path = writeWithXlsxwriter(dir.path() + "/外来.xlsx");
    auto before = zipEntries(path);
    // Stops here if the file was not written or holds no comment part, since the comparisons below
    // would then prove nothing about comments.
    ASSERT_TRUE(before.contains("xl/comments1.xml"));

    {
        auto wb = Workbook::open(path);
        Worksheet *ws = wb->sheet("数据");
        ASSERT_TRUE(ws);
        EXPECT_EQ(ws->comment(2, 2).value_or(Comment()).text, "---单格取数---\n来源");
        EXPECT_EQ(ws->style(2, 2).numberFormat, "#,##0.00_ ");
        EXPECT_DOUBLE_EQ(ws->value(5, 2).number, 6001.5); // computed, the file holds 0
        ws->setNumber(2, 2, 999);
        // 999 + 2000.5 + 3000.75 = 6000.25, read before saving, so the change must already have
        // reached the formula.
        EXPECT_DOUBLE_EQ(ws->value(5, 2).number, 6000.25);
        wb->save();
    }

    auto after = zipEntries(path);
    // QMap keeps its keys sorted, so this finds added or dropped parts but ignores their order in
    // the archive.
    EXPECT_EQ(after.keys(), before.keys());
    for (const QString &name : before.keys())
        if (name != "xl/worksheets/sheet1.xml") {
            // This covers the styles, the shared strings and the defined name in the workbook
            // part. B2 was a number and stays one, so no string has to be added.
            EXPECT_EQ(after[name], before[name]) << name.toStdString();
        }

    auto oldCells = cellsOf(before["xl/worksheets/sheet1.xml"]);
    auto newCells = cellsOf(after["xl/worksheets/sheet1.xml"]);
    EXPECT_EQ(newCells.keys(), oldCells.keys());
    for (const QString &ref : oldCells.keys()) {
        // B2 was set, and the stored results of B5 and B6 change from the producer's 0 to computed
        // values.
        if (ref == "B2" || ref == "B5" || ref == "B6")
            continue;
        EXPECT_EQ(newCells[ref], oldCells[ref]) << ref.toStdString();
    }
    EXPECT_TRUE(newCells["B2"].endsWith("v=999"));
    EXPECT_TRUE(newCells["B5"].contains("f=SUM(B2:B4)"));
    EXPECT_TRUE(newCells["B5"].endsWith("v=6000.25"));
    pugi::xml_document sheet;
    QByteArray xml = after["xl/worksheets/sheet1.xml"];
    sheet.load_buffer(xml.constData(), size_t(xml.size()));
    auto root = sheet.child("worksheet");
    EXPECT_STREQ(root.child("mergeCells").child("mergeCell").attribute("ref").value(), "A7:C7");
    EXPECT_TRUE(root.child("legacyDrawing"));
    // The width of 18 characters is stored with 5 pixels of padding at 7 pixels a character: 18 ×
    // 7 + 5 = 131 pixels, and 131 / 7 cut down to a 256th is 18.7109375.
    EXPECT_DOUBLE_EQ(root.child("cols").child("col").attribute("width").as_double(), 18.7109375);
    // The schema's child order is kept.
    QStringList order;
    for (auto c : root.children())
        order << c.name();
    EXPECT_LT(order.indexOf("cols"), order.indexOf("sheetData"));
    EXPECT_LT(order.indexOf("mergeCells"), order.indexOf("pageMargins"));
    EXPECT_LT(order.indexOf("pageMargins"), order.indexOf("legacyDrawing"));

    // LibreOffice, when present, reads the values we wrote and recomputes.
    QString soffice = QStandardPaths::findExecutable("soffice");
    // GTEST_SKIP returns from the test, so checks that do not need LibreOffice must stay above
    // this point.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice 未安装，跳过 LibreOffice 读取检查";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LibreOffice keeps its profile under HOME, so the temporary directory keeps the run apart
    // from the user's own profile and settings.
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    // The closing -1 exports each sheet to its own file named after workbook and sheet, hence
    // 外来-数据.csv below.
    p.start(soffice, {"--headless", "--norestore", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir",
                      dir.path(), path});
    ASSERT_TRUE(p.waitForFinished(-1));
    QFile csv(dir.path() + "/外来-数据.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    QString data = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(data.contains("银行存款")) << data.toStdString();
    EXPECT_TRUE(data.contains("999")) << data.toStdString();
    EXPECT_TRUE(data.contains("6,000.25") || data.contains("6000.25")) << data.toStdString();
}
#endif

TEST(Interop, OurCommentedWorkbookIsWellFormedEverywhere)
{
    // Every part we write parses as XML and every relationship points at a part.
    QTemporaryDir dir;
    QString path = dir.path() + "/ours.xlsx";
    {
        auto wb = Workbook::create(path, "底稿");
        Worksheet *ws = wb->sheet(0);
        ws->setText(1, 1, "含 <特殊> & 字符");
        // U+0001 is not allowed in XML 1.0, and "_x0041_" is how OOXML escapes "A". The typed text
        // must itself be escaped, or it would read back as "A".
        ws->setText(4, 1, QString("控制") + QChar(0x01) + "字符_x0041_");
        ws->setComment(4, 1, QString("批注") + QChar(0x0B));
        ws->setComment(1, 1, "第一行\n第二行 & <b>");
        ws->setFormula(2, 1, "=LEN(A1)");
        ws->addHyperlinkToFile(3, 1, "other.xlsx", "链接");
        ws->setHeader({"a", "", "c"});
        wb->setTitle("标题");
        wb->save();
    }
    auto entries = zipEntries(path);
    auto pkg = OoxmlPackage::open(path);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.key().endsWith(".xml") && !it.key().endsWith(".rels") && !it.key().endsWith(".vml"))
            continue;
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer(it.value().constData(), size_t(it.value().size()))) << it.key().toStdString();
        EXPECT_LE(it.value().count("<?xml"), 1) << it.key().toStdString();
        if (it.key().endsWith(".rels")) {
            QString source = it.key();
            // "xl/_rels/workbook.xml.rels" becomes "xl/workbook.xml", the part whose relationships
            // the file holds and against which their targets are resolved.
            source.remove("_rels/").chop(5);
            if (source == ".")
                source.clear();
            for (const auto &r : pkg->relationships(it.key() == "_rels/.rels" ? QString() : source))
                if (!r.external) {
                    EXPECT_TRUE(entries.contains(OoxmlPackage::resolveTarget(source, r.target)))
                        << r.target.toStdString();
                }
        } else {
            EXPECT_FALSE(pkg->contentType(it.key()).isEmpty()) << it.key().toStdString();
        }
    }
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->sheet(0)->value(1, 1).text, "含 <特殊> & 字符");
    // LEN counts the text of A1 as typed, 11 characters with its three spaces; counting XML
    // escapes such as "&lt;" would give more.
    EXPECT_DOUBLE_EQ(wb->sheet(0)->value(2, 1).number, 11);
    EXPECT_EQ(wb->sheet(0)->comment(1, 1)->text, "第一行\n第二行 & <b>");
    // Control characters from client data survive without breaking the XML.
    EXPECT_EQ(wb->sheet(0)->value(4, 1).text, QString("控制") + QChar(0x01) + "字符_x0041_");
    EXPECT_EQ(wb->sheet(0)->comment(4, 1)->text, QString("批注") + QChar(0x0B));

    // LibreOffice, when present, reads what we wrote.
    QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice 未安装，跳过 LibreOffice 读取检查";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(soffice, {"--headless", "--norestore", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir",
                      dir.path(), path});
    ASSERT_TRUE(p.waitForFinished(-1));
    QFile csv(dir.path() + "/ours-底稿.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    QString data = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(data.contains("含 <特殊> & 字符")) << data.toStdString();
    // The leading line break ties 11 to the first column; a comma follows it if the sheet is
    // exported with more columns.
    EXPECT_TRUE(data.contains("\n11\n") || data.contains("\n11,")) << data.toStdString();
}

TEST(Interop, DamagedFilesFailWithAMessageNeverACrash)
{
    // Truncated files and parts with garbled bytes: each either opens or is
    // refused with a message.
    QTemporaryDir dir;
    QString good = dir.path() + "/good.xlsx";
    {
        auto wb = Workbook::create(good, "数据");
        wb->sheet(0)->setText(1, 1, "文字");
        wb->sheet(0)->setFormula(2, 1, "=SUM(A1:A1)+1");
        wb->sheet(0)->setComment(1, 1, "批注");
        wb->sheet(0)->merge({{3, 1}, {3, 2}});
        wb->save();
    }
    QFile f(good);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    // Opening may succeed or throw OfficeError with a message. Any other exception leaves the
    // lambda and fails the test. The reads after opening exercise contents that open itself may
    // not have refused.
    auto tryOpen = [](const QString &path) {
        try {
            auto wb = Workbook::open(path);
            for (int i = 0; i < wb->sheetCount(); ++i) {
                Worksheet *ws = wb->sheet(i);
                ws->rows();
                ws->comments();
                ws->usedRange();
                ws->displayText(1, 1);
            }
        } catch (const OfficeError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    };
    // Zip readers look for the end record, at least 22 bytes long, at the end of the file. Even
    // the mildest cut, 30 bytes, removes it.
    for (int cut : {0, 10, 100, int(bytes.size()) / 2, int(bytes.size()) - 30}) {
        QString path = dir.path() + QStringLiteral("/cut%1.xlsx").arg(cut);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes.left(cut));
        out.close();
        tryOpen(path);
    }
    // The fixed seed gives the same damage on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition.
    quint32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const char *part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/comments1.xml",
                             "xl/styles.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}) {
        for (int round = 0; round < 20; ++round) {
            QString path = dir.path() + "/garbled.xlsx";
            // QFile::copy does not overwrite an existing file. Without the removal, damage would
            // pile up from round to round.
            QFile::remove(path);
            QFile::copy(good, path);
            auto pkg = OoxmlPackage::open(path);
            QByteArray xml = pkg->readPart(part);
            for (int k = 0; k < 3; ++k)
                xml[int(next() % quint32(xml.size()))] = char(next() % 128);
            pkg->writePart(part, xml);
            // Saving through the package packs the damaged part into a well-formed zip, so the
            // damage reaches the XML readers instead of failing the archive's checksum.
            pkg->save();
            tryOpen(path);
        }
    }
}
