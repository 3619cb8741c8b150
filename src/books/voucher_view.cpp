/*
 * Shows one voucher of PZK in a window of its own and steps to the voucher before or after it. A
 * caller gives open() a key and the line it saw, which voucherKeyAt and voucherLineAt can read
 * from a list's row. open() puts the key into the edits, and Lshow() loads the lines through
 * voucherLayout and voucherQuery. Lshow() then checks that the voucher still exists and still
 * holds that line, and shows a notice if not. Stepping asks VoucherOrder for the neighbour of the
 * key in the edits and runs Lshow() again, so it needs no list.
 */
#include "books/voucher_view.h"
#include "app/copy_and_send_forms.h"
#include "app/progress_form.h"
#include "app/voucher_key_index.h"
#include "query/field_display_settings_dialog.h"

#include "books/account_inquiry.h"
#include "books/account_inquiry_window.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"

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
// The books' order of vouchers.

VoucherKey voucherKeyAt(const db::QueryModel &model, int row, const QString &dateField)
{
    // A column the list lacks gives an empty part, not an error. voucherQuery leaves an empty
    // number or type out of its condition, so a list without PZLX opens the lines of every type
    // under that date and number.
    auto text = [&](const QString &field) {
        const int c = model.columnIndex(field);
        return c < 0 ? QString() : model.value(row, c).toString();
    };
    return {text(dateField), text(QStringLiteral("PZBH")), text(QStringLiteral("PZLX"))};
}

// Two kinds of nothing are kept apart. A column the list lacks gives an invalid value, which
// voucherHoldsLine does not compare; a column that is there but NULL gives the default passed for
// it, so a NULL amount is compared as 0.
VoucherLineSeen voucherLineAt(const db::QueryModel &model, int row, bool withAccount)
{
    // The first name found decides: a list with JFJE does not fall back to JF, even where JFJE is
    // NULL in this row.
    auto at = [&](std::initializer_list<const char *> fields, const QVariant &empty) {
        for (const char *field : fields) {
            const int c = model.columnIndex(QString::fromLatin1(field));
            if (c < 0)
                continue;
            const QVariant v = model.value(row, c);
            // A field the row has but left empty compares as empty.
            return v.isNull() ? empty : v;
        }
        return QVariant();
    };
    VoucherLineSeen seen{at({"ZY"}, QString()), at({"JFJE", "JF"}, 0.0), at({"DFJE", "DF"}, 0.0),
                         at({"KMBH"}, QVariant())};
    // An account that is empty, or that the caller does not want compared, becomes invalid, which
    // drops the account condition later.
    if (!withAccount || seen.account.toString().isEmpty())
        seen.account = QVariant();
    return seen;
}

// Builds the condition from what was seen and what PZK has: a null value or a column missing from
// PZK adds nothing. One line that meets all conditions is enough, and with nothing seen the key
// alone decides.
bool voucherHoldsLine(db::Database &db, const VoucherKey &key, const VoucherLineSeen &seen)
{
    QSet<QString> pzk;
    for (const QString &c : db.columns("PZK"))
        pzk.insert(c.toUpper());
    QString where = QStringLiteral("PZRQ = ?1 AND PZBH = ?2");
    QVariantList params{key.date, key.number};
    // Appends a value and returns its placeholder, so number and position agree whichever
    // conditions are taken: the summary is ?3 without a type and ?4 with one.
    auto bind = [&](const QVariant &v) {
        params << v;
        return QStringLiteral("?%1").arg(params.size());
    };
    if (!key.type.isEmpty() && pzk.contains("PZLX"))
        where += " AND PZLX = " + bind(key.type);
    if (!seen.summary.isNull() && pzk.contains("ZY"))
        where += " AND coalesce(ZY, '') = " + bind(seen.summary.toString());
    // The row may show the line under an account above the line's own.
    if (!seen.account.isNull() && pzk.contains("KMBH"))
        where += " AND substr(coalesce(KMBH, ''), 1, length(" + bind(seen.account.toString()) + ")) = ?" +
                 QString::number(params.size());
    // Amounts are doubles and match within 0.005: 100.004 passes for 100, 100.01 does not.
    for (const auto &[field, value] : {std::pair{QStringLiteral("JFJE"), seen.debit},
                                       std::pair{QStringLiteral("DFJE"), seen.credit}})
        if (!value.isNull() && pzk.contains(field))
            where += QStringLiteral(" AND abs(coalesce(%1, 0) - %2) < 0.005").arg(field, bind(value.toDouble()));
    return db.scalar("SELECT EXISTS (SELECT 1 FROM PZK WHERE " + where + ")", params).toBool();
}

