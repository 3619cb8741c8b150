/*
 * Runs the dialog that registers a new project or, in the mode 修改, changes a registered one. The
 * constructor builds the form, drops any earlier paper selection, fills the lists and, for a
 * change, loads the period chosen in the tree. Button1Click cleans the name and calls linsxm or
 * modify, which do their work through ProjectRegistration. selectInTree then passes the result to
 * the project tree by way of its labels, a refill and, where wanted, openxm. connectRegistration
 * installs the dialog as the tree's openRegistration service.
 */
#include "projects/registration_dialog.h"

#include "app/window_placement.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "platform/ui/chosen_rows.h"
#include "app/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/paper_selection_dialog.h"
#include "projects/project_register.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

// The paper set that fillLists preselects. Being static it outlives the dialog, so the set of a
// project loaded for a change is offered again when the dialog is next opened.
QString Tlxmdjf::lxmdj_dgmb;

namespace {

QLineEdit *digits(QWidget *parent, const char *name, int length, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setMaxLength(length);
    // In Qt's mask syntax a 9 stands for a digit, so a length of 4 gives the mask 9999 and keeps
    // letters out.
    e->setInputMask(QString(length, '9'));
    // Set again now that the mask is there, so that the text is fitted to its positions.
    e->setText(text);
    // Width grows with the digits: 4 * 14 + 12 = 68 pixels for a year, 2 * 14 + 12 = 40 for a day.
    e->setFixedWidth(length * 14 + 12);
    return e;
}

QComboBox *months(QWidget *parent, const char *name, const QString &current)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    // Padded to two digits, 3 becoming 03, because startDate and endDate join the texts as they
    // are. The box is editable, so a typed month need not be one of these.
    for (int m = 1; m <= 12; ++m)
        c->addItem(QStringLiteral("%1").arg(m, 2, 10, QChar('0')));
    c->setCurrentText(current);
    c->setFixedWidth(64);
    return c;
}

