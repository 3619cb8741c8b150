#include "platform/office/formula_engine.h"
#include "platform/office/formula_parser.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace ad::office {

FormulaEngine::FormulaEngine(Workbook &book) : m_book(book) {}

namespace {

// The lowest address of this thread's stack, read once per thread.
const char *stackLimit()
{
    static thread_local const char *limit = [] {
        pthread_attr_t attr;
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        return static_cast<const char *>(addr);
    }();
    return limit;
}

} // namespace

FormulaEngine::StackBase::StackBase(FormulaEngine &e) : eng(e), outermost(!e.m_stackBase)
{
    if (!outermost)
        return;
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    const char *limit = stackLimit();
    // What is left, less a reserve for the calls at the deepest point
    // (text functions, patterns, a sanitizer's reports); without a known
    // limit a modest fixed room.
    const size_t left = limit && limit < here ? size_t(here - limit) : 0;
    const size_t reserve = std::max<size_t>(kStackReserve, left / 8);
    eng.m_stackBase = here;
    eng.m_stackRoom = left > 2 * reserve ? left - reserve : left > 0 ? left / 2 : kStackReserve;
}

FormulaEngine::StackBase::~StackBase()
{
    if (outermost)
        eng.m_stackBase = nullptr;
}

bool FormulaEngine::stackLow() const
{
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    return m_stackBase && here < m_stackBase && size_t(m_stackBase - here) > m_stackRoom;
}

QString FormulaEngine::currentCellName() const
{
    if (!m_stack.empty())
        return m_stack.back().sheet->name() + QLatin1Char('!') + cellName(m_stack.back().pos);
    if (m_topSheet)
        return m_topSheet->name() + QLatin1Char('!') + cellName(m_topCell);
    return {};
}

CellValue FormulaEngine::cellValue(Worksheet *sheet, int row, int col)
{
    const Cell *c = sheet->cell(row, col);
    if (!c)
        return {};
    if (c->formula.isEmpty() || m_done.contains(c))
        return c->value;
    if (auto on = m_computing.constFind(c); on != m_computing.cend()) {
        markCycle(*on);
        return err(kCycleError);
    }
    if (int(m_stack.size()) >= kMaxChain || stackLow()) {
        // Computed later from a shallower start, or not at all; the cells
        // that lean on it must not show a figure made without it.
        noteTooDeep();
        return err(kTooDeepError);
    }
    m_computing.insert(c, int(m_stack.size()));
    m_stack.push_back({c, sheet, {row, col}});
    CellValue v = evaluate(sheet, c->formula, {row, col}, !c->arrayRef.isEmpty());
    m_stack.pop_back();
    m_computing.remove(c);
    if (v.type == CellValue::Empty)
        v = CellValue::fromNumber(0);
    // Whatever order the cells of a circle were met in, each shows the error.
    if (m_inCycle.contains(c))
        v = err(kCycleError);
    // A result that changed is written with its sheet: a reader that does
    // not recalculate shows what this engine computed.
    if (!(c->value == v)) {
        const_cast<Cell *>(c)->value = v;
        sheet->m_cellsDirty = true;
    }
    m_done.insert(c);
    return v;
}

void FormulaEngine::markCycle(int from)
{
    for (int k = std::max(0, from); k < int(m_stack.size()); ++k) {
        const Frame &f = m_stack[size_t(k)];
        if (m_inCycle.contains(f.cell))
            continue;
        m_inCycle.insert(f.cell);
        m_cycleCells.append({{f.sheet->index(), f.pos}, f.sheet->name() + QLatin1Char('!') + cellName(f.pos)});
    }
}

