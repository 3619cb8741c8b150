/*
 * Builds the window in which a template's monthly sum options and its own accounting periods are
 * edited, and passes the changes to the template store. The constructor lays out the widgets and
 * ends by loading the stored state into them. Generating periods, setting a closing day and
 * editing a cell write to the store straight away; the two commands then refill the grid from the
 * store, so it shows what was really stored. The options stay in the widgets until the dialog
 * finishes. Clicking a period row turns the calendar to its month.
 */
#include "ledger/period_settings_dialog.h"

#include "ledger/template_editor_widgets.h"
#include "app/app_state.h"
#include "platform/ui/dialogs.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ad::ledger {

Tflzmbf2::Tflzmbf2(db::Database &system, const QString &flzmb2_mbmc, QWidget *parent, const QString &schema)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_store(system, flzmb2_mbmc, schema)
{
    setObjectName("Tflzmbf2");
    setWindowTitle(QStringLiteral("各月发生额汇总设置"));
    auto *layout = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    m_bottomOnly = new QCheckBox(QStringLiteral("凭证只从底级汇总"), this);
    m_bottomOnly->setObjectName("CheckBox1");
    m_standard = new QRadioButton(QStringLiteral("使用标准会计区间"), this);
    m_standard->setObjectName("RadioButton1");
    m_own = new QRadioButton(QStringLiteral("使用非标准会计期间"), this);
    m_own->setObjectName("RadioButton2");
    // The choice that remains when the store reports a period kind other than 1 or 2, since
    // FormShow then changes neither button.
    m_standard->setChecked(true);
    left->addWidget(m_bottomOnly);
    left->addWidget(m_standard);
    left->addWidget(m_own);
    m_grid = new TemplateGrid({QStringLiteral("年    月"), QStringLiteral("起始日期"), QStringLiteral("结束日期")}, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setMinimumWidth(330);
    // A cell edit saves its row, while a click on a cell just moves the calendar.
    m_grid->edited = [this](int row) { gridEdited(row); };
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { followRow(row); });
    left->addWidget(m_grid, 1);
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *range = new QGroupBox(QStringLiteral("确定起始年月"), this);
    auto *rangeLayout = new QVBoxLayout(range);
    m_start = new QLineEdit(range);
    m_start->setObjectName("Edit1");
    m_end = new QLineEdit(range);
    m_end->setObjectName("Edit2");
    for (auto [label, box] : {std::pair{QStringLiteral("会计期间起始年月"), m_start},
                              std::pair{QStringLiteral("会计期间截止年月"), m_end}}) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, range));
        // Room for yyyymm, such as 202104.
        box->setMaxLength(6);
        row->addWidget(box);
        rangeLayout->addLayout(row);
    }
    rangeLayout->addWidget(new QLabel(QStringLiteral("注：要求6位数字输入，例如：\n２００００３表示二千年三月"), range));
    auto *generate = new QPushButton(QStringLiteral("确定"), range);
    generate->setObjectName("Button1");
    connect(generate, &QPushButton::clicked, this, &Tflzmbf2::Button1Click);
    rangeLayout->addWidget(generate);
    right->addWidget(range);

    auto *closing = new QGroupBox(QStringLiteral("确定截止日"), this);
    auto *closingLayout = new QVBoxLayout(closing);
    m_calendar = new QCalendarWidget(closing);
    m_calendar->setObjectName("MonthCalendar1");
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    closingLayout->addWidget(m_calendar);
    auto *rules = new QHBoxLayout;
    // This pair has the group box as parent, while the standard/own pair belongs to the dialog. Qt
    // makes radio buttons exclusive among siblings, so the different parents keep the two choices
    // independent.
    m_byDate = new QRadioButton(QStringLiteral("按日期"), closing);
    m_byDate->setObjectName("RadioButton3");
    m_byWeekday = new QRadioButton(QStringLiteral("按星期"), closing);
    m_byWeekday->setObjectName("RadioButton4");
    // FormShow doesn't load the closing rule, so the dialog starts at 按日期 each time it is built.
    m_byDate->setChecked(true);
    rules->addWidget(m_byDate);
    rules->addWidget(m_byWeekday);
    closingLayout->addLayout(rules);
    auto *setDay = new QPushButton(QStringLiteral("确定"), closing);
    setDay->setObjectName("Button2");
    connect(setDay, &QPushButton::clicked, this, &Tflzmbf2::Button2Click);
    closingLayout->addWidget(setDay);
    right->addWidget(closing);
    right->addStretch();
    layout->addLayout(right);
    // Has to come last: it fills widgets created all through the constructor.
    FormShow();
}