// A wait cursor for the length of a command.
struct WaitCursor {
    // Qt keeps override cursors on a stack. Pairing the push with a pop in the destructor keeps it
    // balanced on every way out of the block, exceptions included.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// The tree may be null; loadSelectedProject and selectInTree both test for it. A DbError while the
// lists are filled is reported and the dialog still comes up, with whatever was filled by then.
Tlxmdjf::Tlxmdjf(db::Database &system, QString installpath, Tfrm_xmtree *tree, const QString &lxmdj_lx,
                 QWidget *parent)
    : QDialog(parent), m_system(system), m_installpath(std::move(installpath)), m_tree(tree), m_mode(lxmdj_lx)
{
    setObjectName("lxmdjf");
    setWindowTitle(QStringLiteral("项目登记"));
    // The opener is copied into the lambda, so one that is registered later does not reach a
    // dialog already built. Without an opener openDataLink is left as it is, and Button3Click
    // tests it.
    if (const auto &opener = dataLinkOpener())
        openDataLink = [this, opener](const QString &mbmc) { opener(mbmc, this); };
    auto *form = new QFormLayout;
    m_name = new QComboBox(this);
    m_name->setObjectName("ComboBox1");
    m_name->setEditable(true);
    m_name->setMinimumWidth(280);
    form->addRow(QStringLiteral("项目名称："), m_name);

    // Takes the three member pointers by reference and fills them in, so that the start and end
    // dates share one layout.
    auto dateRow = [this](QLineEdit *&year, QComboBox *&month, QLineEdit *&day, const char *names[3],
                          const QString &y, const QString &m, const QString &d) {
        auto *row = new QHBoxLayout;
        year = digits(this, names[0], 4, y);
        month = months(this, names[1], m);
        day = digits(this, names[2], 2, d);
        row->addWidget(year);
        row->addWidget(new QLabel(QStringLiteral("年"), this));
        row->addWidget(month);
        row->addWidget(new QLabel(QStringLiteral("月"), this));
        row->addWidget(day);
        row->addWidget(new QLabel(QStringLiteral("日"), this));
        row->addStretch();
        return row;
    };
    const char *startNames[3] = {"Mask1", "Com1", "RE1"};
    const char *endNames[3] = {"Mask2", "Com2", "RE2"};
    form->addRow(QStringLiteral("审计时限范围："),
                 dateRow(m_startYear, m_startMonth, m_startDay, startNames, "2001", "01", "01"));
    form->addRow(QStringLiteral("至："), dateRow(m_endYear, m_endMonth, m_endDay, endNames, "2001", "12", "31"));

    m_industry = new QComboBox(this);
    m_industry->setObjectName("ComboBox2");
    m_industry->setEditable(true);
    form->addRow(QStringLiteral("会计制度："), m_industry);
    m_paperSet = new QComboBox(this);
    m_paperSet->setObjectName("ComboBox3");
    m_paperSet->setEditable(false);
    form->addRow(QStringLiteral("工作底稿模板："), m_paperSet);
    m_conversion = new QComboBox(this);
    m_conversion->setObjectName("Cbxdatate");
    m_conversion->setEditable(true);
    form->addRow(QStringLiteral("会计流模板："), m_conversion);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const QString &text, const std::function<void()> &action) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Buttons in a QDialog are auto-default and would take Enter when focused. Switching that
        // off leaves Enter to 确定, which is made the default below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
        return b;
    };
    button("Button3", QStringLiteral("数据源设置"), [this] { Button3Click(); });
    button("Button4", QStringLiteral("工作底稿选取"), [this] { Button4Click(); });
    buttons->addStretch();
    button("Button1", QStringLiteral("确定"), [this] { Button1Click(); })->setDefault(true);
    button("Button2", QStringLiteral("取消"), [this] { reject(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Whole on the desktop below the bar, wherever the project tree is
    // (at the first start it opens before the wizard has its place).
    adjustSize();
    app::placement::centreOnDesktop(this);

    // The end year follows the start year as it is typed.
    connect(m_startYear, &QLineEdit::textEdited, m_endYear, &QLineEdit::setText);
    // activated, like textEdited above, is sent for the user's own action and not for
    // setCurrentIndex or setText. Loading a project therefore neither copies the start year over
    // the end year nor runs ComboBox3Change.
    connect(m_paperSet, &QComboBox::activated, this, [this] { ComboBox3Change(); });

    try {
        // A selection left over from an earlier dialog must go, because modify takes any count
        // above zero as the wish to replace the papers.
        ProjectRegistration(m_system, m_installpath).clearSelection();
        fillLists();
        // Comes after fillLists, since the industry and the paper set are looked up among the
        // filled entries.
        if (m_mode == QStringLiteral("修改"))
            loadSelectedProject();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

void Tlxmdjf::fillLists()
{
    ProjectRegistration reg(m_system, m_installpath);
    m_name->addItems(reg.clientNames());
    // Adding items to an empty box selects the first of them; -1 undoes that, so no client is
    // proposed. The industry and conversion boxes get the same treatment.
    m_name->setCurrentIndex(-1);
    m_industry->addItems(reg.industries());
    m_industry->setCurrentIndex(-1);
    m_paperSet->addItems(reg.paperSets());
    // A remembered set that is no longer listed gives -1 from findText, which leaves the box
    // without a choice.
    if (!lxmdj_dgmb.isEmpty())
        m_paperSet->setCurrentIndex(m_paperSet->findText(lxmdj_dgmb));
    else
        m_paperSet->setCurrentIndex(m_paperSet->count() > 0 ? 0 : -1);
    m_conversion->addItems(reg.conversionTemplates());
    m_conversion->setCurrentIndex(-1);
}

// Fills the form from the register row of the period chosen in the tree. On an early return
// m_loaded is not set, and modify then writes nothing.
void Tlxmdjf::loadSelectedProject()
{
    QTreeWidgetItem *node = m_tree ? m_tree->tree()->itemFromIndex(ui::chosenRow(m_tree->tree())) : nullptr;
    if (!node || !node->parent()) {
        ui::Dialogs::information(QStringLiteral("请选择年度后修改"));
        return;
    }
    const auto rows = m_system.rows("SELECT XMMC, XMND, ND, HY, HYNAME, XMBH, MBMC, DGMB FROM SJXMK "
                                    "WHERE XMMC = ?1 AND XMND = ?2",
                                    {node->parent()->text(0), node->text(0)});
    if (rows.isEmpty())
        return;
    // The indices follow the SELECT list: 4 is HYNAME, 6 is MBMC and 7 is DGMB. A change to that
    // list has to be carried through here.
    const QVariantList &r = rows.first();
    m_loaded = true;
    m_loadedClient = r[0].toString();
    m_loadedPeriod = r[1].toString();
    m_loadedNd = r[2].toString();
    m_loadedSet = r[7].toString();
    m_name->setCurrentText(m_loadedClient);
    // Splits at the first hyphen: 20220701-20230630 gives 20220701 and 20230630, and the first is
    // then cut into 2022, 07 and 01.
    const QString start = m_loadedPeriod.section('-', 0, 0), end = m_loadedPeriod.section('-', 1);
    m_startYear->setText(start.mid(0, 4));
    m_startMonth->setCurrentText(start.mid(4, 2));
    m_startDay->setText(start.mid(6, 2));
    m_endYear->setText(end.mid(0, 4));
    m_endMonth->setCurrentText(end.mid(4, 2));
    m_endDay->setText(end.mid(6, 2));
    m_industry->setCurrentIndex(m_industry->findText(r[4].toString()));
    m_paperSet->setCurrentIndex(m_paperSet->findText(m_loadedSet));
    lxmdj_dgmb = m_loadedSet;
    m_conversion->setCurrentText(r[6].toString());
    // Client and period identify the project for modify, so they are locked; industry, paper set
    // and conversion template stay open to change.
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_startYear, m_startMonth, m_startDay, m_endYear,
                                                       m_endMonth, m_endDay})
        w->setEnabled(false);
}

// Joins the texts without checking them: 2001, 01 and 01 give 20010101. The eight-character form
// depends on two-digit months and days.
QString Tlxmdjf::startDate() const
{
    return m_startYear->text() + m_startMonth->currentText() + m_startDay->text();
}

QString Tlxmdjf::endDate() const
{
    return m_endYear->text() + m_endMonth->currentText() + m_endDay->text();
}

void Tlxmdjf::Button1Click()
{
    if (m_name->currentText().trimmed().isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("请输入名称"), {}, this);
        m_name->setFocus();
        return;
    }
    // The field shows the name as registered, and the box says why it changed.
    const QString note = cleanedNameNote(m_name->currentText());
    // The note had to be made first, because it compares against the name as typed, which this
    // line replaces.
    m_name->setCurrentText(cleanProjectName(m_name->currentText()));
    if (!note.isEmpty())
        ui::Dialogs::information(note, QStringLiteral("信息"), this);
    // The inner block ends the wait cursor before the dialog closes. False keeps the dialog open
    // for a correction; true closes it, also when a question in modify was declined.
    bool done = false;
    {
        WaitCursor wait;
        done = m_mode == QStringLiteral("修改") ? modify() : linsxm();
    }
    if (done)
        accept();
}

bool Tlxmdjf::linsxm()
{
    ProjectRegistration reg(m_system, m_installpath);
    RegisteredProject p;
    try {
        // The fields are plain strings filled by position, so a swapped pair would compile
        // unnoticed: name, start, end, industry, conversion template, paper set.
        p = reg.linsxm({m_name->currentText(), startDate(), endDate(), m_industry->currentText(),
                        m_conversion->currentText(), m_paperSet->currentText()});
        reg.clearSelection();
    } catch (const RegistrationError &e) {
        // The dialog stays open with what was typed.
        ui::Dialogs::warning(e.message(), {}, this);
        return false;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
    // Uses the name and period that came back from the registration instead of the typed ones, and
    // opens the new project at once.
    selectInTree(p.xmmc, p.xmnd, true);
    return true;
}

// Returns false only after an error. No loaded project, a declined question or a refused close all
// return true, which closes the dialog with the register untouched.
bool Tlxmdjf::modify()
{
    if (!m_loaded)
        return true;
    ProjectRegistration reg(m_system, m_installpath);
    bool replacePapers = false;
    try {
        // Papers picked through Button4Click are what makes the count exceed zero; without them
        // only the register data changes and no question is asked.
        replacePapers = reg.selectionCount() > 0;
        if (replacePapers &&
            !ui::confirmDestructive(QStringLiteral("原工作底稿将全部丢失，继续吗？"), QStringLiteral("提问框"), this))
            return true;
        // The project is opened again over new papers: its windows go first.
        if (replacePapers && !app::closeProjectWindows())
            return true;
        reg.modify(m_loadedClient, m_loadedNd, m_industry->currentText(), m_paperSet->currentText(),
                   m_conversion->currentText(), replacePapers);
    } catch (const RegistrationError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return false;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
    // The project is opened again only when its papers were replaced; otherwise it is just
    // selected in the refilled tree.
    selectInTree(m_loadedClient, m_loadedPeriod, replacePapers);
    return true;
}

// The order is fixed: createxm reads the labels to choose the current item, and openxm opens that
// current item.
void Tlxmdjf::selectInTree(const QString &client, const QString &period, bool open)
{
    if (!m_tree)
        return;
    m_tree->Label1()->setText(client);
    m_tree->Label4()->setText(period);
    m_tree->createxm();
    if (open)
        m_tree->openxm();
}

// Returned by reference so that the opener can be assigned through it. The local static is built
// at the first call, which makes it usable whatever the order of static initialisation across
// files.
std::function<void(const QString &, QWidget *)> &Tlxmdjf::dataLinkOpener()
{
    static std::function<void(const QString &, QWidget *)> opener;
    return opener;
}

void Tlxmdjf::Button3Click()
{
    // Hands over the text of the conversion box, which is editable and so may be typed or empty.
    if (openDataLink)
        openDataLink(m_conversion->currentText());
    else
        ui::Dialogs::information(QStringLiteral("该功能尚在建设中。"), {}, this);
}

void Tlxmdjf::Button4Click()
{
    try {
        // Each round of picking starts from nothing. If the old selection cannot be cleared, the
        // picking dialog is not opened, so old and new picks do not mix.
        ProjectRegistration(m_system, m_installpath).clearSelection();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    // The paper set passes between the dialogs as an index, not a name, in both directions, so
    // both must list the sets in the same order.
    Tzdgsqf1 selection(m_system, m_paperSet->currentIndex(), this);
    // A set chosen there is taken over here without the question below.
    selection.setChanged = [this](int index) {
        const QSignalBlocker block(m_paperSet);
        m_paperSet->setCurrentIndex(index);
    };
    selection.exec();
}

// Runs when the user picks a set. The papers selected so far are dropped whatever the answer to
// the question below, which comes only when a loaded project would move away from its registered
// set.
void Tlxmdjf::ComboBox3Change()
{
    try {
        ProjectRegistration(m_system, m_installpath).clearSelection();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    if (m_mode != QStringLiteral("修改") || !m_loaded || m_paperSet->currentText() == m_loadedSet)
        return;
    if (!ui::Dialogs::confirm(QStringLiteral("重选工作底稿模板吗？"), QStringLiteral("提问框"), this)) {
        const QSignalBlocker block(m_paperSet);
        // No goes back to the registered set, not to the one shown just before: with A registered
        // and B already accepted, declining C brings back A.
        m_paperSet->setCurrentIndex(m_paperSet->findText(m_loadedSet));
    }
}

// The lambda holds the tree by reference and is stored in that same tree, so the reference lasts
// as long as the service does.
void connectRegistration(Tfrm_xmtree &tree)
{
    tree.services.openRegistration = [&tree](const QString &mode) {
        const QString installpath = app::state().installpath;
        // Declared ahead of the dialog and so destroyed after it, which keeps the connection alive
        // while the dialog uses it. It stays null when the tree has its own database service.
        db::DatabasePtr own;  // the data module's system connection ("mh")
        try {
            if (!tree.services.systemDatabase)
                own = app::dataModule().database(QStringLiteral("mh"));
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
            return;
        }
        Tlxmdjf dialog(own ? *own : tree.services.systemDatabase(), installpath, &tree, mode, &tree);
        // exec returns only when the dialog is closed, so the dialog can live on the stack and
        // createxm can go on as soon as the service returns.
        dialog.exec();
    };
}

} // namespace ad::projects
