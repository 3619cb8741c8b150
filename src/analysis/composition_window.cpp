/*
 * Shows the bank-deposit composition in two grids and carries the auditor's ticks back to the
 * database. A query checks the dates, has CompositionAnalysis pair the vouchers and write its
 * tables, then loads the report above and, if QXTemp3 exists, the lines to judge below. A tick
 * goes from the check-box model through a callback, which turns the grid row into a rowid, to
 * CompositionAnalysis::tick; a later update brings the ticked lines into the report. Grid rows,
 * stored rowids and tick states are matched by row position alone, so showTables renews them
 * together.
 */
#include "analysis/composition_window.h"

#include "app/data_changed_line.h"
#include "app/input_checks.h"
#include "app/app_state.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace ad::analysis {

// The lower grid's 选择 column as a check box ('+' ticked, '-' or empty not).
class JudgedLinesModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Set by showTables after each load; -1 means there are no lines to judge, and tickLine then
    // does nothing.
    int choiceColumn = -1;
    // Gets the grid row, not the rowid; the window translates it.
    std::function<void(int row, bool on)> ticked;
    // Ticks made since the last load, by row. They override the loaded text, which stays as it was
    // read: a row loaded with '+' and then cleared has false here and shows unticked.
    QHash<int, bool> state;

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (index.column() == choiceColumn)
            f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        return f;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() != choiceColumn)
            return QIdentityProxyModel::data(index, role);
        if (role == Qt::CheckStateRole) {
            // The text is asked of the base class, because this override returns nothing for
            // EditRole in this column.
            const auto it = state.find(index.row());
            const bool on = it != state.end() ? *it
                                              : QIdentityProxyModel::data(index, Qt::EditRole).toString() == "+";
            return on ? Qt::Checked : Qt::Unchecked;
        }
        // Keeps the '+' or '-' from being drawn as text beside the check box.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return {};
        return QIdentityProxyModel::data(index, role);
    }

    // Accepts only a check state in the choice column and refuses any other edit. The callback
    // runs first, then the state is kept, and the signal comes last so that the view reads the new
    // value.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (index.column() != choiceColumn || role != Qt::CheckStateRole)
            return false;
        const bool on = value.toInt() == Qt::Checked;
        if (ticked)
            ticked(index.row(), on);
        state[index.row()] = on;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    // Sends no signal to the view, so it belongs with a reload of the grid. Old entries would
    // otherwise tick whatever lines now stand in the same rows.
    void reset()
    {
        state.clear();
    }
};

Tquxiangf::Tquxiangf(db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool(QStringLiteral("金额构成分析")), project, parent), m_analysis(*project)
{
    setObjectName("quxiangf");
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("起止日期："), this));
    m_from = new QLineEdit(QStringLiteral("19980101"), this);
    m_to = new QLineEdit(QStringLiteral("19980201"), this);
    m_from->setObjectName("fromDate");
    m_to->setObjectName("toDate");
    for (QLineEdit *e : {m_from, m_to}) {
        e->setMaximumWidth(90);
        top->addWidget(e);
    }
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("银行存款科目方向："), this));
    m_debit = new QRadioButton(QStringLiteral("借方"), this);
    m_credit = new QRadioButton(QStringLiteral("贷方"), this);
    m_debit->setChecked(true);
    top->addWidget(m_debit);
    top->addWidget(m_credit);
    auto *query = new QPushButton(QStringLiteral("查询"), this);
    query->setObjectName("queryButton");
    top->addWidget(query);
    top->addStretch();
    layout->addLayout(top);

    m_report = addResultGrid(QStringLiteral("DBGridEh1"));
    // Sums down the report would add entries, subtotals and totals together.
    m_report->setFooterVisible(false);
    layout->addWidget(m_report, 1);
    auto *middle = new QHBoxLayout;
    m_judgedLabel = new QLabel(QStringLiteral("需要人工判定的凭证："), this);
    m_update = new QPushButton(QStringLiteral("更新"), this);
    m_update->setEnabled(false);
    middle->addWidget(m_judgedLabel);
    middle->addWidget(m_update);
    middle->addStretch();
    layout->addLayout(middle);
    m_judged = addResultGrid(QStringLiteral("DBGridEh2"));
    m_ticks = new JudgedLinesModel(this);
    // The grid's own model has to become the source before the proxy replaces it in the grid; the
    // other way round, the proxy would be handed itself.
    m_ticks->setSourceModel(m_judged->model());
    m_judged->setModel(m_ticks);
    // Catches database errors here, so that no exception travels back through the view that called
    // setData.
    m_ticks->ticked = [this](int row, bool on) {
        if (row < 0 || row >= m_rowids.size())
            return;
        try {
            m_analysis.tick(m_rowids[row], on);
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    };
    layout->addWidget(m_judged, 1);
    m_status = new QStatusBar(this);
    layout->addWidget(m_status);
    resize(1000, 680);

    // The dates set above are only a fallback for when no audit period is known.
    if (const app::AuditPeriod period = app::state().period(); !period.isEmpty())
        setDates(period.start, period.end);

    // this-> is needed because the local button named query hides the method.
    connect(query, &QPushButton::clicked, this, [this] { this->query(); });
    connect(m_update, &QPushButton::clicked, this, &Tquxiangf::update);
}

