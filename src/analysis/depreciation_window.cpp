/*
 * Puts the fixed assets and the mapping of their method names into editable grids, as thin layers
 * over the functions of depreciation.h and the project database. Edits go straight to the
 * database, addressed by the rowid that both list queries carry in column 0, so nothing in a grid
 * waits to be saved. The month field works differently: a changed month is stored when focus
 * leaves the field, while computing takes the text as it stands. Computing reloads the asset list,
 * and closing the mapping dialog rebuilds the method and class filters as well.
 */
#include "analysis/depreciation_window.h"

#include "analysis/calc_grid.h"
#include "analysis/depreciation.h"
#include "app/app_state.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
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

// Titles and widths of GDZC in its stored order.
const QVector<ColumnLook> &assetLooks()
{
    // The first string is the column name itself. The window builds its list of typed columns from
    // it, so a column added here becomes editable unless `outputs` names it.
    static const QVector<ColumnLook> looks{
        {"资产名称", "资产名称", 120}, {"GRRQ", "购入日期", 60},     {"类别编码", "类别编码", 60},
        {"LBMC", "类别名称", 60},     {"ZCYZ", "资产原值", 60},     {"ZJNX", "折旧年限", 60},
        {"CZ", "残值", 60},           {"CZL", "残值率", 60},        {"ZJFF", "折旧方法", 100},
        {"JTZJ", "应计提折旧", 100},  {"已提折旧", "已提折旧", 100}, {"gzzl", "工作总量", 100},
        {"DWZJ", "单位折旧", 0},      {"KZJNX", "可折旧年限", 0},   {"NZJL", "年折旧率", 0},
        {"YZJL", "月折旧率", 0},      {"凭证编号", "凭证编号", 60}, {"科目编号", "科目编号", 60},
        {"规格", "规格", 80},         {"存放地点", "存放地点", 140}, {"卡片编号", "卡片编号", 60},
        {"卡片记录标志", "卡片记录标志", 60}, {"BQGZL", "本期工作量", 0},
    };
    return looks;
}

// What the calculation writes: not typed by the auditor.
const QStringList outputs{"rid", "JTZJ", "DWZJ", "KZJNX", "NZJL", "YZJL"};

} // namespace

// ---------------------------------------------------------------- TZJFFF

