/*
 * Shows one audit sheet as an editable form generated from the project's page elements, and
 * stores, copies or prints what the form holds. Construction first builds one widget per usable
 * element, keyed by its lower-case id, then fills the lists for the stored category and finally
 * puts the stored values in. From then on the widgets are the working state: saving, copying and
 * printing read them back through the same id lookup, so unsaved edits show in copies and prints.
 * Closing tries to save first and asks the user only when that fails. The installer at the end
 * gives the projects side a function that opens such a window.
 */
#include "reports/verification_window.h"

#include "reports/entry_editor_window.h"
#include "reports/verification_summary_windows.h"

#include <QCloseEvent>
#include <QComboBox>
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/file_dialogs.h"
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ad::reports {

namespace {

// Row of the findings grid: xcomb1 pairs with sjrdje3, xcomb2 with
// sjrdje1, xcomb3 with sjrdje2.
int findingRow(const QString &lowerId, int lx)
{
    // Integer division spreads even kinds over the rows: 2 gives 0, 4 gives 1, 6 gives 2.
    if (isListKind(lx))
        return lx / 2 - 1;
    // An amount must land beside its list: kind 3 gives row 1, the row that list kind 4 would get.
    // Any amount kind other than 7 and 3 falls to row 2.
    return lx == 7 ? 0 : lx == 3 ? 1 : 2;
}

// Kept for the program's life and never destroyed: a printer outliving the
// application object would reach a print system that has gone.
QPrinter &sharedPrinter()
{
    // Page setup and printing share this one object, so settings made in the setup dialog still
    // hold at the next print.
    static auto *printer = new QPrinter;
    return *printer;
}

} // namespace

Txhtmf1::Txhtmf1(db::DatabasePtr project, const QString &workpath, const QString &htmfile, const VerificationKey &key,
                 QWidget *parent)
    : QWidget(parent), m_project(std::move(project)), m_workpath(workpath), m_htmfile(htmfile), m_key(key)
{
    setWindowTitle(QStringLiteral("审计查证表"));
    setAttribute(Qt::WA_DeleteOnClose);
    warn = [this](const QString &m) { ui::Dialogs::warning(m, QStringLiteral("审计查证表"), this); };
    // The order matters: load() writes into the widgets and radios that build() creates.
    build();
    load();
}

void Txhtmf1::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const std::pair<const char *, std::function<void()>> buttons[] = {
        {"打印", [this] { print(); }},
        {"打印页面设置", [this] { QPageSetupDialog(&sharedPrinter(), this).exec(); }},
        {"制作调整分录", [this] { makeEntry(); }},
        {"保存", [this] { save(); }},
        {"另存", [this] { saveCopy(); }},
        {"审计查证汇总表", [this] { Txhtmf2(m_project, m_workpath, this).exec(); }},
        {"审计项设置", [this] { Txhtmlf4(m_project, this).exec(); }},
    };
    for (const auto &[text, action] : buttons) {
        auto *b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromUtf8(text));
        connect(b, &QPushButton::clicked, this, action);
        bar->addWidget(b);
    }
    bar->addStretch();
    outer->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Read before the widgets are made, because the loop below walks the elements. Later loading,
    // saving and list filling walk the same stored copy, so they agree with the form that was
    // built.
    m_elements = pageElements(*m_project);
    m_lists = itemLists(*m_project);

    auto *findings = new QGroupBox(QStringLiteral("审计认定"));
    auto *modes = new QHBoxLayout;
    const std::pair<const char *, const char *> radios[] = {
        {"xra1", "违纪违规"}, {"xra2", "潜盈"}, {"xra3", "潜亏"}, {"rah", "混合"}};
    for (const auto &[id, text] : radios) {
        auto *r = new QRadioButton(QString::fromUtf8(text));
        r->setObjectName(id);
        m_radios.insert(id, r);
        modes->addWidget(r);
        const int category = QByteArray(id) == "xra1" ? 3 : QByteArray(id) == "xra2" ? 1 : QByteArray(id) == "xra3" ? 2 : 0;
        // Connected to clicked, which setChecked() does not emit, so load() can mark a radio
        // without emptying the lists and amounts it is about to fill. A click by the user on the
        // radio already chosen does run the handler again.
        connect(r, &QRadioButton::clicked, this, [this, category] { chooseCategory(category); });
    }
    modes->addStretch();
    auto *grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        m_captions[i] = new QLabel;
        m_captions[i]->setObjectName(QStringLiteral("xbt%1").arg(i + 1));
        m_captions[i]->setMinimumWidth(80);
        grid->addWidget(m_captions[i], i, 0);
        grid->addWidget(new QLabel(QStringLiteral("金额：")), i, 2);
    }
    auto *findingsLayout = new QVBoxLayout(findings);
    findingsLayout->addLayout(modes);
    findingsLayout->addLayout(grid);

    // As the page shows them: its notes with several lines, its hidden rows
    // hidden, one-line fields that follow each other on one row (the
    // signature lines); the whole table then fits below the workspace bar.
    bool findingsPlaced = false;
    QHBoxLayout *openRow = nullptr;  // a row of one short field, with room for another
    for (const PageElement &e : m_elements) {
        const QString lower = e.id.toLower();
        // The first element with an id wins; a repeat, even in other letter case, gets no second
        // widget.
        if (m_fields.contains(lower))
            continue;
        QWidget *w = nullptr;
        if (e.lx == 1) {
            const QString caption = fieldCaption(*m_project, e.id);
            const FieldLook look = fieldLook(*m_project, e.id);
            const bool hidden = look.hidden;
            // These two are read-only because their text comes from the entry editor by way of
            // takeEntry(), not from typing.
            const bool entry = lower == "tzfl" || lower == "tzfltext";
            const bool single = !entry && !look.note;
            if (single) {
                w = new QLineEdit;
            } else {
                auto *t = new QPlainTextEdit;
                t->setReadOnly(entry);
                t->setFixedHeight(lower == "tzfl" ? 60 : 72);
                w = t;
            }
            // Visible one-line fields pair up two to a row. With three in sequence, the first
            // opens a row, the second joins it and clears openRow, and the third opens a new one.
            // A hidden field, a multi-line field or the findings group in between also ends the
            // pairing.
            if (single && !hidden && openRow) {
                openRow->addWidget(new QLabel(caption));
                openRow->addWidget(w, 1);
                openRow = nullptr;
            } else if (single && !hidden) {
                openRow = new QHBoxLayout;
                openRow->addWidget(w, 1);
                form->addRow(caption, openRow);
            } else {
                openRow = nullptr;
                form->addRow(caption, w);
                // A hidden field keeps its widget and its place in m_fields, so its value is still
                // loaded and handed back on save.
                form->setRowVisible(w, !hidden);
            }
        } else if (isListKind(e.lx) || isAmountKind(e.lx)) {
            openRow = nullptr;
            // The group takes its place in the form at the first list or amount met; later ones
            // only add cells to its grid.
            if (!findingsPlaced) {
                form->addRow(findings);
                findingsPlaced = true;
            }
            const int row = findingRow(lower, e.lx);
            if (isListKind(e.lx)) {
                auto *c = new QComboBox;
                c->setMinimumWidth(180);
                w = c;
                grid->addWidget(c, row, 1);
            } else {
                auto *l = new QLineEdit;
                l->setAlignment(Qt::AlignRight);
                w = l;
                grid->addWidget(l, row, 3);
            }
        } else {
            // Elements of other kinds get no widget. For them setValue() does nothing and
            // valueOf() gives an empty string.
            continue;
        }
        w->setObjectName(e.id);
        m_fields.insert(lower, w);
    }
    resize(720, 640);
}

