#include "reports/entry_text.h"

#include "fetch/formula_text.h"

namespace ad::reports {

namespace {

const QString kAdjustingLines = QStringLiteral("调整分录取数：------");
const QString kAdjustingRemark = QStringLiteral("调整分录备注：------");
const QString kAdjustingValid = QStringLiteral("调整分录有效：------");
const QString kReclassLines = QStringLiteral("重分类取数：------");
const QString kReclassRemark = QStringLiteral("重分类备注：------");
const QString kReclassValid = QStringLiteral("重分类有效：------");

// Lines strictly between two labels; none unless both are there.
QStringList between(const QStringList &text, const QString &from, const QString &to)
{
    const int a = fetch::findLabel(text, from);
    const int b = a < 0 ? -1 : fetch::findLabel(text, to, a + 1);
    return b < 0 ? QStringList() : text.mid(a + 1, b - a - 1);
}

double amount(const QString &field, int line, QString *problem)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok && problem && problem->isEmpty())
        *problem = QStringLiteral("第%1行的金额“%2”不是数字").arg(line + 1).arg(t);
    return ok ? v : 0;
}

QVector<fetch::EntryLine> entryLines(const QStringList &text, const QString &from, const QString &to,
                                     QString *problem)
{
    QVector<fetch::EntryLine> out;
    const int first = fetch::findLabel(text, from) + 1;
    const QStringList lines = between(text, from, to);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = fetch::cutFields(lines[i], 5);
        fetch::EntryLine l;
        l.kmbh = f[0];
        l.kmmc = f[1];
        // The mark as written, empty text when the line has none: such a
        // line counts, as its text says nothing against it.
        l.dbt = f[2].isNull() ? QStringLiteral("") : f[2];
        l.jf = amount(f[3], first + i, problem);
        l.df = amount(f[4], first + i, problem);
        l.bh = int(out.size()) + 1;
        out.append(l);
    }
    return out;
}

QString flag(const QStringList &text, const QString &label)
{
    const int at = fetch::findLabel(text, label);
    return at >= 0 && text.value(at + 1).trimmed() == QStringLiteral("不调整") ? QStringLiteral("不调整")
                                                                            : QStringLiteral("调整");
}

} // namespace

fetch::EditedEntry readEntryText(const QStringList &text, QString *problem)
{
    // A part's lines run from its label to its note's label: without the
    // note's the part would read as no lines at all, and be stored so over
    // the entry at that place.
    if (problem && problem->isEmpty()) {
        const int adjusting = fetch::findLabel(text, kAdjustingLines);
        const int reclass = fetch::findLabel(text, kReclassLines);
        if (adjusting < 0 && reclass < 0)
            *problem = QStringLiteral("分录文本没有“%1”或“%2”一行").arg(kAdjustingLines, kReclassLines);
        for (const auto &[at, note] : {std::pair{adjusting, kAdjustingRemark}, std::pair{reclass, kReclassRemark}})
            if (at >= 0 && fetch::findLabel(text, note, at + 1) < 0 && problem->isEmpty())
                *problem = QStringLiteral("分录文本缺少“%1”一行（或次序不对）").arg(note);
    }
    fetch::EditedEntry e;
    e.accepted = true;
    e.adjusting = entryLines(text, kAdjustingLines, kAdjustingRemark, problem);
    e.remark = between(text, kAdjustingRemark, kAdjustingValid);
    e.tzyn = flag(text, kAdjustingValid);
    e.reclassification = entryLines(text, kReclassLines, kReclassRemark, problem);
    e.reclassificationRemark = between(text, kReclassRemark, kReclassValid);
    e.cflyn = flag(text, kReclassValid);
    return e;
}

fetch::EditedEntry readEntryText(const QString &text, QString *problem)
{
    return readEntryText(fetch::formulaLines(text), problem);
}

} // namespace ad::reports
