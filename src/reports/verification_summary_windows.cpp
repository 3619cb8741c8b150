/*
 * Shows the windows for editing the summary's item lists, for one project's summary and for the
 * total over saved pages. Both summary windows share a base that keeps the row plan in m_rows and
 * shows it in a SummaryPage. A page must be built before its values are set, because building
 * replaces the fields. Saving and printing walk m_rows and ask the page for the present text of
 * each id, so m_rows has to be the plan the page was built from, and amounts typed into the fields
 * go into the HTML.
 */
#include "reports/verification_summary_windows.h"

#include "app/input_checks.h"
#include "reports/report_draft_windows.h"

#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_dialogs.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ad::reports {

namespace {

// Kept for the program's life and never destroyed: a printer outliving the
// application object would reach a print system that has gone.
QPrinter &summaryPrinter()
{
    // Page setup and printing in both summary windows use this one printer, so settings made in
    // one hold in the other.
    static auto *printer = new QPrinter;
    return *printer;
}

} // namespace

Txhtmlf4::Txhtmlf4(db::DatabasePtr project, QWidget *parent) : QDialog(parent), m_project(std::move(project))
{
    setWindowTitle(QStringLiteral("设置审计查证表事项"));
    warn = [this](const QString &m) { ui::Dialogs::warning(m, windowTitle(), this); };
    // Cancelling gives an empty string, which addItem ignores without a warning.
    ask = [this](const QString &caption, const QString &prompt) {
        QString value;
        return ui::Dialogs::input(caption, prompt, value, this) ? value : QString();
    };
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // Titles, names and m_lists are indexed by category less one; the loop below sets the order on
    // screen, with the basic situation first.
    const char *titles[] = {"潜盈:", "潜亏:", "违纪违规:", "基本情况："};
    const char *names[] = {"潜盈", "潜亏", "违纪违规", "基本情况"};
    const ItemLists lists = itemLists(*m_project);
    for (int category : {4, 1, 2, 3}) {
        auto *box = new QGroupBox(QString::fromUtf8(titles[category - 1]));
        auto *l = new QListWidget;
        l->addItems(lists.of(category));
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        const QString name = QString::fromUtf8(names[category - 1]);
        connect(l, &QWidget::customContextMenuRequested, this, [this, l, category, name](const QPoint &at) {
            // Comes before the menu, because both of its actions work from the list's own row and
            // not from the point clicked.
            ui::takeRowAt(l, at);
            QMenu menu;
            menu.addAction(QStringLiteral("增加"), this, [this, category, name] {
                addItem(category, ask(name, QStringLiteral("请输入%1：").arg(name)));
            });
            menu.addAction(QStringLiteral("删除"), this, [this, category] { deleteItem(category); });
            // A scroll area reports the menu position in coordinates of its viewport, so the
            // viewport does the mapping.
            menu.exec(l->viewport()->mapToGlobal(at));
        });
        (new QVBoxLayout(box))->addWidget(l);
        row->addWidget(box);
        m_lists[category - 1] = l;
    }
    outer->addLayout(row);
    auto *save = new QPushButton(QStringLiteral("保存"));
    // this-> is needed because the local button `save` hides the method of that name.
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    outer->addWidget(save, 0, Qt::AlignRight);
    resize(760, 420);
}

// Changes the list on screen alone; the project gets it with save(). Empty text is dropped
// silently, while a refused name or a repeat within the same list gives a warning.
bool Txhtmlf4::addItem(int category, const QString &text)
{
    if (text.isEmpty())
        return false;
    if (const QString problem = app::nameProblem(text, QStringLiteral("事项")); !problem.isEmpty()) {
        warn(problem);
        return false;
    }
    QListWidget *l = list(category);
    if (!l->findItems(text, Qt::MatchExactly).isEmpty()) {
        warn(QStringLiteral("有重复"));
        return false;
    }
    // A list can have a current row that is not selected, so both are checked. The new item goes
    // in front of a selected row, otherwise to the end.
    const int at = l->currentRow();
    if (at >= 0 && l->currentItem()->isSelected())
        l->insertItem(at, text);
    else
        l->addItem(text);
    return true;
}

void Txhtmlf4::deleteItem(int category)
{
    QListWidget *l = list(category);
    const int row = ui::chosenRowNumber(l);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    if (ui::requireChosen(row >= 0, QStringLiteral("要删除的项目"), this))
        delete l->takeItem(row);
}

void Txhtmlf4::save()
{
    ItemLists lists;
    // The order must follow the category numbers 1 to 4, since targets[c - 1] is filled from
    // list(c).
    QStringList *targets[] = {&lists.gain, &lists.loss, &lists.violation, &lists.basic};
    for (int c = 1; c <= 4; ++c)
        for (int i = 0; i < list(c)->count(); ++i)
            targets[c - 1]->append(list(c)->item(i)->text());
    // If the database refuses, the window stays open with its lists as they were, and saving can
    // be tried again.
    try {
        saveItemLists(*m_project, lists);
    } catch (const db::DbError &e) {
        warn(e.message());
    }
}

