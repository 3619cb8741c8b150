#include "app/data_module.h"
#include "app/picture_pane.h"
#include "app/version_form.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace ad::app;

namespace {

// Where on `area` the picture draws anything but its sky: a pixel of
// `inside` that differs from the sky's at the last column (the sky
// changes only downwards).
int figurePixelsIn(const QSize &area, const QRect &inside)
{
    QImage img(area, QImage::Format_RGB32);
    QPainter p(&img);
    paintWorkbenchPicture(p, img.rect());
    p.end();
    int drawn = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QColor sky = img.pixelColor(img.width() - 1, y);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - sky.red()) > 2 || std::abs(c.green() - sky.green()) > 2
                || std::abs(c.blue() - sky.blue()) > 2)
                ++drawn;
        }
    }
    return drawn;
}

} // namespace

TEST(PicturePane, SitsRightOfTheWizardDownToTheTaskBar)
{
    // Columns 201..1023: the last column of the screen, not one past it.
    const QRect r = Txbjf::placement(1024, 738, 200);
    EXPECT_EQ(r, QRect(201, 100, 823, 638));
    EXPECT_EQ(Txbjf::placement(1366, 738, 273).right(), 1365);
}

TEST(PicturePane, FormsCarryTheirCaptionsTextsAndAPicture)
{
    AppState state;
    Tmh_dm dm(state);
    Txbjf pane(dm);
    EXPECT_EQ(pane.windowTitle(), QStringLiteral("审计作业平台"));
    EXPECT_TRUE(pane.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(pane.Label1->text(), QStringLiteral("版本3.00，20031120"));
    // The version is read beside the picture, never across its ledger or
    // its title, at the sizes the pane takes on both screens.
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.show();  // a hidden widget hears of a resize only when shown
    for (const QSize size : {QSize(720, 453), QSize(823, 638), QSize(1093, 638), QSize(500, 400)}) {
        pane.resize(size);
        const QRect label = pane.Label1->geometry();
        EXPECT_TRUE(pane.rect().contains(label)) << size.width();
        EXPECT_FALSE(workbenchBook(pane.rect()).intersects(label)) << size.width();
        EXPECT_GT(label.top(), size.height() * 0.52) << "below the title at " << size.width();
        // Nothing the picture draws (pages, figures, the glass and its
        // handle, the title) lies under the label.
        EXPECT_EQ(figurePixelsIn(size, label), 0) << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(pane.Label1->font().bold());

    Txbjf2 version;
    EXPECT_EQ(version.windowTitle(), "版本说明");
    EXPECT_EQ(version.size(), QSize(584, 280));
    EXPECT_EQ(version.Label1->text(), QStringLiteral("版本3.00，20031120"));
    EXPECT_EQ(version.Label1->pos(), QPoint(440, 166));
    EXPECT_EQ(figurePixelsIn(version.size(), version.Label1->geometry()), 0);

    // the picture is drawn, not left blank
    QImage img = version.grab().toImage();
    QSet<QRgb> colours;
    for (int x = 0; x < img.width(); x += 7)
        for (int y = 0; y < img.height(); y += 7)
            colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}
