// The 浪潮 text export: the guide LSTABLE.TXT names one file per exported
// table (two voucher files, one for each half-year, and the account file);
// data files are tab-separated, every field followed by a tab, no title line.

#include "sampledata/file_writers.h"
#include "sampledata/text_file.h"

#include <memory>

namespace ad::sampledata {

namespace {

class LangchaoWriter : public BookSink {
public:
    explicit LangchaoWriter(const QString &dir) : m_dir(dir), m_encoder("GB18030") {}

    void begin(const Books &b) override
    {
        m_books = &b;
        // The two-digit year with its leading zero: 2023 gives 123 and then "23", so the first
        // file is PZ230001.TXT.
        const std::string yy = std::to_string(b.year % 100 + 100).substr(1);
        m_voucherFiles = {"PZ" + yy + "0001.TXT", "PZ" + yy + "0002.TXT"};
        const std::string accountFile = "KM" + yy + "0001.TXT";
        // The third voucher name is only handed to the guide, which lists it under the
        // MissingExport variant; no file is opened for it.
        writeGuide(accountFile, "PZ" + yy + "0003.TXT");

        auto km = open(accountFile);
        // Puts the openings in the order of the accounts, so the loop below can use one index for
        // both. Accounts without an opening keep a default entry.
        std::vector<Opening> openings(b.accounts.size());
        for (const auto &o : b.openings)
            openings[size_t(b.accountIndex(o.account))] = o;
        for (size_t i = 0; i < b.accounts.size(); ++i) {
            const Account &a = b.accounts[i];
            km->text(b.shownCode(a.code)).text(a.name).raw(std::to_string(a.level)).text(a.direction).text(a.type)
                .text(a.leaf ? "1" : "0").money(openings[i].debit).money(openings[i].credit);
            km->endLine();
        }
        km->close();
    }

    void voucher(const Voucher &v) override
    {
        // Periods 1 to 6 give 0, periods 7 to 12 give 1.
        const int half = v.period <= 6 ? 0 : 1;
        // The first voucher of a half-year opens its file, after the previous one is closed. Only
        // one voucher file is open at a time, so vouchers must not go back to an earlier half.
        if (!m_pz || half != m_half) {
            if (m_pz)
                m_pz->close();
            m_half = half;
            m_pz = open(m_voucherFiles[size_t(half)]);
        }
        const Books &b = *m_books;
        const std::string number = v.numberText();
        // Line numbers start again at 1 for each voucher.
        int lineNo = 0;
        for (const auto &l : v.lines) {
            const Account &a = b.accounts[size_t(l.account)];
            m_pz->raw(v.date).text(v.type).text(number).raw(std::to_string(++lineNo)).text(b.shownCode(a.code))
                .text(a.name).text(v.summary).money(l.debit).money(l.credit);
            // A negative unit means the line has none. Two empty fields are written in that case,
            // so a line keeps its eleven fields and the columns do not shift.
            if (l.unit >= 0)
                m_pz->text(b.units[size_t(l.unit)].code).text(b.units[size_t(l.unit)].name);
            else
                m_pz->text("").text("");
            m_pz->endLine();
        }
    }

    void finish() override
    {
        // Null when no voucher arrived, in which case there is nothing to close.
        if (m_pz)
            m_pz->close();
    }

private:
    QString m_dir;
    // The text files are built on this encoder, so it is declared before m_pz and outlives it.
    TextEncoder m_encoder;
    const Books *m_books = nullptr;
    std::vector<std::string> m_voucherFiles;
    std::unique_ptr<TextFile> m_pz;
    // No half-year chosen yet; -1 differs from both values that voucher() computes.
    int m_half = -1;

    std::unique_ptr<TextFile> open(const std::string &name)
    {
        TextFile::Style style;
        // Puts a tab after the last field of a line too, which readers of the data files count on.
        style.trailingDelimiter = true;
        return std::make_unique<TextFile>(m_dir + "/" + clientFileName(*m_books, QString::fromStdString(name)),
                                          m_encoder, style);
    }

    // Layout 1: code, file, title. Layout 2: number, code, file, "#1", title.
    // The guide names the files in upper case whatever their spelling on disk.
    void writeGuide(const std::string &accountFile, const std::string &missingFile)
    {
        struct Entry {
            std::string code, file, title;
        };
        std::vector<Entry> entries = {{"LSPZK1", m_voucherFiles[0], "凭证库（上半年）"},
                                      {"LSPZK1", m_voucherFiles[1], "凭证库（下半年）"},
                                      {"LSKMZD", accountFile, "科目字典"}};
        // Adds a fourth entry whose file does not exist in the folder, as when a client hands over
        // an incomplete export.
        if (m_books->has(MissingExport))
            entries.push_back({"LSPZK1", missingFile, "凭证库（补充）"});
        TextFile guide(m_dir + "/" + clientFileName(*m_books, "LSTABLE.TXT"), m_encoder, {});
        int n = 0;
        for (const auto &e : entries) {
            // Layout 2 puts a running number first and "#1" fourth, as in 1, LSPZK1, PZ230001.TXT,
            // #1, title. The mark then lies behind the third tab, by which a reader can tell the
            // layouts apart.
            if (m_books->has(Layout2))
                guide.raw(std::to_string(++n)).raw(e.code).raw(e.file).raw("#1").text(e.title);
            else
                guide.raw(e.code).raw(e.file).text(e.title);
            guide.endLine();
        }
        guide.close();
    }
};

}  // namespace

std::unique_ptr<BookSink> makeLangchaoWriter(const QString &dir)
{
    return std::make_unique<LangchaoWriter>(dir);
}

}  // namespace ad::sampledata
