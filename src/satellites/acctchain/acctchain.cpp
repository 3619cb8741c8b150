/*
 * Joins a package's per-parent account tables into one chart and gathers opening balances per year
 * and from the ledgers. Button1Click drives the run: findFolders settles the package and account
 * folders, detailYears, zsetncye and zsetncye1 read names and balances, and writeOpenings puts the
 * balances into tables shaped like a model table. Output goes through one StagedFiles object until
 * publish is called, so the checks and refusals have to come before that call. A bad value or file
 * name travels up as a SourceError and ends as a failed Report, while a file unreadable as a table
 * only lands in a list of skipped names.
 */
#include "satellites/acctchain/acctchain.h"

#include "platform/sources/data_source.h"
#include "platform/sources/dbase_source.h"
#include "platform/sys/client_file.h"
#include "satellites/common/dbf_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ad::satellites::acctchain {

namespace {

// Compared with the whole trimmed voucher number, so a row whose text merely contains these words
// is not taken.
const QString BroughtForward = QStringLiteral("上期结存");

// Reports whole percent, rounded down: 3 of 8 gives 37. The test on total keeps an empty list from
// dividing by zero.
void step(const Progress &progress, int done, int total)
{
    if (progress && total > 0)
        progress(done * 100 / total);
}

QStringList filesOf(const QString &folder)
{
    return entriesOf(folder);
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// The account code of a detail file: the name before its first "." and
// what follows it less the last two characters (the year, or "mx").
QString detailCode(const QString &name)
{
    // Traced: "101.197" gives "101" plus "197" less "97", so account 1011; "102.0197" gives 10201,
    // and "101.01mx" gives 10101.
    const int dot = name.indexOf('.');
    if (dot < 0)
        return {};
    // chopped must not be asked for more characters than there are: "101.5" has one after the dot,
    // so qMin takes off 1 and not 2.
    return name.left(dot) + name.mid(dot + 1).chopped(qMin(2, int(name.size() - dot - 1)));
}

// The balance stays as the trimmed bytes of the field, so what is written later is the stored
// figure and not one that went through a double. The date stays text too; in the yyyymmdd form it
// sorts in time order.
struct DetailRow {
    QString number, date;
    QByteArray balance;
    qint64 record = 0;  // from 1, for messages
};

// Finds the columns by name, then keeps the rows whose voucher number is the brought-forward text,
// in file order. Both callers rely on that order: zsetncye takes the first row, zsetncye1 the
// later of two with equal dates.
QVector<DetailRow> broughtForward(const QString &file)
{
    sources::DbfRecords records(file);
    int number = -1, date = -1, balance = -1;
    for (int i = 0; i < records.columns().size(); ++i) {
        const QString n = records.columns()[i].name;
        if (n == QStringLiteral("凭证号数"))
            number = i;
        else if (n == QStringLiteral("日期"))
            date = i;
        else if (n == QStringLiteral("余额"))
            balance = i;
    }
    QVector<DetailRow> rows;
    // Without a voucher number or balance column the file counts as one with nothing brought
    // forward, not as an error. A missing date column is tolerated and leaves the dates empty.
    if (number < 0 || balance < 0)
        return rows;
    // Cuts one column out of the raw record by its offset and width; trimming drops the padding of
    // the fixed-width field.
    const auto bytes = [&](const char *r, int i) {
        return QByteArray(r + records.offsets()[i], records.columns()[i].size).trimmed();
    };
    qint64 record = 0;
    while (const char *r = records.next()) {
        // Counted before the filter, so a message names the record's place among those read and
        // not its place among the rows kept.
        ++record;
        const QString n = records.decode(bytes(r, number)).trimmed();
        if (n == BroughtForward)
            rows.push_back({n, date >= 0 ? QString::fromLatin1(bytes(r, date)) : QString(), bytes(r, balance), record});
    }
    return rows;
}

// A balance brought forward that is no number ("****" where the package's
// figure did not fit) is refused by name: taken as 0 it would vanish.
void checkBalance(const DetailRow &row, const QString &file)
{
    // An empty balance passes here; nonZero drops it later, because empty text does not convert.
    bool ok = false;
    row.balance.toDouble(&ok);
    if (!row.balance.isEmpty() && !ok)
        throw sources::SourceError(QStringLiteral("%1第%2条记录的字段余额的值%3不是数字，没有生成任何余额表。")
                                       .arg(file)
                                       .arg(row.record)
                                       .arg(QString::fromLatin1(row.balance)));
}

// Anything under half a hundredth counts as zero: "0.004" is dropped, "-20.5" is kept. Text that
// is no number also gives false, so checkBalance has to run first or such a balance would be lost
// without a word.
bool nonZero(const QByteArray &balance)
{
    bool ok = false;
    const double v = balance.toDouble(&ok);
    return ok && std::abs(v) >= 0.005;
}

// A table of openings with the structure of the model; a balance that does
// not fit its field is refused, named by its detail file and record.
qint64 writeOpenings(const QString &path, const QString &model, const QVector<Opening> &openings)
{
    const DbfLayout layout = dbfLayout(model);
    int kmbh = fieldIndex(layout.fields, "KMBH"), ncye = fieldIndex(layout.fields, "NCYE");
    // A model without the expected names is used by position: the code goes to the first column,
    // the balance to the second, or to the first if there is only one.
    if (kmbh < 0)
        kmbh = 0;
    if (ncye < 0)
        ncye = layout.fields.size() > 1 ? 1 : 0;
    // The date handed to the writer comes from the model and not from the clock, so a second run
    // on the same input can give identical files.
    sources::DbfWriter out(path, layout.fields, layout.lastUpdate);
    std::string record;
    for (const Opening &o : openings) {
        // Starting from blanks leaves the model's other columns empty in the new row.
        record.assign(size_t(out.recordLength()), ' ');
        // The callback only words the place for the refusal message; the origin kept in Opening
        // lets it name the detail file and record instead of the table being written.
        setField(layout.fields, record, kmbh, fitChecked(layout.fields[size_t(kmbh)], o.kmbh.toStdString(), 'C', [&] {
                     return QStringLiteral("%1第%2条记录的科目编号").arg(o.file).arg(o.record);
                 }));
        setField(layout.fields, record, ncye,
                 fitChecked(layout.fields[size_t(ncye)], o.ncye.toStdString(), 'N', [&] {
                     return QStringLiteral("%1第%2条记录的字段余额").arg(o.file).arg(o.record);
                 }));
        out.appendRecord(record.data());
    }
    // The caller copies the table as soon as this returns, so it has to be complete on disk by
    // then.
    out.close();
    return out.rows();
}

// Empty text fails as well, so a name whose code part comes out empty is refused and not written
// as an account without a code.
bool allDigits(const QString &text)
{
    static const QRegularExpression digits("^\\d+$");
    return digits.match(text).hasMatch();
}

// A name that reads as a number but is not account code "." year (digits
// only): taken as it reads, "101.1e99" would be year 99 of account "1011e".
void refuseOddDetailName(const QString &name, const QString &code)
{
    throw sources::SourceError(QStringLiteral("明细文件名%1不是“科目编号.年度”的形式（科目编号%2和两位年度都应是数字），"
                                              "没有生成任何余额表。")
                                   .arg(name, code));
}

// The rows brought forward of a detail file. A file that cannot be read as a
// table (cut short, damaged) is passed over, as the package's tool passes it
// over, and named in *skipped; what is no plain file (a link, a FIFO) is
// refused.
bool readBroughtForward(const QString &folder, const QString &name, QVector<DetailRow> *rows, QStringList *skipped)
{
    // Stands outside the try on purpose: thrown inside, this refusal would be caught below and the
    // file merely skipped.
    if (const QString problem = sys::clientFileProblem(folder + "/" + name); !problem.isEmpty())
        throw sources::SourceError(problem);
    try {
        *rows = broughtForward(folder + "/" + name);
        return true;
    } catch (const sources::SourceError &e) {
        // The list is optional; without it the file is still passed over, only not named.
        if (skipped)
            *skipped << name;
        return false;
    }
}

// Where chaining starts and the package folder around it.
struct Folders {
    QString account, package;
    QString chosen;  // the account folder when the user named it himself
    // Set when the package folder or its ZHANG folder itself was chosen, or found automatically;
    // Button1Click then copies the models and journals into place first.
    bool prepare = false;
};

// Gives no result only when the automatic search finds nothing. For a chosen path, "/a/p/ZHANG" or
// "/a/p" holding a ZHANG gives package "/a/p" with preparation; "/a/p/ZHANG/x" gives account
// folder "/a/p/ZHANG" without it; a path with no ZHANG in or below it is itself the account
// folder.
std::optional<Folders> findFolders(const QString &chosen, bool automatic)
{
    Folders f;
    if (automatic) {
        f.package = automaticFolder(packageFolders());
        if (f.package.isEmpty())
            return std::nullopt;
        f.prepare = true;
    } else {
        // A folder given relative to the current one stays so: its absolute
        // name may not be spelled in a QString (bytes that are not UTF-8).
        const QString clean = QDir::cleanPath(QDir::isRelativePath(chosen) ? chosen : QDir(chosen).absolutePath());
        const QStringList parts = clean.split('/');
        int zhang = -1;
        // There is no break, so the last matching part wins: in "/ZHANG/old/ZHANG" the inner
        // folder is the account folder.
        for (int i = 0; i < parts.size(); ++i)
            if (parts[i].compare("ZHANG", Qt::CaseInsensitive) == 0)
                zhang = i;
        if (zhang < 0 && !findIgnoringCase(parts.join('/'), "ZHANG").isEmpty()) {
            // The package folder itself was chosen.
            f.package = parts.join('/');
            f.prepare = true;
        } else if (zhang < 0) {
            f.account = f.chosen = parts.join('/');
        } else if (zhang == parts.size() - 1) {
            f.package = parts.mid(0, zhang).join('/');
            f.prepare = true;
        } else {
            f.account = parts.mid(0, zhang + 1).join('/');
        }
        // Where only the account folder is known, the package is the folder around it.
        if (f.package.isEmpty() && !f.account.isEmpty())
            f.package = QFileInfo(f.account).absolutePath();
        if (f.package.isEmpty())
            f.package = QStringLiteral("/");
    }
    // Looked up without regard to case, so a package whose folder is spelled "zhang" works as
    // well.
    if (f.prepare)
        f.account = pathIgnoringCase(f.package, "ZHANG");
    return f;
}

} // namespace

QStringList packageFolders() { return {"ZHANG", "ZHENG", "jiuzhang", "BIAO"}; }

// The cut lies at 90: "90" is 1990 and "89" is 2089. Text that is no number converts to 0 and
// would read as 2000, so callers pass two digits.
int fullYear(const QString &yy)
{
    const int y = yy.toInt();
    return y >= 90 ? 1900 + y : 2000 + y;
}

QStringList detailYears(const QString &folder)
{
    QStringList years;
    static const QRegularExpression twoDigits("^\\d\\d$");
    // Stricter than isNumber: "101.1e99" and "101.5" both read as numbers but fail here, and the
    // run is refused. Names that are no number, such as "kmsrc.dbf", were already passed over.
    static const QRegularExpression detail("^\\d+\\.\\d{2,}$");
    for (const QString &name : filesOf(folder)) {
        if (!name.contains('.') || !isNumber(name))
            continue;
        if (!detail.match(name).hasMatch())
            refuseOddDetailName(name, detailCode(name));
        const QString yy = name.right(2);
        if (twoDigits.match(yy).hasMatch() && !years.contains(yy))
            years << yy;
    }
    // Sorted by the full year; sorted as text, "00" would come before "98".
    std::sort(years.begin(), years.end(), [](const QString &a, const QString &b) { return fullYear(a) < fullYear(b); });
    return years;
}

// Takes the first row brought forward of each matching file and leaves out balances of zero.
// *exists turns true on a matching name alone, so a year whose balances are all zero or unreadable
// still gets its tables, just empty.
QVector<Opening> zsetncye(const QString &folder, const QString &yy, bool *exists, QStringList *skipped)
{
    QVector<Opening> out;
    *exists = false;
    for (const QString &name : filesOf(folder)) {
        if (!name.contains('.') || !name.endsWith(yy) || !isNumber(name))
            continue;
        *exists = true;
        // Checked here too, because this function can be called without detailYears having looked
        // at the names first.
        if (!allDigits(detailCode(name)))
            refuseOddDetailName(name, detailCode(name));
        QVector<DetailRow> rows;
        if (!readBroughtForward(folder, name, &rows, skipped))
            continue;
        if (!rows.isEmpty()) {
            // Only the first row counts, so a bad balance in a later one does not stop the run.
            checkBalance(rows.first(), name);
            if (nonZero(rows.first().balance))
                out.push_back({detailCode(name), rows.first().balance, name, rows.first().record});
        }
    }
    return out;
}

// Like zsetncye but for ledger files: the name ends in "mx" instead of a year, and the latest row
// counts instead of the first. "101.01mx" is account 10101; "1e5.mx" reads as a number but is
// refused because its code is not all digits.
QVector<Opening> zsetncye1(const QString &folder, QStringList *skipped)
{
    QVector<Opening> out;
    for (const QString &name : filesOf(folder)) {
        if (!name.contains('.') || !name.endsWith("mx", Qt::CaseInsensitive))
            continue;
        const QString code = detailCode(name);
        if (!isNumber(code))
            continue;
        if (!allDigits(code))
            refuseOddDetailName(name, code);
        QVector<DetailRow> rows;
        if (!readBroughtForward(folder, name, &rows, skipped) || rows.isEmpty())
            continue;
        // The latest row brought forward; of one day, the later one.
        const DetailRow *latest = &rows.first();
        // Dates compare as text: "19980101" beats "19970101" wherever it stands in the file. With
        // no date column all dates are empty and equal, so the last row wins.
        for (const DetailRow &r : rows)
            if (r.date >= latest->date)
                latest = &r;
        checkBalance(*latest, name);
        if (nonZero(latest->balance))
            out.push_back({code, latest->balance, name, latest->record});
    }
    return out;
}

Report Button1Click(const QString &chosen, bool automatic, const Progress &progress)
{
    // Comes back empty only in automatic mode; a chosen folder always gives some pair of folders,
    // whose existence is checked further down.
    const auto folders = findFolders(chosen, automatic);
    if (!folders)
        return Report::failed(QStringLiteral("路径不能自动寻找"));
    const QString package = folders->package, account = folders->account;
    // Everything is written under new names and put in place at the end:
    // a run that stops leaves the package as it found it.
    StagedFiles staged(package, folders->chosen);
    try {
        Report r;
        QStringList notes;
        const QString zheng = subfolder(package, "ZHENG");
        const QString jiuzhang = subfolder(package, "jiuzhang");
        const QString packageModel = pathIgnoringCase(package, "kmsrc.dbf");
        if (folders->prepare) {
            subfolder(package, "ZHANG");
            if (!QFileInfo(account).isDir())
                return Report::failed(QStringLiteral("找不到科目文件夹ZHANG：%1").arg(account));
            // A missing jiuzhang or ZHENG only leaves out the copies meant for it at this point;
            // ZHENG is demanded later, jiuzhang is not.
            const bool work = QFileInfo(jiuzhang).isDir(), results = QFileInfo(zheng).isDir();
            if (QFileInfo(packageModel).isFile()) {
                staged.copy(packageModel, pathIgnoringCase(account, "kmSRC.dbf"));
                if (work)
                    staged.copy(packageModel, pathIgnoringCase(jiuzhang, "kmSRC.dbf"));
            }
            const QString openingSource = pathIgnoringCase(package, "ZkmNCYESRC.dbf");
            if (work && QFileInfo(openingSource).isFile())
                staged.copy(openingSource, pathIgnoringCase(jiuzhang, "ZKMNCYESRC.dbf"));
            for (const char *journal : {"FKRJZ.dbf", "XJRJZ.dbf", "JHRJZ.dbf", "XHRJZ.dbf"})
                // Whatever stands under the name is copied or refused by name.
                if (const QString from = pathIgnoringCase(account, journal); results && !findIgnoringCase(account, journal).isEmpty()) {
                    staged.copy(from, pathIgnoringCase(zheng, journal));
                    // The -1 stands where the other entries give a row count, since a journal is
                    // copied without counting its records.
                    r.files.push_back({pathIgnoringCase(zheng, journal), {}, -1});
                }
            // Asked only of a prepared run; an account folder chosen elsewhere does not need a
            // BIAO beside it.
            if (!QFileInfo(pathIgnoringCase(package, "BIAO")).isDir())
                return Report::failed(QStringLiteral("(zb)"));
        }
        // The account folder is read below the package unless the user named it.
        if (account != folders->chosen)
            if (const QString problem = sys::subfolderProblem(account); !problem.isEmpty())
                throw sources::SourceError(problem);
        if (!QFileInfo(account).isDir())
            return Report::failed(QStringLiteral("找不到科目文件夹：%1").arg(account));
        if (findIgnoringCase(account, "kmqd.dbf").isEmpty())
            return Report::failed(QStringLiteral("找不到kmqd.dbf"));
        // Prepared, the account folder's model is the package's one just copied.
        const QString accountModel = folders->prepare && QFileInfo(packageModel).isFile()
            ? packageModel
            : pathIgnoringCase(account, "kmsrc.dbf");
        if (!QFileInfo(accountModel).isFile())
            return Report::failed(QStringLiteral("找不到科目表模型kmsrc.dbf：%1").arg(account));
        if (!QFileInfo(zheng).isDir())
            return Report::failed(QStringLiteral("找不到凭证文件夹ZHENG：%1").arg(zheng));
        // The package's own model comes first, the one in jiuzhang is the fallback.
        QString openingModel = pathIgnoringCase(package, "ZkmNCYESRC.dbf");
        if (!QFileInfo(openingModel).isFile())
            openingModel = pathIgnoringCase(jiuzhang, "ZkmNCYESRC.dbf");
        if (!QFileInfo(openingModel).isFile())
            return Report::failed(QStringLiteral("找不到余额表模型ZkmNCYESRC.dbf：%1").arg(package));

        // The chart: the first level, then each parent's file, codes made
        // whole where a file holds only the last two characters.
        const DbfLayout layout = dbfLayout(accountModel);
        int codeField = fieldIndex(layout.fields, QStringLiteral("科目编号"));
        if (codeField < 0)
            codeField = 0;
        const QString km = staged.stage(pathIgnoringCase(account, "km.dbf"));
        sources::DbfWriter chart(km, layout.fields, layout.lastUpdate);
        QVector<sources::OriginRun> origins;
        // Appends one account file to the chart. A differing structure is noted for the final
        // message and does not stop the run; an empty edit copies the records as they are. The
        // origins pile up in the order of the chart's rows, so calls must follow the order wanted
        // there.
        const auto append = [&](const QString &name, const std::function<void(std::string &)> &edit) {
            const Appended appended = appendTable(chart, account + "/" + name, edit);
            origins += appended.origins;
            if (!appended.differences.isEmpty())
                notes << QStringLiteral("%1与kmsrc.dbf的结构不同，已按列的顺序追加到km.dbf：\n  ").arg(name)
                             + appended.differences.join(QStringLiteral("\n  "));
        };
        // The first level goes in before the loop. The loop does not add it again, because "kmqd"
        // is no number.
        append(findIgnoringCase(account, "kmqd.dbf"), {});
        const QStringList files = filesOf(account);
        for (int i = 0; i < files.size(); ++i) {
            step(progress, i, files.size());
            const QString &name = files[i];
            if (!name.endsWith(".DBF", Qt::CaseInsensitive))
                continue;
            // Only files named by a number are parents' files: "101.DBF" is chained, while models
            // and results in the same folder, such as kmsrc.dbf or km.dbf, are left out.
            bool isCode = false;
            const QString code = name.chopped(4);
            code.toLongLong(&isCode);
            if (!isCode)
                continue;
            // Declared inside the loop so that both start afresh for each file; the edit below
            // keeps them from record to record.
            bool suffixes = false;
            qint64 number = 0;
            append(name, [&](std::string &record) {
                const std::string_view value = fieldBytes(layout.fields, record, codeField);
                // A copy of the bytes, needed because value only points into the record that
                // setField is about to overwrite.
                const QByteArray own = QByteArray(value.data(), qsizetype(value.size())).trimmed();
                // The first record decides for the whole file. In 101.DBF a first code "01" makes
                // the records 10101, 10102; in 102.DBF a first code "10201" leaves them unchanged.
                if (++number == 1)
                    suffixes = own.size() == 2;
                if (suffixes)
                    setField(layout.fields, record, codeField,
                             fitChecked(layout.fields[size_t(codeField)], code.toStdString() + own.toStdString(), 'C', [&] {
                                 return QStringLiteral("%1第%2条记录的科目编号（%3加上%4）")
                                     .arg(name)
                                     .arg(number)
                                     .arg(code, QString::fromLatin1(own));
                             }));
            });
        }
        // Closed before the copy into ZHENG is taken, so that the copy holds the finished table.
        chart.close();
        const QString zhengKm = pathIgnoringCase(zheng, "km.dbf");
        staged.copy(km, zhengKm);
        // The conversion names each account by the file and record it copies.
        sources::RecordOrigins::write(staged.stage(sources::RecordOrigins::fileBeside(zhengKm)), chart.rows(), origins);
        r.files.push_back({zhengKm, {}, chart.rows()});

        // Openings per year of the detail files, then from the ledgers.
        QStringList written;
        // Copies a finished work table to its name in ZHENG and reports it. The name is remembered
        // in capitals, as the search for old results compares it that way.
        const auto result = [&](const QString &work, const QString &name, qint64 rows) {
            const QString target = pathIgnoringCase(zheng, name);
            staged.copy(work, target);
            r.files.push_back({target, {}, rows});
            written << QFileInfo(target).fileName().toUpper();
        };
        QStringList skipped;
        if (QFileInfo(jiuzhang).isDir()) {
            for (const QString &yy : detailYears(jiuzhang)) {
                bool exists = false;
                const QVector<Opening> openings = zsetncye(jiuzhang, yy, &exists, &skipped);
                if (!exists)
                    continue;
                // The years share one work table name, so both copies are taken within the same
                // turn, before the next year is written.
                const QString work = staged.stage(pathIgnoringCase(jiuzhang, "ZkmNCYE.dbf"));
                const qint64 rows = writeOpenings(work, openingModel, openings);
                // For "97" the two names are 1997NCYE.dbf and BB119701.dbf, with the same rows in
                // both.
                result(work, QStringLiteral("%1NCYE.dbf").arg(fullYear(yy)), rows);
                result(work, "BB11" + yy + "01.dbf", rows);
            }
        }
        // The ledgers' openings belong to no single year, so their tables carry none in the name;
        // they are written even when no ledger gives a balance.
        const QString work = staged.stage(pathIgnoringCase(account, "ZkmNCYE.dbf"));
        const qint64 rows = writeOpenings(work, openingModel, zsetncye1(account, &skipped));
        result(work, "NCYE.dbf", rows);
        result(work, "BB11.dbf", rows);
        // The step that puts the staged files in place. The returns and refusals above leave
        // without reaching it.
        staged.publish();
        step(progress, 1, 1);

        QStringList stale;
        // Matches names with four digits after BB11, such as BB119901.dbf, but not BB11.dbf, which
        // this run has just written. Old tables are named in the message, not deleted.
        static const QRegularExpression bb11("^BB11\\d{4}\\.DBF$", QRegularExpression::CaseInsensitiveOption);
        for (const QString &name : filesOf(zheng))
            if (bb11.match(name).hasMatch() && !written.contains(name.toUpper()))
                stale << name;
        // Skipped files, old tables and structure notes extend the message, but the run still
        // counts as completed.
        r.message = QStringLiteral("科目串联完成");
        // The package's tool passes such files over; their balances are missing.
        if (!skipped.isEmpty())
            r.message += QStringLiteral("\n已跳过不完整的文件（无法读出余额，其年初余额没有计入）：") + skipped.join(QStringLiteral("、"));
        if (!stale.isEmpty())
            r.message += QStringLiteral("\n下列文件不是本次生成的（没有该年度的明细文件），内容为以前的结果：") + stale.join(QStringLiteral("、"));
        if (!notes.isEmpty())
            r.message += "\n" + notes.join('\n');
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message() + QStringLiteral("\n没有生成或改动任何文件。"));
    }
}

} // namespace ad::satellites::acctchain
