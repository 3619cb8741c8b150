/*
 * Collects the parameters of the four sampling kinds and turns them into the parameter text that a
 * run splits by position. Small builders create the captioned radio groups, spin boxes, lists and
 * button row, and the dialog constructors stack them into one layout. On 确定 the shared handler
 * checks the ranges, lets the dialog copy its widgets into its public fields and then closes it;
 * condition() reads those fields, not the widgets. The discovery dialog also counts the population
 * in the project, because the rates it offers depend on it.
 */
#include "query/sampling_dialogs.h"

#include "query/query_engine.h"
#include "query/sampling.h"
#include "query/where_builder.h"
#include "platform/ui/range_spin_box.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// Button ids are the caption positions, so callers can map checkedId() straight to a list index.
// The first button starts checked, so checkedButton() is not null later; this needs at least one
// caption. The group is no widget and gets no parent from a layout, hence the explicit owner.
QButtonGroup *radioGroup(QWidget *owner, QVBoxLayout *into, const QString &title, const QStringList &captions)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QHBoxLayout(box);
    auto *group = new QButtonGroup(owner);
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i]);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

// With wrap set, stepping past one end continues at the other, such as from 10 to 1 for a range of
// 1 to 10.
QSpinBox *spinIn(QVBoxLayout *into, const QString &title, int low, int high, int value, bool wrap)
{
    auto *box = new QGroupBox(title);
    auto *spin = new ui::RangeSpinBox(title, low, high);
    spin->setValue(value);
    spin->setWrapping(wrap);
    (new QVBoxLayout(box))->addWidget(spin);
    into->addWidget(box);
    return spin;
}

QListWidget *listIn(QVBoxLayout *into, const QString &title, const QStringList &entries)
{
    auto *box = new QGroupBox(title);
    auto *list = new QListWidget;
    list->addItems(entries);
    // Selecting the first entry gives current() a value even if the user never touches the list.
    if (list->count() > 0)
        list->setCurrentRow(0);
    (new QVBoxLayout(box))->addWidget(list);
    into->addWidget(box);
    return list;
}

// 确定 and 放弃; `take` reads the values on 确定.
void buttonsIn(QDialog *d, QVBoxLayout *into, std::function<void()> take)
{
    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("放弃"), QDialogButtonBox::RejectRole);
    QObject::connect(ok, &QPushButton::clicked, d, [d, take] {
        // A value beyond its range is refused by name; the dialog stays.
        if (ui::RangeSpinBox::refuseAny(d))
            return;
        // The values are copied before accept(), so they are in place when the dialog reports that
        // it closed.
        take();
        d->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    into->addWidget(buttons);
}

// Gives an empty string when no row is selected; callers that append "%" then hold just "%".
QString current(QListWidget *list)
{
    return list->currentItem() ? list->currentItem()->text() : QString();
}

} // namespace

// Counts over the whole table of the target, without the query's other conditions. For a numeric
// field holding 5, 0, NULL and -3 the result is 2.
qint64 samplingPopulation(db::Database &project, const QString &knamec, int klx, const QString &zdnamec)
{
    const QString table = queryBuilder().zfromsql(project, klx, knamec);
    const auto f = project.rows("SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 AND zdnamec = ?3",
                                {knamec, klx, zdnamec});
    // The emptiness test has to come before f[0] is read. The column name comes from the
    // dictionary and goes into the SQL text, so a name that is not plain is refused like a missing
    // field.
    if (table.isEmpty() || f.isEmpty() || !isPlainName(f[0].value(0).toString()))
        throw ConditionError(QStringLiteral("查询对象“%1”没有字段“%2”").arg(knamec, zdnamec));
    const QString col = db::quoteIdentifier(f[0].value(0).toString());
    return project
        .scalar("SELECT COUNT(*) FROM " + db::quoteIdentifier(table) + " WHERE " + col + " IS NOT NULL" +
                (isNumericType(f[0].value(1).toInt()) ? " AND " + col + " <> 0" : QString()))
        .toLongLong();
}

Tzfindf3::Tzfindf3(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("PPS抽样参数设置"));
    auto *top = new QVBoxLayout(this);
    m_risks = radioGroup(this, top, QStringLiteral("风险水平"), {"10%", "5%", "2.5%"});
    m_error = spinIn(top, QStringLiteral("误差 %"), kPpsErrorRange.low, kPpsErrorRange.high, 1, false);
    buttonsIn(this, top, [this] {
        // Button ids 0, 1, 2 become risk 1, 2, 3. Nothing is written on 放弃, which is how the
        // initial -1 and 0 survive as its sign.
        risk = m_risks->checkedId() + 1;
        error = m_error->value();
    });
}

