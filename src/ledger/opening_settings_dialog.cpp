/*
 * Builds and runs the dialog in which a template's opening-balance options and its reversed
 * accounts are set. The left grid shows the project's openings from KMYE, filtered by account
 * level; dropping a row on the right grid adds that account, or its whole subtree, to the
 * reversals. Settings go through the template store, which shares the project connection and
 * reaches the system tables by schema name. Reversals are written at once on each drop or
 * deletion, while the two option boxes are written only when the dialog finishes.
 */
#include "ledger/opening_settings_dialog.h"

#include "ledger/account_levels.h"
#include "ledger/template_editor_widgets.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace ad::ledger {

Tflzmbf3::Tflzmbf3(db::Database &project, const QString &flzmb3_mbmc, const QString &flzmb3_xmmcnd, QWidget *parent,
                   const QString &schema)
    : QDialog(parent), m_project(project), m_schema(schema), m_store(project, flzmb3_mbmc, schema)
{
    Q_UNUSED(flzmb3_xmmcnd);  // the project is the connection's own database
    setObjectName("Tflzmbf3");
    setWindowTitle(QStringLiteral("年初数设置"));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *drag = new QGroupBox(QStringLiteral("拖拽操作"), this);
    auto *dragLayout = new QHBoxLayout(drag);
    m_single = new QRadioButton(QStringLiteral("单选"), drag);
    m_single->setObjectName("RadioButton1");
    m_many = new QRadioButton(QStringLiteral("多选"), drag);
    m_many->setObjectName("RadioButton2");
    // Radio buttons with the same parent exclude each other, so checking one is enough and
    // dropCurrentAccount needs to ask only about the other.
    m_single->setChecked(true);
    dragLayout->addWidget(m_single);
    dragLayout->addWidget(m_many);
    top->addWidget(drag);

    auto *show = new QGroupBox(QStringLiteral("显示："), this);
    auto *showLayout = new QHBoxLayout(show);
    showLayout->addWidget(new QLabel(QStringLiteral("科目长度："), show));
    m_levels = new QComboBox(show);
    m_levels->setObjectName("ComboBox1");
    showLayout->addWidget(m_levels);
    m_singleLevel = new QCheckBox(QStringLiteral("显示单级次"), show);
    m_singleLevel->setObjectName("CheckBox3");
    showLayout->addWidget(m_singleLevel);
    top->addWidget(show);

    auto *settings = new QGroupBox(QStringLiteral("设置"), this);
    auto *settingsLayout = new QHBoxLayout(settings);
    m_djh = new QCheckBox(QStringLiteral("底级余额汇总"), settings);
    m_djh->setObjectName("DBCheckBox1");
    m_a1 = new QCheckBox(QStringLiteral("产成品年初数底级汇总"), settings);
    m_a1->setObjectName("DBCheckBox2");
    settingsLayout->addWidget(m_djh);
    settingsLayout->addWidget(m_a1);
    top->addWidget(settings);
    top->addStretch();
    layout->addLayout(top);

    auto *grids = new QHBoxLayout;
    auto *openings = new QGroupBox(QStringLiteral("年初数库"), this);
    auto *openingsLayout = new QVBoxLayout(openings);
    m_openings = new ui::DataGrid(openings);
    m_openings->setObjectName("DBGrid1");
    m_openingModel = new db::WatchedItemModel(this);
    m_openings->setModel(m_openingModel);
    m_openings->setFooterVisible(true);
    // The openings grid only gives drags and takes no drops; whole rows are selected and editing
    // is off, so KMYE is never changed from here.
    m_openings->view()->setDragEnabled(true);
    m_openings->view()->setDragDropMode(QAbstractItemView::DragOnly);
    m_openings->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_openings->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    openingsLayout->addWidget(m_openings);
    grids->addWidget(openings, 3);

    auto *reversals = new QGroupBox(QStringLiteral("单科目取反设置"), this);
    auto *reversalsLayout = new QVBoxLayout(reversals);
    m_reversals = new TemplateGrid({QStringLiteral("科目编号"), QStringLiteral("科目名称")}, reversals);
    m_reversals->setObjectName("DBGrid2");
    m_reversals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The two numbers passed with the drop are ignored: the reversals are listed by code, so the
    // place of the drop has no meaning.
    m_reversals->acceptDropsFrom(m_openings->view(), [this](int, int) { dropCurrentAccount(); });
    m_reversals->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_reversals, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Must come before the menu opens, because deleteReversal works on the grid's chosen row
        // and not on the click position.
        ui::takeRowAt(m_reversals, at);
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("删除")), &QAction::triggered, this, &Tflzmbf3::deleteReversal);
        // exec blocks until the menu closes, so a menu on the stack lives long enough. The
        // position is relative to the viewport, hence the mapping through it.
        menu.exec(m_reversals->viewport()->mapToGlobal(at));
    });
    reversalsLayout->addWidget(m_reversals);
    grids->addWidget(reversals, 2);
    layout->addLayout(grids, 1);

    connect(m_levels, &QComboBox::currentIndexChanged, this, &Tflzmbf3::refreshOpenings);
    connect(m_singleLevel, &QCheckBox::toggled, this, &Tflzmbf3::refreshOpenings);
    // Comes last because it fills widgets created above; the level signals are already connected
    // by then.
    FormShow();
}

