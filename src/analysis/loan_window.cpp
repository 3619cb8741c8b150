/*
 * Runs the loan window: an entry panel above an editable list of the stored loans. The panel's
 * texts are gathered into a LoanEntry for estimating or saving, and m_editing decides whether a
 * save updates a loan or adds one: double-clicking a row sets it, clearing and deleting reset it.
 * Edits in the list write one column at a time, so the derived columns follow only when the
 * refresh recomputes them. After a save or a refresh the list is loaded anew and the loan is found
 * again by its number, not its position.
 */
#include "analysis/loan_window.h"

#include "analysis/calc_grid.h"
#include "analysis/loan_interest.h"
#include "app/input_checks.h"
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::analysis {

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Fifteen significant digits bring a stored 0.0365 back as 0.0365 and keep an amount such as
// 1234567.89 whole, which the default of six digits would not.
QString general(double v)
{
    return QString::number(v, 'g', 15);
}

// The panel's outputs as the list shows them: the rate to eight decimals
// (trailing zeros dropped), the interest in money.
QString rateText(double v)
{
    QString t = QString::number(v, 'f', 8);
    // 0.0365 / 12 gives 0.00304167, and 0.01 stays 0.01. The point stops the loop, so 100.00000000
    // ends as 100 and not as 1.
    while (t.endsWith('0'))
        t.chop(1);
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}

QString moneyText(double v)
{
    return QString::number(v, 'f', 2);
}

// An end before the start, in the words every date range is refused with.
QString loanPeriodProblem(const QString &start, const QString &end)
{
    const auto from = parseLoanDate(start), to = parseLoanDate(end);
    // An unreadable date is no period problem: loanDateProblem has its own message for that.
    if (!from || !to)
        return {};
    const QString f = from->toString(QStringLiteral("yyyyMMdd")), t = to->toString(QStringLiteral("yyyyMMdd"));
    return app::dateRangeProblem(f, t);
}

} // namespace