SummaryPage::SummaryPage(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this)) {}

// A summary column takes two grid columns, caption and amount, so column 1 uses grid columns 2 and
// 3. Row 0 holds the headings and an Empty cell puts nothing into the grid.
void SummaryPage::build(const QVector<SummaryRow> &rows, bool withTotals)
{
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The map still points to the fields just deleted.
    m_inputs.clear();
    // A category's title over its caption and amount.
    const auto heading = [&](const QString &text, int r, int column) {
        auto *h = new QLabel(QStringLiteral("<b>%1</b>").arg(text));
        h->setObjectName(QStringLiteral("heading"));
        h->setAlignment(Qt::AlignCenter);
        m_grid->addWidget(h, r, column * 2, 1, 2);
    };
    const auto place = [&](const SummaryCell &c, int r, int column) {
        if (c.kind == SummaryCell::GainHeader) {
            heading(QStringLiteral("潜 盈"), r, column);
        } else if (c.kind == SummaryCell::Item) {
            auto *caption = new QLabel(c.id);
            caption->setContentsMargins(column > 0 ? 18 : 0, 0, 0, 0);  // apart from the column to its left
            m_grid->addWidget(caption, r, column * 2);
            auto *e = new QLineEdit;
            e->setObjectName(c.id);
            e->setAlignment(Qt::AlignRight);
            e->setMaximumWidth(140);
            m_grid->addWidget(e, r, column * 2 + 1);
            // If an id comes again, the first field stays the one that shown() and setValue()
            // reach.
            if (!m_inputs.contains(c.id))
                m_inputs.insert(c.id, e);
        }
    };
    // The three columns as the page heads them: the basic situation (with
    // the 潜盈 part under it), 潜亏 and 违纪违规.
    heading(QStringLiteral("基本情况"), 0, 0);
    heading(QStringLiteral("潜 亏"), 0, 1);
    heading(QStringLiteral("违纪违规"), 0, 2);
    int r = 1;
    const SummaryRow totals{{SummaryCell::Item, QStringLiteral("审计总金额"), 4},
                            {SummaryCell::Item, QStringLiteral("潜亏合计"), 2},
                            {SummaryCell::Item, QStringLiteral("违纪违规合计"), 3}};
    for (const SummaryRow &row : withTotals ? QVector<SummaryRow>{totals} + rows : rows) {
        place(row.left, r, 0);
        place(row.middle, r, 1);
        place(row.right, r, 2);
        ++r;
    }
    // r is now the first row below the content; it takes the spare height and keeps the rows
    // together at the top.
    m_grid->setRowStretch(r, 1);
    // The columns keep to their contents, so each heading stays over its own.
    m_grid->setColumnStretch(6, 1);
}

QLineEdit *SummaryPage::input(const QString &id) const
{
    return m_inputs.value(id);
}

QString SummaryPage::shown(const QString &id) const
{
    QLineEdit *e = input(id);
    return e ? e->text() : QString();
}

void SummaryPage::setValue(const QString &id, const QString &value, bool readOnly)
{
    // An id without a field is ignored, so callers may pass sums for ids that have no place on the
    // page.
    if (QLineEdit *e = input(id)) {
        e->setText(value);
        e->setReadOnly(readOnly);
    }
}