QComboBox *Txhtmf1::list(const QString &id) const
{
    return qobject_cast<QComboBox *>(m_fields.value(id.toLower()));
}

QWidget *Txhtmf1::field(const QString &id) const
{
    return m_fields.value(id.toLower());
}

QRadioButton *Txhtmf1::radio(const QString &id) const
{
    return m_radios.value(id);
}

QString Txhtmf1::caption(int n) const
{
    return n >= 1 && n <= 3 ? m_captions[n - 1]->text() : QString();
}

// Refills the lists and captions for a category and empties the amounts. Selections and amounts
// are lost, so stored values must be set after this call, as load() does.
void Txhtmf1::fillLists(const CategoryMode &mode)
{
    const QStringList captions = categoryCaptions(mode);
    if (captions.isEmpty())
        return;  // no category: lists and captions stay as they are
    for (const PageElement &e : m_elements)
        if (QComboBox *c = isListKind(e.lx) ? list(e.id) : nullptr) {
            c->clear();
            c->addItems(m_lists.of(listCategory(mode, e.lx)));
            // The text is also stored as item data, because setValue() finds an item, and
            // valueOf() reads it, by data.
            for (int i = 0; i < c->count(); ++i)
                c->setItemData(i, c->itemText(i));
            // A combo box selects its first item when items are added to an empty list. Without
            // this reset, a list nobody touched would be saved with that first item.
            c->setCurrentIndex(-1);
        }
    for (int i = 0; i < 3; ++i)
        m_captions[i]->setText(captions.value(i));
    // Setting the captions empties the amounts.
    for (const PageElement &e : m_elements)
        if (isAmountKind(e.lx))
            if (auto *l = qobject_cast<QLineEdit *>(field(e.id)))
                l->clear();
}

