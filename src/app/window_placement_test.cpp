#include "app/window_placement.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ad;

// A dialog centred while it is built and filled afterwards (a longer text
// grows it when it shows) opens centred by the size it shows at, not a step
// to the left until a later look catches it.
TEST(WindowPlacement, ADialogFilledAfterCentringOpensCentredByItsShownSize)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("工作底稿模板"), &dialog);
    layout->addWidget(label);
    dialog.adjustSize();
    app::placement::centreOnDesktop(&dialog);
    const QSize built = dialog.size();

    label->setText(QStringLiteral("某某会计师事务所二〇二四年度财务报表审计工作底稿标准模板（适用于一般企业）"));
    dialog.show();
    ASSERT_GT(dialog.width(), built.width()) << "the text did not grow the dialog";

    // Looked at before any later event or timer has run.
    const QPoint off = dialog.geometry().center() - dialog.screen()->availableGeometry().center();
    EXPECT_LE(std::abs(off.x()), 1) << off.x();
    EXPECT_LE(std::abs(off.y()), 1) << off.y();
}
