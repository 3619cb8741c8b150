#include "books/voucher_view.h"
#include "app/copy_and_send_forms.h"
#include "query/field_display_settings_dialog.h"

#include "books/account_inquiry.h"
#include "books/account_inquiry_window.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::books {

// ---------------------------------------------------------------------------
// The caller's list.

VoucherList::VoucherList(db::DatabasePtr db, LedgerQuery query, QString dateField, int row,
                         const db::QueryModel *loaded)
    : m_db(std::move(db)), m_query(std::move(query)), m_dateField(std::move(dateField)), m_row(qMax(0, row))
{
    if (loaded && loaded->isRandomAccess() && m_db) {
        // A caller that reads by pages may have skipped the rows before this
        // one: read the statement by pages too instead of copying.
        m_tail = std::make_unique<db::QueryModel>();
        m_tail->setRandomAccess(true, m_query.countSql());
        m_tail->setQuery(m_db, m_query.sql(), m_query.params);
        m_paged = true;
        return;
    }
    if (loaded)
        appendKeys(*loaded, 0);
    fetchTo(m_row);
}

VoucherList::VoucherList(QVector<VoucherKey> keys, int row) : m_keys(std::move(keys)), m_row(qMax(0, row)) {}

VoucherList::~VoucherList() = default;

VoucherKey VoucherList::keyOf(const db::QueryModel &model, int row) const
{
    const int date = model.columnIndex(m_dateField.compare("RQ1", Qt::CaseInsensitive) == 0 ? "RQ1" : "PZRQ");
    const int number = model.columnIndex("PZBH");
    const int type = model.columnIndex("PZLX");
    auto text = [&](int column) { return column < 0 ? QString() : model.value(row, column).toString(); };
    return {text(date), text(number), text(type)};
}

void VoucherList::appendKeys(const db::QueryModel &model, int from)
{
    for (int r = from; r < model.rowCount(); ++r)
        m_keys.push_back(keyOf(model, r));
}

bool VoucherList::fetchTo(int row)
{
    if (row < 0)
        return false;
    if (m_paged)
        return row < m_tail->rowCount();
    while (row >= m_keys.size() && m_db) {
        if (!m_tail) {
            // The statement again, from the first row not copied.
            m_tail = std::make_unique<db::QueryModel>();
            m_tail->setQuery(m_db, m_query.sql() + QStringLiteral(" LIMIT -1 OFFSET %1").arg(m_keys.size()),
                             m_query.params);
            appendKeys(*m_tail, 0);
            m_tailRead = m_tail->rowCount();
            continue;
        }
        if (!m_tail->canFetchMore())
            break;
        m_tail->fetchMore();
        appendKeys(*m_tail, m_tailRead);
        m_tailRead = m_tail->rowCount();
    }
    return row < m_keys.size();
}

VoucherKey VoucherList::keyAt(int row)
{
    if (m_paged)
        return row >= 0 && row < m_tail->rowCount() ? keyOf(*m_tail, row) : VoucherKey{};
    return m_keys.value(row);
}

VoucherKey VoucherList::current()
{
    return fetchTo(m_row) ? keyAt(m_row) : VoucherKey{};
}

void VoucherList::indexKeys()
{
    if (m_indexed)
        return;
    for (int r = 0; fetchTo(r); ++r) {
        const VoucherKey k = keyAt(r);
        if (!m_firstRow.contains(k))
            m_firstRow.insert(k, r);
        m_lastRow[k] = r;
    }
    m_indexed = true;
}

VoucherList::Step VoucherList::step(bool forward)
{
    const VoucherKey start = current();
    indexKeys();
    Step result;
    for (int r = m_row;;) {
        r += forward ? 1 : -1;
        if (!fetchTo(r)) {
            result.atEnd = true;
            break;
        }
        const VoucherKey k = keyAt(r);
        if (k == start) {
            m_row = r;
            continue;
        }
        const bool metAlready = forward ? m_firstRow.value(k, r) < r : m_lastRow.value(k, r) > r;
        if (!k.isVoucher() || metAlready)
            continue;
        m_row = r;
        break;
    }
    result.key = current();
    return result;
}

// ---------------------------------------------------------------------------
// Layout and lines.

namespace {

const QString kLayoutName = QStringLiteral("凭证显示");
const QStringList kShownFields = {"ZY", "KMBH", "KMMC", "JFJE", "DFJE", "PZRQ", "PZBH"};

QVector<VoucherColumn> defaultLayout()
{
    const QStringList titles = {"摘要", "科目编号", "科目名称", "借方金额", "贷方金额", "凭证日期", "凭证编号"};
    QVector<VoucherColumn> out;
    for (int i = 0; i < kShownFields.size(); ++i)
        out.push_back({kShownFields[i], titles[i], captionWidth(titles[i]), true});
    return out;
}

} // namespace

