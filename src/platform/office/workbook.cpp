/*
 * Holds a workbook's XML, sheets, defined names, shared strings and title on top of an OOXML
 * package, and converts values between their file and program forms. Opening reads the workbook
 * part and builds the sheet list; styles, shared strings and the title are read when first needed.
 * Edits change the tree or the sheet list and set flags, and save() recalculates, stages what is
 * flagged in the package and writes it. Sheet positions tie the order of the sheet elements,
 * localSheetId and the active tab together, so moving or deleting a sheet must update them all.
 */
#include "platform/office/workbook.h"
#include "platform/office/formula_file_names.h"

#include "platform/office/document_xml.h"
#include "platform/office/formula_engine.h"
#include "platform/office/styles.h"
#include "platform/sys/vector_state.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

namespace ad::office {

namespace {

const char *kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char *kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char *kStylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char *kSstType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const char *kCoreType = "application/vnd.openxmlformats-package.core-properties+xml";

QByteArray emptySheetXml()
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
           "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData/>"
           "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
           "</worksheet>";
}

// Child order of a workbook, which Excel insists on.
const std::initializer_list<const char *> kWorkbookOrder = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
    "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

} // namespace

// Throws OfficeError when a workbook lists more sheets than it may.
void countSheets(const OoxmlPackage &pkg, qint64 sheets);

// Attribute holding a relationship id, whatever prefix the producer chose.
pugi::xml_attribute relIdAttribute(pugi::xml_node n)
{
    // Compares only the last three characters and wants at least one before them, so r:id matches
    // under any prefix, while sheetId and a bare id don't.
    for (auto a : n.attributes()) {
        const char *name = a.name();
        size_t len = strlen(name);
        if (len > 3 && strcmp(name + len - 3, ":id") == 0)
            return a;
    }
    return {};
}

const QStringList &errorCodes()
{
    static const QStringList codes = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    return codes;
}

bool isErrorCode(const QString &t)
{
    return errorCodes().contains(t, Qt::CaseInsensitive);
}

QString generalText(double x)
{
    // Infinity and NaN have no text form in a cell, so they come out as the error a failed
    // calculation shows.
    if (!std::isfinite(x))
        return QStringLiteral("#NUM!");
    // Below 1e15 a whole number fits a qint64 exactly and prints without an exponent. Going
    // through the integer also turns negative zero into 0.
    if (x == std::floor(x) && std::fabs(x) < 1e15)
        return QString::number(qint64(x));
    if (std::fabs(x) >= 1e15) {
        // Strips the zeros that a fixed five decimals leave: 1.50000E+15 becomes 1.5E+15, and
        // 1.00000E+15 loses its point as well and becomes 1E+15.
        static const QRegularExpression zeros(QStringLiteral("\\.?0+E"));
        return QString::number(x, 'E', 5).replace(zeros, QStringLiteral("E"));
    }
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3. Upper case turns
    // the exponent's e into E.
    return QString::number(x, 'g', 15).toUpper();
}

QString CellValue::toString() const
{
    switch (type) {
    case Empty:
        return {};
    case Number:
        return generalText(number);
    case Text:
    case Error:
        return text;
    case Boolean:
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return {};
}

QString encodeXmlString(const QString &text)
{
    // Text that already looks like an escape has its underscore escaped, or reading would decode
    // it: a literal _x0041_ is stored as _x005F_x0041_ and doesn't come back as the letter A.
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString s = text;
    if (s.contains("_x"))
        s.replace(escapeLike, QStringLiteral("_x005F_\\1"));
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        ushort u = c.unicode();
        // XML 1.0 can't hold these characters, so they're written as _xHHHH_: U+001F becomes
        // _x001F_. The digits are put in upper case, and the x is then set back to lower case, the
        // form decodeXmlString looks for.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("_x%1_").arg(u, 4, 16, QChar('0')).toUpper().replace("_X", "_x");
        else
            out += c;
    }
    return out;
}

