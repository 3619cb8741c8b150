/*
 * Builds a dialog that stacks one read-only box per help text above two buttons, one closing it
 * and the other calling a process-wide replaceable function.
 */
#include "workspace/sampling_help_form.h"
#include "install/content_help.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::app {

// Returns a reference so that other code can assign the function; it starts empty and every dialog
// shares it.
std::function<void(QWidget *)> &Tzsjcyf1::randomTool()
{
    static std::function<void(QWidget *)> open;
    return open;
}

Tzsjcyf1::Tzsjcyf1(QWidget *parent) : QDialog(parent)
{
    setObjectName("Tzsjcyf1");
    setWindowTitle(QStringLiteral("审计抽样选取"));
    auto *layout = new QVBoxLayout(this);
    int n = 1;
    for (const QString &text : install::samplingHelpTexts()) {
        auto *edit = new QPlainTextEdit(text, this);
        edit->setObjectName(QStringLiteral("Memo%1").arg(n++));
        edit->setReadOnly(true);
        // Without wrapping, each newline-separated line takes one row, which the height below
        // counts on.
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Four newlines mean five lines, so six line heights are reserved, one to spare.
        edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * (text.count('\n') + 2));
        layout->addWidget(edit);
        m_texts << edit;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *random = new QPushButton(QStringLiteral("产生随机数"), this);
    random->setObjectName("Button1");
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("Button2");
    buttons->addWidget(random);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(random, &QPushButton::clicked, this, &Tzsjcyf1::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 620);
}

void Tzsjcyf1::Button1Click()
{
    // Tested at each click, since calling an empty std::function throws.
    if (randomTool())
        randomTool()(this);
    else
        ui::Dialogs::information(QStringLiteral("随机数产生（TWrandomizeF）尚未建成。"));
}

} // namespace ad::app
