#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QLocalServer;

namespace ad::sys {

// Stands in for the named mutex: a lock file plus a local socket. The lock
// recovers when a previous process died holding it.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first one; false when another holds it.
    bool acquire();
    // Asks the running instance to bring its window forward (best effort).
    void notifyRunning();

signals:
    void activationRequested();

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// The key used for the main program: one per config folder, so that tests
// with their own config folders do not see each other.
QString instanceKey(const QString &base);

} // namespace ad::sys