QString decodeXmlString(const QString &text)
{
    if (!text.contains("_x"))
        return text;
    static const QRegularExpression code(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    int last = 0;
    // Matches don't overlap, which is what undoes the escaped underscore: in _x005F_x0041_ the
    // first seven characters become an underscore, and the rest, x0041_, has none of its own in
    // front and stays as text.
    auto it = code.globalMatch(text);
    while (it.hasNext()) {
        auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(ushort(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

double dateToSerial(const QDate &d)
{
    // Serial 1 is 1900-01-01 and 60 the false 1900-02-29.
    static const QDate base(1899, 12, 30);
    // From the base, 1900-01-01 is 2 days and becomes serial 1, and 1900-02-28 is 60 and becomes
    // 59. 1900-03-01 is 61 and stays 61, so no real date gets 60.
    qint64 days = base.daysTo(d);
    if (days < 61)
        days -= 1;
    return double(days);
}

QDate serialToDate(double serial)
{
    static const QDate base(1899, 12, 30);
    // The fraction is the time of day and is dropped, so 61.75 is the same date as 61. Serials
    // below 61 are shifted by one to undo dateToSerial; 60, which has no real date, gives
    // 1900-03-01 just like 61.
    qint64 days = qint64(std::floor(serial));
    if (days < 61)
        days += 1;
    return base.addDays(days);
}

// ---------------------------------------------------------------- opening

Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const QString &path)
{
    return readingFile(path, [&path] { return openFile(path); });
}

std::unique_ptr<Workbook> Workbook::openFile(const QString &path)
{
    std::unique_ptr<Workbook> wb(new Workbook);
    wb->m_pkg = OoxmlPackage::open(path);
    // The main part is found through the package's own relationship and not by a fixed name, since
    // a producer may put it anywhere. Its content type is checked as well, because Word and
    // PowerPoint files use the same relationship.
    auto docs = wb->m_pkg->relationshipsByType("", rel::officeDocument);
    if (docs.isEmpty())
        throw OfficeError(QStringLiteral("文件“%1”不是 Excel 工作簿。").arg(QDir::toNativeSeparators(path)));
    wb->m_workbookPart = OoxmlPackage::resolveTarget("", docs.first().target);
    QString type = wb->m_pkg->contentType(wb->m_workbookPart);
    if (!type.contains("spreadsheetml") && !type.contains("ms-excel"))
        throw OfficeError(QStringLiteral("文件“%1”不是 Excel 工作簿。").arg(QDir::toNativeSeparators(path)));
    wb->loadWorkbookPart();
    return wb;
}

std::unique_ptr<Workbook> Workbook::create(const QString &path, const QString &firstSheet)
{
    std::unique_ptr<Workbook> wb(new Workbook);
    wb->m_pkg = OoxmlPackage::create(path);
    OoxmlPackage &p = *wb->m_pkg;
    wb->m_workbookPart = "xl/workbook.xml";
    // The parts go into the package first because loadWorkbookPart reads them back from there. The
    // sheets element is still empty at that point, so the load is told not to insist on a sheet,
    // and addSheet then supplies the first one.
    p.writePart("xl/workbook.xml",
                QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<workbook xmlns=\"")
                    + kMainNs + "\" xmlns:r=\"" + kRelNs
                    + "\"><bookViews><workbookView/></bookViews><sheets/><calcPr calcId=\"191029\"/></workbook>");
    p.setOverrideContentType("xl/workbook.xml", kWorkbookType);
    p.addRelationship("", rel::officeDocument, "xl/workbook.xml");
    p.writePart("xl/styles.xml", StyleTable::minimalXml());
    p.setOverrideContentType("xl/styles.xml", kStylesType);
    p.addRelationship("xl/workbook.xml", rel::styles, "styles.xml");
    wb->loadWorkbookPart(false);
    wb->addSheet(firstSheet);
    wb->m_saved = false;
    return wb;
}

namespace {
bool isSheetRelationship(const QString &type)
{
    // Only the end of the type is compared, as the address before it differs between the
    // transitional and strict forms of the format.
    for (const char *kind : {"/worksheet", "/chartsheet", "/dialogsheet", "/xlMacrosheet", "/xlIntlMacrosheet"})
        if (type.endsWith(QLatin1String(kind)))
            return true;
    return false;
}
} // namespace

void Workbook::loadWorkbookPart(bool requireSheets)
{
    m_workbookDoc = std::make_unique<pugi::xml_document>();
    m_pkg->loadXml(m_workbookPart, *m_workbookDoc);
    auto root = workbookRoot();
    if (!root)
        throw OfficeError(QStringLiteral("文件“%1”的工作簿部件已损坏。").arg(QDir::toNativeSeparators(path())));
    const auto sheets = root.child("sheets").children("sheet");
    // Counted before any Worksheet is made, so a list that is too long fails before it costs
    // memory.
    countSheets(*m_pkg, std::distance(sheets.begin(), sheets.end()));
    // Looked up by id from one list: a lookup each through all of them
    // made opening grow with the square of the sheets.
    QHash<QString, Relationship> targets;
    // When an id occurs twice, the first relationship is kept.
    for (const Relationship &r : m_pkg->relationships(m_workbookPart))
        if (!targets.contains(r.id))
            targets.insert(r.id, r);
    for (auto s : sheets) {
        QString name = QString::fromUtf8(s.attribute("name").value());
        const auto target = targets.constFind(QString::fromUtf8(relIdAttribute(s).value()));
        // Stays empty when the sheet's id leads to no relationship. The sheet is still listed, so
        // positions keep matching localSheetId and activeTab.
        QString part;
        if (target != targets.cend()) {
            part = OoxmlPackage::resolveTarget(m_workbookPart, target->target);
            // A sheet that is the workbook, its styles or anything but a
            // sheet would read as an empty sheet and be written over.
            if (part == m_workbookPart || !isSheetRelationship(target->type))
                throw OfficeError(QStringLiteral("文件“%1”已损坏：工作表“%2”的关系“%3”指向的部件“%4”不是工作表，无法读取。")
                                      .arg(QDir::toNativeSeparators(path()), name, target->id, part));
            m_pkg->requireTargetKind(m_workbookPart, target->id, part,
                                     {"worksheet+xml", "chartsheet+xml", "dialogsheet+xml", "macrosheet+xml"});
        }
        m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, name, part)));
    }
    if (m_sheets.empty() && requireSheets)
        throw OfficeError(QStringLiteral("文件“%1”中没有工作表。").arg(QDir::toNativeSeparators(path())));
    // A missing activeTab, or one outside the list, falls back to the first sheet.
    m_activeSheet = root.child("bookViews").child("workbookView").attribute("activeTab").as_int(0);
    if (m_activeSheet < 0 || m_activeSheet >= sheetCount())
        m_activeSheet = 0;
    // Shared strings and styles are read later, but their targets are checked now, so a wrong one
    // fails at opening and not in the middle of an edit.
    if (auto sst = m_pkg->relationshipsByType(m_workbookPart, rel::sharedStrings); !sst.isEmpty()) {
        m_sharedStringsPart = OoxmlPackage::resolveTarget(m_workbookPart, sst.first().target);
        m_pkg->requireTargetKind(m_workbookPart, sst.first().id, m_sharedStringsPart, {"sharedStrings+xml"});
    }
    if (auto st = m_pkg->relationshipsByType(m_workbookPart, rel::styles); !st.isEmpty())
        m_pkg->requireTargetKind(m_workbookPart, st.first().id,
                                 OoxmlPackage::resolveTarget(m_workbookPart, st.first().target), {"styles+xml"});
}

pugi::xml_node Workbook::workbookRoot() const
{
    return m_workbookDoc->child("workbook");
}

