/*
 * Warns that the accounting periods don't match the voucher dates and returns which of three
 * buttons the user chose. ask() runs the dialog modally; a button stores its number and accepts,
 * and ask() then reads that number.
 */
#include "ledger/period_warning_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::ledger {

QString TFLZMBF6::warningText(const QString &flzmb6_bhsm)
{
    // The last line names the period kind in use. The code is trimmed first, so " 2" still means
    // non-standard periods; anything else, an empty code included, reads as standard.
    return QStringList{QStringLiteral("请注意，会计期间设置与凭证库中年度不符，请调整"),
                       QStringLiteral("可能的原因："),
                       QStringLiteral("1 项目登记年度与凭证库日期字段内容不符"),
                       QStringLiteral("2 分类帐处理中各月发生额汇总设置的会计期间"),
                       QStringLiteral("  与凭证库中日期字段内容不符"),
                       QStringLiteral("3 凭证库日期格式不对"),
                       QStringLiteral("4 您现在使用的是：") +
                           (flzmb6_bhsm.trimmed() == "2" ? QStringLiteral("非标准会计期间")
                                                         : QStringLiteral("标准会计期间"))}
        .join('\r');
}

TFLZMBF6::TFLZMBF6(const QString &flzmb6_bhsm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FLZMBF6");
    setWindowTitle(QStringLiteral("按月汇总月份提示"));
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setObjectName("Panel1");
    auto *panelLayout = new QVBoxLayout(panel);
    // The text is joined with carriage returns, which become line feeds here for the label to
    // break its lines.
    auto *label = new QLabel(warningText(flzmb6_bhsm).replace('\r', '\n'), panel);
    label->setObjectName("Label1");
    panelLayout->addWidget(label);
    layout->addWidget(panel);
    auto *buttons = new QHBoxLayout;
    const QString captions[] = {QStringLiteral("调整"), QStringLiteral("忽略"), QStringLiteral("退出")};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(captions[i], this);
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        // i is captured by value, so each button keeps its own number: 调整 at index 0 answers 1.
        connect(b, &QPushButton::clicked, this, [this, i] {
            flzmb6_button = i + 1;
            accept();
        });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

int TFLZMBF6::ask(const QString &flzmb6_bhsm, QWidget *parent)
{
    TFLZMBF6 dialog(flzmb6_bhsm, parent);
    dialog.exec();
    // Still 0 if the dialog was ended without a button, for example with Escape.
    return dialog.flzmb6_button;
}

} // namespace ad::ledger
