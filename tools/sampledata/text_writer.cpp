// Delimited text in GB18030 with schema.ini: the account chart and the
// vouchers tab-separated (.TXT), the other tables comma-separated with
// quoted text (.CSV); every file starts with a line of column names.

#include "sampledata/file_writers.h"
#include "sampledata/text_file.h"

#include <memory>

namespace ad::sampledata {

namespace {

// The width decides the type in schema.ini: 0 gives Float, anything else Char with that width.
struct Column {
    const char *name;
    int width;  // 0: a number column
};

// With tab set, fields are tab-separated and unquoted; otherwise they are comma-separated and text
// is quoted. The column order must match the order in which begin() and voucher() write the
// fields, as nothing checks it.
struct TableLayout {
    const char *file;
    bool tab;
    std::vector<Column> columns;
};

const TableLayout kKmk{"KMK.TXT", true, {{"KMBH", 20}, {"KMMC", 40}, {"KMFX", 2}, {"KMLX", 8}}};
const TableLayout kPzk{"PZK.TXT", true,
                       {{"PZRQ", 8}, {"PZBH", 10}, {"PZLX", 4}, {"ZY", 60}, {"KMBH", 20}, {"KMMC", 40},
                        {"JFJE", 0}, {"DFJE", 0}}};
const TableLayout kKmye{"KMYE.CSV", false, {{"KMBH", 20}, {"KMMC", 40}, {"NCJFYE", 0}, {"NCDFYE", 0}}};
const TableLayout kWlk{"WLK.CSV", false,
                       {{"KMBH", 20}, {"KMMC", 40}, {"DWBH", 10}, {"DWMC", 40}, {"RQ", 8}, {"JF", 0}, {"DF", 0},
                        {"ZY", 60}, {"PZBH", 10}, {"PZLX", 4}}};
const TableLayout kGoods{"CCPK1.CSV", false,
                         {{"KMBH", 20}, {"PZRQ", 8}, {"JJE", 0}, {"DJE", 0}, {"JSL", 0}, {"DSL", 0}}};
// Quantities come before amounts here, the other way round from CCPK1.
const TableLayout kGoodsOpening{"CCPK2.CSV", false, {{"KMBH", 20}, {"JSL", 0}, {"DSL", 0}, {"JJE", 0}, {"DJE", 0}}};

// begin() writes the chart and opening files completely, then leaves the voucher, unit and goods
// files open for voucher(), and finish() closes them. All files share one encoder and so its cache
// of converted names.
class TextWriter : public BookSink {
public:
    explicit TextWriter(const QString &dir) : m_dir(dir), m_encoder("GB18030") {}

    void begin(const Books &b) override
    {
        // Must be set first, because fileName() reads it for both the schema and every file opened
        // below.
        m_books = &b;
        writeSchema();
        auto kmk = open(kKmk);
        for (const auto &a : b.accounts) {
            kmk->text(b.shownCode(a.code)).text(a.name).text(a.direction).text(a.type);
            kmk->endLine();
        }
        kmk->close();
        auto kmye = open(kKmye);
        for (const auto &o : b.openings) {
            kmye->text(b.shownCode(o.account)).text(b.account(o.account).name).money(o.debit).money(o.credit);
            kmye->endLine();
        }
        kmye->close();
        auto ccpk2 = open(kGoodsOpening);
        for (const auto &g : b.goodsOpenings) {
            // Follows the kGoodsOpening order: quantity in, quantity out, money in, money out. The
            // opening stock fills only the two incoming columns.
            ccpk2->text(b.shownCode(b.products[size_t(g.product)].account))
                .raw(std::to_string(g.quantity))
                .raw("0")
                .money(g.money)
                .money(0);
            ccpk2->endLine();
        }
        ccpk2->close();

        m_pzk = open(kPzk);
        m_wlk = open(kWlk);
        m_goods = open(kGoods);
        for (const auto &u : b.unitOpenings) {
            const Unit &unit = b.units[size_t(u.unit)];
            // Opening positions are written as unit lines ahead of any voucher, with empty text
            // for number and type. The date goes through raw() and is therefore unquoted even in
            // this comma file.
            m_wlk->text(b.shownCode(unit.account)).text(b.account(unit.account).name).text(unit.code)
                .text(unit.name).raw(b.openingDate()).money(u.debit).money(u.credit).text("期初余额").text("")
                .text("");
            m_wlk->endLine();
        }
    }