void Tquxiangf::setDates(const QString &from, const QString &to)
{
    m_from->setText(from);
    m_to->setText(to);
}

// The two buttons share a parent, so checking one clears the other.
void Tquxiangf::setSide(BankSide side)
{
    (side == BankSide::Debit ? m_debit : m_credit)->setChecked(true);
}

void Tquxiangf::say(const QString &text)
{
    m_status->showMessage(text);
    // AcountCheck reports its progress while the event loop is blocked, so the text has to be
    // painted at once.
    m_status->repaint();
}

bool Tquxiangf::query()
{
    if (refused(app::dateRangeProblem(m_from->text(), m_to->text())))
        return false;
    // Only showTables brings these back, so after an error or an empty result no old figures stay
    // on screen.
    for (QWidget *w : std::initializer_list<QWidget *>{m_report, m_judged, m_judgedLabel, m_update})
        w->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool found = false;
    try {
        // Lives only inside the try block, so it has ended before the cursor is restored and
        // before any message opens.
        const app::ComputingFor computing(this, *project());
        found = m_analysis.AcountCheck(m_from->text(), m_to->text(),
                                       m_credit->isChecked() ? BankSide::Credit : BankSide::Debit,
                                       [this](const QString &t) { say(t); });
        // AcountCheck writes nothing when it returns false, so WriteTable would then have no
        // QXTemp1 of this query to work from.
        if (found)
            m_analysis.WriteTable();
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
    QApplication::restoreOverrideCursor();
    if (!found) {
        say({});
        ui::Dialogs::information(m_analysis.noResultMessage(), {}, this);
        return false;
    }
    showTables();
    return true;
}

// Hides QWidget::update(), so calling update() on this window recomputes the composition and
// doesn't schedule a repaint.
void Tquxiangf::update()
{
    try {
        m_analysis.update();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    showTables();
}

// Takes the same path through setData as a click on the check box, so both reach the database and
// the grid alike.
void Tquxiangf::tickLine(int row, bool on)
{
    const int column = m_ticks->choiceColumn;
    if (column < 0)
        return;
    m_ticks->setData(m_ticks->index(row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void Tquxiangf::showTables()
{
    try {
        m_report->load(CompositionAnalysis::reportSelect());
        m_report->view()->setColumnHidden(0, true);
        // Column 0 is the row number; after it the columns repeat as name, amount and share. So
        // columns 1, 2 and 3 get 120, 90 and 50, and column 4 starts again at 120.
        for (int c = 1; c < m_report->columnNames().size(); ++c)
            m_report->view()->setColumnWidth(c, (c - 1) % 3 == 0 ? 120 : (c - 1) % 3 == 1 ? 90 : 50);
        m_ticks->reset();
        m_rowids.clear();
        m_ticks->choiceColumn = -1;
        if (project()->tableExists(QStringLiteral("QXTemp3"))) {
            m_judged->load(CompositionAnalysis::judgedLinesSelect());
            // Row i of the grid must belong to m_rowids[i], so this select has to keep the same
            // order as judgedLinesSelect.
            for (const QVariantList &r : project()->rows(CompositionAnalysis::judgedRowidsSelect()))
                m_rowids << r.value(0).toLongLong();
            // Looked up only after the load, since the column names come from the loaded result.
            m_ticks->choiceColumn = m_judged->columnIndex(QStringLiteral("选择"));
            m_judged->setColumnWidths(QStringLiteral("60,40,40,160,160,50,90,90,30"));
            m_update->setEnabled(true);
        } else {
            m_judged->clear();
            m_update->setEnabled(false);
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Outside the try block, so the grids and the button come back even if loading fails.
    for (QWidget *w : std::initializer_list<QWidget *>{m_report, m_judged, m_judgedLabel, m_update})
        w->show();
}

} // namespace ad::analysis
