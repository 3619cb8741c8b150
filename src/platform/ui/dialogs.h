#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace ad::ui {

// Every message box and simple question of the system goes through here, so
// that tests can answer them and see what was said.
class Dialogs {
public:
    enum class Kind { Information, Warning, Error, Question, Input };
    enum class Answer { Ok, Yes, No, Cancel };

    struct Responder {
        virtual ~Responder() = default;
        virtual Answer show(Kind kind, const QString &caption, const QString &text, bool withCancel) = 0;
        // Returns false when the user cancels.
        virtual bool input(const QString &caption, const QString &label, QString &value) = 0;
    };

    // Plain notice, caption defaults to the application title.
    static void information(const QString &text, const QString &caption = {}, QWidget *parent = nullptr);
    // Warning dialog ("警告框" unless given).
    static void warning(const QString &text, const QString &caption = {}, QWidget *parent = nullptr);
    static void error(const QString &text, const QString &caption = {}, QWidget *parent = nullptr);
    // Yes/No question; true on Yes. Caption defaults to "提问框".
    static bool confirm(const QString &text, const QString &caption = {}, QWidget *parent = nullptr);
    // Yes/No/Cancel question.
    static Answer ask(const QString &text, const QString &caption = {}, QWidget *parent = nullptr);
    static bool input(const QString &caption, const QString &label, QString &value, QWidget *parent = nullptr);

    // Replaces the responder (tests); nullptr restores the real boxes.
    static void setResponder(std::shared_ptr<Responder> responder);
    static Responder *responder();
};

// The captions of the buttons the real box of that kind carries, as they
// read on screen ("确定"; "是(Y)", "否(N)"): for a log of what was shown.
QStringList messageBoxButtons(Dialogs::Kind kind, bool withCancel);

// A message box's width follows its text; a short text would cut its title.
// Makes the box at least as wide as its title bar needs.
void fitTitle(QMessageBox &box);

// The real message boxes.
class WidgetResponder : public Dialogs::Responder {
public:
    Dialogs::Answer show(Dialogs::Kind kind, const QString &caption, const QString &text, bool withCancel) override;
    bool input(const QString &caption, const QString &label, QString &value) override;
};

} // namespace ad::ui
