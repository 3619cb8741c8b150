#include "satellites/acctchain/acctchain.h"

#include "platform/sources/dbase_source.h"
#include "satellites/common/dbf_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ad::satellites::acctchain {

namespace {

const QString BroughtForward = QStringLiteral("上期结存");

void step(const Progress &progress, int done, int total)
{
    if (progress && total > 0)
        progress(done * 100 / total);
}

QStringList filesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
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
    const int dot = name.indexOf('.');
    if (dot < 0)
        return {};
    return name.left(dot) + name.mid(dot + 1).chopped(qMin(2, int(name.size() - dot - 1)));
}

struct DetailRow {
    QString number, date;
    QByteArray balance;
};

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
    if (number < 0 || balance < 0)
        return rows;
    const auto bytes = [&](const char *r, int i) {
        return QByteArray(r + records.offsets()[i], records.columns()[i].size).trimmed();
    };
    while (const char *r = records.next()) {
        const QString n = records.decode(bytes(r, number)).trimmed();
        if (n == BroughtForward)
            rows.push_back({n, date >= 0 ? QString::fromLatin1(bytes(r, date)) : QString(), bytes(r, balance)});
    }
    return rows;
}

bool nonZero(const QByteArray &balance)
{
    bool ok = false;
    const double v = balance.toDouble(&ok);
    return ok && std::abs(v) >= 0.005;
}

// A table of openings with the structure of the model.
qint64 writeOpenings(const QString &path, const QString &model, const QVector<Opening> &openings)
{
    const DbfLayout layout = dbfLayout(model);
    int kmbh = fieldIndex(layout.fields, "KMBH"), ncye = fieldIndex(layout.fields, "NCYE");
    if (kmbh < 0)
        kmbh = 0;
    if (ncye < 0)
        ncye = layout.fields.size() > 1 ? 1 : 0;
    sources::DbfWriter out(path, layout.fields, layout.lastUpdate);
    std::string record;
    for (const Opening &o : openings) {
        record.assign(size_t(out.recordLength()), ' ');
        setField(layout.fields, record, kmbh,
                 sources::fitField(layout.fields[size_t(kmbh)], o.kmbh.toStdString(), 'C'));
        setField(layout.fields, record, ncye, sources::fitField(layout.fields[size_t(ncye)], o.ncye.toStdString(), 'N'));
        out.appendRecord(record.data());
    }
    out.close();
    return out.rows();
}

// Where chaining starts and the package folder around it.
struct Folders {
    QString account, package;
    bool prepare = false;
};

std::optional<Folders> findFolders(const QString &chosen, bool automatic)
{
    Folders f;
    if (automatic) {
        f.package = automaticFolder(packageFolders());
        if (f.package.isEmpty())
            return std::nullopt;
        f.prepare = true;
    } else {
        const QStringList parts = QDir::cleanPath(QDir(chosen).absolutePath()).split('/');
        int zhang = -1;
        for (int i = 0; i < parts.size(); ++i)
            if (parts[i].compare("ZHANG", Qt::CaseInsensitive) == 0)
                zhang = i;
        if (zhang < 0 && !findIgnoringCase(parts.join('/'), "ZHANG").isEmpty()) {
            // The package folder itself was chosen.
            f.package = parts.join('/');
            f.prepare = true;
        } else if (zhang < 0) {
            f.account = parts.join('/');
        } else if (zhang == parts.size() - 1) {
            f.package = parts.mid(0, zhang).join('/');
            f.prepare = true;
        } else {
            f.account = parts.mid(0, zhang + 1).join('/');
        }
        if (f.package.isEmpty() && !f.account.isEmpty())
            f.package = QFileInfo(f.account).absolutePath();
        if (f.package.isEmpty())
            f.package = QStringLiteral("/");
    }
    if (f.prepare)
        f.account = pathIgnoringCase(f.package, "ZHANG");
    return f;
}

} // namespace

QStringList packageFolders() { return {"ZHANG", "ZHENG", "jiuzhang", "BIAO"}; }

int fullYear(const QString &yy)
{
    const int y = yy.toInt();
    return y >= 90 ? 1900 + y : 2000 + y;
}