void VoucherOrder::ensureIndex(db::Database &db, QWidget *gaugeParent)
{
    if (app::hasVoucherKeyIndex(db))
        return;
    // Sorting a few hundred thousand lines takes a moment: show that it works.
    constexpr qint64 kGaugeLines = 200000;
    std::unique_ptr<app::TLprobarf> gauge;
    try {
        // Without a parent no lines are counted and no gauge appears; the index is still built.
        if (gaugeParent && db.scalar("SELECT count(*) FROM PZK").toLongLong() >= kGaugeLines) {
            gauge = std::make_unique<app::TLprobarf>(QStringLiteral("正在建立凭证索引"), gaugeParent);
            // The unique_ptr owns the gauge. If the gauge also deleted itself on close, it would
            // be freed twice.
            gauge->setAttribute(Qt::WA_DeleteOnClose, false);
            gauge->show();
            // No event loop runs between show() and the build below, so the window is drawn at
            // once here.
            gauge->repaint();
        }
        app::ensureVoucherKeyIndex(db, gauge ? std::function<void()>([&] { gauge->advance(); }) : std::function<void()>());
    } catch (const db::DbError &) {
        // Books that cannot be written (read only, busy) are stepped over
        // without it, by a scan per step.
    }
}

// Finds the nearest voucher with one ordered query cut to a single line. The same text serves both
// directions, with > and ascending order or with < and DESC. The result is nullopt at either end
// of the books, and also when PZK has no PZRQ or PZBH.
std::optional<VoucherKey> VoucherOrder::neighbour(const VoucherKey &key, bool forward)
{
    QStringList have;
    for (const QString &c : m_db.columns("PZK"))
        have << c.toUpper();
    if (!have.contains("PZRQ") || !have.contains("PZBH"))
        return std::nullopt;  // no voucher of these books has a key
    // Without a PZLX column an empty literal takes its place, so the SELECT and ORDER BY below
    // stay valid.
    const QString typeField = have.contains("PZLX") ? QStringLiteral("PZLX") : QStringLiteral("''");
    ensureIndex(m_db, m_gaugeParent);
    // A null string is made an empty one, so that it cannot reach SQL as NULL, against which no
    // comparison holds.
    auto text = [](const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); };
    const QString before = forward ? QStringLiteral(">") : QStringLiteral("<");
    const QString order = forward ? QString() : QStringLiteral(" DESC");
    QVariantList params{text(key.date), text(key.number)};
    // Numbers in the order of the journals: shorter first, so 9 before 10.
    // The date alone bounds the index range; the rest is checked on it.
    const QString voucher = QStringLiteral("(PZRQ, length(PZBH), PZBH)"), given = QStringLiteral("(?1, length(?2), ?2)");
    // Forward from number 9 of 20240105 the tuple to beat is (20240105, 1, 9). Number 10 of that
    // day gives (20240105, 2, 10) and qualifies, though as text 10 sorts before 9. The comparison
    // is strict, so a key without type passes over all lines of its own voucher.
    QString where = QStringLiteral("PZRQ %1= ?1 AND %2 %1 %3").arg(before, voucher, given);
    // With a type the tuple may also be equal, as long as the type lies beyond the given one.
    // Forward from number 1 of type 收 this reaches number 1 of type 记, which sorts later, and from
    // there the next number. coalesce counts a NULL type as empty, so such lines are still found
    // going back.
    if (!key.type.isEmpty()) {
        // Vouchers of one date and number told apart by type; a line without
        // type stands for every type of its voucher.
        params << key.type;
        where = QStringLiteral("PZRQ %1= ?1 AND %2 %1= %3 AND (%2 %1 %3 OR coalesce(%4, '') %1 ?3)")
                    .arg(before, voucher, given, typeField);
    }
    // Lines without number are no voucher of their own.
    const auto rows = m_db.rows(QStringLiteral("SELECT PZRQ, PZBH, %3 FROM PZK WHERE %1 AND PZBH <> '' "
                                               "ORDER BY PZRQ%2, length(PZBH)%2, PZBH%2, %3%2 LIMIT 1")
                                    .arg(where, order, typeField),
                                params);
    if (rows.isEmpty())
        return std::nullopt;
    // A NULL type becomes an empty one, so the window shows the lines of every type, and the next
    // step passes over the whole voucher.
    return VoucherKey{rows[0].value(0).toString(), rows[0].value(1).toString(), rows[0].value(2).toString()};
}