    // Writes each line to the voucher file and, where its unit or product index is not negative,
    // also to the unit or goods file.
    void voucher(const Voucher &v) override
    {
        const Books &b = *m_books;
        const std::string number = v.numberText();
        for (const auto &l : v.lines) {
            const Account &a = b.accounts[size_t(l.account)];
            const std::string code = b.shownCode(a.code);
            m_pzk->raw(v.date).text(number).text(v.type).text(v.summary).text(code).text(a.name).money(l.debit)
                .money(l.credit);
            m_pzk->endLine();
            if (l.unit >= 0) {
                const Unit &unit = b.units[size_t(l.unit)];
                m_wlk->text(code).text(a.name).text(unit.code).text(unit.name).raw(v.date).money(l.debit)
                    .money(l.credit).text(v.summary).text(number).text(v.type);
                m_wlk->endLine();
            }
            if (l.product >= 0) {
                // A debit puts the quantity in JSL and a credit puts it in DSL, with 0 in the
                // other column.
                const bool in = l.debit > 0;
                m_goods->text(code).raw(v.date).money(l.debit).money(l.credit)
                    .raw(std::to_string(in ? l.quantity : 0))
                    .raw(std::to_string(in ? 0 : l.quantity));
                m_goods->endLine();
            }
        }
    }

    // Closing explicitly lets a failed flush throw; left to the TextFile destructors, it would
    // pass unnoticed.
    void finish() override
    {
        m_pzk->close();
        m_wlk->close();
        m_goods->close();
    }

private:
    QString m_dir;
    TextEncoder m_encoder;
    const Books *m_books = nullptr;
    std::unique_ptr<TextFile> m_pzk, m_wlk, m_goods;

    // Used both for the files and for their sections in schema.ini, so the two names agree
    // whatever spelling the books call for.
    QString fileName(const TableLayout &t) const { return clientFileName(*m_books, QString::fromLatin1(t.file)); }

    // Returns the file with its header line already written. The names go through raw(), so they
    // stay unquoted in the comma files too.
    std::unique_ptr<TextFile> open(const TableLayout &t)
    {
        TextFile::Style style;
        style.delimiter = t.tab ? '\t' : ',';
        style.quoteText = !t.tab;
        auto f = std::make_unique<TextFile>(m_dir + "/" + fileName(t), m_encoder, style);
        for (const auto &c : t.columns)
            f->raw(c.name);
        f->endLine();
        return f;
    }

    // The text driver's description of every file: names, types, widths and
    // the code page (936), so that no column is guessed from samples.
    void writeSchema()
    {
        std::string s;
        for (const TableLayout *t : {&kKmk, &kPzk, &kKmye, &kWlk, &kGoods, &kGoodsOpening}) {
            s += "[" + fileName(*t).toStdString() + "]\r\n";
            s += "ColNameHeader=True\r\n";
            s += t->tab ? "Format=TabDelimited\r\n" : "Format=CSVDelimited\r\n";
            s += "MaxScanRows=0\r\n";
            s += "CharacterSet=936\r\n";
            int i = 0;
            for (const auto &c : t->columns) {
                // Columns are numbered from 1 within each file. For PZK.TXT this gives "Col1=PZRQ
                // Char Width 8" up to "Col7=JFJE Float" and "Col8=DFJE Float".
                s += "Col" + std::to_string(++i) + "=" + c.name;
                s += c.width ? " Char Width " + std::to_string(c.width) : std::string(" Float");
                s += "\r\n";
            }
        }
        TextFile f(m_dir + "/schema.ini", m_encoder, {});
        // The whole text is written as a single raw field: with the default style it gets no
        // quotes or delimiter, and it already carries its own line ends.
        f.raw(s);
        f.close();
    }
};

}  // namespace

std::unique_ptr<BookSink> makeTextWriter(const QString &dir)
{
    return std::make_unique<TextWriter>(dir);
}

}  // namespace ad::sampledata
