/*
 * Lets one process per name hold a lock file, while later ones can signal it through a local
 * socket of the same name. The lock alone decides who is first; the socket only carries the
 * request to come forward.
 */
#include "platform/sys/single_instance.h"
#include "platform/sys/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace ad::sys {

QString instanceKey(const QString &base)
{
    QByteArray hash = QCryptographicHash::hash(configHome().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return base + "-" + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

bool SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(QDir::tempPath() + "/" + m_name + ".lock");
    // Zero turns off expiry by age, so a long-running instance keeps its lock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(100)) {
        m_lock.reset();
        return false;
    }
    // A socket file left by a crash would make listen() fail. Holding the lock first means no
    // running holder loses its socket here.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    if (m_server->listen(m_name)) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_server->nextPendingConnection()) {
                // The connection itself is the request; nothing is read from it.
                s->deleteLater();
                emit activationRequested();
            }
        });
    }
    return true;
}

void SingleInstance::notifyRunning()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(500))
        socket.disconnectFromServer();
}

} // namespace ad::sys