FormulaEngine::RangeSummary FormulaEngine::summary(Worksheet *sheet, const CellRange &range)
{
    const RangeKey key{sheet, range};
    if (auto it = m_ranges.constFind(key); it != m_ranges.cend())
        return *it;
    // A cell of the range being gathered that needs the whole range again
    // leans on itself: every cell computed since the gathering began is on
    // that circle.
    if (auto g = m_gathering.constFind(key); g != m_gathering.cend()) {
        markCycle(*g);
        RangeSummary circular;
        circular.error = err(kCycleError);
        return circular;
    }
    m_gathering.insert(key, int(m_stack.size()));
    const int deepBefore = m_tooDeep;
    RangeSummary s;
    const auto &rows = sheet->rows();
    for (auto it = rows.lower_bound(range.first.row); it != rows.end() && it->first <= range.last.row; ++it)
        for (auto c = it->second.cells.lower_bound(range.first.col);
             c != it->second.cells.end() && c->first <= range.last.col; ++c) {
            // A constant is its value: no second look-up of the cell.
            const CellValue v = c->second.formula.isEmpty() ? c->second.value : cellValue(sheet, it->first, c->first);
            s.nonEmpty += v.type != CellValue::Empty;
            s.allNumbers += v.type == CellValue::Number;
            if (s.error.type == CellValue::Error)
                continue;
            if (v.type == CellValue::Error) {
                s.error = v;
            } else if (v.type == CellValue::Number) {
                s.min = s.numbers == 0 ? v.number : std::min(s.min, v.number);
                s.max = s.numbers == 0 ? v.number : std::max(s.max, v.number);
                s.sum += v.number;
                ++s.numbers;
            }
        }
    m_gathering.remove(key);
    // A cell cut off at the chain's limit is not kept as computed: from a
    // shallower start it has a figure, so neither is a summary holding its
    // error.
    if (m_tooDeep != deepBefore)
        return s;
    return *m_ranges.insert(key, s);
}

namespace {

// Runs work on a thread of its own with a stack of `bytes`, and waits for
// it; on the calling thread when no such thread can be made (the stack
// checks still hold there).
void onRoomyStack(size_t bytes, const std::function<void()> &work)
{
    struct Job {
        const std::function<void()> *work;
        std::exception_ptr failure;
    } job{&work, {}};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, bytes) == 0)
            started = pthread_create(
                          &thread, &attr,
                          [](void *p) -> void * {
                              auto *j = static_cast<Job *>(p);
                              try {
                                  (*j->work)();
                              } catch (...) {
                                  j->failure = std::current_exception();
                              }
                              return nullptr;
                          },
                          &job)
                      == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace

CellValue FormulaEngine::evaluate(Worksheet *sheet, const QString &formula, CellPos at, bool arrayFormula)
{
    if (!m_stackBase) {
        CellValue r;
        onRoomyStack(kEngineStack, [&] {
            const StackBase base(*this);
            r = evaluate(sheet, formula, at, arrayFormula);
        });
        return r;
    }
    FormulaParser p{*this, sheet, at, formula};
    p.arrays = arrayFormula;
    Val v = p.parse();
    CellValue r = v.array ? v.array->front() : p.scalar(v);
    if (r.type == CellValue::Number && !std::isfinite(r.number))
        r = err("#NUM!");
    return r;
}

void FormulaEngine::recalculate()
{
    m_done.clear();
    m_computing.clear();
    m_stack.clear();
    m_inCycle.clear();
    m_cycleCells.clear();
    m_ranges.clear();
    m_gathering.clear();
    m_names.clear();
    m_namesRead = false;
    m_nameStack.clear();
    m_circularNames.clear();
    m_deepNames.clear();
    m_undefinedNames.clear();
    m_unknownFunctions.clear();
    m_unknownFirst.clear();
    m_unsupported.clear();
    m_unsupportedFirst.clear();
    m_tooDeep = 0;
    m_tooDeepFirst.clear();
    // The sheets and names are read here, where reading may fail or touch
    // the workbook's objects; the computing only reads and stores cells.
    for (int s = 0; s < m_book.sheetCount(); ++s)
        m_book.sheet(s)->rows();
    findName(QString(), nullptr);
    onRoomyStack(kEngineStack, [this] {
        const StackBase base(*this);
        // Row by row keeps the recursion shallow for the usual top-down papers.
        for (int s = 0; s < m_book.sheetCount(); ++s) {
            Worksheet *ws = m_book.sheet(s);
            m_topSheet = ws;
            for (const auto &[r, row] : ws->rows())
                for (const auto &[c, cell] : row.cells)
                    if (!cell.formula.isEmpty()) {
                        m_topCell = {r, c};
                        cellValue(ws, r, c);
                    }
        }
        m_topSheet = nullptr;
    });
}

const DefinedName *FormulaEngine::findName(const QString &name, const Worksheet *sheet)
{
    if (!m_namesRead) {
        m_namesRead = true;
        for (const DefinedName &d : m_book.definedNames())
            m_names[d.name.toUpper()].append(d);
    }
    const auto it = m_names.constFind(name.toUpper());
    if (it == m_names.cend())
        return nullptr;
    // A sheet's own name comes before the workbook's.
    const int local = sheet ? sheet->index() : -1;
    const DefinedName *global = nullptr;
    for (const DefinedName &d : *it) {
        if (d.localSheet == local && local >= 0)
            return &d;
        if (d.localSheet < 0 && !global)
            global = &d;
    }
    return global;
}

