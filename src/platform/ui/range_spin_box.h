#pragma once

#include <QSpinBox>
#include <QString>

namespace ad::ui {

// "误差%“500000”有误：应为1到10的整数": a whole number refused by name.
QString wholeRangeProblem(const QString &what, const QString &text, int low, int high);

// A spin box for a whole number within a range that keeps whatever number
// is typed, so that a value beyond the range is refused by name instead of
// being cut to the nearest bound while typing: when the typing ends (Enter,
// focus leaving) and again where the value is used. The arrows and the
// wheel stay within the range.
class RangeSpinBox : public QSpinBox {
    Q_OBJECT
public:
    RangeSpinBox(const QString &what, int low, int high, QWidget *parent = nullptr);

    int low() const { return m_low; }
    int high() const { return m_high; }
    // The last value within the range (the value while it is one).
    int acceptedValue() const { return m_accepted; }
    // Empty while the value lies within the range.
    QString problem() const;
    // Shows the problem (if any) over `parent`, selects the text for
    // retyping and returns true; false when the value is good. A value is
    // named once: refused again unchanged, it is refused without a word.
    bool refuse(QWidget *parent);

    // Every range spin box of `form` that is shown, checked in turn: true
    // (after the message) when one holds a value beyond its range.
    static bool refuseAny(QWidget *form);

signals:
    // The value changed to one within the range.
    void acceptedValueChanged(int value);

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    // A number typed with a decimal point stays as typed, to be refused by
    // what it says instead of losing its point.
    QValidator::State validate(QString &input, int &pos) const override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Typed text that is a number but no whole one ("2.5").
    bool holdsFraction() const;

    QString m_what;
    int m_low, m_high;
    int m_accepted;
    QString m_named;  // the text last refused by name
};

} // namespace ad::ui
