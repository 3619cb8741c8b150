/*
 * Fills one table row by row through chained setters that address fields by index; endRow finishes
 * a row and close finishes the file. The constructor, the setters and close run their work through
 * guard, which turns a SourceError into a SampleDataError with the same message.
 */
#pragma once
// The platform's dBASE writer with the generator's cached GBK encoder, its
// errors as SampleDataError.

#include "platform/sources/data_source.h"
#include "platform/sources/dbf_writer.h"
#include "sampledata/sample_books.h"
#include "sampledata/text_encoder.h"

namespace ad::sampledata {

using DbfField = sources::DbfField;

class DbfFile {
public:
    DbfFile(const QString &path, const std::vector<DbfField> &fields, TextEncoder &gbk, int year, int month, int day)
        : m_gbk(gbk)
    {
        guard([&] { m_writer = std::make_unique<sources::DbfWriter>(path, fields, year, month, day); });
    }
    DbfFile &text(int field, const std::string &utf8)
    {
        return guard([&] { m_writer->text(field, m_gbk(utf8)); });
    }
    DbfFile &money(int field, qint64 cents)
    {
        return guard([&] { m_writer->money(field, cents); });
    }
    DbfFile &number(int field, qint64 value)
    {
        return guard([&] { m_writer->number(field, value); });
    }
    DbfFile &date(int field, const std::string &yyyymmdd)
    {
        return guard([&] { m_writer->date(field, yyyymmdd); });
    }
    void endRow() { m_writer->endRow(); }
    void close()
    {
        guard([&] { m_writer->close(); });
    }
    int rows() const { return m_writer->rows(); }

private:
    // Returns the object itself so that each setter can pass the result straight on and calls can
    // be chained.
    template <typename F>
    DbfFile &guard(F &&f)
    {
        try {
            f();
        } catch (const sources::SourceError &e) {
            throw SampleDataError(e.message());
        }
        return *this;
    }

    // Held by reference, so the encoder must outlive this object; several files can share one
    // encoder and its cache.
    TextEncoder &m_gbk;
    std::unique_ptr<sources::DbfWriter> m_writer;
};

}  // namespace ad::sampledata