void Tflzmbf3::FormShow()
{
    // Makes the template's row first, so that the two reads below, and the write in done, have one
    // to work on.
    m_store.ensureOpeningRow();
    m_djh->setChecked(m_store.bottomLevelOpenings());
    m_a1->setChecked(m_store.bottomLevelGoodsOpenings());
    m_lengths = AccountLevels::load(m_project, m_store.templateName(), m_schema).lengths();
    {
        // Clearing and filling the box moves its current index, and each move would reload the
        // openings from a half-filled list. The blocker ends with this scope, and one explicit
        // refresh follows.
        const QSignalBlocker block(m_levels);
        m_levels->clear();
        m_levels->addItem(QStringLiteral("全部"));
        for (int n : m_lengths)
            m_levels->addItem(QString::number(n));
        // Starts on the first level to keep the list short; without any configured lengths only 全部
        // exists, at index 0.
        m_levels->setCurrentIndex(m_lengths.isEmpty() ? 0 : 1);
    }
    refreshOpenings();
    refreshReversals();
}

void Tflzmbf3::refreshOpenings()
{
    const int level = m_levels->currentIndex();  // 0: 全部
    QString where;
    // Entry 0 is 全部, so level n has its length at n - 1. With lengths 4 and 6, level 2 and the
    // single-level box checked keep only six-character codes; unchecked, the filter comes from
    // AccountLevels.
    if (level > 0) {
        const AccountLevels levels(m_lengths);
        where = m_singleLevel->isChecked() ? QStringLiteral(" WHERE length(KMBH) = %1").arg(m_lengths.value(level - 1))
                                           : " WHERE " + levels.levelFilterSql(level);
    }
    // Clearing a standard item model also drops its header labels, so they are set again on each
    // refresh.
    m_openingModel->clear();
    m_openingModel->setHorizontalHeaderLabels(
        {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("年初借方"), QStringLiteral("年初贷方")});
    const QString sql = "SELECT KMBH, KMMC, NCJFYE, NCDFYE FROM KMYE" + where + " ORDER BY KMBH";
    // Gets the same statement that fills the rows below; change both together.
    m_openingModel->readBy(m_project, {sql});
    for (const auto &r : m_project.rows(sql)) {
        QList<QStandardItem *> items;
        for (int c = 0; c < 4; ++c) {
            auto *item = new QStandardItem;
            // Codes and names stay text, while amounts are stored as numbers so that the column
            // format and the footer sums can work on them.
            item->setData(c < 2 ? QVariant(r[c].toString()) : QVariant(r[c].toDouble()), Qt::DisplayRole);
            items << item;
        }
        m_openingModel->appendRow(items);
    }
    m_openings->setColumnFormat(2, "#,##0.00");
    m_openings->setColumnFormat(3, "#,##0.00");
    m_openings->sumColumns({2, 3});
    m_openings->setFooterEmphasis(2, true);
    m_openings->setFooterEmphasis(3, true);
}

void Tflzmbf3::refreshReversals()
{
    QVector<QStringList> rows;
    for (const auto &r : m_store.reversals())
        rows << QStringList{r.code, r.name};
    m_reversals->fill(rows);
}

// Takes the account from the openings grid's current row, not from the dragged data. In 多选 mode
// the subtree is read from KMYE again, so accounts hidden by the level filter are added too.
void Tflzmbf3::dropCurrentAccount()
{
    const QModelIndex current = m_openings->view()->currentIndex();
    if (!current.isValid())
        return;
    const QString code = m_openingModel->item(current.row(), 0)->text().trimmed();
    const QString name = m_openingModel->item(current.row(), 1)->text();
    const bool added = m_many->isChecked() ? m_store.addReversalTree(code, openingsUnder(m_project, code))
                                           : m_store.addReversal({code, name});
    // In 多选 mode one listed account refuses the whole subtree, so the message can appear although
    // the dropped account itself is not in the list.
    if (!added)
        ui::Dialogs::information(QStringLiteral("科目重名!"), QStringLiteral("信息"), this);
    refreshReversals();
}

// Removes just the code in the chosen row; sub-accounts that were added together with it remain
// and have to be deleted one by one.
void Tflzmbf3::deleteReversal()
{
    const int row = ui::chosenRowNumber(m_reversals);
    if (!ui::requireChosen(row >= 0, QStringLiteral("要删除的科目"), this))
        return;
    m_store.removeReversal(m_reversals->text(row, 0));
    refreshReversals();
}

// Accepting, rejecting and closing the window all pass through here in Qt, so the two options are
// saved however the dialog ends, Escape included.
void Tflzmbf3::done(int result)
{
    m_store.setOpeningOptions(m_djh->isChecked(), m_a1->isChecked());
    QDialog::done(result);
}

} // namespace ad::ledger