QString Workbook::path() const
{
    return m_pkg->path();
}

QString Workbook::fileName() const
{
    return QFileInfo(path()).fileName();
}

StyleTable &Workbook::styles() const
{
    // Built on first use. A workbook without a styles relationship gets one here, together with
    // the content type, and when the package has no such part StyleTable starts from its minimal
    // table, already marked dirty, so save() writes the part that the relationship names.
    if (!m_styles) {
        auto st = m_pkg->relationshipsByType(m_workbookPart, rel::styles);
        if (st.isEmpty()) {
            m_pkg->addRelationship(m_workbookPart, rel::styles, "styles.xml");
            QString part = OoxmlPackage::resolveTarget(m_workbookPart, "styles.xml");
            m_pkg->setOverrideContentType(part, kStylesType);
            m_styles = std::make_unique<StyleTable>(*m_pkg, part);
        } else {
            const QString part = OoxmlPackage::resolveTarget(m_workbookPart, st.first().target);
            m_styles = readingFile(path(), [&] { return std::make_unique<StyleTable>(*m_pkg, part); });
        }
    }
    return *m_styles;
}

// ---------------------------------------------------------------- sheets

Worksheet *Workbook::sheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return m_sheets[size_t(index)].get();
}

Worksheet *Workbook::sheet(const QString &name) const
{
    for (const auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

QString Workbook::checkSheetName(const QString &name, const Worksheet *except) const
{
    // Returns an empty string for a usable name and otherwise the message to show. Callers test
    // for emptiness, and addSheet and renameSheet throw the text as it is.
    static const QRegularExpression bad(QStringLiteral("[:\\\\/?*\\[\\]]"));
    if (name.trimmed().isEmpty())
        return QStringLiteral("工作表名称不能为空。");
    if (name.size() > 31)
        return QStringLiteral("工作表名称“%1”超过 31 个字符。").arg(name);
    if (name.contains(bad) || name.startsWith('\'') || name.endsWith('\''))
        return QStringLiteral("工作表名称“%1”含有不允许的字符（: \\ / ? * [ ] 或首尾的单引号）。").arg(name);
    // The lookup ignores case, so except lets a sheet keep its own name: changing data to Data
    // finds the sheet itself and is allowed.
    Worksheet *same = sheet(name);
    if (same && same != except)
        return QStringLiteral("工作簿中已有名为“%1”的工作表。").arg(name);
    return {};
}

QString Workbook::uniqueSheetName(const QString &base) const
{
    if (!sheet(base) && checkSheetName(base).isEmpty())
        return base;
    for (int n = 2;; ++n) {
        QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is cut so that the suffix still fits in 31 characters: a 31-character name
        // keeps 27 for " (2)" and 26 for " (10)". Counting goes on until a name is free.
        QString name = base.left(31 - suffix.size()) + suffix;
        if (!sheet(name))
            return name;
    }
}

Worksheet *Workbook::addSheet(const QString &nameIn)
{
    QString name = nameIn;
    if (name.isEmpty()) {
        // Starts one past the number of sheets: with three sheets Sheet4 is tried first, then
        // Sheet5 if that is taken.
        for (int n = sheetCount() + 1;; ++n)
            if (!sheet(QStringLiteral("Sheet%1").arg(n))) {
                name = QStringLiteral("Sheet%1").arg(n);
                break;
            }
    }
    // Checked before anything is written, so a refused name leaves the package and the sheet list
    // as they were.
    QString problem = checkSheetName(name);
    if (!problem.isEmpty())
        throw OfficeError(problem);
    QString part = m_pkg->freePartName("xl/worksheets/sheet", ".xml");
    m_pkg->writePart(part, emptySheetXml());
    m_pkg->setOverrideContentType(part, kWorksheetType);
    QString id = m_pkg->addRelationship(m_workbookPart, rel::worksheet,
                                        OoxmlPackage::relativeTarget(m_workbookPart, part));
    auto sheets = workbookRoot().child("sheets");
    // sheetId is an identity and not a position, so a new sheet takes one above the highest: ids 1
    // and 5 give 6.
    int maxId = 0;
    for (auto s : sheets.children("sheet"))
        maxId = std::max(maxId, s.attribute("sheetId").as_int());
    auto s = sheets.append_child("sheet");
    s.append_attribute("name") = name.toUtf8().constData();
    s.append_attribute("sheetId") = maxId + 1;
    s.append_attribute("r:id") = id.toUtf8().constData();
    // The attribute above uses the r prefix, which a file may not declare if its producer chose
    // another one. Undeclared, it would make the part invalid XML.
    if (!workbookRoot().attribute("xmlns:r"))
        workbookRoot().append_attribute("xmlns:r") = kRelNs;
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, name, part)));
    Worksheet *ws = m_sheets.back().get();
    ws->m_loaded = false;
    m_workbookDirty = true;
    m_saved = false;
    emit sheetsChanged();
    return ws;
}

Worksheet *Workbook::insertSheet(int index, const QString &name)
{
    Worksheet *ws = addSheet(name);
    // The new sheet is always appended first and then moved, so an index past the end simply
    // leaves it last. A real move makes sheetsChanged fire twice, once from each step.
    moveSheet(sheetCount() - 1, std::clamp(index, 0, sheetCount() - 1));
    return ws;
}

void Workbook::syncSheetElements()
{
    // Rewrites the <sheet> list in our order, keeping each element's attributes.
    auto sheets = workbookRoot().child("sheets");
    // Elements are matched to sheets by name, so each m_name must agree with its element when this
    // is called. An element without a matching sheet is dropped.
    QHash<QString, pugi::xml_node> byName;
    for (auto s : sheets.children("sheet"))
        byName.insert(QString::fromUtf8(s.attribute("name").value()), s);
    // The reordered copies are collected in a separate document because the nodes in byName belong
    // to the list that is emptied next and are gone after that.
    pugi::xml_document tmp;
    auto holder = tmp.append_child("sheets");
    for (const auto &ws : m_sheets)
        if (auto n = byName.value(ws->m_name))
            holder.append_copy(n);
    while (sheets.first_child())
        sheets.remove_child(sheets.first_child());
    for (auto n : holder.children())
        sheets.append_copy(n);
    m_workbookDirty = true;
}

