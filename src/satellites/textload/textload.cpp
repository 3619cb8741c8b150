#include "satellites/textload/textload.h"

#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/sources/data_source.h"
#include "platform/sources/sqlite_source.h"
#include "platform/sources/text_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>


namespace ad::satellites::textload {

namespace {

const QString NoGuide = QStringLiteral("没有浪潮导数据导引表LSTABLE.TXT");
const QString NoText = QStringLiteral("没有浪潮TXT");
const QString SchemaName = QStringLiteral("schema.ini");

void report(const Progress &progress, int percent)
{
    if (progress)
        progress(percent);
}

QString guideFile(const QString &folder, const QStringList &files)
{
    for (const QString &f : files)
        if (f.compare(GuideName, Qt::CaseInsensitive) == 0)
            return folder + "/" + f;
    return {};
}

QString voucherCopy(int n) { return QStringLiteral("LSPZK%1.TXT").arg(n); }
QString accountCopy(int n) { return QStringLiteral("LSKMK%1.TXT").arg(n); }

// Names of the copies this program makes, of this run or an earlier one.
bool isCopyName(const QString &name)
{
    static const QRegularExpression copy("^LS(PZK|KMK)\\d+\\.TXT$", QRegularExpression::CaseInsensitiveOption);
    return copy.match(name).hasMatch();
}

// The list a line of the guide adds to (1 vouchers, 2 accounts, 0 none)
// and the file it names.
int guideLine(QString line, QString *name)
{
    line = line.toUpper();
    int kind = 1;
    int at = line.indexOf("LSPZK1");
    if (at < 0) {
        at = line.indexOf("LSKMZD");
        kind = 2;
    }
    if (at < 0)
        return 0;
    QString rest = line.mid(at + 1);
    const int tab = rest.indexOf('\t');
    if (tab < 0)
        return 0;
    *name = rest.mid(tab + 1).section('\t', 0, 0).trimmed();
    return name->isEmpty() ? 0 : kind;
}

// An export the guide names.
struct Export {
    QString name;  // as the guide names it
    QString file;  // as the folder spells it
    int line = 0;
};

// What the guide asks for, once every name is checked: single file names of
// the folder, each named once, none of them a name this program writes, and
// every one of them there as a plain file. Throws sources::SourceError.
struct Plan {
    QVector<Export> vouchers, accounts;
};

Plan readPlan(const QString &folder, const QString &guidePath)
{
    const QString shown = QFileInfo(guidePath).fileName();
    const QString nothingDone = QStringLiteral("\n没有生成或改动任何文件。");
    Plan plan;
    QMap<QString, int> lines;
    QStringList missing, notFiles;
    const QList<QByteArray> guide = readGuideLines(guidePath, shown);
    for (int n = 0; n < guide.size(); ++n) {
        QString name;
        const int kind = guideLine(sys::fromGb18030(guide[n]), &name);
        if (kind == 0)
            continue;
        const QString at = QStringLiteral("%1第%2行：").arg(shown).arg(n + 1);
        if (const QString problem = fileNameProblem(name, QStringLiteral("导出文件名")); !problem.isEmpty())
            throw sources::SourceError(at + problem + nothingDone);
        if (isCopyName(name) || name.compare(SchemaName, Qt::CaseInsensitive) == 0
            || name.startsWith(QFileInfo(ResultName).completeBaseName() + ".", Qt::CaseInsensitive))
            throw sources::SourceError(at
                                       + QStringLiteral("导出文件%1与本程序生成的文件（LSPZK0.TXT…、LSKMK0.TXT…、"
                                                        "schema.ini、LC5ACC.db）同名，请改名后再导出。")
                                             .arg(name)
                                       + nothingDone);
        if (lines.contains(name.toUpper()))
            throw sources::SourceError(QStringLiteral("%1第%2行和第%3行都列出导出文件%4。")
                                           .arg(shown)
                                           .arg(lines.value(name.toUpper()))
                                           .arg(n + 1)
                                           .arg(name)
                                       + nothingDone);
        lines.insert(name.toUpper(), n + 1);
        const QString file = findIgnoringCase(folder, name);
        if (file.isEmpty())
            missing << name;
        else if (const QString problem = sys::clientFileProblem(folder + "/" + file); !problem.isEmpty())
            notFiles << problem;
        (kind == 1 ? plan.vouchers : plan.accounts).push_back({name, file, n + 1});
    }
    QStringList why;
    if (!missing.isEmpty())
        why << QStringLiteral("导引表列出的导出文件不存在：") + missing.join(QStringLiteral("、"));
    why += notFiles;
    if (!why.isEmpty())
        throw sources::SourceError(why.join('\n') + nothingDone);
    // An empty guide would leave empty results in place of the old ones.
    if (plan.vouchers.isEmpty() && plan.accounts.isEmpty())
        throw sources::SourceError(QStringLiteral("%1中没有列出任何凭证文件（LSPZK1）或科目文件（LSKMZD）。").arg(shown)
                                   + nothingDone);
    return plan;
}

// Step 1 without its message: the copies, numbered in the guide's order,
// staged to be put in place together.
struct Copies {
    int vouchers = 0, accounts = 0;
    QVector<OutputFile> files;
    QMap<QString, QString> sources;  // copy name (upper case) → the export it copies
};

Copies stageCopies(const QString &folder, const Plan &plan, StagedFiles &staged)
{
    Copies c;
    const auto copyAll = [&](const QVector<Export> &exports, QString (*copyName)(int)) {
        for (int i = 0; i < exports.size(); ++i) {
            const QString source = folder + "/" + exports[i].file;
            const qint64 lines = checkTextLines(source, exports[i].file);
            const QString target = pathIgnoringCase(folder, copyName(i));
            staged.copy(source, target);
            c.sources.insert(copyName(i).toUpper(), source);
            c.files.push_back({target, {}, lines});
        }
        return int(exports.size());
    };
    c.vouchers = copyAll(plan.vouchers, voucherCopy);
    c.accounts = copyAll(plan.accounts, accountCopy);
    return c;
}

// Once new copies stand: those of an earlier, longer guide go, and with
// `result` also LC5ACC.db, made of the earlier copies. The names removed.
QStringList removeOlderOutputs(const QString &folder, const Copies &c, bool result)
{
    QStringList removed;
    for (const QString &f : entriesOf(folder))
        if ((isCopyName(f) && !c.sources.contains(f.toUpper()))
            || (result && f.compare(ResultName, Qt::CaseInsensitive) == 0)) {
            if (QFile::remove(folder + "/" + f))
                removed << f;
        }
    return removed;
}

// The one spelling of a file this run wrote stays; others would be taken for it.
void removeOtherSpellings(const QString &folder, const QString &written)
{
    for (const QString &f : entriesOf(folder))
        if (f.compare(QFileInfo(written).fileName(), Qt::CaseInsensitive) == 0 && folder + "/" + f != written)
            QFile::remove(folder + "/" + f);
}

QString schemaPath(const QString &folder) { return pathIgnoringCase(folder, SchemaName); }

QStringList readLines(const QString &path, bool *ok)
{
    *ok = !findIgnoringCase(QFileInfo(path).path(), QFileInfo(path).fileName()).isEmpty();
    QStringList lines;
    if (*ok)
        forEachLine(path, QFileInfo(path).fileName(), [&](QByteArrayView line, qint64) {
            lines << sys::fromGb18030(line.toByteArray());
            return true;
        });
    return lines;
}

QByteArray linesBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += sys::toGb18030(l) + "\r\n";
    return bytes;
}

// Fills a file made for this run (a staged one).
void writeNew(const QString &path, const QString &shownName, const QStringList &lines)
{
    const QByteArray bytes = linesBytes(lines);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw sources::SourceError(QStringLiteral("无法写入 %1：%2").arg(shownName, f.errorString()));
}

// Written whole under a new name and renamed: never through a link.
void writeLines(const QString &path, const QStringList &lines)
{
    StagedFiles staged(QFileInfo(path).path());
    writeNew(staged.stage(path), path, lines);
    staged.publish();
}


QString declaredType(const sources::TextLayout::Field &f)
{
    switch (f.type) {
    case sources::ValueType::Number: return QStringLiteral("FLOAT");
    case sources::ValueType::Integer: return QStringLiteral("INTEGER");
    case sources::ValueType::Date: return QStringLiteral("DATE");
    case sources::ValueType::DateTime: return QStringLiteral("DATETIME");
    default: return f.width > 0 ? QStringLiteral("CHAR(%1)").arg(f.width) : QStringLiteral("TEXT");
    }
}

// A table loaded from one copy.
struct Loaded {
    QString table;
    QChar kind;
    QVector<sources::Column> columns;
    qint64 rows = 0;
    // The client file and line of each row, for the conversion's messages.
    QVector<sources::OriginRun> origins;
};

// PZK or KMK: every column of every table of the kind, a number column only
// where each table that has it reads numbers.
qint64 merge(db::Database &db, const QString &name, const QVector<const Loaded *> &parts)
{
    int width = 0;
    for (const Loaded *p : parts)
        width = qMax(width, int(p->columns.size()));
    QStringList defs;
    for (int c = 0; c < width; ++c) {
        bool number = true;
        int size = 0;
        for (const Loaded *p : parts)
            if (c < p->columns.size()) {
                number = number && p->columns[c].type == sources::ValueType::Number;
                size = qMax(size, p->columns[c].size);
            }
        defs << QStringLiteral("F%1 %2").arg(c + 1).arg(number ? QStringLiteral("FLOAT")
                                                               : size > 0 ? QStringLiteral("CHAR(%1)").arg(size)
                                                                          : QStringLiteral("TEXT"));
    }
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(", ")));
    qint64 rows = 0;
    QVector<sources::OriginRun> origins;
    for (const Loaded *p : parts) {
        QStringList target, source;
        for (int c = 0; c < p->columns.size(); ++c) {
            target << QStringLiteral("F%1").arg(c + 1);
            source << db::quoteIdentifier(p->columns[c].name);
        }
        // In rowid order, so that the parts' origins carry over by an offset.
        const qint64 before = rows;
        rows += db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
                               .arg(name, target.join(','), source.join(','), db::quoteIdentifier(p->table)));
        for (auto run : p->origins) {
            run.firstRow += before;
            run.lastRow += before;
            origins << run;
        }
    }
    sources::RowOrigins::write(db, name, origins);
    return rows;
}