QVector<VoucherColumn> voucherLayout(db::Database &db)
{
    QVector<VoucherColumn> layout;
    if (db.tableExists("zfind2v2")) {
        const QVariant have =
            db.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1 AND klx = 100", {kLayoutName});
        if (have.toLongLong() < 1) {
            db::Transaction tx(db);
            const QStringList existing = db.columns("zfind2v2");
            QStringList cols;
            for (const char *c : {"knamee", "zdbh", "zdnamec", "zdnamee", "zdlxc", "zdlxint", "showyn", "orderyn",
                                     "orderynlen", "showynwide", "addline1"})
                for (const QString &e : existing)
                    if (e.compare(c, Qt::CaseInsensitive) == 0)
                        cols << e;
            QStringList select;
            for (const QString &c : cols)
                select << (c.compare("knamee", Qt::CaseInsensitive) == 0 ? QStringLiteral("'pzxs'") : c);
            db.execute("INSERT INTO zfind2v2 (klx, knamec, " + cols.join(", ") + ") SELECT 100, ?1, " +
                           select.join(", ") + " FROM zfind2v2 WHERE klx = 0 AND knamec = '凭证库'",
                       {kLayoutName});
            // Only the usual columns of a voucher are shown at first; the field
            // names compare exactly, as the conversion writes them.
            for (const QString &f : kShownFields)
                db.execute("UPDATE zfind2v2 SET showyn = '是' WHERE klx = 100 AND knamec = ?1 AND zdnamee = ?2",
                           {kLayoutName, f});
            db.execute("UPDATE zfind2v2 SET showyn = '否' WHERE klx = 100 AND knamec = ?1 AND coalesce(zdnamee, '') NOT IN "
                       "('ZY', 'KMBH', 'KMMC', 'JFJE', 'DFJE', 'PZRQ', 'PZBH')",
                       {kLayoutName});
            tx.commit();
        }
        const QStringList existing = db.columns("zfind2v2");
        const bool hasWidth = existing.contains("showynwide", Qt::CaseInsensitive);
        auto rows = db.rows(QStringLiteral("SELECT zdnamee, zdnamec, %1, showyn FROM zfind2v2 "
                                           "WHERE knamec = ?1 AND klx = 100 ORDER BY zdbh")
                                .arg(hasWidth ? "showynwide" : "0"),
                            {kLayoutName});
        for (const auto &r : rows) {
            const int width = r.value(2).toInt();
            const QString shown = r.value(3).toString();
            layout.push_back({r.value(0).toString(), r.value(1).toString(), width == 0 ? 100 : width,
                              shown != "不是" && shown != "否"});
        }
    }
    // Fields the voucher table lacks would fail the whole statement.
    QSet<QString> pzk;
    for (const QString &c : db.columns("PZK"))
        pzk.insert(c.toUpper());
    QVector<VoucherColumn> usable;
    for (const auto &c : layout)
        if (pzk.contains(c.field.toUpper()))
            usable.push_back(c);
    if (usable.isEmpty())
        for (const auto &c : defaultLayout())
            if (pzk.contains(c.field.toUpper()))
                usable.push_back(c);
    return usable;
}

LedgerQuery voucherQuery(const QVector<VoucherColumn> &layout, const VoucherKey &key)
{
    LedgerQuery q;
    QStringList fields;
    for (const auto &c : layout)
        fields << db::quoteIdentifier(c.field);
    q.columns = fields.join(", ");
    q.from = "PZK WHERE PZRQ = ?1";
    q.params << key.date;
    if (!key.number.isEmpty()) {
        q.params << key.number;
        q.from += " AND PZBH = ?" + QString::number(q.params.size());
    }
    if (!key.type.isEmpty()) {
        q.params << key.type;
        q.from += " AND PZLX = ?" + QString::number(q.params.size());
    }
    q.order = "rowid";
    return q;
}

// ---------------------------------------------------------------------------
// The window.