void Txhtmf1::chooseCategory(int category)
{
    fillLists(category == 0 ? CategoryMode{true, NoCategory} : CategoryMode{false, category});
    const char *id = category == 3 ? "xra1" : category == 1 ? "xra2" : category == 2 ? "xra3" : "rah";
    // Needed when the category is chosen by code; after a real click the radio is already checked.
    m_radios.value(id)->setChecked(true);
}

void Txhtmf1::load()
{
    const CategoryMode mode = storedMode(*m_project, m_key);
    // Must come before the values: the lists need their items before a stored text can be found in
    // them, and filling them clears the amounts.
    fillLists(mode);
    if (mode.mixed)
        m_radios.value("rah")->setChecked(true);
    else if (mode.category >= 1 && mode.category <= 3)
        m_radios.value(mode.category == 3 ? "xra1" : mode.category == 1 ? "xra2" : "xra3")->setChecked(true);
    const QHash<QString, QString> stored = storedValues(*m_project, m_key);
    // An element with nothing stored receives an empty string, which blanks its text field.
    for (const PageElement &e : m_elements)
        setValue(e.id, stored.value(e.id.toLower()));
    // Set last, so save() refuses to write a form whose loading did not finish.
    m_loaded = true;
}

void Txhtmf1::setValue(const QString &id, const QString &value)
{
    QWidget *w = field(id);
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        // A classification no longer in its list loads unselected: the
        // next save stores no row for it.
        c->setCurrentIndex(c->findData(value));
    } else if (auto *l = qobject_cast<QLineEdit *>(w)) {
        l->setText(value);
    } else if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        // The edit works with bare line feeds and valueOf() puts the carriage returns back, so a
        // stored "a\r\nb" is shown as two lines and returns as "a\r\nb".
        t->setPlainText(QString(value).replace("\r\n", "\n"));
    }
}

QString Txhtmf1::valueOf(const QString &id) const
{
    QWidget *w = field(id);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex() < 0 ? QString() : c->currentData().toString();
    if (auto *l = qobject_cast<QLineEdit *>(w))
        return l->text();
    // Lines of a text field end in CR LF, as the page's fields give them.
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        return t->toPlainText().replace("\n", "\r\n");
    return {};
}

QHash<QString, QString> Txhtmf1::values() const
{
    QHash<QString, QString> v;
    for (const PageElement &e : m_elements)
        v.insert(e.id.toLower(), valueOf(e.id));
    return v;
}

CategoryMode Txhtmf1::radioMode() const
{
    if (m_radios.value("rah")->isChecked())
        return {true, NoCategory};
    if (m_radios.value("xra3")->isChecked())
        return {false, Loss};
    if (m_radios.value("xra2")->isChecked())
        return {false, Gain};
    if (m_radios.value("xra1")->isChecked())
        return {false, Violation};
    // With no radio checked, as after loading a sheet that has no category, the form counts as
    // mixed.
    return {true, NoCategory};
}