QStringList detailYears(const QString &folder)
{
    QStringList years;
    static const QRegularExpression twoDigits("^\\d\\d$");
    for (const QString &name : filesOf(folder)) {
        const QString yy = name.right(2);
        if (name.contains('.') && isNumber(name) && twoDigits.match(yy).hasMatch() && !years.contains(yy))
            years << yy;
    }
    std::sort(years.begin(), years.end(), [](const QString &a, const QString &b) { return fullYear(a) < fullYear(b); });
    return years;
}

QVector<Opening> zsetncye(const QString &folder, const QString &yy, bool *exists)
{
    QVector<Opening> out;
    *exists = false;
    for (const QString &name : filesOf(folder)) {
        if (!name.contains('.') || !name.endsWith(yy) || !isNumber(name))
            continue;
        *exists = true;
        try {
            const QVector<DetailRow> rows = broughtForward(folder + "/" + name);
            if (!rows.isEmpty() && nonZero(rows.first().balance))
                out.push_back({detailCode(name), rows.first().balance});
        } catch (const sources::SourceError &) {
            // A file whose balance cannot be read is passed over.
        }
    }
    return out;
}

QVector<Opening> zsetncye1(const QString &folder)
{
    QVector<Opening> out;
    for (const QString &name : filesOf(folder)) {
        if (!name.contains('.') || !name.endsWith("mx", Qt::CaseInsensitive))
            continue;
        const QString code = detailCode(name);
        if (!isNumber(code))
            continue;
        try {
            const QVector<DetailRow> rows = broughtForward(folder + "/" + name);
            if (rows.isEmpty())
                continue;
            // The latest row brought forward; of one day, the later one.
            const DetailRow *latest = &rows.first();
            for (const DetailRow &r : rows)
                if (r.date >= latest->date)
                    latest = &r;
            if (nonZero(latest->balance))
                out.push_back({code, latest->balance});
        } catch (const sources::SourceError &) {
        }
    }
    return out;
}

