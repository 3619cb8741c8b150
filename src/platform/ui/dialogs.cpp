#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace ad::ui {

namespace {
std::shared_ptr<Dialogs::Responder> &current()
{
    static std::shared_ptr<Dialogs::Responder> r = std::make_shared<WidgetResponder>();
    return r;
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

Dialogs::Answer WidgetResponder::show(Dialogs::Kind kind, const QString &caption, const QString &text, bool withCancel)
{
    QWidget *parent = QApplication::activeWindow();
    switch (kind) {
    case Dialogs::Kind::Information:
        QMessageBox::information(parent, caption, text);
        return Dialogs::Answer::Ok;
    case Dialogs::Kind::Warning:
        QMessageBox::warning(parent, caption, text);
        return Dialogs::Answer::Ok;
    case Dialogs::Kind::Error:
        QMessageBox::critical(parent, caption, text);
        return Dialogs::Answer::Ok;
    default: {
        auto buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel)
            buttons |= QMessageBox::Cancel;
        auto r = QMessageBox::question(parent, caption, text, buttons, QMessageBox::Yes);
        if (r == QMessageBox::Yes)
            return Dialogs::Answer::Yes;
        if (r == QMessageBox::No)
            return Dialogs::Answer::No;
        return Dialogs::Answer::Cancel;
    }
    }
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