TLPZF::TLPZF(db::DatabasePtr db, QWidget *parent)
    : QDialog(parent), m_db(std::move(db)), m_lines(std::make_unique<MoneyModel>())
{
    setObjectName("TLPZF");
    setWindowTitle("凭证");
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    resize(760, 420);

    auto *top = new QHBoxLayout;
    auto edit = [&](const QString &name, const QString &label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        top->addWidget(new QLabel(label, this));
        top->addWidget(e);
        return e;
    };
    m_date = edit("Edit1", "日期：");
    m_number = edit("Edit2", "编号：");
    m_type = edit("Edit3", "类型：");
    m_dateField = new QLineEdit(this);
    m_dateField->setObjectName("Edit4");
    m_dateField->hide();
    m_prev = new QPushButton("上张凭证", this);
    m_prev->setObjectName("BitBtn1");
    m_next = new QPushButton("下张凭证", this);
    m_next->setObjectName("BitBtn2");
    auto *layoutButton = new QPushButton("调整显示", this);
    layoutButton->setObjectName("Button1");
    top->addWidget(m_prev);
    top->addWidget(m_next);
    top->addWidget(layoutButton);
    top->addStretch();

    m_grid = new ui::DataGrid(this);
    m_grid->setFooterVisible(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid);

    connect(m_prev, &QPushButton::clicked, this, [this] { zsetnext(false); });
    connect(m_next, &QPushButton::clicked, this, [this] { zsetnext(true); });
    connect(layoutButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { jumpToDetail(row); });
    auto *all = new QAction("全选", m_grid);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(all, &QAction::triggered, this, [this] { m_grid->view()->selectAll(); });
    auto *copy = new QAction("复制", m_grid);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        app::Tzcopyandfsf zcopyandfsf(m_grid, m_lines.get(), m_db);
        zcopyandfsf.zcopy();
    });
    m_grid->addActions({all, copy});
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        gridMenu(menu);
        menu.exec(m_grid->view()->viewport()->mapToGlobal(pos));
    });

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TLPZF::~TLPZF() = default;

VoucherKey TLPZF::key() const
{
    return {m_date->text(), m_number->text(), m_type->text()};
}

void TLPZF::open(const VoucherKey &key, std::shared_ptr<VoucherList> list)
{
    m_date->setText(key.date);
    m_number->setText(key.number);
    m_type->setText(key.type);
    m_list = std::move(list);
    m_dateField->setText(m_list ? m_list->dateField() : QString());
    m_prev->setEnabled(m_list != nullptr);
    m_next->setEnabled(m_list != nullptr);
    show();
    Lshow();
}

void TLPZF::Lshow()
{
    const QVector<VoucherColumn> layout = voucherLayout(*m_db);
    const LedgerQuery q = voucherQuery(layout, key());
    m_lines->setQuery(m_db, q.sql(), q.params);
    m_lines->fetchAll();  // one voucher: a handful of lines
    m_grid->setModel(m_lines.get());
    QList<int> sums;
    QSet<int> money;
    for (int i = 0; i < layout.size(); ++i) {
        m_lines->setHeaderLabel(i, layout[i].title);
        m_grid->view()->setColumnWidth(i, layout[i].width);
        m_grid->view()->setColumnHidden(i, !layout[i].shown);
        if (isRealType(m_db->columnType("PZK", layout[i].field))) {
            m_grid->setColumnFormat(i, "#,##0.00");
            sums << i;
            money.insert(i);
        } else {
            m_grid->setFooterText(i, {});
        }
    }
    m_lines->setMoneyColumns(money);
    // Voucher sums read as money: currency symbol, grouping, two decimals, bold.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (int c : sums) {
        double sum = 0;
        for (int r = 0; r < m_lines->rowCount(); ++r)
            sum += m_lines->value(r, c).toDouble();
        m_grid->setFooterText(c, chinese.toCurrencyString(sum, chinese.currencySymbol(), 2));
        m_grid->setFooterEmphasis(c, true);
    }
}

void TLPZF::gridMenu(QMenu &menu)
{
    using Item = app::CopyAndSendItem;
    // The whole voucher goes to the papers, whatever lines are selected.
    app::addCopyAndSendActions(menu, m_grid, m_lines.get(), m_db,
                               {Item::SelectAll, Item::Copy, Item::SaveIntermediate, Item::SaveTemporaryPaper,
                                Item::SendAllToPaper, Item::SendToVouchers, Item::SendToVerification},
                               "查询");
}

void TLPZF::Button1Click()
{
    // The voucher on screen keeps its columns; the next load uses the new layout.
    query::openFieldDisplaySettings(m_db, kLayoutName, 100, this);
}

void TLPZF::zsetnext(bool forward)
{
    if (!m_list)
        return;
    try {
        m_prev->setEnabled(true);
        m_next->setEnabled(true);
        const VoucherList::Step s = m_list->step(forward);
        if (s.atEnd)
            (forward ? m_next : m_prev)->setEnabled(false);
        m_date->setText(s.key.date);
        m_number->setText(s.key.number);
        m_type->setText(s.key.type);
        show();
        Lshow();
    } catch (const db::DbError &) {
        close();
    }
}

void TLPZF::jumpToDetail(int row)
{
    const int kmbh = m_lines->columnIndex("KMBH");
    if (row < 0 || kmbh < 0)
        return;
    const QString code = m_lines->value(row, kmbh).toString();
    try {
        TLSJCZ *inquiry = openInquiry(QString());
        if (!inquiry)
            return;
        inquiry->Edit1->setText(code);
        inquiry->edtpzh->setText(m_number->text());
        inquiry->edtrq->setText(m_date->text());
        inquiry->Edtpzlx->setText(m_type->text());
        hide();
        inquiry->mxzloc();
    } catch (const db::DbError &) {
    }
    close();
}

} // namespace ad::books
