/*
 * Builds the dialogs that ask for what a new paper needs and, in two of them, adds it. Tzsjf2 only
 * checks two names and leaves them in its edit fields, while Txaddlxf and Txcywsmbf call the
 * PaperAdder they hold by reference, which must therefore outlive them. Those calls go through
 * addOrSay, which turns a thrown refusal or database error into a message and a false result, so
 * an accepted dialog means that the paper was added. Buttons are made by one helper and found
 * again by object name, so the row has to exist before its signals are connected.
 */
#include "projects/paper_adding_dialogs.h"
#include "app/window_placement.h"
#include "papers/paper_adding.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include "platform/ui/file_dialogs.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ad::projects {

namespace {

// The names are passed in because they differ by dialog: in Tzsjf2 the confirming button is
// Button2, in the other two it is Button1.
QHBoxLayout *buttonRow(QDialog *d, const char *okName, const char *cancelName)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), d);
    ok->setObjectName(okName);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), d);
    cancel->setObjectName(cancelName);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Gives a null pointer when no button of that name has been created under the dialog yet.
QPushButton *button(QDialog *d, const char *name)
{
    return d->findChild<QPushButton *>(name);
}

} // namespace

// Other exception types pass through to the caller. On success *said is left as it was.
bool addOrSay(const std::function<void()> &add, QString *said)
{
    try {
        add();
        return true;
    } catch (const papers::PaperError &e) {
        ui::Dialogs::information(e.message());
        if (said)
            *said = e.message();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        if (said)
            *said = e.fullText();
    }
    return false;
}

// ---- Tzsjf2