Tdklxf::Tdklxf(db::DatabasePtr project, QWidget *parent) : AnalysisWindow(tool("贷款利息"), std::move(project), parent)
{
    setObjectName("dklxf");
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_amount = edit("Edit1");
    m_annual = edit("Edit2");
    m_monthly = edit("Edit3");
    m_start = edit("Edit4");
    m_end = edit("Edit5");
    m_interest = edit("Edit6");
    m_interest->setReadOnly(true);
    // Digits and one decimal point; a minus sign stays in the field so that
    // 测算 and 确认 refuse the negative figure by name rather than take it
    // without its sign.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*\\.?\\d*")), this);
    for (QLineEdit *e : {m_amount, m_annual, m_monthly})
        e->setValidator(digits);
    // Rates are fractions: 6 would mean 600%.
    m_annual->setPlaceholderText(QStringLiteral("小数，如 0.0365"));
    m_monthly->setPlaceholderText(QStringLiteral("小数，如 0.003"));
    for (QLineEdit *e : {m_annual, m_monthly})
        e->setToolTip(QStringLiteral("利率按小数填写：0.0365 即 3.65%，填 6 即 600%"));
    for (QLineEdit *e : {m_start, m_end})
        e->installEventFilter(this);

    auto *panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("贷款额"), this), 0, 0);
    panel->addWidget(m_amount, 0, 1);
    panel->addWidget(new QLabel(QStringLiteral("年利率"), this), 0, 2);
    panel->addWidget(m_annual, 0, 3);
    panel->addWidget(new QLabel(QStringLiteral("月利率"), this), 0, 4);
    panel->addWidget(m_monthly, 0, 5);
    panel->addWidget(new QLabel(QStringLiteral("起算日"), this), 1, 0);
    panel->addWidget(m_start, 1, 1);
    panel->addWidget(new QLabel(QStringLiteral("例：1998-1-1"), this), 1, 2);
    panel->addWidget(new QLabel(QStringLiteral("截止日"), this), 1, 3);
    panel->addWidget(m_end, 1, 4);
    panel->addWidget(new QLabel(QStringLiteral("例：1999-1-1"), this), 1, 5);
    panel->addWidget(new QLabel(QStringLiteral("利息额"), this), 2, 0);
    panel->addWidget(m_interest, 2, 1);
    auto *clear = button("Button1", QStringLiteral("清除(&C)"), this);
    auto *estimate = button("Button2", QStringLiteral("测算(&H)"), this);
    auto *confirm = button("Button3", QStringLiteral("确认(&A)"), this);
    auto *entryButtons = new QHBoxLayout;
    entryButtons->addStretch();
    entryButtons->addWidget(clear);
    entryButtons->addWidget(estimate);
    entryButtons->addWidget(confirm);
    panel->addLayout(entryButtons, 2, 2, 1, 4);

    m_grid = addResultGrid(QStringLiteral("DBGridEh1"));
    m_grid->setSummedColumns({QStringLiteral("DKE"), QStringLiteral("LX")});
    // Only the figures a user enters can be edited; days, product and interest are derived from
    // them. The second callback reloads the list and returns to the loan of the current row, whose
    // number is in column 0.
    makeEditable(m_grid, {"RQ1", "RQ2", "DKE", "YLX", "MLX"},
                 [this](int row, const QString &column, const QVariant &v) { writeCell(row, column, v); },
                 [this] { showList(m_grid->value(m_grid->view()->currentIndex().row(), 0).toInt()); });

    auto *remove = button("Button4", QStringLiteral("删除(&M)"), this);
    auto *close = button("Button5", QStringLiteral("关闭"), this);
    auto *refresh = button("Button6", QStringLiteral("刷新(&R)"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(remove);
    bottom->addWidget(refresh);
    bottom->addWidget(close);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(panel);
    lay->addWidget(m_grid, 1);
    lay->addLayout(bottom);
    resize(960, 560);

    connect(clear, &QPushButton::clicked, this, [this] { clearClick(); });
    connect(estimate, &QPushButton::clicked, this, [this] { estimateClick(); });
    connect(confirm, &QPushButton::clicked, this, [this] { confirmClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteClick(); });
    connect(refresh, &QPushButton::clicked, this, [this] { refreshClick(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &ResultGrid::rowDoubleClicked, this, [this](int row) { editRow(row); });
    // The interest shown belongs to the entry it was worked out from.
    for (QLineEdit *e : {m_amount, m_annual, m_monthly, m_start, m_end})
        connect(e, &QLineEdit::textEdited, m_interest, &QLineEdit::clear);
    // textEdited comes from typing alone, so filling the panel with setText neither raises this
    // message nor clears the interest.
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString &t) {
        bool ok = false;
        t.toDouble(&ok);
        // A sign or a point alone is a number being typed.
        if (!t.isEmpty() && !ok && t != "-" && t != "." && t != "-.") {
            ui::Dialogs::warning(QStringLiteral("要求数字"), {}, this);
            m_amount->setFocus();
        }
    });
    showList();
}

QString Tdklxf::dateFieldName(const QLineEdit *e) const
{
    return e == m_start ? QStringLiteral("起算日") : QStringLiteral("截止日");
}

bool Tdklxf::eventFilter(QObject *watched, QEvent *event)
{
    // Switching to another window or opening a popup such as the context menu takes the focus
    // without the user having left the field.
    if (event->type() == QEvent::FocusOut && (watched == m_start || watched == m_end) &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        auto *e = static_cast<QLineEdit *>(watched);
        // A button of the window was pressed: its own work checks the dates
        // (测算, 确认) or needs none (清除, 关闭), and a box now would take
        // its click.
        const bool toButton = qobject_cast<QAbstractButton *>(QApplication::focusWidget())
                              && isAncestorOf(QApplication::focusWidget());
        if (!toButton && !e->text().trimmed().isEmpty() && !parseLoanDate(e->text())) {
            // After the focus change has finished; by then the window may
            // be closing, and the box's own event loop may free it.
            const QPointer<Tdklxf> self(this);
            const QPointer<QLineEdit> field(e);
            // The window is the timer's context, so the call is dropped if the window is destroyed
            // first.
            QTimer::singleShot(0, this, [self, field] {
                // The text is read again because it may have been corrected in the meantime.
                if (!self || !field || !self->isVisible() || parseLoanDate(field->text()))
                    return;
                ui::Dialogs::warning(loanDateProblem(field->text(), self->dateFieldName(field)), {}, self);
                if (self && field && self->isVisible())
                    field->setFocus();
            });
        }
    }
    return AnalysisWindow::eventFilter(watched, event);
}

void Tdklxf::clearFigures()
{
    m_interest->clear();
    // A monthly rate worked out from the annual one is as stale as the interest.
    bool ok = false;
    // A blank, zero or unreadable annual rate leaves the monthly rate alone, since it is then the
    // user's own input.
    if (m_annual->text().toDouble(&ok) != 0 && ok)
        m_monthly->clear();
}

void Tdklxf::showList(std::optional<int> current)
{
    if (!loadCalculationGrid(m_grid, loansSql(), {},
                             {{{"BH", "编号", 50},
                               {"RQ1", "起始日期", 70},
                               {"RQ2", "截止日期", 70},
                               {"DKE", "贷款额", 80},
                               {"YLX", "年利息", 80},
                               {"MLX", "月利息", 90},
                               {"TS", "天数", 70},
                               {"JS", "积数", 110},
                               {"LX", "利息", 110},
                               {"rqs", "转入起始日期", 70},
                               {"rqe", "转入截止日期", 70}},
                              {{{"DKE", "JS", "LX"}, QStringLiteral("#,##0.00")},
                               {{"YLX", "MLX"}, QStringLiteral("#,##0.00000000")}}},
                             this))
        return;
    // Row positions can shift between loads, so the loan is searched by its number; if it has
    // gone, no row is chosen here.
    if (current)
        for (int r = 0; r < m_grid->rowCount(); ++r)
            if (m_grid->value(r, 0).toInt() == *current) {
                m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(r, 0));
                break;
            }
}