// ---------------------------------------------------------------------------
// Layout and lines.

namespace {

// Together with klx 100 this name picks the layout's rows in zfind2v2. Button1Click opens the
// settings with the same pair, so a change in one place only would make voucherLayout read rows
// the user does not edit.
const QString kLayoutName = QStringLiteral("凭证显示");
// The order counts: defaultLayout pairs each field with the title at the same index. The UPDATE
// that sets 否 in voucherLayout spells out the same names, so both lists must change together.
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

// Takes the layout from zfind2v2, making its rows from those of 凭证库 when there are none yet, and
// keeps the fields PZK has. Existing rows are not rewritten, so the user's settings survive.
QVector<VoucherColumn> voucherLayout(db::Database &db)
{
    QVector<VoucherColumn> layout;
    if (db.tableExists("zfind2v2")) {
        const QVariant have =
            db.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1 AND klx = 100", {kLayoutName});
        if (have.toLongLong() < 1) {
            // The copy and both flag updates belong together. Rows committed without the updates
            // would count as present at the next call, and their flags would never be set.
            db::Transaction tx(db);
            const QStringList existing = db.columns("zfind2v2");
            // Only columns the table really has are copied, as one unknown name would fail the
            // INSERT.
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
            // coalesce is needed because NULL NOT IN (...) is NULL: a row without a field name
            // would keep the flag it was copied with.
            db.execute("UPDATE zfind2v2 SET showyn = '否' WHERE klx = 100 AND knamec = ?1 AND coalesce(zdnamee, '') NOT IN "
                       "('ZY', 'KMBH', 'KMMC', 'JFJE', 'DFJE', 'PZRQ', 'PZBH')",
                       {kLayoutName});
            tx.commit();
        }
        const QStringList existing = db.columns("zfind2v2");
        // Without this column the query selects 0, which the loop below turns into a width of 100.
        const bool hasWidth = existing.contains("showynwide", Qt::CaseInsensitive);
        auto rows = db.rows(QStringLiteral("SELECT zdnamee, zdnamec, %1, showyn FROM zfind2v2 "
                                           "WHERE knamec = ?1 AND klx = 100 ORDER BY zdbh")
                                .arg(hasWidth ? "showynwide" : "0"),
                            {kLayoutName});
        for (const auto &r : rows) {
            const int width = r.value(2).toInt();
            // Only 不是 and 否 hide a column; an empty or NULL flag shows it.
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
    // Reached when there is no settings table, when it has no rows for this layout, or when they
    // name only fields PZK lacks. The defaults pass the same check.
    if (usable.isEmpty())
        for (const auto &c : defaultLayout())
            if (pzk.contains(c.field.toUpper()))
                usable.push_back(c);
    return usable;
}

// Each placeholder takes its number from the list as it grows: with an empty number and type 记,
// the type is ?2. The date is compared in every case, while an empty number or type widens the
// result to all of them.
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
    // Closing the window also deletes it, so it must be created with new, and a pointer to it must
    // not be used after the close.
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

    // One label serves both notices, the missing voucher and the changed one. Lshow() decides at
    // each load whether it shows, and offers the button beside it only for the changed one.
    m_gone = new QLabel(this);
    m_gone->setObjectName("goneVoucher");
    m_gone->setWordWrap(true);
    m_gone->setStyleSheet(QStringLiteral("QLabel { background: #fff3a0; color: #8a1f00; padding: 3px 6px; }"));
    m_gone->hide();
    m_current = new QPushButton(QStringLiteral("显示现在的凭证"), this);
    m_current->setObjectName("showCurrentVoucher");
    m_current->hide();
    auto *notice = new QHBoxLayout;
    notice->addWidget(m_gone, 1);
    notice->addWidget(m_current, 0, Qt::AlignTop);

    m_grid = new ui::DataGrid(this);
    m_grid->setFooterVisible(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(notice);
    layout->addWidget(m_grid);

    connect(m_prev, &QPushButton::clicked, this, [this] { zsetnext(false); });
    connect(m_next, &QPushButton::clicked, this, [this] { zsetnext(true); });
    connect(layoutButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_current, &QPushButton::clicked, this, &TLPZF::showCurrentVoucher);
    connect(m_grid, &ui::DataGrid::rowDoubleClicked, this, [this](int row) { jumpToDetail(row); });
    auto *all = new QAction("全选", m_grid);
    all->setShortcut(QKeySequence::SelectAll);
    // Limits the shortcut to the grid and its children, so Ctrl+A in one of the edits still
    // selects that edit's text.
    all->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(all, &QAction::triggered, this, [this] { m_grid->view()->selectAll(); });
    m_grid->addAction(all);
    m_grid->setPopupMenu([this](QMenu &menu) { gridMenu(menu); });

    // Centres the window by half its own size: on a free area of 1920 by 1040 the centre is (959,
    // 519), less (379, 209) gives (580, 310). Without a screen the position is left alone.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here, where MoneyModel is a complete type, as the unique_ptr that deletes it requires.
TLPZF::~TLPZF() = default;

// The edits themselves hold the current key. Whatever is written into them decides what Lshow()
// loads and where zsetnext() steps from.
VoucherKey TLPZF::key() const
{
    return {m_date->text(), m_number->text(), m_type->text()};
}

void TLPZF::open(const VoucherKey &key, const QString &dateField, const VoucherLineSeen &seen)
{
    // Must be set before Lshow(), which compares the voucher with it; a line left from an earlier
    // call would raise a false notice.
    m_seen = seen;
    m_date->setText(key.date);
    m_number->setText(key.number);
    m_type->setText(key.type);
    m_dateField->setText(dateField);
    show();
    Lshow();
}

// Loads the voucher of the current key and rebuilds all that depends on it: columns, footers,
// notice and step buttons. The layout is read afresh each time, which is how changed settings take
// effect at the next load.
void TLPZF::Lshow()
{
    const QVector<VoucherColumn> layout = voucherLayout(*m_db);
    const LedgerQuery q = voucherQuery(layout, key());
    m_lines->setQuery(m_db, q.sql(), q.params);
    // The row count and the sums below need all rows, not just a first batch.
    m_lines->fetchAll();  // one voucher: a handful of lines
    // The model is set before widths and hiding, because the view has no columns to size until
    // then.
    m_grid->setModel(m_lines.get());
    QList<int> sums;
    QSet<int> money;
    for (int i = 0; i < layout.size(); ++i) {
        m_lines->setHeaderLabel(i, layout[i].title);
        m_grid->view()->setColumnWidth(i, layout[i].width);
        m_grid->view()->setColumnHidden(i, !layout[i].shown);
        // The declared type of the column decides, not its values. Real columns get the format and
        // a sum; for the others a footer left from an earlier load is cleared.
        if (isRealType(m_db->columnType("PZK", layout[i].field))) {
            m_grid->setColumnFormat(i, "#,##0.00");
            sums << i;
            money.insert(i);
        } else {
            m_grid->setFooterText(i, {});
        }
    }
    m_lines->setMoneyColumns(money);
    // A list read before the books changed may name a voucher they no longer
    // have: said so, and no sums of nothing as if it were a voucher.
    const VoucherKey shown = key();
    const bool gone = shown.isVoucher() && m_lines->rowCount() == 0;
    // The same key may name another voucher now: it is offered, never shown
    // as the row's.
    const bool other = !gone && shown.isVoucher() && !m_seen.isEmpty() && !voucherHoldsLine(*m_db, shown, m_seen);
    // The two notices exclude each other, since other requires that rows were found. For a missing
    // voucher the empty grid stays visible; for a changed one the grid is hidden, although its
    // lines are already loaded.
    m_gone->setText(gone ? goneNotice(shown) : other ? otherNotice(shown, m_seen) : QString());
    m_gone->setVisible(gone || other);
    m_current->setVisible(other);
    m_grid->setVisible(!other);
    // Old sums are wiped from the footer, and the emptied list keeps the loop below from writing
    // new ones.
    if (gone || other) {
        for (int c : sums)
            m_grid->setFooterText(c, {});
        sums.clear();
    }
    // Voucher sums read as money: currency symbol, grouping, two decimals, bold.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (int c : sums) {
        double sum = 0;
        for (int r = 0; r < m_lines->rowCount(); ++r)
            sum += m_lines->value(r, c).toDouble();
        m_grid->setFooterText(c, chinese.toCurrencyString(sum, chinese.currencySymbol(), 2));
        m_grid->setFooterEmphasis(c, true);
    }
    updateSteps();
}

QString TLPZF::goneNotice(const VoucherKey &key)
{
    QString which = QStringLiteral("日期 %1，编号 %2").arg(key.date, key.number);
    if (!key.type.isEmpty())
        which += QStringLiteral("，类型 %1").arg(key.type);
    return QStringLiteral("凭证库中已没有这张凭证（%1）：列表读取之后凭证库有了改动（重新转换或删除），"
                          "请重新查询后再打开。").arg(which);
}

// Names only what is known of the chosen row. A null value is left out, and so is an amount of 0:
// debit 100 with credit 0 reads 借方 100.00 alone.
QString TLPZF::otherNotice(const VoucherKey &key, const VoucherLineSeen &seen)
{
    QString which = QStringLiteral("日期 %1，编号 %2").arg(key.date, key.number);
    if (!key.type.isEmpty())
        which += QStringLiteral("，类型 %1").arg(key.type);
    QStringList row;
    if (!seen.summary.isNull())
        row << QStringLiteral("摘要“%1”").arg(seen.summary.toString());
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (!seen.debit.isNull() && seen.debit.toDouble() != 0)
        row << QStringLiteral("借方 %1").arg(chinese.toString(seen.debit.toDouble(), 'f', 2));
    if (!seen.credit.isNull() && seen.credit.toDouble() != 0)
        row << QStringLiteral("贷方 %1").arg(chinese.toString(seen.credit.toDouble(), 'f', 2));
    // Both texts go in through one arg() call, so a voucher number that itself contains %2 stays
    // as it is; chained calls would fill it in.
    return QStringLiteral("列表读取之后凭证库有了改动：凭证库中%1的凭证已是另一张凭证，其中没有列表所选的这一行（%2）。"
                          "可点“显示现在的凭证”查看凭证库中现在的这张凭证，或重新查询后再打开。")
        .arg(which, row.join(QStringLiteral("，")));
}

void TLPZF::showCurrentVoucher()
{
    // With no line to compare, Lshow() takes the key at its word and shows the grid again.
    m_seen = {};
    Lshow();
}

QString TLPZF::goneText() const
{
    // isHidden() asks whether the label itself was hidden. isVisible() would also be false while
    // the whole window is hidden, and the notice would seem absent.
    return m_gone->isHidden() ? QString() : m_gone->text();
}

// Searches both directions after each load, so a button is enabled only if a step that way finds a
// voucher. The first search may also build the index.
void TLPZF::updateSteps()
{
    VoucherOrder order(*m_db, this);
    const VoucherKey shown = key();
    bool earlier = false, later = false;
    try {
        earlier = order.neighbour(shown, false).has_value();
        later = order.neighbour(shown, true).has_value();
    } catch (const db::DbError &e) {
        // The voucher stays shown; the buttons say why they cannot step.
        for (QPushButton *b : {m_prev, m_next}) {
            b->setEnabled(false);
            b->setToolTip(QStringLiteral("凭证库读不出前后凭证：") + e.message());
        }
        return;
    }
    m_prev->setEnabled(earlier);
    // An empty date gets its own reason, because the row was no voucher. Nothing sorts before such
    // a key, but any dated, numbered voucher comes after it, so the next button can still be
    // enabled.
    m_prev->setToolTip(earlier            ? QString()
                       : shown.date.isEmpty() ? QStringLiteral("所选行不是凭证，没有上张凭证")
                                              : QStringLiteral("已是凭证库中（按日期、编号）第一张凭证"));
    m_next->setEnabled(later);
    m_next->setToolTip(later ? QString() : QStringLiteral("已是凭证库中（按日期、编号）最后一张凭证"));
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
    // By the voucher's own key, whatever list the view came from: the list
    // may be sorted otherwise, filtered, cut short or closed meanwhile.
    try {
        const std::optional<VoucherKey> next = VoucherOrder(*m_db, this).neighbour(key(), forward);
        // The books may have changed since the buttons were set; they are checked again and the
        // voucher on screen stays.
        if (!next) {
            updateSteps();
            return;
        }
        m_seen = {};  // a voucher of the books, by its key
        // The edits change only after a neighbour was found, so a search that throws leaves the
        // old key in place.
        m_date->setText(next->date);
        m_number->setText(next->number);
        m_type->setText(next->type);
        show();
        Lshow();
    } catch (const db::DbError &e) {
        // The voucher shown stays; the window says why it could not step.
        ui::Dialogs::error(QStringLiteral("不能翻到%1凭证：").arg(forward ? "下张" : "上张") + e.fullText(), {}, this);
    }
}

void TLPZF::jumpToDetail(int row)
{
    // Hidden columns are part of the query too, so the account is found even if the layout does
    // not show it. A layout without KMBH makes the double click do nothing.
    const int kmbh = m_lines->columnIndex("KMBH");
    if (row < 0 || kmbh < 0)
        return;
    const QString code = m_lines->value(row, kmbh).toString();
    try {
        TLSJCZ *inquiry = openInquiry(QString());
        if (!inquiry)
            return;
        // The four fields are filled before mxzloc() is called, so it starts with the account and
        // the voucher's full key in place.
        inquiry->Edit1->setText(code);
        inquiry->edtpzh->setText(m_number->text());
        inquiry->edtrq->setText(m_date->text());
        inquiry->Edtpzlx->setText(m_type->text());
        // This window stays on top of others and would cover the inquiry.
        hide();
        inquiry->mxzloc();
    } catch (const db::DbError &) {
    }
    // Closing schedules the deletion of this window, so nothing should use its members after this.
    // If no inquiry could be opened, the return above leaves the voucher open.
    close();
}

} // namespace ad::books