TZJFFF::TZJFFF(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_db(std::move(project))
{
    setObjectName("ZJFFF");
    setWindowTitle(QStringLiteral("折旧方法对应"));
    m_grid = new ResultGrid(m_db, QStringLiteral("查询"), this);
    m_grid->setObjectName("DBGridEh1");
    m_grid->setFooterVisible(false);
    // Each cell is written at once to the row whose rowid stands in column 0, so 取消 does not take
    // edits back. The column name goes into the SQL text, as only values can be bound.
    makeEditable(
        m_grid, {"YZJFF", "ZJFF", "ZJL"},
        [this](int row, const QString &column, const QVariant &value) {
            QVariant v = value;
            // The rate is read as a number; a name left blank or holding only spaces is stored as
            // null, not as empty text.
            if (column.compare("ZJL", Qt::CaseInsensitive) == 0)
                v = cellNumber(value, QStringLiteral("折旧率"));
            else if (v.toString().trimmed().isEmpty())
                v = QVariant();
            m_db->execute(QStringLiteral("UPDATE ZJFF SET %1 = ?1 WHERE rowid = ?2").arg(column),
                          {v, m_grid->value(row, 0)});
        },
        [this] { showList(); });
    setPickList(m_grid, QStringLiteral("ZJFF"), standardDepreciationMethods());
    auto *refresh = button("Button1", QStringLiteral("刷新(&N)"), this);
    auto *ok = button("Button2", QStringLiteral("确定(&O)"), this);
    auto *cancel = button("Button3", QStringLiteral("取消(&C)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(buttons);
    resize(380, 360);
    connect(refresh, &QPushButton::clicked, this, [this] { refreshClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { okClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    showList();
}

// The rowid must stay the first column, since the cell writer finds its row by it. Ordering by it
// keeps the rows in the same order from one load to the next.
void TZJFFF::showList()
{
    // The class rate as typed.
    loadCalculationGrid(m_grid, QStringLiteral("SELECT rowid AS rid, YZJFF, ZJFF, ZJL FROM ZJFF ORDER BY rowid"), {},
                        {{{"YZJFF", "原折旧方法", 100}, {"ZJFF", "折旧方法", 100}, {"ZJL", "折旧率", 100}},
                         {{{"ZJL"}, QString()}},
                         true},
                        this);
}

void TZJFFF::refreshClick()
{
    try {
        refreshMethodMapping(*m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    // Read again even after an error, so the grid shows what the table now holds.
    showList();
}

void TZJFFF::okClick()
{
    try {
        applyMethodMapping(*m_db);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        // The dialog stays open when the mapping could not be applied, so the user can try again
        // or cancel.
        return;
    }
    accept();
}

// ---------------------------------------------------------------- Tlgdzcf

Tlgdzcf::Tlgdzcf(db::DatabasePtr project, QWidget *parent)
    : AnalysisWindow(tool("固定资产"), std::move(project), parent)
{
    setObjectName("lgdzcf");
    auto *compute = button("Button1", QStringLiteral("计算折旧"), this);
    auto *mapping = button("Button2", QStringLiteral("折旧方法对应"), this);
    auto *copy = button("Button3", QStringLiteral("复制"), this);
    auto *send = button("Button4", QStringLiteral("发送"), this);
    m_month = new QLineEdit(this);
    m_month->setObjectName("Edit1");
    m_month->setMaximumWidth(90);
    m_month->installEventFilter(this);
    m_method = new QComboBox(this);
    m_method->setObjectName("ComboBox1");
    m_term = new QComboBox(this);
    m_term->setObjectName("ComboBox2");
    m_term->addItems({QStringLiteral("全部"), QStringLiteral("正常期内"), QStringLiteral("超期")});
    m_class = new QComboBox(this);
    m_class->setObjectName("ComboBox3");
    auto *top = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(compute), static_cast<QWidget *>(mapping), static_cast<QWidget *>(copy),
                       static_cast<QWidget *>(send)})
        top->addWidget(w);
    top->addWidget(new QLabel(QStringLiteral("折旧月份："), this));
    top->addWidget(m_month);
    top->addWidget(new QLabel(QStringLiteral("折旧方法分类:"), this));
    top->addWidget(m_method);
    top->addWidget(new QLabel(QStringLiteral("期限分类:"), this));
    top->addWidget(m_term);
    top->addWidget(new QLabel(QStringLiteral("资产分类:"), this));
    top->addWidget(m_class);
    top->addStretch();

    m_grid = addResultGrid(QStringLiteral("DBGridEh1"), QStringLiteral("固定资产分析"));
    m_grid->setFooterVisible(false);
    m_grid->view()->setContextMenuPolicy(Qt::NoContextMenu);
    QStringList editable;
    // Every column of assetLooks outside `outputs` can be typed; the names added below have no
    // entry there but are typed too.
    for (const ColumnLook &l : assetLooks())
        if (!outputs.contains(QString::fromUtf8(l.name)))
            editable << QString::fromUtf8(l.name);
    editable << "工作量单位1" << "工作量单位2" << "已使月份" << "使用标志" << "使用状态" << "本期折旧率";
    makeEditable(
        m_grid, editable, [this](int row, const QString &column, const QVariant &v) { writeCell(row, column, v); },
        [this] { showList(); });
    setPickList(m_grid, QStringLiteral("ZJFF"),
                {QStringLiteral("平均年限法"), QStringLiteral("年数总和法"), QStringLiteral("工作量法"),
                 QStringLiteral("分类折旧法")});

    auto *add = button("Button5", QStringLiteral("增加记录"), this);
    auto *remove = button("Button6", QStringLiteral("删除记录"), this);
    auto *save = button("Button7", QStringLiteral("保存"), this);
    // Kept in a member so that monthLeft can tell a move to this button from a move elsewhere.
    auto *close = m_close = button("Button8", QStringLiteral("关 闭"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton *b : {add, remove, save, close})
        bottom->addWidget(b);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addLayout(bottom);
    resize(1100, 560);

    connect(compute, &QPushButton::clicked, this, [this] { computeClick(); });
    connect(mapping, &QPushButton::clicked, this, [this] { mappingClick(); });
    connect(copy, &QPushButton::clicked, this, [this] { runCopyAndSend(m_grid, this->project(), false); });
    connect(send, &QPushButton::clicked, this, [this] { runCopyAndSend(m_grid, this->project(), true); });
    connect(add, &QPushButton::clicked, this, [this] { addClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteClick(); });
    // Edits are written as they are made; the button's focus has committed
    // an open editor already.
    connect(save, &QPushButton::clicked, this, [this] { showList(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // A read that fails counts as no stored month: the field stays empty and gets the default
    // below.
    try {
        m_month->setText(depreciationMonth(*this->project()));
    } catch (const db::DbError &) {
    }
    // The default is the first eight characters after the first dash of the month key, or of the
    // whole key when it has no dash: "12-19990115" gives "19990115". It also becomes
    // m_monthOnEntry, so monthLeft does not store it until the user changes it.
    if (m_month->text().isEmpty()) {
        const QString key = app::state().currentMonthKey();
        const int dash = key.indexOf('-');
        m_month->setText((dash < 0 ? key : key.mid(dash + 1)).left(8));
    }
    m_monthOnEntry = m_month->text();
    fillFilters();
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { showList(); });
    connect(m_term, &QComboBox::currentIndexChanged, this, [this] { showList(); });
    showList();
}

// Rebuilds the method and class boxes from the values now in GDZC. Clearing a box drops its
// selection, so both return to 全部, while the term box keeps its choice. Signals are blocked
// meanwhile, so callers must call showList themselves. If the query fails, that box offers 全部
// alone and the loop goes on.
void Tlgdzcf::fillFilters()
{
    const QString all = QStringLiteral("全部");
    for (auto [box, column] : {std::pair{m_method, "ZJFF"}, std::pair{m_class, "LBMC"}}) {
        QSignalBlocker block(box);
        box->clear();
        box->addItem(all);
        try {
            for (const QVariantList &r :
                 project()->rows(QStringLiteral("SELECT DISTINCT %1 FROM GDZC WHERE %1 IS NOT NULL ORDER BY 1").arg(QString::fromLatin1(column))))
                box->addItem(r[0].toString());
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText(), {}, this);
        }
    }
}

void Tlgdzcf::showList()
{
    QVariantList params;
    QString sql = depreciationListSql(m_method->currentText(), m_term->currentText(), m_class->currentText(), params);
    // Puts the rowid in column 0, where writeCell and deleteClick look for it. This relies on
    // depreciationListSql writing exactly "SELECT *"; with any other wording the replacement does
    // nothing and column 0 holds an asset field.
    sql.replace(QStringLiteral("SELECT *"), QStringLiteral("SELECT rowid AS rid, *"));
    // Rates read in full; the charges in money.
    loadCalculationGrid(m_grid, sql, params,
                        {assetLooks(), {{{"CZL", "NZJL", "YZJL", "本期折旧率"}, QStringLiteral("0.0000")}}, true}, this);
}

bool Tlgdzcf::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control counts: a dialog or menu opening over
    // the window leaves the month alone.
    if (watched == m_month && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Deferred until control returns to the event loop: by then the focus has settled and
        // monthLeft can ask which control has it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this] { monthLeft(); });
    }
    return AnalysisWindow::eventFilter(watched, event);
}

// Returns false only when a changed month was refused or could not be stored; true also covers an
// unchanged text and a month dropped on closing.
bool Tlgdzcf::monthLeft()
{
    if (m_month->text() == m_monthOnEntry)
        return true;
    // Leaving for 关 闭 drops the typed month: asking about it would take
    // the focus back and swallow the click that closes.
    if (QApplication::focusWidget() == m_close || !isVisible())
        return true;
    try {
        setDepreciationMonth(*project(), m_month->text());
    } catch (const DepreciationError &e) {
        ui::Dialogs::warning(e.message, {}, this);
        m_month->setFocus();
        return false;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
    // Moved on only after the month was stored: a refused text still differs from it and is
    // checked again at the next leaving.
    m_monthOnEntry = m_month->text();
    return true;
}

void Tlgdzcf::computeClick()
{
    QStringList notes;
    try {
        // Uses the text of the field, so a run does not depend on the month having been stored
        // first; computeDepreciation refuses a bad one itself.
        notes = computeDepreciation(*project(), m_month->text());
    } catch (const DepreciationError &e) {
        ui::Dialogs::warning(e.message, {}, this);
        return;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    showList();
    if (!notes.isEmpty())
        ui::Dialogs::information(notes.join('\n'), {}, this);
}

void Tlgdzcf::mappingClick()
{
    // The dialog lives on the stack, so the runner must not return while it is open. Its result is
    // not looked at: edits made in it are already written even when it is cancelled, and an
    // applied mapping changes the method names the filter offers.
    TZJFFF dialog(project(), this);
    calculationDialogRunner()(dialog);
    fillFilters();
    showList();
}

void Tlgdzcf::addClick()
{
    try {
        addAsset(*project());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // The new row shows whatever the filters say.
    m_method->setCurrentIndex(0);
    m_term->setCurrentIndex(0);
    m_class->setCurrentIndex(0);
    // A box already at its first entry emits no change, so the list is read here in any case.
    showList();
    // Picks the last row, in column 1 because column 0 holds the rowid.
    if (m_grid->rowCount() > 0)
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(m_grid->rowCount() - 1, 1));
}

void Tlgdzcf::deleteClick()
{
    const int row = ui::chosenRowNumber(m_grid->view());
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的记录"), this))
        return;
    try {
        // Deleting by rowid tells apart assets that share a name.
        project()->execute("DELETE FROM GDZC WHERE rowid = ?1", {m_grid->value(row, 0)});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    showList();
}

// Passes the cell on as text, leaving the check for its field to setAssetField. A refusal is
// rethrown as CellRefused with the same message, nothing having been written; a database error
// passes through unchanged.
void Tlgdzcf::writeCell(int row, const QString &column, const QVariant &value)
{
    try {
        setAssetField(*project(), m_grid->value(row, 0).toLongLong(), column, value.toString());
    } catch (const DepreciationError &e) {
        throw CellRefused{e.message};
    }
}

} // namespace ad::analysis
