#include "platform/ui/dialogs.h"
#include "platform/ui/text_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

namespace ad::ui {

namespace {
std::shared_ptr<Dialogs::Responder> &current()
{
    static std::shared_ptr<Dialogs::Responder> r = std::make_shared<WidgetResponder>();
    return r;
}

QMessageBox::StandardButtons buttonsOf(Dialogs::Kind kind, bool withCancel)
{
    if (kind != Dialogs::Kind::Question && kind != Dialogs::Kind::Input)
        return QMessageBox::Ok;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    return buttons;
}

QString orTitle(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("信息") : title;
}
} // namespace

void Dialogs::setResponder(std::shared_ptr<Responder> responder)
{
    current() = responder ? std::move(responder) : std::make_shared<WidgetResponder>();
}

Dialogs::Responder *Dialogs::responder()
{
    return current().get();
}

void Dialogs::information(const QString &text, const QString &caption, QWidget *)
{
    current()->show(Kind::Information, orTitle(caption), text, false);
}

void Dialogs::warning(const QString &text, const QString &caption, QWidget *)
{
    current()->show(Kind::Warning, caption.isEmpty() ? QStringLiteral("警告框") : caption, text, false);
}

void Dialogs::error(const QString &text, const QString &caption, QWidget *)
{
    current()->show(Kind::Error, caption.isEmpty() ? QStringLiteral("错误") : caption, text, false);
}

bool Dialogs::confirm(const QString &text, const QString &caption, QWidget *)
{
    return current()->show(Kind::Question, caption.isEmpty() ? QStringLiteral("提问框") : caption, text, false) == Answer::Yes;
}

Dialogs::Answer Dialogs::ask(const QString &text, const QString &caption, QWidget *)
{
    return current()->show(Kind::Question, caption.isEmpty() ? QStringLiteral("提问框") : caption, text, true);
}

bool Dialogs::input(const QString &caption, const QString &label, QString &value, QWidget *)
{
    return current()->input(caption, label, value);
}

void fitTitle(QMessageBox &box)
{
    // The box sizes itself from its layout whenever it shows: a spacer as
    // wide as the title bar needs holds it open.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int need = windowTitleWidth(box.windowTitle(), box.font()) - m.left() - m.right();
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

Dialogs::Answer WidgetResponder::show(Dialogs::Kind kind, const QString &caption, const QString &text, bool withCancel)
{
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (kind) {
    case Dialogs::Kind::Information: icon = QMessageBox::Information; break;
    case Dialogs::Kind::Warning: icon = QMessageBox::Warning; break;
    case Dialogs::Kind::Error: icon = QMessageBox::Critical; break;
    default: break;
    }
    const QMessageBox::StandardButtons buttons = buttonsOf(kind, withCancel);
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    fitTitle(box);
    const int r = box.exec();
    if (r == QMessageBox::Yes)
        return Dialogs::Answer::Yes;
    if (r == QMessageBox::No)
        return Dialogs::Answer::No;
    if (r == QMessageBox::Cancel)
        return Dialogs::Answer::Cancel;
    // Escape on a question without 取消 answers 否, as the old boxes did.
    return buttons == QMessageBox::Ok ? Dialogs::Answer::Ok
                                      : (withCancel ? Dialogs::Answer::Cancel : Dialogs::Answer::No);
}

QStringList messageBoxButtons(Dialogs::Kind kind, bool withCancel)
{
    QMessageBox box(QMessageBox::NoIcon, {}, {}, buttonsOf(kind, withCancel));
    QStringList captions;
    for (QAbstractButton *b : box.buttons())
        captions << b->text().remove('&');
    return captions;
}

bool WidgetResponder::input(const QString &caption, const QString &label, QString &value)
{
    bool ok = false;
    QString v = QInputDialog::getText(QApplication::activeWindow(), caption, label, QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace ad::ui
