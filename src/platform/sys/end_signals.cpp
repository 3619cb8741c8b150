/*
 * Carries a signal out of handler context and into the Qt event loop over a socket pair. The
 * handler sends the signal number as one byte, and a notifier on the other end reads it and runs
 * the callback as ordinary code. The write end is a global because a handler gets no object; while
 * it is open, a further instance sets up nothing.
 */
#include "platform/sys/end_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ad::sys {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written from the handler: a handler may only write to a descriptor.
int g_writeEnd = -1;

void onSignal(int signal)
{
    // The interrupted code may be about to read errno, so the write must not change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0)
        (void)!::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::function<void(int)> onSignalFn, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignalFn))
{
    int ends[2];
    if (g_writeEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    g_writeEnd = ends[0];
    m_notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(int(m_notifier->socket()), &byte, 1) == 1)
            if (m_onSignal)
                m_onSignal(byte);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

void EndSignals::ignoreFromNow()
{
    m_ignoring = true;
    for (int s : kSignals)
        ::signal(s, SIG_IGN);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    if (!m_ignoring)
        for (int s : kSignals)
            ::signal(s, SIG_DFL);
    const int readEnd = int(m_notifier->socket());
    // The notifier goes first, so that it does not watch a closed descriptor.
    delete m_notifier;
    ::close(readEnd);
    ::close(g_writeEnd);
    g_writeEnd = -1;
}

} // namespace ad::sys