void Workbook::deleteSheet(int index)
{
    Worksheet *ws = sheet(index);
    if (!ws)
        return;
    if (sheetCount() == 1)
        throw OfficeError(QStringLiteral("工作簿至少要保留一张工作表。"));
    // Copied, since the name is still needed below to find the sheet's element.
    QString name = ws->name();
    for (const auto &other : m_sheets)
        if (other.get() != ws)
            other->cutRefsTo(name);
    // Parts that belong to the sheet alone go with it.
    for (const auto &r : m_pkg->relationships(ws->m_part))
        if (!r.external && (r.type == rel::comments || r.type == rel::vmlDrawing))
            m_pkg->removePart(OoxmlPackage::resolveTarget(ws->m_part, r.target));
    if (auto r = m_pkg->relationshipByTarget(m_workbookPart, ws->m_part))
        m_pkg->removeRelationship(m_workbookPart, r->id);
    m_pkg->removePart(ws->m_part);
    auto sheets = workbookRoot().child("sheets");
    for (auto s : sheets.children("sheet"))
        if (QString::fromUtf8(s.attribute("name").value()) == name) {
            sheets.remove_child(s);
            break;
        }
    // Sheet-level names follow their sheet's position.
    auto names = workbookRoot().child("definedNames");
    // The next sibling is fetched before a node may be removed. Deleting sheet 1 removes the names
    // with localSheetId 1, turns 2 into 1 and leaves 0 alone; names without the attribute belong
    // to the whole workbook and stay.
    for (auto n = names.first_child(); n;) {
        auto next = n.next_sibling();
        if (auto local = n.attribute("localSheetId")) {
            int li = local.as_int();
            if (li == index)
                names.remove_child(n);
            else if (li > index)
                local.set_value(li - 1);
        }
        n = next;
    }
    // Erased before the check below, which needs the new count. With three sheets and the last one
    // active, deleting it leaves two, 2 >= 2 holds, and the sheet before it becomes active.
    m_sheets.erase(m_sheets.begin() + index);
    // The active sheet stays active; deleting it activates the next one.
    if (index < m_activeSheet || m_activeSheet >= sheetCount())
        --m_activeSheet;
    m_activeSheetChanged = true;
    // The calculation chain lists cells by sheet and would still name cells of the deleted one.
    removeCalcChain();
    m_workbookDirty = true;
    m_saved = false;
    markCalcDirty();
    emit sheetsChanged();
}

void Workbook::renameSheet(int index, const QString &name)
{
    Worksheet *ws = sheet(index);
    if (!ws || ws->name() == name)
        return;
    QString problem = checkSheetName(name, ws);
    if (!problem.isEmpty())
        throw OfficeError(problem);
    // A copy of the old name is kept, because the elements, the formulas and the defined names
    // below are all found by it.
    QString old = ws->name();
    for (auto s : workbookRoot().child("sheets").children("sheet"))
        if (QString::fromUtf8(s.attribute("name").value()) == old)
            s.attribute("name").set_value(name.toUtf8().constData());
    for (const auto &other : m_sheets)
        other->renameRefsTo(old, name);
    for (auto n : workbookRoot().child("definedNames").children("definedName")) {
        QString ref = QString::fromUtf8(n.text().get());
        // The comparison ignores case, since a reference may spell the sheet differently from its
        // tab. References to other sheets go through unchanged.
        QString changed = rewriteFormulaRefs(ref, [&](FormulaRef &r) {
            if (r.sheet.compare(old, Qt::CaseInsensitive) == 0)
                r.sheet = name;
            return true;
        });
        n.text().set(changed.toUtf8().constData());
    }
    ws->m_name = name;
    m_workbookDirty = true;
    m_saved = false;
    // A text naming the sheet (INDIRECT) no longer finds it.
    markCalcDirty();
    emit sheetsChanged();
}

