#pragma once

#include <QApplication>

namespace ad::ui {

// The application object of every program that shows windows. An exception
// that a slot or an event handler lets through is caught here, where each
// event is delivered: it is logged, the user is told in Chinese what did not
// finish, and the program goes on with its windows, instead of ending with
// all their unsaved work.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The message for an exception that reached the event loop, naming the
// window whose event it came from.
QString escapedErrorMessage(QObject *receiver, const QString &what);

} // namespace ad::ui