void Tdklxf::clearClick()
{
    // Without this the next 确认 would overwrite the loan last opened instead of adding one.
    m_editing.reset();
    for (QLineEdit *e : {m_amount, m_annual, m_monthly, m_start, m_end, m_interest})
        e->clear();
}

// Only fills the panel; nothing is stored. An end before the start is refused outright here,
// whereas confirmClick lets the user save it after a question.
void Tdklxf::estimateClick()
{
    // The checks below stop at the first refusal: each date, then the period, which needs both
    // readable, and the amounts last.
    const LoanEntry entry{m_amount->text(), m_annual->text(), m_monthly->text(), m_start->text(), m_end->text()};
    // No interest from a date that is none: the figures of an earlier
    // estimate go with the refusal.
    if (refused(loanDateProblem(entry.start, QStringLiteral("起算日"))) ||
        refused(loanDateProblem(entry.end, QStringLiteral("截止日"))) ||
        refused(loanPeriodProblem(entry.start, entry.end)) || refused(loanAmountsProblem(entry))) {
        clearFigures();
        return;
    }
    const LoanFigures f = estimateLoan(entry);
    // The field shows the rate rounded to eight decimals. With an annual rate that rounding does
    // not reach a save, which divides the annual rate again.
    m_monthly->setText(rateText(f.monthlyRate));
    m_interest->setText(moneyText(f.interest));
}

void Tdklxf::confirmClick()
{
    const LoanEntry entry{m_amount->text(), m_annual->text(), m_monthly->text(), m_start->text(), m_end->text()};
    int bh = 0;
    try {
        // The inner try handles the one refusal that can be confirmed. Its rethrow, and any
        // exception of the second save, pass to the outer handlers, because handlers of the same
        // try do not catch each other's exceptions.
        try {
            bh = saveLoan(*project(), entry, m_editing);
        } catch (const LoanError &e) {
            if (!e.confirm || !ui::Dialogs::confirm(e.message, {}, this))
                throw;
            bh = saveLoan(*project(), entry, m_editing, true);
        }
    } catch (const LoanError &e) {
        // A refusal still marked confirm was declined by the user in the question just shown, so
        // no second box follows.
        if (!e.confirm)
            ui::Dialogs::warning(e.message, {}, this);
        clearFigures();
        return;
    } catch (const db::DbError &e) {
        // The entry stays in the panel for another try.
        ui::Dialogs::error(QStringLiteral("保存失败：") + e.fullText(), {}, this);
        return;
    }
    const LoanFigures f = estimateLoan(entry);
    m_monthly->setText(rateText(f.monthlyRate));
    m_interest->setText(moneyText(f.interest));
    // m_editing stays as it was: another 确认 updates an edited loan again, and adds a further one
    // for a new entry.
    showList(bh);
}