void Workbook::moveSheet(int from, int to)
{
    if (from == to || !sheet(from) || to < 0 || to >= sheetCount())
        return;
    // Kept as a pointer, because the position is about to change while the Worksheet object stays
    // the same.
    Worksheet *active = activeSheet();
    // Remap sheet-level names to the new positions.
    std::vector<int> order(static_cast<size_t>(sheetCount()), 0);
    for (int i = 0; i < sheetCount(); ++i)
        order[size_t(i)] = i;
    // order[new] holds the old position. Moving sheet 0 of three to 2 turns 0, 1, 2 into 1, 2, 0,
    // so a name with localSheetId 0 gets 2, and one with 1 gets 0. Here to is the position after
    // the sheet has been taken out.
    int moved = order[size_t(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, moved);
    auto item = std::move(m_sheets[size_t(from)]);
    m_sheets.erase(m_sheets.begin() + from);
    m_sheets.insert(m_sheets.begin() + to, std::move(item));
    for (auto n : workbookRoot().child("definedNames").children("definedName"))
        if (auto local = n.attribute("localSheetId")) {
            int old = local.as_int();
            for (int i = 0; i < sheetCount(); ++i)
                if (order[size_t(i)] == old) {
                    local.set_value(i);
                    break;
                }
        }
    // Must follow the reordering of m_sheets, whose order it writes to the XML.
    syncSheetElements();
    for (int i = 0; i < sheetCount(); ++i)
        if (sheet(i) == active)
            m_activeSheet = i;
    m_activeSheetChanged = true;
    m_saved = false;
    // Ranges through several sheets take others.
    markCalcDirty();
    emit sheetsChanged();
}

Worksheet *Workbook::copySheet(int index, Workbook &dest, const QString &newName)
{
    Worksheet *src = sheet(index);
    if (!src)
        return nullptr;
    src->ensureLoaded();
    QString name = newName.isEmpty() ? dest.uniqueSheetName(src->name()) : newName;
    // Throws for a name the target refuses, before any content is copied. In the same workbook the
    // new sheet goes to the end, so index still means the source.
    Worksheet *copy = dest.addSheet(name);
    copy->ensureLoaded();
    // Sheet settings (columns, views, page set-up) come with the copy; parts
    // it refers to (drawings, tables) are not carried over.
    copy->m_doc = std::make_unique<pugi::xml_document>();
    copy->m_doc->reset(*src->m_doc);
    auto root = copy->root();
    // These elements point to other parts by relationship ids of the source sheet. The copy's part
    // doesn't have those relationships, so the ids would lead nowhere.
    for (const char *drop : {"drawing", "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
                             "tableParts", "hyperlinks"})
        root.remove_child(drop);
    for (auto view : root.child("sheetViews").children("sheetView"))
        view.remove_attribute("tabSelected");
    const bool sameBook = &dest == this;
    StyleTable *srcStyles = &styles();
    StyleTable *dstStyles = &dest.styles();
    QHash<int, int> styleMap;
    // Style numbers mean something only within one workbook. For another one each style is
    // imported once and remembered, so a sheet with thousands of cells in few styles costs only a
    // few imports. Style 0 is taken as the default on both sides.
    auto mapStyle = [&](int xf) {
        if (sameBook || xf == 0)
            return xf;
        auto it = styleMap.find(xf);
        if (it != styleMap.end())
            return *it;
        int n = dstStyles->import(*srcStyles, xf);
        styleMap.insert(xf, n);
        return n;
    };
    copy->m_rows = src->m_rows;
    for (auto &[r, row] : copy->m_rows) {
        for (auto &[c, cell] : row.cells) {
            // Besides the cells, rows and columns carry style numbers of their own, in the s and
            // style attributes, and these are mapped in the same way below.
            cell.style = mapStyle(cell.style);
            if (!sameBook)
                cell.sharedString = -1;
            if (!cell.formula.isEmpty())
                cell.formula = rewriteFormulaRefs(cell.formula, [](FormulaRef &) { return true; });
        }
        for (auto &attr : row.attributes)
            if (attr.first == "s")
                attr.second = QString::number(mapStyle(attr.second.toInt()));
    }
    copy->m_cols = src->m_cols;
    for (auto &[c, attrs] : copy->m_cols)
        for (auto &attr : attrs)
            if (attr.first == "style")
                attr.second = QString::number(mapStyle(attr.second.toInt()));
    copy->m_merges = src->m_merges;
    copy->m_comments = src->m_comments;
    copy->m_activeCell = src->m_activeCell;
    src->ensureLoaded();
    // Links are carried as data, as their element was removed from the copied tree above. They are
    // marked loaded, and changed when there are any.
    copy->m_hyperlinks.clear();
    for (const auto &h : src->hyperlinks())
        copy->m_hyperlinks.append(h);
    copy->m_hyperlinksLoaded = true;
    copy->m_hyperlinksDirty = !copy->m_hyperlinks.isEmpty();
    copy->writeMerges();
    copy->writeCols();
    copy->m_cellsDirty = copy->m_domDirty = true;
    copy->m_commentsDirty = !copy->m_comments.isEmpty();
    // Sheet-level names (print areas and the like) come along.
    for (const auto &n : definedNames())
        if (n.localSheet == index) {
            // A print area on the source sheet must name the copy, so references to the source are
            // renamed and others are left alone. definedNames() returned a list of its own, so
            // adding names to the same workbook doesn't disturb this loop.
            QString ref = rewriteFormulaRefs(n.ref, [&](FormulaRef &r) {
                if (r.sheet.compare(src->name(), Qt::CaseInsensitive) == 0)
                    r.sheet = copy->name();
                return true;
            });
            DefinedName d = n;
            d.ref = ref;
            d.localSheet = copy->index();
            dest.setDefinedName(d);
        }
    dest.m_formulasChanged = true;
    dest.markCalcDirty();
    dest.m_saved = false;
    emit dest.sheetsChanged();
    return copy;
}

void Workbook::setActiveSheet(int index)
{
    if (!sheet(index) || index == m_activeSheet)
        return;
    m_activeSheet = index;
    // Makes save() call syncTabSelection, which writes the position to the file. m_saved isn't
    // touched here.
    m_activeSheetChanged = true;
    emit activeSheetChanged(index);
}

// ---------------------------------------------------------------- names

QList<DefinedName> Workbook::definedNames() const
{
    QList<DefinedName> out;
    for (auto n : workbookRoot().child("definedNames").children("definedName")) {
        DefinedName d;
        d.name = QString::fromUtf8(n.attribute("name").value());
        // References are held in the file's spelling and handed out in the program's;
        // setDefinedName converts the other way. Names without localSheetId get -1, meaning the
        // whole workbook.
        d.ref = formulaFromFile(QString::fromUtf8(n.text().get()));
        d.localSheet = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
        d.hidden = n.attribute("hidden").as_bool();
        d.comment = QString::fromUtf8(n.attribute("comment").value());
        out.append(d);
    }
    return out;
}

void Workbook::setDefinedName(const QString &name, const QString &refIn, int localSheet)
{
    // A leading equals sign, as typed in a formula, isn't part of the stored reference.
    const QString ref = formulaForFile(refIn.startsWith('=') ? refIn.mid(1) : refIn);
    auto root = workbookRoot();
    auto names = wml::ensureChild(root, "definedNames", kWorkbookOrder);
    for (auto n : names.children("definedName")) {
        int li = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
        // A name is identified by its text, ignoring case, together with its scope, so a workbook
        // name and a sheet's own name can be spelled alike and are changed separately.
        if (li == localSheet && QString::fromUtf8(n.attribute("name").value()).compare(name, Qt::CaseInsensitive) == 0) {
            n.text().set(ref.toUtf8().constData());
            m_workbookDirty = true;
            m_saved = false;
            markCalcDirty();
            return;
        }
    }
    auto n = names.append_child("definedName");
    n.append_attribute("name") = name.toUtf8().constData();
    if (localSheet >= 0)
        n.append_attribute("localSheetId") = localSheet;
    n.append_child(pugi::node_pcdata).set_value(ref.toUtf8().constData());
    m_workbookDirty = true;
    m_saved = false;
    markCalcDirty();
}

void Workbook::setDefinedName(const DefinedName &d)
{
    // This call updates or appends the entry, so the loop below is sure to find it and only has to
    // set the remaining attributes. An empty comment or a false hidden removes what was there.
    setDefinedName(d.name, d.ref, d.localSheet);
    for (auto n : workbookRoot().child("definedNames").children("definedName")) {
        const int li = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
        if (li != d.localSheet || QString::fromUtf8(n.attribute("name").value()).compare(d.name, Qt::CaseInsensitive) != 0)
            continue;
        // Attributes stay in the schema's order: name, comment, …, localSheetId, hidden.
        n.remove_attribute("comment");
        n.remove_attribute("hidden");
        if (!d.comment.isEmpty())
            n.insert_attribute_after("comment", n.attribute("name")) = d.comment.toUtf8().constData();
        if (d.hidden)
            n.append_attribute("hidden") = "1";
        return;
    }
}

void Workbook::removeDefinedName(const QString &name, int localSheet)
{
    auto names = workbookRoot().child("definedNames");
    for (auto n : names.children("definedName")) {
        const int li = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int() : -1;
        if (li == localSheet && QString::fromUtf8(n.attribute("name").value()).compare(name, Qt::CaseInsensitive) == 0) {
            // The loop must end after this, since the node it stands on is gone. The surrounding
            // element goes together with its last name.
            names.remove_child(n);
            if (!names.first_child())
                names.parent().remove_child(names);
            m_workbookDirty = true;
            m_saved = false;
            markCalcDirty();
            return;
        }
    }
}

QVector<QVector<CellValue>> Workbook::nameValues(const QString &name) const
{
    QVector<QVector<CellValue>> out;
    for (const auto &d : definedNames()) {
        if (d.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The first name that matches decides, whatever its scope. If it isn't a plain range on an
        // existing sheet, the result is empty; a reference to A1:B3 on a sheet gives three rows of
        // two values.
        auto sr = parseSheetRange(d.ref);
        if (!sr)
            return out;
        Worksheet *ws = sheet(sr->sheet);
        if (!ws)
            return out;
        for (int r = sr->range.first.row; r <= sr->range.last.row; ++r) {
            QVector<CellValue> row;
            for (int c = sr->range.first.col; c <= sr->range.last.col; ++c)
                row.append(ws->value(r, c));
            out.append(row);
        }
        return out;
    }
    return out;
}

// ---------------------------------------------------------------- title

namespace {
pugi::xml_node findByLocalName(pugi::xml_node parent, const char *local)
{
    for (auto c : parent.children()) {
        const char *n = c.name();
        // The prefix is ignored, so dc:title and title are both found as title.
        const char *colon = strchr(n, ':');
        if (strcmp(colon ? colon + 1 : n, local) == 0)
            return c;
    }
    return {};
}
} // namespace

QString Workbook::title() const
{
    if (m_titleLoaded || m_titleDirty)
        return m_title;
    auto core = m_pkg->relationshipsByType("", rel::coreProperties);
    if (!core.isEmpty()) {
        QString part = OoxmlPackage::resolveTarget("", core.first().target);
        if (m_pkg->hasPart(part)) {
            pugi::xml_document doc;
            // A damaged properties part only costs the title, not the workbook: the error is
            // swallowed and the title stays empty. Marking it loaded afterwards means the part
            // isn't tried again.
            try {
                m_pkg->loadXml(part, doc);
                auto t = findByLocalName(doc.document_element(), "title");
                const_cast<Workbook *>(this)->m_title = QString::fromUtf8(t.text().get());
            } catch (const OfficeError &) {
            }
        }
    }
    const_cast<Workbook *>(this)->m_titleLoaded = true;
    return m_title;
}

void Workbook::setTitle(const QString &t)
{
    // Going through title() loads the stored one first, so setting the same text again doesn't
    // mark the workbook as changed.
    if (title() == t)
        return;
    m_title = t;
    m_titleDirty = true;
    m_saved = false;
}

// ---------------------------------------------------------------- shared strings

size_t Workbook::TextHash::operator()(const QString &s) const noexcept
{
    // Drawn once per process, so hash values differ between runs and must not be stored or relied
    // on for order.
    static const quint64 seed = QRandomGenerator::system()->generate64() | 1;
    const auto *p = reinterpret_cast<const unsigned char *>(s.constData());
    size_t n = size_t(s.size()) * sizeof(QChar);
    // The length goes into the start value because the tail is padded with zeros; without it, a
    // string and the same string followed by a null character could hash alike.
    quint64 h = seed ^ (n * 0x9E3779B97F4A7C15ull);
    auto mix = [&](quint64 k) {
        h = (h ^ k) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    for (; n >= 8; p += 8, n -= 8) {
        quint64 k;
        // Copied with memcpy, as the characters are only aligned to two bytes. Each step takes
        // four of them, and the remaining zero to three go into the cleared k after the loop.
        std::memcpy(&k, p, 8);
        mix(k);
    }
    quint64 k = 0;
    std::memcpy(&k, p, n);
    mix(k);
    h *= 0xc4ceb9fe1a85ec53ull;
    return size_t(h ^ (h >> 29));
}

void Workbook::loadSharedStrings() const
{
    if (m_sstLoaded)
        return;
    m_sstLoaded = true;
    if (m_sharedStringsPart.isEmpty() || !m_pkg->hasPart(m_sharedStringsPart))
        return;
    pugi::xml_document doc;
    const QByteArray xml = m_pkg->readPart(m_sharedStringsPart);
    // A crafted list of millions of empty strings would only fill the
    // memory. Counted before parsing, since the parsed tree is what grows.
    const qint64 limit = 2'000'000;
    qint64 count = 0;
    for (qsizetype at = xml.indexOf("<si"); at >= 0; at = xml.indexOf("<si", at + 3)) {
        const char next = at + 3 < xml.size() ? xml.at(at + 3) : '\0';
        if ((next == '>' || next == '/' || next == ' ') && ++count > limit)
            throw OfficeError(QStringLiteral("文件“%1”的共享字符串超过 %2 个，超出限度，文件可能已损坏。")
                                  .arg(QDir::toNativeSeparators(m_pkg->path()))
                                  .arg(limit));
    }
    m_pkg->loadXml(m_sharedStringsPart, xml, doc);
    // Cells refer to strings by position, so each si is appended, even an empty or repeated one.
    // Formatted strings keep their raw XML in rich next to the joined text of their runs. Only
    // plain strings enter m_sstIndex, so that unformatted text doesn't pick up the formatting of
    // an equal one.
    for (auto si : doc.child("sst").children("si")) {
        SharedString s;
        if (auto t = si.child("t")) {
            s.text = decodeXmlString(QString::fromUtf8(t.text().get()));
        } else {
            for (auto r : si.children("r"))
                s.text += decodeXmlString(QString::fromUtf8(r.child("t").text().get()));
            std::ostringstream out;
            for (auto c : si.children())
                c.print(out, "", pugi::format_raw);
            s.rich = QByteArray::fromStdString(out.str());
        }
        if (s.rich.isEmpty())
            m_sstIndex.emplace(s.text, int(m_sst.size()));
        m_sst.append(s);
    }
    const_cast<Workbook *>(this)->m_sstOriginalSize = m_sst.size();
}

int Workbook::sharedStringFor(const Cell &c)
{
    loadSharedStrings();
    // The cell's old index is kept while its text still matches, which also preserves the
    // formatting of a rich entry. Otherwise plain text is looked up, and rich text is always
    // appended as an entry of its own.
    if (c.sharedString >= 0 && c.sharedString < m_sst.size() && m_sst[c.sharedString].text == c.value.text)
        return c.sharedString;
    if (c.richText.isEmpty()) {
        auto it = m_sstIndex.find(c.value.text);
        if (it != m_sstIndex.end())
            return it->second;
    }
    m_sst.append({c.value.text, c.richText});
    if (c.richText.isEmpty())
        m_sstIndex.emplace(c.value.text, int(m_sst.size() - 1));
    return m_sst.size() - 1;
}

void Workbook::writeSharedStrings()
{
    // sharedStringFor only appends and never changes an entry, so an unchanged size means there is
    // nothing to write. Otherwise the whole part is built anew in the same order, since the
    // positions are what cells refer to.
    if (m_sst.size() == m_sstOriginalSize)
        return;
    if (m_sharedStringsPart.isEmpty()) {
        m_sharedStringsPart = OoxmlPackage::resolveTarget(m_workbookPart, "sharedStrings.xml");
        m_pkg->addRelationship(m_workbookPart, rel::sharedStrings, "sharedStrings.xml");
        m_pkg->setOverrideContentType(m_sharedStringsPart, kSstType);
    }
    pugi::xml_document doc;
    auto sst = doc.append_child("sst");
    sst.append_attribute("xmlns") = kMainNs;
    sst.append_attribute("uniqueCount") = int(m_sst.size());
    for (const auto &s : std::as_const(m_sst)) {
        auto si = sst.append_child("si");
        if (!s.rich.isEmpty()) {
            pugi::xml_document frag;
            // The raw XML may hold several runs side by side, and a document needs a single root,
            // so it's wrapped for parsing and the children are then copied out.
            QByteArray wrapped = "<si>" + s.rich + "</si>";
            frag.load_buffer(wrapped.constData(), size_t(wrapped.size()), kXmlParseOptions);
            for (auto c : frag.child("si").children())
                si.append_copy(c);
        } else {
            auto t = si.append_child("t");
            QByteArray utf8 = encodeXmlString(s.text).toUtf8();
            // Without this attribute a reader may drop spaces at the ends, so " total" would come
            // back as "total".
            if (!s.text.isEmpty() && (s.text.front().isSpace() || s.text.back().isSpace() || s.text.contains('\n')))
                t.append_attribute("xml:space") = "preserve";
            t.append_child(pugi::node_pcdata).set_value(utf8.constData());
        }
    }
    m_pkg->storeXml(m_sharedStringsPart, doc);
    m_sstOriginalSize = m_sst.size();
}

// ---------------------------------------------------------------- saving

void Workbook::markChanged(Worksheet *ws)
{
    m_saved = false;
    emit cellsChanged(ws);
}

void Workbook::removeCalcChain()
{
    for (const auto &r : m_pkg->relationshipsByType(m_workbookPart, rel::calcChain)) {
        m_pkg->removePart(OoxmlPackage::resolveTarget(m_workbookPart, r.target));
        m_pkg->removeRelationship(m_workbookPart, r.id);
    }
}

void Workbook::ensureCalculated() const
{
    if (!m_calcDirty)
        return;
    // Cleared before the engine runs, so a call that arrives during the recalculation returns at
    // once and doesn't start a second one.
    m_calcDirty = false;
    FormulaEngine engine(const_cast<Workbook &>(*this));
    engine.recalculate();
    const_cast<Workbook *>(this)->m_unknownFunctions = engine.metUnknownFunction();
    const_cast<Workbook *>(this)->m_calcProblem = engine.problems();
}

QString Workbook::calculationProblem() const
{
    ensureCalculated();
    return m_calcProblem;
}

void Workbook::recalculate()
{
    // Forces a full run even when no change was noted.
    m_calcDirty = true;
    ensureCalculated();
}

void Workbook::syncTabSelection()
{
    // The stored active tab is a position: it follows the active sheet
    // wherever setting, moving or deleting sheets left it.
    if (auto view = workbookRoot().child("bookViews").child("workbookView")) {
        if (!view.attribute("activeTab"))
            view.append_attribute("activeTab");
        view.attribute("activeTab").set_value(m_activeSheet);
        // This too is a tab position, the first tab shown, and may no longer fit after sheets were
        // moved or deleted.
        view.remove_attribute("firstSheet");
        m_workbookDirty = true;
    }
    // Only the active sheet's tab is selected; several selected tabs would
    // open the workbook with its sheets grouped, and edits would go to all.
    for (int i = 0; i < sheetCount(); ++i) {
        Worksheet *ws = sheet(i);
        // The selection is stored in each sheet's own part, so every sheet has to be loaded here.
        // Those that already agree are skipped and not marked for writing.
        ws->ensureLoaded();
        auto view = ws->root().child("sheetViews").child("sheetView");
        if (!view)
            continue;
        bool want = i == m_activeSheet;
        if (view.attribute("tabSelected").as_bool() == want)
            continue;
        if (want) {
            if (!view.attribute("tabSelected"))
                view.prepend_attribute("tabSelected");
            view.attribute("tabSelected").set_value("1");
        } else {
            view.remove_attribute("tabSelected");
        }
        ws->m_domDirty = true;
    }
    m_activeSheetChanged = false;
}

void Workbook::save()
{
    sys::clearUpperVectorState();
    // The order of the steps matters. Values are computed before the sheets are written, the tab
    // selection is set while it can still mark sheets as changed, and shared strings and styles
    // follow the sheets so that entries added on the way are included.
    ensureCalculated();
    if (m_activeSheetChanged)
        syncTabSelection();
    // Results we could not compute are left to the spreadsheet program.
    if (m_unknownFunctions)
        for (const auto &ws : m_sheets)
            if (ws->m_cellsDirty)
                m_formulasChanged = true;
    for (const auto &ws : m_sheets)
        ws->saveTo(*m_pkg);
    writeSharedStrings();
    if (m_styles)
        m_styles->save(*m_pkg);
    if (m_formulasChanged) {
        // Other programs recompute on open; a stale calculation chain would
        // make Excel ask to repair the file.
        removeCalcChain();
        auto root = workbookRoot();
        auto calc = wml::ensureChild(root, "calcPr", kWorkbookOrder);
        if (!calc.attribute("fullCalcOnLoad"))
            calc.append_attribute("fullCalcOnLoad") = "1";
        m_workbookDirty = true;
        m_formulasChanged = false;
    }
    if (m_workbookDirty) {
        m_pkg->storeXml(m_workbookPart, *m_workbookDoc);
        m_workbookDirty = false;
    }
    if (m_titleDirty) {
        auto core = m_pkg->relationshipsByType("", rel::coreProperties);
        QString part = core.isEmpty() ? QStringLiteral("docProps/core.xml")
                                      : OoxmlPackage::resolveTarget("", core.first().target);
        pugi::xml_document doc;
        // A properties part that lies at the usual place without a relationship is linked and kept
        // with its other properties; a new one is created only when the part is absent.
        if (core.isEmpty() && m_pkg->hasPart(part)) {
            m_pkg->addRelationship("", rel::coreProperties, part);
            m_pkg->setOverrideContentType(part, kCoreType);
        }
        if (m_pkg->hasPart(part)) {
            m_pkg->loadXml(part, doc);
        } else {
            auto root = doc.append_child("cp:coreProperties");
            root.append_attribute("xmlns:cp") = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
            root.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
            root.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
            root.append_attribute("xmlns:dcmitype") = "http://purl.org/dc/dcmitype/";
            root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
            m_pkg->addRelationship("", rel::coreProperties, part);
            m_pkg->setOverrideContentType(part, kCoreType);
        }
        pugi::xml_node root = doc.document_element();
        auto t = findByLocalName(root, "title");
        if (!t) {
            t = root.prepend_child("dc:title");
            // The element just added uses the dc prefix, which must be declared for the part to be
            // valid.
            if (!root.attribute("xmlns:dc"))
                root.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
        }
        t.text().set(m_title.toUtf8().constData());
        m_pkg->storeXml(part, doc);
        m_titleDirty = false;
    }
    m_pkg->save();
    // Reached only after the package has been written; if that throws, the workbook still counts
    // as unsaved.
    m_saved = true;
    emit written();
}

void Workbook::saveAs(const QString &path)
{
    // Stage everything first so that saveAs writes it to the new file.
    ensureCalculated();
    QString old = m_pkg->path();
    // Absolute forms are compared, so a relative spelling of the current file is treated as an
    // ordinary save.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(old).absoluteFilePath()) {
        save();
        return;
    }
    for (const auto &ws : m_sheets)
        ws->saveTo(*m_pkg);
    writeSharedStrings();
    if (m_styles)
        m_styles->save(*m_pkg);
    // save() stages the rest and writes; point the package at the new path first.
    m_pkg->saveAs(path);
    // Goes through the sheets, strings and styles once more, but strings and styles already staged
    // are skipped by their own checks. The workbook part, the tab selection and the title are
    // staged only here.
    save();
}

} // namespace ad::office