Report Button1Click(const QString &chosen, bool automatic, const Progress &progress)
{
    const auto folders = findFolders(chosen, automatic);
    if (!folders)
        return Report::failed(QStringLiteral("路径不能自动寻找"));
    const QString package = folders->package, account = folders->account;
    try {
        Report r;
        if (folders->prepare) {
            if (!QFileInfo(account).isDir())
                return Report::failed(QStringLiteral("找不到科目文件夹ZHANG：%1").arg(account));
            const QString jiuzhang = pathIgnoringCase(package, "jiuzhang");
            const QString zheng = pathIgnoringCase(package, "ZHENG");
            const QString model = pathIgnoringCase(package, "kmsrc.dbf");
            copyReplacing(model, pathIgnoringCase(account, "kmSRC.dbf"));
            copyReplacing(model, pathIgnoringCase(jiuzhang, "kmSRC.dbf"));
            copyReplacing(pathIgnoringCase(package, "ZkmNCYESRC.dbf"), pathIgnoringCase(jiuzhang, "ZKMNCYESRC.dbf"));
            for (const char *journal : {"FKRJZ.dbf", "XJRJZ.dbf", "JHRJZ.dbf", "XHRJZ.dbf"})
                if (copyReplacing(pathIgnoringCase(account, journal), pathIgnoringCase(zheng, journal)))
                    r.files.push_back({pathIgnoringCase(zheng, journal), {}, -1});
            if (!QFileInfo(pathIgnoringCase(package, "BIAO")).isDir())
                return Report::failed(QStringLiteral("(zb)"));
        }
        if (!QFileInfo(account).isDir())
            return Report::failed(QStringLiteral("找不到科目文件夹：%1").arg(account));
        if (findIgnoringCase(account, "kmqd.dbf").isEmpty())
            return Report::failed(QStringLiteral("找不到kmqd.dbf"));
        const QString accountModel = pathIgnoringCase(account, "kmsrc.dbf");
        if (!QFileInfo(accountModel).isFile())
            return Report::failed(QStringLiteral("找不到科目表模型kmsrc.dbf：%1").arg(account));
        const QString zheng = pathIgnoringCase(package, "ZHENG");
        if (!QFileInfo(zheng).isDir())
            return Report::failed(QStringLiteral("找不到凭证文件夹ZHENG：%1").arg(zheng));
        QString openingModel = pathIgnoringCase(package, "ZkmNCYESRC.dbf");
        if (!QFileInfo(openingModel).isFile())
            openingModel = pathIgnoringCase(pathIgnoringCase(package, "jiuzhang"), "ZkmNCYESRC.dbf");
        if (!QFileInfo(openingModel).isFile())
            return Report::failed(QStringLiteral("找不到余额表模型ZkmNCYESRC.dbf：%1").arg(package));

        // The chart: the first level, then each parent's file, codes made
        // whole where a file holds only the last two characters.
        const DbfLayout layout = dbfLayout(accountModel);
        int codeField = fieldIndex(layout.fields, QStringLiteral("科目编号"));
        if (codeField < 0)
            codeField = 0;
        const QString km = pathIgnoringCase(account, "km.dbf");
        sources::DbfWriter chart(km, layout.fields, layout.lastUpdate);
        appendTable(chart, pathIgnoringCase(account, "kmqd.dbf"));
        const QStringList files = filesOf(account);
        for (int i = 0; i < files.size(); ++i) {
            step(progress, i, files.size());
            const QString &name = files[i];
            if (!name.endsWith(".DBF", Qt::CaseInsensitive))
                continue;
            bool isCode = false;
            const QString code = name.chopped(4);
            code.toLongLong(&isCode);
            if (!isCode)
                continue;
            bool suffixes = false, first = true;
            appendTable(chart, account + "/" + name, [&](std::string &record) {
                const std::string_view value = fieldBytes(layout.fields, record, codeField);
                const QByteArray own = QByteArray(value.data(), qsizetype(value.size())).trimmed();
                if (first)
                    suffixes = own.size() == 2;
                first = false;
                if (suffixes)
                    setField(layout.fields, record, codeField,
                             sources::fitField(layout.fields[size_t(codeField)], code.toStdString() + own.toStdString(), 'C'));
            });
        }
        chart.close();
        const qint64 accounts = chart.rows();
        const QString zhengKm = pathIgnoringCase(zheng, "km.dbf");
        if (!copyReplacing(km, zhengKm))
            return Report::failed(QStringLiteral("无法写入 %1").arg(zhengKm));
        r.files.push_back({zhengKm, {}, accounts});

        // Openings per year of the detail files, then from the ledgers.
        QStringList written;
        const QString jiuzhang = pathIgnoringCase(package, "jiuzhang");
        const auto publish = [&](const QString &work, const QString &name, qint64 rows) {
            const QString target = pathIgnoringCase(zheng, name);
            if (!copyReplacing(work, target))
                throw sources::SourceError(QStringLiteral("无法写入 %1").arg(target));
            r.files.push_back({target, {}, rows});
            written << QFileInfo(target).fileName().toUpper();
        };
        if (QFileInfo(jiuzhang).isDir()) {
            for (const QString &yy : detailYears(jiuzhang)) {
                bool exists = false;
                const QVector<Opening> openings = zsetncye(jiuzhang, yy, &exists);
                if (!exists)
                    continue;
                const QString work = pathIgnoringCase(jiuzhang, "ZkmNCYE.dbf");
                const qint64 rows = writeOpenings(work, openingModel, openings);
                publish(work, QStringLiteral("%1NCYE.dbf").arg(fullYear(yy)), rows);
                publish(work, "BB11" + yy + "01.dbf", rows);
            }
        }
        const QString work = pathIgnoringCase(account, "ZkmNCYE.dbf");
        const qint64 rows = writeOpenings(work, openingModel, zsetncye1(account));
        publish(work, "NCYE.dbf", rows);
        publish(work, "BB11.dbf", rows);
        step(progress, 1, 1);

        QStringList stale;
        static const QRegularExpression bb11("^BB11\\d{4}\\.DBF$", QRegularExpression::CaseInsensitiveOption);
        for (const QString &name : filesOf(zheng))
            if (bb11.match(name).hasMatch() && !written.contains(name.toUpper()))
                stale << name;
        r.message = QStringLiteral("科目串联完成");
        if (!stale.isEmpty())
            r.message += QStringLiteral("\n下列文件不是本次生成的（没有该年度的明细文件），内容为以前的结果：") + stale.join(QStringLiteral("、"));
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

} // namespace ad::satellites::acctchain