Tzsjf2::Tzsjf2(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint)
{
    setObjectName("zsjf2");
    setWindowTitle(QStringLiteral("添加审计项"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit1->setMinimumWidth(220);
    grid->addWidget(new QLabel(QStringLiteral("工作簿名称："), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("工作表名称："), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addLayout(buttonRow(this, "Button2", "Button1"), 2, 0, 1, 2);
    connect(button(this, "Button2"), &QPushButton::clicked, this, &Tzsjf2::Button2Click);
    connect(button(this, "Button1"), &QPushButton::clicked, this, &Tzsjf2::Button1Click);
    // The size must be settled before the dialog is centred, since the position depends on it.
    adjustSize();
    app::placement::centreOnDesktop(this);
}

// Empty fields are checked before equal ones, so two empty names give the message about missing
// input. On a problem the dialog stays open with the texts kept.
void Tzsjf2::Button2Click()
{
    QString problem;
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty())
        problem = QStringLiteral("请添入必要的信息！");
    else if (Edit1->text() == Edit2->text())
        problem = QStringLiteral("审计项与审计项明细名称重负，请检查！");
    if (!problem.isEmpty()) {
        ui::Dialogs::warning(problem);
        Edit1->setFocus();
        return;
    }
    accept();
}

void Tzsjf2::Button1Click()
{
    // Cleared so that a cancelled dialog leaves no names behind in the public fields.
    Edit1->clear();
    Edit2->clear();
    reject();
}

// ---- Txaddlxf

std::function<QString(const QString &, const QString &, const QString &)> &Txaddlxf::pickFile()
{
    // One function for the whole process: assigning through the returned reference changes the
    // picker for later dialogs too, until it is assigned again.
    static std::function<QString(const QString &, const QString &, const QString &)> pick =
        [](const QString &title, const QString &folder, const QString &filter) {
            return ui::FileDialogs::getOpenFileName(nullptr, title, folder, filter);
        };
    return pick;
}

Txaddlxf::Txaddlxf(papers::PaperAdder &adder, QString xaddlx_bookname, QString workpath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_adder(adder),
      m_bookname(std::move(xaddlx_bookname)), m_workpath(std::move(workpath))
{
    setObjectName("xaddlxf");
    setWindowTitle(QStringLiteral("添加底稿类型"));
    auto *v = new QVBoxLayout(this);
    RadioGroup1 = new QGroupBox(QStringLiteral("请选择添加底稿类型"), this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setFocusPolicy(Qt::StrongFocus);
    auto *rv = new QVBoxLayout(RadioGroup1);
    radioItems = new QButtonGroup(this);
    int id = 0;
    // The ids 0, 1 and 2 follow the order of this list and are the cases of the switch in
    // Button1Click, so both must change together. No button starts checked, which makes
    // checkedId() -1.
    for (const QString &text : {QStringLiteral("EXECL类型"), QStringLiteral("WORD类型"), QStringLiteral("其他类型")}) {
        auto *r = new QRadioButton(text, RadioGroup1);
        radioItems->addButton(r, id++);
        rv->addWidget(r);
    }
    v->addWidget(RadioGroup1);
    CheckBox1 = new QCheckBox(QStringLiteral("是否为已有文件重命名"), this);
    CheckBox1->setObjectName("CheckBox1");
    v->addWidget(CheckBox1);
    v->addLayout(buttonRow(this, "Button1", "Button2"));
    connect(button(this, "Button1"), &QPushButton::clicked, this, &Txaddlxf::Button1Click);
    connect(button(this, "Button2"), &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

void Txaddlxf::Button1Click()
{
    // Without a kind the open dialog would have no filter and no folder.
    if (radioItems->checkedId() < 0) {
        ui::Dialogs::information(QStringLiteral("请先选择添加底稿类型"), {}, this);
        RadioGroup1->setFocus();
        return;
    }
    QString title, filter, folder;
    QString under = m_bookname;
    switch (radioItems->checkedId()) {
    case 0:
        title = QStringLiteral("请选择已有的EXECL类型文件");
        filter = QStringLiteral("execl files (*.xlsx *.xls)");
        // A workbook always becomes a book of its own, so the book given to the dialog is dropped
        // for this kind.
        under.clear();
        break;
    case 1:
        title = QStringLiteral("请选择已有的WORD类型文件");
        filter = QStringLiteral("word files (*.docx *.doc)");
        break;
    case 2:
        title = QStringLiteral("请选择已有的其他类型文件");
        filter = QStringLiteral("(*.bmp);;(*.jpg);;(*.gif);;(*.pdf);;(*.et);;(*.wps);;(*.htm);;(*.html)");
        break;
    default:
        break;
    }
    folder = m_workpath;
    const QString source = pickFile()(title, folder, filter);
    if (source.isEmpty()) {
        reject();
        return;
    }
    // No value means that the file keeps its own name. An empty answer still counts as a given
    // name and goes to the adder.
    std::optional<QString> newName;
    if (CheckBox1->isChecked()) {
        QString answer;
        // Only the last extension is cut from the name shown: a.b.docx appears as a.b.
        if (!ui::Dialogs::input(QStringLiteral("添加已有的文件"),
                                QStringLiteral("您选择的已有文件名称为：") + QFileInfo(source).completeBaseName() +
                                    QStringLiteral("，请录入新文件名："),
                                answer)) {
            reject();
            return;
        }
        newName = answer;
    }
    QString said;
    // A duplicate name keeps the dialog open for another try, any other failure closes it. The
    // case is recognised by the exact message text, so rewording that message in the adder would
    // change what happens here.
    if (addOrSay([&] { m_adder.addExistingFile(source, under, newName); }, &said)) {
        accept();
    } else if (said == QStringLiteral("名称重复！")) {
        RadioGroup1->setFocus(); // another kind or name may be chosen
    } else {
        reject();
    }
}

// ---- Txcywsmbf

Txcywsmbf::Txcywsmbf(papers::PaperAdder &adder, QString xcywsmb_bookname, QString sourcepath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_adder(adder),
      m_bookname(std::move(xcywsmb_bookname))
{
    setObjectName("xcywsmbf");
    setWindowTitle(QStringLiteral("常用文书格式"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("请选择常用文书底稿:"), this));
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    FileListBox1->addItems(papers::commonDocuments(sourcepath));
    v->addWidget(FileListBox1);
    v->addLayout(buttonRow(this, "Button1", "Button2"));
    connect(button(this, "Button1"), &QPushButton::clicked, this, &Txcywsmbf::Button1Click);
    connect(button(this, "Button2"), &QPushButton::clicked, this, &QDialog::reject);
    // A double click does the same as the confirming button; the clicked item itself is not passed
    // on.
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, &Txcywsmbf::Button1Click);
    setFixedSize(320, 300);
    app::placement::centreOnDesktop(this);
}

void Txcywsmbf::Button1Click()
{
    if (FileListBox1->count() == 0) {
        ui::Dialogs::information(papers::noCommonDocumentsMessage());
        reject();
        return;
    }
    // item() returns null for a row outside the list, which is how a missing choice is noticed.
    QListWidgetItem *item = FileListBox1->item(ui::chosenRowNumber(FileListBox1));
    if (!item) {
        ui::Dialogs::information(QStringLiteral("请选择要选定的底稿文书!"));
        FileListBox1->setFocus();
        return;
    }
    // Unlike in Txaddlxf, any failure closes the dialog, a duplicate name included.
    if (addOrSay([&] { m_adder.addCommonDocument(item->text(), m_bookname); }))
        accept();
    else
        reject();
}

} // namespace ad::projects
