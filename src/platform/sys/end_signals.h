#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ad::sys {

// Turns the signals a session or a terminal ends a program with (SIGTERM,
// SIGHUP, SIGINT) into a call on the event loop, so that the program ends
// through its own close-down instead of dying where it stands. One at a
// time; the signals get their default action back when it goes, unless
// they were ignored from some point on.
class EndSignals : public QObject {
public:
    explicit EndSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~EndSignals() override;

    // The program is ending: further signals change nothing, in every
    // thread, until the process is gone.
    void ignoreFromNow();

private:
    std::function<void(int)> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
    bool m_ignoring = false;
};

} // namespace ad::sys