// Binds a row read from a text file: texts straight from the QString (the
// row outlives the statement's step), which spares a conversion and a copy
// per value on a million-line export.
void bindRow(db::Statement &insert, const QVariantList &row, int count)
{
    sqlite3_stmt *h = insert.handle();
    for (int c = 0; c < count; ++c) {
        if (c >= row.size()) {
            sqlite3_bind_null(h, c + 1);
            continue;
        }
        const QVariant &v = row[c];
        if (v.typeId() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(v.constData());
            if (sqlite3_bind_text16(h, c + 1, text.utf16(), int(text.size() * 2), SQLITE_STATIC) != SQLITE_OK)
                insert.bind(c + 1, v);
        } else {
            insert.bind(c + 1, v);
        }
    }
}

void recordAlias(const QString &file)
{
    db::AliasEngine aliases(db::AliasEngine::defaultFile());
    const QString line = QStringLiteral("DATABASE NAME=") + file;
    if (const auto alias = aliases.find("MHACCESSINPUT")) {
        QStringList params = alias->params;
        bool replaced = false;
        for (QString &p : params)
            if (p.toUpper().contains("DATABASE NAME=")) {
                p = line;
                replaced = true;
            }
        if (!replaced)
            params.prepend(line);
        aliases.modifyAlias("MHACCESSINPUT", params);
    } else {
        aliases.addAlias("MHACCESSINPUT", "MSACCESS", {line, QStringLiteral("OPEN MODE=READ/WRITE")});
    }
    aliases.save();
}

} // namespace

