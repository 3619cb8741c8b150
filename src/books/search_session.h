#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>

namespace ad::books {

// The worker of a search: it stops at its next check once asked.
class SearchThread : public QThread {
public:
    using QThread::QThread;
    void requestStop() { m_stop = true; }

protected:
    std::atomic_bool m_stop{false};
};

// One search of a window at a time: its worker, its progress window, and the
// window's commands that stay off while it runs. Ending the session (the
// window closing) stops the worker and waits for it, so nothing it reports
// to is freed under it.
class SearchSession {
public:
    SearchSession() = default;
    ~SearchSession() { cancelAndWait(); }
    SearchSession(const SearchSession &) = delete;
    SearchSession &operator=(const SearchSession &) = delete;

    // The window's commands that are off while a search runs.
    void setCommands(QList<QPushButton *> commands) { m_commands = std::move(commands); }
    bool running() const { return m_worker != nullptr; }
    QDialog *progress() const { return m_progress; }

    // Shows the progress window, turns the commands off and starts the
    // worker; its end is handled on `owner`'s thread.
    void start(SearchThread *worker, QDialog *progress, QObject *owner)
    {
        m_worker = worker;
        m_progress = progress;
        QObject::connect(worker, &QThread::finished, owner, [this] { ended(); });
        progress->show();
        enableCommands(false);
        worker->start();
    }
    // 停止: the hits so far stay; the commands come back at once.
    void stop()
    {
        if (m_worker)
            m_worker->requestStop();
        enableCommands(true);
        if (m_progress)
            m_progress->close();
    }
    void cancelAndWait()
    {
        if (m_worker) {
            m_worker->requestStop();
            m_worker->wait();
        }
    }

private:
    void ended()
    {
        if (m_worker) {
            m_worker->wait();
            m_worker->deleteLater();
            m_worker = nullptr;
        }
        enableCommands(true);
        if (m_progress) {
            m_progress->close();
            m_progress->deleteLater();
        }
    }
    void enableCommands(bool on)
    {
        for (QPushButton *b : m_commands)
            b->setEnabled(on);
    }

    QList<QPushButton *> m_commands;
    SearchThread *m_worker = nullptr;
    QPointer<QDialog> m_progress;
};

} // namespace ad::books
