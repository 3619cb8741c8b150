// sampledata --seed N --size tiny|small|large|LINES --format dbase|text|sqlite|lc|jz
//            --out DIR [--variant NAME[,NAME…]] [--year YYYY]

#include "sampledata/sample_books.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

using namespace ad::sampledata;

namespace {

// Held as UTF-8 bytes, so both places that print it go through QString::fromUtf8. It goes to
// stdout for --help and to stderr after an error message.
const char *kUsage =
    "用法：sampledata --seed N --size tiny|small|large|行数 --format dbase|text|sqlite|lc|jz --out 文件夹\n"
    "                 [--variant 变体[,变体…]] [--year 年度]\n"
    "变体：separators uniform leading-blank unbalanced next-year credit-opening both-sided\n"
    "      no-type lowercase missing-export layout2 parent-posting own-layout negative\n";

}  // namespace

// Exit status is 0 after help or a finished run and 2 for a SampleDataError; an exception of
// another type is not caught here.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    Options options;
    Format format = Format::Dbase;
    QString dir;
    bool haveFormat = false;
    QStringList variants;
    try {
        for (int i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            if (a == "--help" || a == "-h") {
                out << QString::fromUtf8(kUsage);
                return 0;
            }
            // Options other than help come in pairs, so the value must exist before the index
            // moves on. An unknown word in last place is therefore reported as lacking a value.
            if (i + 1 >= args.size())
                throw SampleDataError(QStringLiteral("参数 %1 缺少取值").arg(a));
            const QString v = args[++i];
            if (a == "--seed") {
                options.seed = parseSeed(v);
            } else if (a == "--size") {
                options.lines = parseSize(v);
            } else if (a == "--format") {
                format = parseFormat(v);
                haveFormat = true;
            } else if (a == "--out") {
                dir = v;
            } else if (a == "--variant") {
                // Kept as typed until the loop ends, so repeated --variant options add up instead
                // of replacing one another.
                variants << v;
            } else if (a == "--year") {
                bool ok = false;
                options.year = v.toInt(&ok);
                if (!ok || options.year < 1990 || options.year > 2099)
                    throw SampleDataError(QStringLiteral("年度应在 1990 至 2099 之间：%1").arg(v));
            } else {
                throw SampleDataError(QStringLiteral("不认识的参数：%1").arg(a));
            }
        }
        // format already holds Dbase as its starting value, so the flag is what tells a chosen
        // format from an omitted one. Seed, size, variants and year may be left out.
        if (!haveFormat || dir.isEmpty())
            throw SampleDataError(QStringLiteral("必须给出 --format 和 --out"));
        options.variants = parseVariants(variants);

        QElapsedTimer timer;
        timer.start();
        const Oracle o = generateFolder(options, format, dir);
        // elapsed() counts milliseconds: 1234 is divided to 1.234 and shown as 1.23.
        out << QStringLiteral("已生成 %1 格式：凭证 %2 张，分录 %3 行，往来 %4 行，产成品 %5 行，用时 %6 秒\n")
                   .arg(formatName(format))
                   .arg(o.summary.vouchers)
                   .arg(o.summary.lines)
                   .arg(o.summary.wlkLines)
                   .arg(o.summary.goodsLines)
                   .arg(timer.elapsed() / 1000.0, 0, 'f', 2);
        return 0;
    } catch (const SampleDataError &e) {
        err << e.message() << "\n" << QString::fromUtf8(kUsage);
        return 2;
    }
}
