// The program's style puts the toolkit's own button texts in Chinese.
#include "platform/ui/style.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ad;

// Checks the texts on real buttons, so it fails when neither toolkit catalogue is installed.
TEST(ApplicationStyle, StandardButtonsSayChinese)
{
    // Needs a QApplication to exist already, and runs before the box is built so that its buttons
    // are created with the translated texts.
    ui::applyApplicationStyle(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open |
                         QDialogButtonBox::Save | QDialogButtonBox::Yes | QDialogButtonBox::No);
    // The "&Y" and "&N" shortcut marks are part of the button text and are compared too.
    const std::pair<QDialogButtonBox::StandardButton, QString> texts[] = {
        {QDialogButtonBox::Ok, QStringLiteral("确定")},    {QDialogButtonBox::Cancel, QStringLiteral("取消")},
        {QDialogButtonBox::Open, QStringLiteral("打开")},  {QDialogButtonBox::Save, QStringLiteral("保存")},
        {QDialogButtonBox::Yes, QStringLiteral("是(&Y)")}, {QDialogButtonBox::No, QStringLiteral("否(&N)")},
    };
    for (const auto &[button, text] : texts)
        EXPECT_EQ(box.button(button)->text().toStdString(), text.toStdString());
}
