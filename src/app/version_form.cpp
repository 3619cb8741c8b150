/*
 * Each paint hands the dialog's whole client rectangle to the picture routine; the child label is
 * painted afterwards, so its text lies on top.
 */
#include "app/version_form.h"
#include "app/picture_pane.h"

#include <QLabel>
#include <QPainter>

namespace ad::app {

Txbjf2::Txbjf2(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("xbjf2");
    setWindowTitle(QStringLiteral("版本说明"));
    setFixedSize(584, 280);
    Label1 = new QLabel(QStringLiteral("版本3.00，20031120"), this);
    Label1->setObjectName("Label1");
    Label1->setStyleSheet("color: white; background: transparent;");
    // No layout sizes the label, so without this its text could be cut off.
    Label1->adjustSize();
    Label1->move(440, 166);
}

void Txbjf2::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintWorkbenchPicture(p, rect());
}

} // namespace ad::app
