#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace quillora {

/// One application per user session. The first launch listens on a local socket that only its
/// user can reach; a later launch hands its files over (one line: a JSON array of absolute
/// paths, answered "ok") and ends, and the running window comes to the front.
class InstanceChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceChannel)

public:
    /// The most a launch may hand over, in bytes: far more than any list of file names.
    static constexpr qint64 maxMessageBytes = 1 << 20;
    static constexpr std::chrono::milliseconds handOverTimeout{3000};

    /// The socket of this user session, in its runtime folder; the demo has one of its own so
    /// that trying it never disturbs a real session.
    static QString defaultName(bool demo);

    /// Gives `files` to the application listening on `name`: true when it took them, false when
    /// none listens or it did not answer in time.
    static bool handOver(const QString &name, const QStringList &files,
                         std::chrono::milliseconds timeout = handOverTimeout);

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    /// Listens on `name`, taking over a socket no application answers on. False when it cannot.
    bool listen(const QString &name);
    QString errorString() const;

Q_SIGNALS:
    /// A later launch handed these files over (none when it was started without files).
    void filesReceived(const QStringList &files);

private:
    void accept();

    QLocalServer *m_server;
    /// What each connection has sent so far.
    QHash<const QLocalSocket *, QByteArray> m_buffers;
};

} // namespace quillora
