/*
 * Lets the user choose where a paper-area formula reads from and hands the choice over in the
 * shared FetchContext. Choosing a phase fills the book list, and clicking a book fills the area
 * list from the defined names in its workbook. The first show event starts zini, which replays an
 * existing formula's lines through these same steps. Button1Click then copies the controls into
 * the context. The current-workbook box and the month list exclude each other.
 */
#include "fetch/dialogs/paper_fetch_dialog.h"

#include "papers/paper_name.h"
#include "platform/office/appbook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::fetch {

namespace {

// Gives an empty string both when the label is absent and when it is the last line, so callers
// need no bounds check.
QString lineAfterLabel(const QStringList &lines, const QString &label, int from = 0)
{
    const int at = findLabel(lines, label, from);
    return at >= 0 ? lines.value(at + 1) : QString();
}

void selectText(QListWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

// An item can be current without being selected, for instance after a Ctrl-click that deselects
// it; such an item counts as no choice.
QString selectedText(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

Tzbbf9::Tzbbf9(db::Database &project, office::Appbook &excel, FetchContext &context, const QStringList &memo,
               QWidget *parent)
    : QDialog(parent), m_db(project), m_excel(excel), m_ctx(context), m_memo(memo)
{
    setObjectName("Tzbbf9");
    setWindowTitle(QStringLiteral("从工作底稿取数设置"));
    setModal(true);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName("ListBox2");
    CheckBox1 = new QCheckBox(QStringLiteral("使用当前工作簿"), this);
    CheckBox1->setObjectName("CheckBox1");
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setEditable(false);
    CheckBox2 = new QCheckBox(QStringLiteral("按倒数位置"), this);
    CheckBox2->setObjectName("CheckBox2");
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("放弃"), this);
    Button2->setObjectName("Button2");

    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("审计阶段"), this), 0, 0);
    lists->addWidget(ComboBox1, 1, 0);
    lists->addWidget(new QLabel(QStringLiteral("审计项"), this), 2, 0);
    lists->addWidget(ListBox1, 3, 0);
    lists->addWidget(new QLabel(QStringLiteral("选取区域"), this), 0, 1);
    lists->addWidget(ListBox2, 1, 1, 3, 1);

    auto *special = new QGroupBox(QStringLiteral("特定"), this);
    special->setObjectName("GroupBox1");
    GroupBox2 = new QGroupBox(QStringLiteral("报表"), special);
    GroupBox2->setObjectName("GroupBox2");
    auto *report = new QHBoxLayout(GroupBox2);
    report->addWidget(new QLabel(QStringLiteral("月份报表"), GroupBox2));
    report->addWidget(ComboBox2, 1);
    report->addWidget(CheckBox2);
    auto *specialLayout = new QVBoxLayout(special);
    specialLayout->addWidget(CheckBox1);
    specialLayout->addWidget(GroupBox2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *l = new QVBoxLayout(this);
    l->addLayout(lists);
    l->addWidget(special);
    l->addLayout(buttons);
    setFixedSize(520, 440);

    // m_filling mutes this handler while code fills or sets the box, so that the books are not
    // queried for every intermediate change.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ZShow1();
    });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ZShow2(); });
    connect(CheckBox1, &QCheckBox::clicked, this, &Tzbbf9::CheckBox1Click);
    // CheckBox1Click disables the month list while the current workbook is chosen, so this case
    // arises when zini sets a month from code. The month then wins: the box is unchecked and the
    // list enabled again. Index -1 is ignored, which keeps CheckBox1Click's own reset from coming
    // back here.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && CheckBox1->isChecked()) {
            CheckBox1->setChecked(false);
            CheckBox1Click();
        }
    });
    connect(Button1, &QPushButton::clicked, this, &Tzbbf9::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tzbbf9::Button2Click);

    m_ctx.zwork1_gzsjjdname.clear();
    m_ctx.zwork1_gzbookname.clear();
    m_ctx.zwork1_gzqy.clear();
    m_filling = true;
    for (const QVariantList &r : m_db.rows("SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh"))
        ComboBox1->addItem(r[0].toString());
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    // The positions stored are those the area evaluator counts over.
    ComboBox2->addItems(m_ctx.months);
    // Adding items to an empty combo box selects the first one; -1 undoes that, so no month counts
    // as chosen until the user picks one.
    ComboBox2->setCurrentIndex(-1);
    m_filling = false;
}

void Tzbbf9::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The timer is bound to this dialog, so it does not fire once the dialog is destroyed.
    QTimer::singleShot(10, this, [this] {
        activateWindow();
        raise();
        zini();
    });
}

