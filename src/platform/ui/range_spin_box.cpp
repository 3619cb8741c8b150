/*
 * Lets the spin box hold numbers outside its real range and refuses them by message. The QSpinBox
 * range is set very wide, validate also lets fractions stand, and problem() judges the text
 * against m_low and m_high. Enter, leaving the field and refuseAny all end in refuse(), which uses
 * m_named to avoid repeating a message.
 */
#include "platform/ui/range_spin_box.h"

#include "platform/ui/dialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace ad::ui {

namespace {

// Wide enough for anything a user types; the real range is checked on use.
constexpr int kTypedLimit = 999999999;

// A number with a decimal point, or the start of one.
bool isFractionText(const QString &text)
{
    // Matches "2.5", ".5", "2." and a lone ".", but not "25".
    static const QRegularExpression fraction(QStringLiteral("^[+-]?\\d*\\.\\d*$"));
    return fraction.match(text).hasMatch();
}

} // namespace

QString wholeRangeProblem(const QString &what, const QString &text, int low, int high)
{
    return QStringLiteral("%1“%2”有误：应为%3到%4的整数").arg(what, text).arg(low).arg(high);
}

RangeSpinBox::RangeSpinBox(const QString &what, int low, int high, QWidget *parent)
    : QSpinBox(parent), m_what(what), m_low(low), m_high(high), m_accepted(low)
{
    setRange(-kTypedLimit, kTypedLimit);
    // Set before the connection below, so construction emits no acceptedValueChanged.
    setValue(low);
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        // With a range of 1 to 10, typing 5 and then 50 leaves m_accepted at 5.
        if (v < m_low || v > m_high)
            return;
        m_accepted = v;
        // After a good value, the same bad text is named again if it returns.
        m_named.clear();
        emit acceptedValueChanged(v);
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (isVisible())
            refuse(window());
    });
}

bool RangeSpinBox::holdsFraction() const
{
    return isFractionText(cleanText());
}

QValidator::State RangeSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    QString t = input;
    if (t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    // Intermediate lets the line edit keep the text without its counting as a finished value.
    return isFractionText(t.trimmed()) ? QValidator::Intermediate : QValidator::Invalid;
}

void RangeSpinBox::focusOutEvent(QFocusEvent *event)
{
    // The toolkit would put the last whole number back before anyone saw
    // why; a box or a menu taking the keys leaves the text as it is.
    if (holdsFraction()) {
        if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason && isVisible())
            refuse(window());
        // Skips QSpinBox's own handler, which would replace the fraction.
        QWidget::focusOutEvent(event);
        return;
    }
    QSpinBox::focusOutEvent(event);
}

void RangeSpinBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && holdsFraction()) {
        // The base class is not called, since it would interpret the text and lose the fraction
        // before it could be named.
        refuse(window());
        return;
    }
    QSpinBox::keyPressEvent(event);
}

QString RangeSpinBox::problem() const
{
    if (holdsFraction())
        return wholeRangeProblem(m_what, cleanText(), m_low, m_high);
    const int v = value();
    return v >= m_low && v <= m_high ? QString() : wholeRangeProblem(m_what, cleanText(), m_low, m_high);
}

bool RangeSpinBox::refuse(QWidget *parent)
{
    const QString p = problem();
    if (p.isEmpty())
        return false;
    if (m_named != cleanText()) {
        // Recorded before the warning, so that a refuse() re-entered while the box takes the focus
        // stays silent.
        m_named = cleanText();
        Dialogs::warning(p, {}, parent);
    }
    setFocus();
    selectAll();
    return true;
}

bool RangeSpinBox::refuseAny(QWidget *form)
{
    for (RangeSpinBox *s : form->findChildren<RangeSpinBox *>())
        if (s->isVisibleTo(form) && s->refuse(form))
            return true;
    return false;
}

void RangeSpinBox::stepBy(int steps)
{
    const int v = value() + steps;
    // In a range of 1 to 10 with wrapping, 10 plus one step gives 11 and so goes to 1. Without
    // wrapping, a typed 50 stepped down gives 49 and is cut to 10.
    if (wrapping() && (v < m_low || v > m_high))
        setValue(v < m_low ? m_high : m_low);
    else
        setValue(qBound(m_low, v, m_high));
    selectAll();
}

// Judged by the real range, as the base class would use the wide typed one: at a typed 50 of 1 to
// 10, only down is enabled.
QAbstractSpinBox::StepEnabled RangeSpinBox::stepEnabled() const
{
    if (wrapping())
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (value() < m_high)
        e |= StepUpEnabled;
    if (value() > m_low)
        e |= StepDownEnabled;
    return e;
}

} // namespace ad::ui