void Tdklxf::editRow(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // A null column becomes an empty field instead of 0, and doubles go through general to keep
    // their digits.
    auto text = [&](const char *column) {
        const QVariant v = m_grid->value(row, m_grid->columnIndex(QString::fromLatin1(column)));
        return v.isNull() ? QString() : v.typeId() == QMetaType::Double ? general(v.toDouble()) : v.toString();
    };
    // From here 确认 updates this loan, until 清除 or 删除 resets it.
    m_editing = m_grid->value(row, 0).toInt();
    m_amount->setText(text("DKE"));
    m_start->setText(text("RQ1"));
    m_end->setText(text("RQ2"));
    m_annual->setText(text("YLX"));
    m_monthly->setText(text("MLX"));
    // The stored interest is shown, not a fresh estimate: after a cell edit it can lag behind the
    // other fields until 刷新.
    const QVariant interest = m_grid->value(row, m_grid->columnIndex(QStringLiteral("LX")));
    m_interest->setText(interest.isNull() ? QString() : moneyText(interest.toDouble()));
}

void Tdklxf::deleteClick()
{
    const int row = m_grid->view()->currentIndex().row();
    if (row >= 0) {
        try {
            // The result is ignored: a loan already gone vanishes with the reload.
            deleteLoan(*project(), m_grid->value(row, 0).toInt());
        } catch (const db::DbError &e) {
            ui::Dialogs::error(QStringLiteral("删除失败：") + e.fullText(), {}, this);
            return;
        }
    }
    // The panel keeps its texts, but they no longer belong to a stored loan: the next 确认 adds them
    // as a new one.
    m_editing.reset();
    showList();
}

void Tdklxf::refreshClick()
{
    try {
        refreshLoans(*project());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // The number is taken from the old rows before showList replaces them.
    const int row = m_grid->view()->currentIndex().row();
    showList(row >= 0 ? std::optional<int>(m_grid->value(row, 0).toInt()) : std::nullopt);
}

void Tdklxf::writeCell(int row, const QString &column, const QVariant &value)
{
    const int bh = m_grid->value(row, 0).toInt();
    // Stays null for an emptied date, which clears it in the table; 刷新 then yields null days,
    // product and interest for that loan.
    QVariant v;
    if (column.startsWith(QStringLiteral("RQ"), Qt::CaseInsensitive)) {
        const QString t = value.toString().trimmed();
        if (!t.isEmpty()) {
            const auto d = parseLoanDate(t);
            if (!d)
                throw CellRefused{loanDateProblem(t, m_grid->columnCaption(m_grid->columnIndex(column)))};
            // 1998/1/1 is stored as 1998-01-01, the form that julianday in refreshLoans can read.
            v = d->toString(Qt::ISODate);
        }
    } else {
        const QString caption = m_grid->columnCaption(m_grid->columnIndex(column));
        v = cellNumber(value, caption);
        if (const QString problem = loanFigureSign(v.toDouble(), value.toString(), caption); !problem.isEmpty())
            throw CellRefused{problem};
    }
    // A column name cannot be bound as a parameter, so it goes into the text; it comes from the
    // list given to makeEditable. Only this column changes, and the derived ones wait for 刷新.
    project()->execute(QStringLiteral("UPDATE LDKLX SET %1 = ?1 WHERE BH = ?2").arg(column), {v, bh});
}

} // namespace ad::analysis