SummaryWindowBase::SummaryWindowBase(db::DatabasePtr project, const QString &workpath, const QString &caption,
                                     QWidget *parent)
    : QDialog(parent), m_project(std::move(project)), m_workpath(workpath), m_page(new SummaryPage)
{
    setWindowTitle(caption);
    warn = [this](const QString &m) { ui::Dialogs::warning(m, windowTitle(), this); };
    auto *outer = new QVBoxLayout(this);
    m_bar = new QHBoxLayout;
    outer->addLayout(m_bar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the page, which was created without a parent.
    scroll->setWidget(m_page);
    outer->addWidget(scroll);
    resize(900, 600);
}

void SummaryWindowBase::addButton(const QString &text, std::function<void()> action)
{
    auto *b = new QPushButton(text);
    b->setObjectName(text);
    connect(b, &QPushButton::clicked, this, std::move(action));
    m_bar->addWidget(b);
}

QStringList SummaryWindowBase::copyLines() const
{
    // Reads the fields at the time of the call, so changes made by hand are included.
    const auto shown = [this](const QString &id) { return m_page->shown(id); };
    return m_rowsHoldTotals ? multiSummaryCopyLines(*m_project, m_rows, shown)
                            : summaryCopyLines(*m_project, m_rows, shown);
}

void SummaryWindowBase::saveCopy()
{
    const QString chosen = ui::FileDialogs::getSaveFileName(this, QStringLiteral("请选择已有的HTML文件"),
                                                        m_workpath + "mhtemp.htm", "HTML files (*.htm)");
    if (chosen.isEmpty())
        return;
    try {
        // The checked name, not the chosen one, is written and reported. A VerificationError on
        // the way becomes a warning and skips the success message.
        const QString name = checkedCopyName(chosen);
        writeLines(name, copyLines());
        ui::Dialogs::information(QStringLiteral("完成另存,") + name, windowTitle(), this);
    } catch (const VerificationError &e) {
        warn(e.message);
    }
}

void SummaryWindowBase::print()
{
    QPrintDialog dialog(&summaryPrinter(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    // Uses the same lines as a saved copy, so a change to copyLines() affects both.
    doc.setHtml(copyLines().join("\n"));
    doc.print(&summaryPrinter());
}

Txhtmf2::Txhtmf2(db::DatabasePtr project, const QString &workpath, QWidget *parent)
    : SummaryWindowBase(std::move(project), workpath, QStringLiteral("审计查证汇总表"), parent)
{
    addButton(QStringLiteral("打印"), [this] { print(); });
    addButton(QStringLiteral("多项目汇总"), [this] {
        const QStringList files = ui::FileDialogs::getOpenFileNames(this, QStringLiteral("请选择已有的HTML文件"),
                                                                m_workpath, "HTML files (*.htm)");
        Txhtmf3 multi(m_project, m_workpath, this);
        // Modal from the start: shown before exec() it would stay modeless
        // and leave this window open to clicks while it reads.
        multi.setWindowModality(Qt::ApplicationModal);
        // Shown before run(), so that the progress in its title can be seen while the files are
        // read. The window lives on the stack and is gone when this handler returns.
        multi.show();
        multi.run(files);
        multi.exec();
    });
    addButton(QStringLiteral("另存"), [this] { saveCopy(); });
    addButton(QStringLiteral("页面设置"), [this] { QPageSetupDialog(&summaryPrinter(), this).exec(); });
    addButton(QStringLiteral("产生汇总问题报告"), [this] { showReportDraftWindow(*m_project, this); });
    m_bar->addStretch();
    reload();
}

// Fields are found by item text, so an item gets its amount when its wording equals the
// classification stored with the findings.
void Txhtmf2::reload()
{
    const ItemLists lists = itemLists(*m_project);
    m_rows = summaryRows(lists);
    m_page->build(m_rows, true);
    QMap<QString, double> sums;
    try {
        // If this fails, sums stays empty: the items and category totals are left blank and the
        // grand total is worked out as 0.
        sums = rebuildSums(*m_project);
    } catch (const db::DbError &e) {
        warn(e.message());
    }
    // Items of categories 1 to 3 are computed and therefore read-only. Category 4 has no sums
    // here, so its fields stay blank and can be filled in by hand.
    for (int c = 1; c <= 3; ++c)
        for (const QString &item : lists.of(c))
            m_page->setValue(item, sums.contains(item) ? formatAmount(sums.value(item)) : QString(), true);
    for (const char *total : {"潜盈合计", "潜亏合计", "违纪违规合计"}) {
        const QString t = QString::fromUtf8(total);
        m_page->setValue(t, sums.contains(t) ? formatAmount(sums.value(t)) : QString(), false);
    }
    // Worked out from the sums and not from the fields above, so typing over a category total does
    // not change it.
    m_page->setValue(QStringLiteral("审计总金额"), formatAmount(auditTotal(sums)), false);
}

Txhtmf3::Txhtmf3(db::DatabasePtr project, const QString &workpath, QWidget *parent)
    : SummaryWindowBase(std::move(project), workpath, QStringLiteral("多项目汇总"), parent)
{
    // The pages read bring their totals along as ids. This has to agree with the `false` given to
    // build() in run(), or the totals row would appear in one of page and copy and not in the
    // other.
    m_rowsHoldTotals = true;
    addButton(QStringLiteral("打印"), [this] { print(); });
    addButton(QStringLiteral("另存"), [this] { saveCopy(); });
    addButton(QStringLiteral("页面设置"), [this] { QPageSetupDialog(&summaryPrinter(), this).exec(); });
    m_bar->addStretch();
}

void Txhtmf3::run(const QStringList &files)
{
    MultiSummary m;
    try {
        // The index counts from 0, so the first of three files shows as 1/3.
        m = runMultiSummary(*m_project, files, [this, &files](int i, const QString &) {
            setWindowTitle(QStringLiteral("多项目汇总 - 正在读入 %1/%2").arg(i + 1).arg(files.size()));
        });
    } catch (const db::DbError &e) {
        warn(e.message());
    } catch (const VerificationError &e) {
        warn(e.message);
    }
    setWindowTitle(QStringLiteral("多项目汇总"));
    // After an error m is still empty, so the page is rebuilt with its headings alone and no
    // earlier result is left standing.
    m_rows = m.rows;
    m_page->build(m_rows, false);
    for (auto it = m.sums.begin(); it != m.sums.end(); ++it)
        m_page->setValue(it.key(), formatAmount(it.value()), false);
}

} // namespace ad::reports
