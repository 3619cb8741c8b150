/*
 * Each factory throws SampleDataError with its format's short word instead of returning a sink, so
 * no book data is ever passed on.
 */
#include "sampledata/file_writers.h"
namespace ad::sampledata {
std::unique_ptr<BookSink> makeDbaseWriter(const QString &) { throw SampleDataError("dbase"); }
std::unique_ptr<BookSink> makeTextWriter(const QString &) { throw SampleDataError("text"); }
std::unique_ptr<BookSink> makeLangchaoWriter(const QString &) { throw SampleDataError("lc"); }
std::unique_ptr<BookSink> makeJiuzhangWriter(const QString &) { throw SampleDataError("jz"); }
}