QString Tzfindf3::condition() const
{
    if (risk < 1 || error == 0)
        return {};
    // Undoes the shift by one: risk 2 picks "5", so with error 3 the text is built from "5" and
    // "3".
    return ppsText(QStringList{"10", "5", "2.5"}.value(risk - 1), QString::number(error));
}

TWfindsxcyF::TWfindsxcyF(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(" 固定样本容量抽样设置"));
    auto *top = new QVBoxLayout(this);
    m_rel = radioGroup(this, top, QStringLiteral("可靠性"), {"99%", "95%", "90%"});
    QStringList rates = {"0.25"};
    // Gives 0.5, 1.0, … 9.5 after the leading 0.25, twenty entries in all.
    for (int i = 1; i <= 19; ++i)
        rates << QString::number(i * 0.5, 'f', 1);
    QStringList whole;
    for (int i = kTolerableRateRange.low; i <= kTolerableRateRange.high; ++i)
        whole << QString::number(i);
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout, *right = new QVBoxLayout;
    m_expected = listIn(left, QStringLiteral("估计的错误率"), rates);
    m_tolerable = listIn(right, QStringLiteral("最大允许的错误率"), whole);
    lists->addLayout(left);
    lists->addLayout(right);
    top->addLayout(lists);
    buttonsIn(this, top, [this] {
        // After 放弃 the fields keep their initial 99%, 0.25% and 1%, the same values the widgets
        // start with; change the two together.
        reliability = m_rel->checkedButton()->text();
        expected = current(m_expected) + "%";
        tolerable = current(m_tolerable) + "%";
    });
}

QString TWfindsxcyF::condition() const
{
    // The three-argument arg() fills all places in one pass, so the per cent signs inside the
    // values are not read as place markers.
    return QStringLiteral("可靠性=%1,估计错误率=%2,允许错误率=%3").arg(reliability, expected, tolerable);
}

TWfindtzcyF::TWfindtzcyF(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("停走抽样参数设置"));
    auto *top = new QVBoxLayout(this);
    m_rel = radioGroup(this, top, QStringLiteral("可靠性"), {"97.5%", "95%", "90%"});
    m_tolerable = spinIn(top, QStringLiteral("最大允许的错误率"), kTolerableRateRange.low, kTolerableRateRange.high, 1, true);
    m_errors = spinIn(top, QStringLiteral("估计可能的错误数"), kExpectedErrorsRange.low, kExpectedErrorsRange.high, 0, true);
    // As in the fixed-size dialog, 放弃 keeps the initial field values, which match the starting
    // state of the widgets.
    buttonsIn(this, top, [this] {
        reliability = m_rel->checkedButton()->text();
        tolerable = QString::number(m_tolerable->value()) + "%";
        errors = QString::number(m_errors->value());
    });
}

QString TWfindtzcyF::condition() const
{
    return QStringLiteral("可靠性=%1,允许错误率=%2,估计错误数=%3").arg(reliability, tolerable, errors);
}

TWfindfxcyF::TWfindfxcyF(db::Database &project, const QString &knamec, int klx, const QString &zdnamec,
                         QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发现抽样参数设置"));
    // Must precede the rate list, which is built from this count. A target without the field makes
    // the constructor throw ConditionError, so the opener has to expect that.
    population = samplingPopulation(project, knamec, klx, zdnamec);
    auto *top = new QVBoxLayout(this);
    m_rel = spinIn(top, QStringLiteral("可靠性程度"), kDiscoveryReliabilityRange.low, kDiscoveryReliabilityRange.high, 1,
                   true);
    m_rates = listIn(top, QStringLiteral("最大允许的错误率"), discoveryRates(population));
    top->addWidget(new QLabel(QStringLiteral("总体个数：%1").arg(population)));
    buttonsIn(this, top, [this] { take(); });
    // 放弃 hands back the same values as 确定.
    connect(this, &QDialog::rejected, this, [this] { take(); });
    // Fills the fields at once, so condition() is usable before the dialog has been closed.
    take();
}

void TWfindfxcyF::take()
{
    reliability = QString::number(m_rel->value()) + "%";
    rate = current(m_rates) + "%";
}

QString TWfindfxcyF::condition() const
{
    // The population goes in with a second arg(). The values inserted before it have a comma after
    // their per cent sign, so %3 is the only marker left.
    return QStringLiteral("可靠性=%1,允许错误率=%2,总体个数=%3").arg(reliability, rate).arg(population);
}

} // namespace ad::query