// Restores the controls from the formula's lines, from the outside in: phase, then book, then
// area, since each list depends on the choice before it. Without a phase in the lines it just
// lists the books of the phase already selected.
void Tzbbf9::zini()
{
    if (m_read)
        return;
    m_read = true;
    const QStringList &m = m_memo;
    QString phase, book, area, position;
    bool hasPosition = false;
    if (!m.isEmpty() && findLabel(m, label::area) >= 0) {
        phase = lineAfterLabel(m, label::phase);
        book = lineAfterLabel(m, label::book);
        area = lineAfterLabel(m, label::region);
        if (findLabel(m, label::monthStatement, 1) >= 0) {
            hasPosition = true;
            position = lineAfterLabel(m, label::monthStatement, 1);
        }
    }
    if (phase.isEmpty()) {
        ZShow1();
        return;
    }
    // ZShow1 is called by hand because setting the index that is already current sends no signal;
    // muting the handler avoids a second query when it does change. A phase that is not found
    // selects nothing and leaves both lists empty.
    m_filling = true;
    ComboBox1->setCurrentIndex(ComboBox1->findText(phase, Qt::MatchExactly));
    m_filling = false;
    ZShow1();
    if (!ListBox1->findItems(book, Qt::MatchExactly).isEmpty()) {
        // Selecting from code does not send itemClicked, so ZShow2 has to be called before an area
        // can be found in its list.
        selectText(ListBox1, book);
        ZShow2();
        selectText(ListBox2, area);
    }
    if (book == label::ownBook) {
        // setChecked does not send clicked, hence the direct call.
        CheckBox1->setChecked(true);
        CheckBox1Click();
    }
    if (hasPosition) {
        bool ok = false;
        // Positions count from 1, or back from the end when negative. With 12 months, 10 selects
        // index 9 and -3 also selects index 9, with CheckBox2 checked. 0, unreadable text or a
        // position beyond the list selects none.
        int n = position.trimmed().toInt(&ok);
        if (!ok)
            n = 0;
        const int count = ComboBox2->count();
        if (n < 0) {
            CheckBox2->setChecked(true);
            ComboBox2->setCurrentIndex(n + count >= 0 ? n + count : -1);
        } else {
            ComboBox2->setCurrentIndex(n - 1 < count ? n - 1 : -1);
        }
    }
}

void Tzbbf9::ZShow1()
{
    ListBox1->clear();
    ListBox2->clear();
    const QString phase = ComboBox1->currentText();
    if (ComboBox1->currentIndex() < 0)
        return;
    for (const QVariantList &r : m_db.rows("SELECT DISTINCT bookname, bookbh FROM zsjk2 WHERE sjjdname = ?1 AND "
                                           "sheetlx = '4' ORDER BY bookbh",
                                           {phase}))
        ListBox1->addItem(r[0].toString());
}

// Without a selected book it returns before clearing, so the area list stays as it is.
void Tzbbf9::ZShow2()
{
    const QString book = selectedText(ListBox1);
    if (book.isEmpty())
        return;
    ListBox2->clear();
    const QString path = m_ctx.workpath + m_ctx.key + "-" + ComboBox1->currentText() + "-" + book +
                         QString::fromLatin1(papers::WorkbookExtension);
    // A workbook that is already open is used as it stands; otherwise it is opened if the file
    // exists, and it is not closed here.
    int pos = m_excel.findByPath(path);
    if (pos < 0 && QFileInfo::exists(path))
        pos = m_excel.open(path);
    office::Workbook *wb = pos < 0 ? nullptr : m_excel.item(pos);
    if (!wb)
        return;
    for (const office::DefinedName &n : wb->definedNames())
        ListBox2->addItem(n.name);
}

void Tzbbf9::CheckBox1Click()
{
    const bool own = CheckBox1->isChecked();
    if (own)
        ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEnabled(!own);
    GroupBox2->setEnabled(!own);
}

// The fields are reset first, so that nothing from an earlier run of the dialog mixes with this
// choice. zwork1_gzyfindex stays -1 when no month is chosen.
void Tzbbf9::Button1Click()
{
    m_ctx.zwork1_gzsjjdname.clear();
    m_ctx.zwork1_gzbookname.clear();
    m_ctx.zwork1_gzqy.clear();
    m_ctx.zwork1_gzyfindex = -1;
    m_ctx.zwork1_qdbz = 1;
    if (ComboBox1->currentIndex() >= 0)
        m_ctx.zwork1_gzsjjdname = ComboBox1->currentText();
    m_ctx.zwork1_gzbookname = selectedText(ListBox1);
    m_ctx.zwork1_gzqy = selectedText(ListBox2);
    m_ctx.zwork1_gzdqbook = CheckBox1->isChecked();
    if (const int i = ComboBox2->currentIndex(); i >= 0) {
        m_ctx.zwork1_gzyfindex = i;
        // Counted from the end the position is negative: index 9 of 12 months gives -3, which zini
        // turns back into index 9. The stored form keeps its meaning relative to the last month
        // when the list grows.
        m_ctx.zwork1_gzyfpos = CheckBox2->isChecked() ? i - ComboBox2->count() : i;
    }
    accept();
}

void Tzbbf9::Button2Click()
{
    m_ctx.zwork1_qdbz = -1;
    reject();
}

} // namespace ad::fetch