// Returns true only when the table was written. The two error types caught here are shown to the
// user and become false, which askBeforeClosing() relies on; other exceptions pass through.
bool Txhtmf1::save()
{
    if (!m_loaded) {
        warn(QStringLiteral("查证表没有读入，未保存"));
        return false;
    }
    try {
        saveTable(*m_project, m_key, radioMode(), values());
        return true;
    } catch (const VerificationError &e) {
        warn(e.message);
    } catch (const db::DbError &e) {
        warn(e.message());
    }
    return false;
}

// Replaces both entry fields together, so the coded lines and their readable text describe the
// same entry. Only the form changes; the database gets them at the next save.
void Txhtmf1::takeEntry(const fetch::EditedEntry &entry)
{
    int estimate = 0;
    setValue("tzfl", fetch::zstringcommtzfls(entry, estimate));
    setValue("tzfltext", readableEntryText(entry));
}

void Txhtmf1::makeEntry()
{
    QString text = valueOf("tzfl");
    text.replace("\r\n", "\n");
    // Splitting an empty string would give one empty line, so no text is passed to the editor as
    // no lines at all.
    const QStringList lines = text.isEmpty() ? QStringList() : text.split('\n');
    const fetch::EditedEntry e =
        editVerificationEntry(*m_project, m_workpath, m_htmfile, m_key.sjjd, m_key.sjx, m_key.sjxx, lines, this);
    // A cancelled edit leaves both fields as they were.
    if (e.accepted)
        takeEntry(e);
}

QStringList Txhtmf1::copyLines() const
{
    return staticCopyLines(*m_project, [this](const QString &id, int) {
        const QString lower = id.toLower();
        // Captions are labels outside m_fields, so their number is cut from the id: "xbt2" gives 2
        // and the text of m_captions[1]. A tail that is not a number gives 0, for which caption()
        // returns an empty string.
        if (lower.contains("xbt"))
            return caption(lower.mid(lower.indexOf("xbt") + 3).toInt());
        return valueOf(id);
    });
}

void Txhtmf1::saveCopy()
{
    const QString chosen = ui::FileDialogs::getSaveFileName(this, QStringLiteral("请选择已有的HTML文件"),
                                                        m_workpath + "mhtemp.htm", "HTML files (*.htm)");
    if (chosen.isEmpty())
        return;
    try {
        // The name is checked before anything is written; a VerificationError from here or from
        // the writing ends in the warning below, and the success message is skipped.
        const QString name = checkedCopyName(chosen);
        writeLines(name, copyLines());
        ui::Dialogs::information(QStringLiteral("完成另存,") + name, QStringLiteral("审计查证表"), this);
    } catch (const VerificationError &e) {
        warn(e.message);
    }
}

void Txhtmf1::print()
{
    QPrintDialog dialog(&sharedPrinter(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setHtml(copyLines().join("\n"));
    doc.print(&sharedPrinter());
}

bool Txhtmf1::askBeforeClosing()
{
    // The question appears only when save() returned false, after its own warning. A yes to either
    // lets the next close event through without saving or asking again.
    m_closeAnyway = save() || ui::confirmDestructive(QStringLiteral("查证表未能保存，仍要关闭吗？"),
                                                   QStringLiteral("审计查证表"), this);
    return m_closeAnyway;
}

void Txhtmf1::closeEvent(QCloseEvent *e)
{
    // Asked already when it closes with the other windows.
    if (!std::exchange(m_closeAnyway, false) && !askBeforeClosing()) {
        // An ignored event keeps the window open, and so WA_DeleteOnClose does not delete it.
        e->ignore();
        return;
    }
    m_closeAnyway = false;
    QWidget::closeEvent(e);
}

} // namespace ad::reports

#include "app/app_state.h"
#include "app/data_module.h"
#include "projects/audit_wizard.h"

namespace ad::reports {

void installVerificationOpener()
{
    // The application state is read at each call, not at installation, so a window opens on the
    // project current at that moment. It is created without a parent and deletes itself when
    // closed. The phase, book and sheet enter the key by position, so their order matters.
    projects::verificationOpener() = [](const QString &htmfile, const QString &phase, const QString &book,
                                        const QString &sheet) -> QWidget * {
        const app::AppState &s = app::state();
        return new Txhtmf1(app::dataModule().database(s.xmalias), s.workpath, htmfile, {phase, book, sheet});
    };
}

} // namespace ad::reports