Guide zgetlctext(const QByteArray &bytes)
{
    Guide g;
    QString text = sys::fromGb18030(bytes);
    text.remove('\r');
    for (const QString &line : text.split('\n')) {
        QString name;
        if (const int kind = guideLine(line, &name))
            (kind == 1 ? g.voucherFiles : g.accountFiles) << name;
    }
    return g;
}

QStringList textFiles(const QString &folder)
{
    QStringList out;
    // Links and FIFOs too: each is refused by name when it is to be read.
    for (const QString &name : entriesOf(folder))
        if (QFileInfo(name).suffix().compare("txt", Qt::CaseInsensitive) == 0 && !QFileInfo(folder + "/" + name).isDir())
            out << name;
    return out;
}

QVector<SampledColumn> sampleColumns(const QString &file)
{
    QVector<SampledColumn> columns;
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
        return columns;
    const QString shown = QFileInfo(file).fileName();
    // Lines by their number of fields: the columns are as many as most
    // sampled lines have, so that a line with a tab typed into a value is
    // refused by its own number when read, not taken as the layout.
    QMap<int, int> linesWith;
    // The first line is not sampled; lines 2 to 11 are.
    forEachLine(file, shown, [&](QByteArrayView text, qint64 number) {
        if (number == 1)
            return true;
        QByteArray line = text.toByteArray();
        while (line.endsWith('\r'))
            line.chop(1);
        // GB18030 never uses the tab byte inside a character, so bytes split safely.
        QList<QByteArray> values = line.split('\t');
        // Text after the last tab is a column too when there is any.
        if (values.last().isEmpty())
            values.removeLast();
        if (values.size() > kMaxColumns)
            throw sources::SourceError(QStringLiteral("%1第%2行有%3列，超过了%4列。")
                                           .arg(shown)
                                           .arg(number)
                                           .arg(values.size())
                                           .arg(kMaxColumns));
        if (values.size() > columns.size())
            columns.resize(values.size());
        ++linesWith[int(values.size())];
        for (int c = 0; c < values.size(); ++c) {
            const QByteArray v = values[c].trimmed();
            SampledColumn &col = columns[c];
            bool isDouble = false, isInt = false;
            v.toDouble(&isDouble);
            v.toLongLong(&isInt);
            if (isDouble && !isInt && v.contains('.'))
                col.isFloat = true;
            col.width = qMax(col.width, int(values[c].size()) + 1);
        }
        return number < 11;
    });
    int most = 0, count = int(columns.size());
    for (auto it = linesWith.cbegin(); it != linesWith.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            count = it.key();
        }
    columns.resize(count);
    return columns;
}

