/*
 * Puts the program's messages, questions and text inputs to whichever responder is current: real
 * Qt boxes by default, another one once setResponder() or answerNothingFromNow() has replaced it.
 * The parent and the look of a question do not travel as arguments of show(); they are left in
 * process-wide variables for the length of the call. About and Look guards set them and put the
 * former values back, and WidgetResponder reads them through boxAbout() and questionLook(). The
 * variables have no lock, so calls belong on the GUI thread, as Qt's widgets do.
 */
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/dialog_control.h"
#include "platform/ui/text_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>

namespace ad::ui {

namespace {
// Returned by reference so that setResponder() and answerNothingFromNow() can replace the pointer
// itself. The first use creates the WidgetResponder, so boxes work with no setup.
std::shared_ptr<Dialogs::Responder> &current()
{
    static std::shared_ptr<Dialogs::Responder> r = std::make_shared<WidgetResponder>();
    return r;
}

// A plain message gets OK alone; a question gets Yes and No, plus Cancel when withCancel is set.
// For a message withCancel has no effect.
QMessageBox::StandardButtons buttonsOf(Dialogs::Kind kind, bool withCancel)
{
    if (kind != Dialogs::Kind::Question && kind != Dialogs::Kind::Input)
        return QMessageBox::Ok;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    return buttons;
}

// A QPointer turns null when its widget is destroyed, so a window that dies while its box is up
// leaves no dangling pointer here.
QPointer<QWidget> &aboutWindow()
{
    static QPointer<QWidget> w;
    return w;
}

// Names the window a box is about while it shows; boxes nest.
class About {
public:
    explicit About(QWidget *w) : m_was(aboutWindow()) { aboutWindow() = w; }
    ~About() { aboutWindow() = m_was; }

private:
    QPointer<QWidget> m_was;
};

// Answers at once without showing anything. confirm() and confirmDestructive() thus return false,
// ask() returns Cancel, and input() leaves the caller's value untouched.
class Unanswered : public Dialogs::Responder {
public:
    Dialogs::Answer show(Dialogs::Kind kind, const QString &, const QString &, bool withCancel) override
    {
        if (kind != Dialogs::Kind::Question)
            return Dialogs::Answer::Ok;
        return withCancel ? Dialogs::Answer::Cancel : Dialogs::Answer::No;
    }
    bool input(const QString &, const QString &, QString &) override { return false; }
};

QuestionLook &look()
{
    static QuestionLook l;
    return l;
}

// Sets the look of one question while it shows; questions nest.
class Look {
public:
    explicit Look(QuestionLook l) : m_was(look()) { look() = l; }
    ~Look() { look() = m_was; }

private:
    QuestionLook m_was;
};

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
    // A null responder brings back the real boxes, so current() is never empty and callers use it
    // unchecked.
    current() = responder ? std::move(responder) : std::make_shared<WidgetResponder>();
}

Dialogs::Responder *Dialogs::responder()
{
    // The pointer is borrowed: the responder stays owned by current() and may be gone after the
    // next replacement.
    return current().get();
}

void answerNothingFromNow()
{
    current() = std::make_shared<Unanswered>();
}

QWidget *boxAbout()
{
    return aboutWindow();
}

void Dialogs::information(const QString &text, const QString &caption, QWidget *parent)
{
    About about(parent);
    current()->show(Kind::Information, orTitle(caption), text, false);
}

void Dialogs::warning(const QString &text, const QString &caption, QWidget *parent)
{
    About about(parent);
    current()->show(Kind::Warning, caption.isEmpty() ? QStringLiteral("警告框") : caption, text, false);
}

void Dialogs::error(const QString &text, const QString &caption, QWidget *parent)
{
    About about(parent);
    current()->show(Kind::Error, caption.isEmpty() ? QStringLiteral("错误") : caption, text, false);
}

bool Dialogs::confirm(const QString &text, const QString &caption, QWidget *parent)
{
    About about(parent);
    // Sets the default look explicitly: a plain question opened while a destructive one is up
    // would otherwise inherit its icon and its No default.
    Look plain({});
    return current()->show(Kind::Question, caption.isEmpty() ? QStringLiteral("提问框") : caption, text, false) == Answer::Yes;
}

bool confirmDestructive(const QString &text, const QString &caption, QWidget *parent, Dialogs::Kind icon)
{
    About about(parent);
    Look destructive({icon, true});
    return current()->show(Dialogs::Kind::Question, caption.isEmpty() ? QStringLiteral("提问框") : caption, text,
                           false) == Dialogs::Answer::Yes;
}

QuestionLook questionLook()
{
    return look();
}

Dialogs::Answer Dialogs::ask(const QString &text, const QString &caption, QWidget *parent)
{
    About about(parent);
    Look plain({});
    return current()->show(Kind::Question, caption.isEmpty() ? QStringLiteral("提问框") : caption, text, true);
}

bool Dialogs::input(const QString &caption, const QString &label, QString &value, QWidget *parent)
{
    About about(parent);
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
    // The spacer lies inside the layout's margins, so they come off the title's width: a title
    // needing 300 with margins of 10 on each side gives a spacer of 280.
    const int need = windowTitleWidth(box.windowTitle(), box.font()) - m.left() - m.right();
    // Goes in a new row below the existing ones and spans all columns, with height 0, so it widens
    // the box without moving its contents. The layout takes ownership of the item.
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QWidget *ownerFor(QWidget *about)
{
    // A hidden window is passed over in favour of the active one. With no active window the result
    // is null and the box has no parent.
    if (about && about->window()->isVisible())
        return about->window();
    return QApplication::activeWindow();
}

void standOnTop(QWidget &box)
{
    // A window kept above others would cover a box of the normal layer
    // however the box is parented.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &box && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing a window flag hides a widget already on screen, so this has to run before
            // the box is shown.
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
    // Without a manager the box is in front as it maps; with one, it is
    // raised and given the keys once it shows, as a window may have been
    // brought forward since it was made.
    QTimer::singleShot(0, &box, [box = &box] {
        // The zero timer fires from the event loop that exec() starts, after the box is shown. The
        // box is also the timer's context, so nothing runs if it is destroyed first.
        box->raise();
        box->activateWindow();
    });
}

Dialogs::Answer WidgetResponder::show(Dialogs::Kind kind, const QString &caption, const QString &text, bool withCancel)
{
    QMessageBox::Icon icon = QMessageBox::Question;
    const QuestionLook question = questionLook();
    // Only a question takes its icon from the look; a destructive one asked with Warning shows the
    // warning icon but keeps its Yes and No buttons.
    switch (kind == Dialogs::Kind::Question ? question.icon : kind) {
    case Dialogs::Kind::Information: icon = QMessageBox::Information; break;
    case Dialogs::Kind::Warning: icon = QMessageBox::Warning; break;
    case Dialogs::Kind::Error: icon = QMessageBox::Critical; break;
    default: break;
    }
    const QMessageBox::StandardButtons buttons = buttonsOf(kind, withCancel);
    QMessageBox box(icon, caption, text, buttons, ownerFor(boxAbout()));
    if (!buttons.testFlag(QMessageBox::Yes))
        box.setDefaultButton(QMessageBox::Ok);
    else
        box.setDefaultButton(kind == Dialogs::Kind::Question && question.defaultNo ? QMessageBox::No
                                                                                   : QMessageBox::Yes);
    fitTitle(box);
    standOnTop(box);
    const int r = box.exec();
    // OK matches none of these three tests; it reaches the last return, which decides by the
    // buttons the box had.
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

// Builds a box that is never shown, just to read the captions Qt gives its buttons. The mnemonic
// mark is dropped, so "&Yes" becomes "Yes".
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
    QInputDialog dialog(ownerFor(boxAbout()));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(value);
    standOnTop(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only on acceptance, so a cancelled input keeps the caller's text. An accepted empty
    // text still returns true.
    value = dialog.textValue();
    return true;
}

} // namespace ad::ui
