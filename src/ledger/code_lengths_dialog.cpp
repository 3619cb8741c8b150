/*
 * Lets the user edit a template's cumulative code lengths as one line of text. The constructor
 * fills the entry with the stored lengths; confirming parses the text, saves it under the same
 * template and schema, and closes the dialog. The outcome reaches the caller through kmmb1_cdbz,
 * which stays -1 unless a save went through.
 */
#include "ledger/code_lengths_dialog.h"

#include "ledger/account_levels.h"
#include "platform/ui/dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::ledger {

// The database is kept by reference and used again on confirming, so it has to outlive the dialog.
Tkmmbf2::Tkmmbf2(db::Database &system, const QString &kmmb2_mbmc, QWidget *parent, const QString &schema)
    : QDialog(parent), m_db(system), m_template(kmmb2_mbmc), m_schema(schema)
{
    setObjectName("kmmbf2");
    setWindowTitle(QStringLiteral("定义科目长度"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("示例：")));
    auto *note = new QPlainTextEdit(this);
    note->setObjectName("Memo1");
    note->setReadOnly(true);
    note->setPlainText(QStringList{QStringLiteral("如果输入：3,5,7"), QStringLiteral("    代表第一级科目长度为3"),
                                   QStringLiteral("    从头至二级科目长度为5"),
                                   QStringLiteral("    从头至三级科目长度为7")}
                           .join('\n'));
    note->setFixedHeight(90);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    m_entry = new QLineEdit(this);
    m_entry->setObjectName("Edit1");
    form->addRow(QStringLiteral("输入科目长度:"), m_entry);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("Button2");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &Tkmmbf2::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_entry->setText(AccountLevels::load(m_db, m_template, m_schema).text());
}

void Tkmmbf2::Button1Click()
{
    // An empty entry does nothing: the dialog stays open and the stored lengths remain.
    if (m_entry->text().isEmpty())
        return;
    QString cleaned;
    auto levels = AccountLevels::parse(m_entry->text(), &cleaned);
    // The cleaned text goes back into the entry even when parsing failed, so the user corrects
    // what the parser made of the input.
    m_entry->setText(cleaned);
    if (!levels) {
        ui::Dialogs::information(QStringLiteral("不是数字"), {}, this);
        return;
    }
    levels->save(m_db, m_template, m_schema);
    // Set only after the save has returned; an exception from it leaves -1.
    kmmb1_cdbz = 1;
    accept();
}

} // namespace ad::ledger