void FormulaEngine::noteTooDeep()
{
    if (m_tooDeep++ == 0 && m_topSheet)
        m_tooDeepFirst = m_topSheet->name() + QLatin1Char('!') + cellName(m_topCell);
}

void FormulaEngine::noteUnknownFunction(const QString &name)
{
    if (m_unknownFunctions.isEmpty())
        m_unknownFirst = currentCellName();
    if (!m_unknownFunctions.contains(name))
        m_unknownFunctions.append(name);
}

void FormulaEngine::noteUnsupported(const QString &construct)
{
    if (m_unsupported.isEmpty())
        m_unsupportedFirst = currentCellName();
    if (!m_unsupported.contains(construct))
        m_unsupported.append(construct);
}

void FormulaEngine::noteNameProblem(const QString &name, bool circular)
{
    QStringList &list = circular ? m_circularNames : m_deepNames;
    if (!list.contains(name, Qt::CaseInsensitive))
        list.append(name);
}

void FormulaEngine::noteUndefinedName(const QString &name)
{
    if (!m_undefinedNames.contains(name, Qt::CaseInsensitive))
        m_undefinedNames.append(name);
}

QString FormulaEngine::tooDeepMessage() const
{
    if (m_tooDeep == 0)
        return {};
    return QStringLiteral("文件“%1”中单元格 %2 等处的公式嵌套过深或所引用的公式超过 %3 层，无法计算，显示为 %4。")
        .arg(QDir::toNativeSeparators(m_book.path()), m_tooDeepFirst.isEmpty() ? QStringLiteral("?") : m_tooDeepFirst)
        .arg(kMaxChain)
        .arg(QLatin1String(kTooDeepError));
}

namespace {
// At most this many items are listed; the count says the rest.
QString listed(const QStringList &items)
{
    constexpr int kListed = 10;
    QString s = items.mid(0, kListed).join(QStringLiteral("、"));
    if (items.size() > kListed)
        s += QStringLiteral(" 等 %1 个").arg(items.size());
    return s;
}
} // namespace

QString FormulaEngine::problems() const
{
    const QString file = QDir::toNativeSeparators(m_book.path());
    QStringList out;
    if (!m_cycleCells.isEmpty()) {
        auto cells = m_cycleCells;
        std::sort(cells.begin(), cells.end(), [](const auto &x, const auto &y) {
            const auto &[sa, pa] = x.first;
            const auto &[sb, pb] = y.first;
            return std::tie(sa, pa.row, pa.col) < std::tie(sb, pb.row, pb.col);
        });
        QStringList names;
        for (const auto &c : cells)
            names << c.second;
        out << QStringLiteral("文件“%1”中单元格 %2 的公式循环引用，无法计算，显示为 %3。")
                   .arg(file, listed(names), QLatin1String(kCycleError));
    }
    if (!m_circularNames.isEmpty())
        out << QStringLiteral("文件“%1”中名称 %2 的定义循环引用，无法计算，显示为 %3。")
                   .arg(file, listed(m_circularNames), QLatin1String(kCycleError));
    if (!m_deepNames.isEmpty())
        out << QStringLiteral("文件“%1”中名称 %2 所引用的名称超过 %3 层，无法计算，显示为 %4。")
                   .arg(file, listed(m_deepNames))
                   .arg(kMaxChain)
                   .arg(QLatin1String(kCycleError));
    if (!m_unknownFunctions.isEmpty())
        out << QStringLiteral("文件“%1”中单元格 %2 等处用到本系统不计算的函数 %3，显示为 #NAME?，请在电子表格程序中重新计算。")
                   .arg(file, m_unknownFirst.isEmpty() ? QStringLiteral("?") : m_unknownFirst,
                        listed(m_unknownFunctions));
    if (!m_unsupported.isEmpty())
        out << QStringLiteral("文件“%1”中单元格 %2 等处的公式用到本系统不计算的写法 %3，显示为 #VALUE!，请在电子表格程序中重新计算。")
                   .arg(file, m_unsupportedFirst.isEmpty() ? QStringLiteral("?") : m_unsupportedFirst,
                        listed(m_unsupported));
    if (!m_undefinedNames.isEmpty())
        out << QStringLiteral("文件“%1”中的公式用到未定义的名称 %2，显示为 #NAME?。").arg(file, listed(m_undefinedNames));
    if (const QString deep = tooDeepMessage(); !deep.isEmpty())
        out << deep;
    return out.join(QString());
}

} // namespace ad::office
