#include "app/picture_pane.h"
#include "app/data_module.h"
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace ad::app {

QRectF workbenchBook(const QRect &area)
{
    return QRectF(area.width() * 0.12, area.height() * 0.22, area.width() * 0.52, area.height() * 0.56);
}

void paintWorkbenchPicture(QPainter &p, const QRect &area)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(18, 52, 86));
    sky.setColorAt(1, QColor(52, 104, 150));
    p.fillRect(area, sky);

    // an open ledger: two pages with ruled lines and a column of figures
    const QRectF book = workbenchBook(area);
    const QRectF left(book.left(), book.top(), book.width() / 2 - 2, book.height());
    const QRectF right(book.center().x() + 2, book.top(), book.width() / 2 - 2, book.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(book.translated(6, 8), 6, 6);
    for (const QRectF &page : {left, right}) {
        p.setBrush(QColor(250, 248, 236));
        p.setPen(QPen(QColor(120, 110, 90), 1));
        p.drawRoundedRect(page, 4, 4);
        p.setPen(QPen(QColor(170, 200, 225), 1));
        for (qreal y = page.top() + 18; y < page.bottom() - 6; y += 12)
            p.drawLine(QPointF(page.left() + 8, y), QPointF(page.right() - 8, y));
        p.setPen(QPen(QColor(200, 80, 70), 1));
        p.drawLine(QPointF(page.right() - page.width() * 0.32, page.top() + 8),
                   QPointF(page.right() - page.width() * 0.32, page.bottom() - 8));
    }
    QFont figures = p.font();
    figures.setPixelSize(qMax(7, int(book.height() / 28)));
    p.setFont(figures);
    p.setPen(QColor(40, 40, 60));
    const char *amounts[] = {"1,200.00", "36,580.50", "980.00", "12,004.20", "7,750.00", "58,514.70"};
    qreal y = right.top() + 16;
    for (const char *a : amounts) {
        p.drawText(QRectF(right.left(), y, right.width() - 10, 12), Qt::AlignRight | Qt::AlignVCenter, a);
        y += 24;
    }

    // a magnifying glass over the right page
    const QPointF c(right.center().x() + right.width() * 0.15, right.center().y() + right.height() * 0.05);
    const qreal r = book.height() * 0.2;
    p.setBrush(QColor(200, 230, 255, 70));
    p.setPen(QPen(QColor(230, 190, 90), r * 0.16));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(120, 70, 30), r * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.75, r * 0.75), c + QPointF(r * 1.6, r * 1.6));

    // the title
    QFont title = p.font();
    title.setPixelSize(qMax(12, area.height() / 7));
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255, 230));
    p.drawText(QRectF(area.width() * 0.66, area.height() * 0.18, area.width() * 0.32, area.height() * 0.3),
               Qt::AlignCenter, QStringLiteral("曜簿"));
    QFont sub = p.font();
    sub.setPixelSize(qMax(8, area.height() / 24));
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(area.width() * 0.62, area.height() * 0.42, area.width() * 0.36, area.height() * 0.1),
               Qt::AlignCenter, QStringLiteral("审计作业平台"));
    p.restore();
}

Txbjf::Txbjf(QWidget *parent) : Txbjf(dataModule(), parent) {}

Txbjf::Txbjf(Tmh_dm &dm, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_dm(dm)
{
    setObjectName("xbjf");
    // The task bar shows the title: the picture's own words, not a form name.
    setWindowTitle(QStringLiteral("审计作业平台"));
    resize(720, 453);
    Label1 = new QLabel(QStringLiteral("版本3.00，20031120"), this);
    Label1->setObjectName("Label1");
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    // Dark on a light patch: readable over the picture's pages and figures.
    Label1->setStyleSheet("color: #5a3410; background: rgba(255, 253, 240, 220); padding: 1px 3px;");
    Label1->adjustSize();
    placeVersion();
}

void Txbjf::placeVersion()
{
    // In the bottom right corner, clear of the ledger, the glass and the
    // title at whatever size the pane takes.
    Label1->move(width() - Label1->width() - 12, height() - Label1->height() - 12);
}

void Txbjf::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeVersion();
}

QRect Txbjf::placement(int screenWidth, int taskbarTop, int wizardWidth)
{
    // Right of the wizard's frame up to the screen's last column: a pane as
    // wide as the screen less the wizard would start one pixel late and end
    // one past the edge.
    return QRect(wizardWidth + 1, 100, screenWidth - wizardWidth - 1, taskbarTop - 100);
}

void Txbjf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const QRect r = placement(ad::app::placement::screenWidth(this), ad::app::placement::usableBottom(this),
                              m_wizardWidth ? m_wizardWidth() : 0);
    ad::app::placement::placeBelowBar(this, r.left(), r.width(), 0);
    raise();
}

void Txbjf::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintWorkbenchPicture(p, rect());
}

void Txbjf::qyqnd(QStringList &list)
{
    ScratchQuery &q = m_dm.qry_temp;
    q.close();
    q.databaseName = "mh";
    q.sql = "select xmmc+nd as a from sjxmk where xmmc = :a1 and nd < :a2 order by nd";
    const AppState &st = m_dm.appState();
    q.open({st.dwmc, st.nd});
    for (int i = 0; i < q.rows().size(); ++i)
        list << q.field(i, "a").toString();
    q.close();
    q.clear();
}

} // namespace ad::app