QStringList schemaSection(const QString &name, const QVector<SampledColumn> &columns)
{
    QStringList lines = {QStringLiteral(" "),
                         "[" + name + "]",
                         QStringLiteral("ColNameHeader=False  "),
                         QStringLiteral("Format=TabDelimited   "),
                         QStringLiteral("MaxScanRows=100    "),
                         QStringLiteral("CharacterSet=ANSI   ")};
    for (int i = 0; i < columns.size(); ++i) {
        const int n = i + 1;
        if (columns[i].isFloat) {
            lines << QStringLiteral("Col%1=F%1  float").arg(n);
        } else {
            int width = columns[i].width;
            if (width > 20)
                width += 10;
            if (width >= 256)
                width = 255;
            lines << QStringLiteral("Col%1=F%1  Char Width %2").arg(n).arg(width);
        }
    }
    return lines;
}

void SCHMA1(const QString &folder, const QString &file, const QString &section)
{
    const QString name = section.isEmpty() ? file : section;
    const QString path = schemaPath(folder);
    bool ok = false;
    QStringList lines = readLines(path, &ok);
    if (!ok)
        writeLines(path, {});
    const QString head = "[" + name + "]";
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(head, Qt::CaseInsensitive) != 0)
            continue;
        int end = i + 1;
        while (end < lines.size() && !lines[end].startsWith('['))
            ++end;
        lines.erase(lines.begin() + i, lines.begin() + end);
        break;
    }
    lines << schemaSection(name, sampleColumns(pathIgnoringCase(folder, file)));
    writeLines(path, lines);
}
Report step1(const QString &folder)
{
    const QString guide = guideFile(folder, textFiles(folder));
    if (guide.isEmpty())
        return Report::failed(NoGuide);
    try {
        StagedFiles staged(folder);
        const Copies c = stageCopies(folder, readPlan(folder, guide), staged);
        staged.publish();
        const QStringList removed = removeOlderOutputs(folder, c, true);
        const auto range = [](const QString &stem, int n, const QString &none) {
            return n > 0 ? stem + "0" + QStringLiteral("至") + stem + QString::number(n - 1) : none;
        };
        Report r;
        r.files = c.files;
        r.message = QStringLiteral("完成第一步\n生成凭证文件为") + range("LSPZK", c.vouchers, QStringLiteral("（导引表中没有凭证文件）"))
            + QStringLiteral("\n生成科目文件为") + range("LSKMK", c.accounts, QStringLiteral("（导引表中没有科目文件）"));
        for (const QString &f : removed)
            if (f.compare(ResultName, Qt::CaseInsensitive) == 0)
                r.message += QStringLiteral("\n以前生成的%1由以前的拷贝导入，已删除；请再执行第二步和第三步。").arg(f);
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

Report step2(const QString &folder, const Progress &progress)
{
    const QStringList files = textFiles(folder);
    if (files.isEmpty())
        return Report::failed(NoText);
    QStringList vouchers, accounts;
    for (const QString &f : files) {
        const QString u = f.toUpper();
        if (u.contains("LSPZK"))
            vouchers << f;
        else if (u.contains("LSKMK"))
            accounts << f;
    }
    if (vouchers.isEmpty() && accounts.isEmpty())
        return Report::failed(QStringLiteral("没有LSPZK或LSKMK开头的拷贝文件，请先执行第一步。\n没有改动schema.ini。"));
    try {
        // The whole new schema.ini replaces the old one only when every
        // file was sampled.
        StagedFiles staged(folder);
        report(progress, 10);
        QStringList lines;
        const int steps = files.size() + 1;
        for (int i = 0; i < vouchers.size(); ++i) {
            lines << schemaSection(vouchers[i], sampleColumns(folder + "/" + vouchers[i]));
            report(progress, 10 + 30 * (i + 1) / steps);
        }
        for (int i = 0; i < accounts.size(); ++i) {
            lines << schemaSection(accounts[i], sampleColumns(folder + "/" + accounts[i]));
            report(progress, 40 + 10 * (i + 1) / steps);
        }
        const QString schema = schemaPath(folder);
        writeNew(staged.stage(schema), SchemaName, lines);
        staged.publish();
        removeOtherSpellings(folder, schema);
        Report r;
        r.files.push_back({schema, {}, -1});
        r.message = QStringLiteral("完成第二步\n生成SCHEMA.INI文件,凭证库为");
        for (const QString &v : vouchers)
            r.message += v + "\n";
        r.message += QStringLiteral("科目库为");
        for (const QString &a : accounts)
            r.message += a + "\n";
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

namespace {

// What a load reads: the layout of each listed name (upper case) and the
// file that holds its lines when not the folder's file of that name.
struct LoadInput {
    QMap<QString, sources::TextLayout> layouts;
    QMap<QString, QString> files;
    // The export a copy holds, by the copy's name (upper case), where known:
    // the conversion's messages name it and its lines.
    QMap<QString, QString> exports;
};

Report build(const QString &folder, const QVector<LoadItem> &items, const LoadInput &in, StagedFiles &staged,
             const Progress &progress, bool linesChecked);

// LC5ACC.db in place: older spellings go, and the alias names it.
void finishLoad(const QString &folder, const Report &r)
{
    if (r.files.isEmpty())
        return;
    removeOtherSpellings(folder, r.files.first().path);
    recordAlias(r.files.first().path);
}

// The exports the guide names for the copies that still hold their bytes
// (same size); none when the guide cannot be read.
QMap<QString, QString> exportsOfCopies(const QString &folder)
{
    QMap<QString, QString> out;
    const QString guide = guideFile(folder, textFiles(folder));
    if (guide.isEmpty())
        return out;
    try {
        const Plan plan = readPlan(folder, guide);
        const auto add = [&](const QVector<Export> &exports, QString (*copyName)(int)) {
            for (int i = 0; i < exports.size(); ++i) {
                const QString copy = findIgnoringCase(folder, copyName(i));
                if (!copy.isEmpty() && QFileInfo(folder + "/" + copy).size() == QFileInfo(folder + "/" + exports[i].file).size())
                    out.insert(copy.toUpper(), exports[i].file);
            }
        };
        add(plan.vouchers, voucherCopy);
        add(plan.accounts, accountCopy);
    } catch (const sources::SourceError &) {
    }
    return out;
}

Report load(const QString &folder, const QVector<LoadItem> &items, const Progress &progress)
{
    try {
        LoadInput in;
        in.layouts = sources::readSchemaIni(folder);
        in.exports = exportsOfCopies(folder);
        StagedFiles staged(folder);
        Report r = build(folder, items, in, staged, progress, false);
        if (!r.ok)
            return r;
        staged.publish();
        finishLoad(folder, r);
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

} // namespace

Report step3(const QString &folder, const Progress &progress)
{
    const QStringList files = textFiles(folder);
    if (files.isEmpty())
        return Report::failed(NoText);
    if (findIgnoringCase(folder, SchemaName).isEmpty())
        return Report::failed(QStringLiteral("没有SCHEMA.INI"));
    QVector<LoadItem> items;
    for (const QString &f : files)
        if (f.toUpper().contains("LSPZK"))
            items.push_back({f, '1'});
    for (const QString &f : files)
        if (f.toUpper().contains("LSKMK") && !f.toUpper().contains("LSPZK"))
            items.push_back({f, '2'});
    report(progress, 50);
    return load(folder, items, progress);
}

Report allSteps(const QString &folder, const Progress &progress)
{
    const QString guide = guideFile(folder, textFiles(folder));
    if (guide.isEmpty())
        return Report::failed(NoGuide);
    // Copies, schema.ini and LC5ACC.db are put in place together, or none
    // of them: the folder keeps the outputs of one run.
    try {
        StagedFiles staged(folder);
        const Copies c = stageCopies(folder, readPlan(folder, guide), staged);
        QStringList lines;
        QVector<LoadItem> items;
        LoadInput in;
        // The copies hold the exports' bytes: those are sampled and loaded,
        // and messages name them.
        const auto describe = [&](const QString &copy, const QString &section, QChar kind) {
            const QString source = c.sources.value(copy.toUpper());
            lines << schemaSection(section, sampleColumns(source));
            items.push_back({section, kind});
            in.files.insert(section.toUpper(), source);
        };
        for (int i = 0; i < c.vouchers; ++i)
            describe(voucherCopy(i), voucherCopy(i), '1');
        for (int i = 0; i < c.accounts; ++i)
            describe(accountCopy(i), QStringLiteral("LSkmk%1.TXT").arg(i), '2');
        const QString schema = schemaPath(folder);
        const QString schemaFile = staged.stage(schema);
        writeNew(schemaFile, SchemaName, lines);
        in.layouts = sources::readSchemaIniFile(schemaFile);
        report(progress, 50);
        Report r = build(folder, items, in, staged, progress, true);
        if (!r.ok)
            return r;
        staged.publish();
        removeOlderOutputs(folder, c, false);
        removeOtherSpellings(folder, schema);
        finishLoad(folder, r);
        r.files = c.files + QVector<OutputFile>{{schema, {}, -1}} + r.files;
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

Report BOTCHMOVE(const QString &folder, const QVector<LoadItem> &items, const Progress &progress)
{
    return load(folder, items, progress);
}

namespace {

// Builds LC5ACC.db under a new name, staged to be put in place only when
// every listed file was loaded and the voucher table made. The lines of the
// copies step 1 just checked are not read twice.
Report build(const QString &folder, const QVector<LoadItem> &items, const LoadInput &in, StagedFiles &staged,
             const Progress &progress, bool linesChecked)
{
    const QString target = pathIgnoringCase(folder, ResultName);
    QStringList unloaded, empty;
    QVector<Loaded> loaded;
    try {
        const QString part = staged.stage(target);
        {
            auto db = db::Database::open(part, db::Database::Mode::Create);
            // A new file renamed into place at the end: nothing to roll back.
            db->exec("PRAGMA journal_mode=OFF");
            db->exec("PRAGMA synchronous=OFF");
            db::Transaction tx(*db);
            for (int i = 0; i < items.size(); ++i) {
                const LoadItem &item = items[i];
                QString table = item.name.toUpper();
                if (const int dot = table.indexOf(".TXT"); dot >= 0)
                    table.truncate(dot);
                bool seen = false;
                for (const Loaded &l : loaded)
                    seen = seen || l.table == table;
                if (seen)
                    continue;
                QString path = in.files.value(item.name.toUpper());
                if (path.isEmpty()) {
                    const QString file = findIgnoringCase(folder, item.name);
                    if (file.isEmpty()) {
                        unloaded << item.name + QStringLiteral("（文件不存在）");
                        continue;
                    }
                    path = folder + "/" + file;
                }
                // A link or a FIFO is refused, by name, before anything is read.
                if (const QString problem = sys::clientFileProblem(path); !problem.isEmpty())
                    throw sources::SourceError(problem + QStringLiteral("\n没有生成%1。").arg(target));
                const QString shown = QFileInfo(path).fileName();
                if (!in.layouts.contains(item.name.toUpper())) {
                    unloaded << item.name + QStringLiteral("（SCHEMA.INI 中没有它的说明）");
                    continue;
                }
                const sources::TextLayout &layout = in.layouts.value(item.name.toUpper());
                if (layout.fields.size() > kMaxColumns)
                    throw sources::SourceError(QStringLiteral("SCHEMA.INI 中[%1]说明了%2列，超过了%3列。")
                                                   .arg(item.name)
                                                   .arg(layout.fields.size())
                                                   .arg(kMaxColumns));
                if (!linesChecked)
                    checkTextLines(path, shown);
                sources::TextFileReader reader(path, layout);
                Loaded l{table, item.kind, reader.columns(), 0};
                QStringList defs, marks;
                for (const auto &f : layout.fields)
                    defs << db::quoteIdentifier(f.name) + " " + declaredType(f);
                for (int c = defs.size(); c < l.columns.size(); ++c)
                    defs << db::quoteIdentifier(l.columns[c].name) + " TEXT";
                for (int c = 0; c < l.columns.size(); ++c)
                    marks << "?";
                if (defs.isEmpty()) {
                    empty << item.name;
                    continue;
                }
                db->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(db::quoteIdentifier(table), defs.join(", ")));
                auto insert = db->prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(db::quoteIdentifier(table), marks.join(',')));
                auto cursor = reader.cursor();
                const int count = l.columns.size();
                const QString origin = in.exports.value(shown.toUpper(), shown);
                QVariantList row(count);
                try {
                    while (cursor->next()) {
                        for (int c = 0; c < count; ++c)
                            row[c] = cursor->value(c);
                        insert.reset();
                        bindRow(insert, row, count);
                        insert.run();
                        ++l.rows;
                        sources::addOrigin(l.origins, l.rows, origin, cursor->sourceLine());
                    }
                } catch (const sources::SourceError &e) {
                    // A copy holds its export's lines: the line is named in the export.
                    if (origin == shown)
                        throw;
                    throw sources::SourceError(QString(e.message()).replace(shown + QStringLiteral(" 第 "),
                                                                            origin + QStringLiteral(" 第 ")));
                }
                sources::RowOrigins::write(*db, table, l.origins);
                loaded.push_back(l);
                report(progress, 60 + 20 * (i + 1) / qMax(1, int(items.size())));
            }
            QVector<const Loaded *> vouchers, accounts;
            for (const Loaded &l : loaded)
                (l.kind == '1' ? vouchers : accounts) << &l;
            if (!unloaded.isEmpty())
                return Report::failed(QStringLiteral("下列文件没有导入：%1\n没有生成%2。")
                                          .arg(unloaded.join(QStringLiteral("、")), target));
            if (vouchers.isEmpty())
                return Report::failed(QStringLiteral("没有可以导入的凭证文件，没有生成凭证表PZK，也没有生成%1。").arg(target)
                                      + (empty.isEmpty() ? QString() : QStringLiteral("\n没有数据的文件：") + empty.join(QStringLiteral("、"))));
            QVector<Loaded> merged;
            merged.push_back({QStringLiteral("PZK"), {}, {}, merge(*db, QStringLiteral("PZK"), vouchers)});
            if (!accounts.isEmpty())
                merged.push_back({QStringLiteral("KMK"), {}, {}, merge(*db, QStringLiteral("KMK"), accounts)});
            loaded += merged;
            report(progress, 95);
            tx.commit();
            db->exec("PRAGMA journal_mode=DELETE");
        }
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    } catch (const db::DbError &e) {
        return Report::failed(QStringLiteral("生成%1时出错：%2").arg(target, e.message()));
    }
    report(progress, 100);

    Report r;
    QString counts;
    for (const Loaded &l : loaded) {
        r.files.push_back({target, l.table, l.rows});
        counts += QStringLiteral("\n%1：%2行").arg(l.table).arg(l.rows);
    }
    const QString notes = empty.isEmpty() ? QString() : QStringLiteral("\n没有数据的文件：") + empty.join(QStringLiteral("、"));
    r.message = QStringLiteral("完成浪潮TXT会计数据导入至ACCESS库工作。\n结果文件：%1").arg(target) + counts + notes
        + QStringLiteral("\n请在主程序中用数据模板[浪潮5.5ACC]执行会计流处理，把该文件转入审计项目。");
    return r;
}

} // namespace

} // namespace ad::satellites::textload