// Stored periods take precedence over the open project's year key. With neither, the two month
// boxes are left as they are.
void Tflzmbf2::FormShow()
{
    const auto periods = m_store.periods();
    if (!periods.isEmpty()) {
        m_start->setText(periods.first().ny);
        m_end->setText(periods.last().ny);
    } else if (const QString nd = app::state().nd; nd.size() == 12) {
        // Nothing set yet: the open project's months (its year key is
        // yyyymm of the start and of the end), its year in the calendar.
        m_start->setText(nd.left(6));
        m_end->setText(nd.mid(6));
        // For the key 202104202203 the boxes get 202104 and 202203, and the calendar turns to
        // April 2021. A key whose month is not 1 to 12 gives an invalid date and leaves the
        // calendar alone.
        const QDate start(nd.left(4).toInt(), nd.mid(4, 2).toInt(), 1);
        if (start.isValid())
            m_calendar->setCurrentPage(start.year(), start.month());
    }
    fillGrid();
    // Reads the month from the grid, so the grid must be filled first. With no rows the calendar
    // keeps the project's month set above.
    if (m_grid->rowCount() > 0)
        followRow(0);
    const int kind = m_store.periodKind();
    if (kind == 1)
        m_standard->setChecked(true);
    else if (kind == 2)
        m_own->setChecked(true);
    m_bottomOnly->setChecked(m_store.bottomLevelOnly());
}

void Tflzmbf2::fillGrid()
{
    QVector<QStringList> rows;
    QVariantList keys;
    // Rows and keys are built in step: the key at a row's index is the bh of its period, which
    // gridEdited needs to save to the right record.
    for (const auto &p : m_store.periods()) {
        rows << QStringList{p.ny, p.strq, p.endrq};
        keys << p.bh;
    }
    m_grid->fill(rows, keys);
}

void Tflzmbf2::gridEdited(int row)
{
    const QStringList t = m_grid->rowTexts(row);
    // Writes the whole row, not just the changed cell. value() gives an empty string for a column
    // that is missing from the texts.
    m_store.savePeriod({m_grid->key(row).toInt(), t.value(0), t.value(1), t.value(2)});
}

void Tflzmbf2::followRow(int row)
{
    const QString ny = m_grid->text(row, 0);
    bool ok = false;
    ny.toInt(&ok);
    const QDate month(ny.left(4).toInt(), ny.mid(4, 2).toInt(), 1);
    // Both checks count: 202313 is a number but no month, and 202304x would pass as April if the
    // text had not failed as a number. Turning the page doesn't change the selected date, so
    // following a row leaves the day used by Button2Click as it was.
    if (ok && month.isValid())
        m_calendar->setCurrentPage(month.year(), month.month());
}

void Tflzmbf2::Button1Click()
{
    try {
        // When the store returns false the grid is not refilled. A database error is shown as a
        // message and the dialog stays open.
        if (m_store.generatePeriods(m_start->text(), m_end->text()))
            fillGrid();
    } catch (const db::DbError &e) {
        ui::Dialogs::information(e.message(), QStringLiteral("信息"), this);
    }
}

void Tflzmbf2::Button2Click()
{
    try {
        // Just the day of the month is taken from the calendar: selecting 25 March or 25 April
        // passes 25 either way.
        m_store.setClosingDay(m_calendar->selectedDate().day(), m_byWeekday->isChecked()
                                                                    ? LedgerTemplateStore::ClosingRule::ByWeekday
                                                                    : LedgerTemplateStore::ClosingRule::ByDate);
        fillGrid();
    } catch (const db::DbError &e) {
        ui::Dialogs::information(e.message(), QStringLiteral("信息"), this);
    }
}

void Tflzmbf2::saveOptions()
{
    // The first argument is true for own periods, hence the negated standard button.
    m_store.setPeriodOptions(!m_standard->isChecked(), m_bottomOnly->isChecked());
}

void Tflzmbf2::done(int result)
{
    // Runs whatever the result, so closing with Escape saves the options just as accepting does;
    // there is no way to leave without saving them.
    saveOptions();
    QDialog::done(result);
}

void Tflzmbf2::edit(QWidget *parent, db::Database &system, const QString &templateName, const QString &schema)
{
    Tflzmbf2 dialog(system, templateName, parent, schema);
    // Blocks until the dialog is closed. By then done() has written the options, so a caller can
    // read the template again at once.
    dialog.exec();
}

} // namespace ad::ledger
