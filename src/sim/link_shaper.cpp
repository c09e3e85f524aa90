#include "link_shaper.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <deque>
#include <limits>

namespace quillora::sim {

namespace {

/// The frame's side of the link holds this little: its receive window and read buffer.
constexpr int frameBufferBytes = 4 * 1024;
constexpr std::chrono::milliseconds tick{10};

} // namespace

LinkProfile LinkProfile::slow()
{
    return LinkProfile{
        .upRate = 150 * 1000, .downRate = 150 * 1000, .latency = std::chrono::milliseconds(80)};
}

bool LinkProfile::isShaped() const
{
    return upRate > 0 || downRate > 0 || latency.count() > 0 || stallUpAfter >= 0 ||
           stallDownAfter >= 0 || dropUpAfter >= 0 || dropDownAfter >= 0;
}

/// One connection through the link: the computer's socket and the one to the server, with the
/// bytes on their way in each direction.
class LinkShaper::Connection final : public QObject
{
public:
    Connection(QTcpSocket *client, quint16 serverPort, const LinkProfile &profile,
               std::shared_ptr<qint64> taken, QObject *parent)
        : QObject(parent)
        , m_taken(std::move(taken))
        , m_profile(profile)
        , m_client(client)
        , m_server(new QTcpSocket(this))
    {
        m_client->setParent(this);
        if (m_profile.upRate > 0 || m_profile.stallUpAfter >= 0) {
            // Read only what the rate allows: the rest waits in the system's buffers, which
            // fill up and hold the computer back, as a frame's small window does.
            m_client->setReadBufferSize(frameBufferBytes);
            m_client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                      frameBufferBytes);
        }
        connect(m_client, &QTcpSocket::disconnected, this, [this] {
            m_clientGone = true;
            settle();
        });
        connect(m_server, &QTcpSocket::disconnected, this, [this] {
            m_serverGone = true;
            settle();
        });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this] {
            m_serverGone = true;
            settle();
        });
        m_server->connectToHost(QHostAddress::LocalHost, serverPort);
        m_clock.start();
        m_last = 0;
        m_timer.setInterval(tick);
        connect(&m_timer, &QTimer::timeout, this, &Connection::step);
        m_timer.start();
    }

private:
    struct Piece
    {
        qint64 due = 0;
        QByteArray bytes{};
    };

    /// What may move this tick at `rate` (unlimited for 0), carried over up to a tenth second.
    static qint64 allowance(qint64 rate, qint64 elapsedMs, qint64 &credit)
    {
        if (rate <= 0)
            return std::numeric_limits<qint64>::max() / 4;
        credit = std::min(credit + rate * elapsedMs / 1000, std::max<qint64>(rate / 10, 1));
        return credit;
    }

    void step()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 elapsed = std::max<qint64>(0, now - m_last);
        m_last = now;
        const qint64 due = now + m_profile.latency.count();

        // Up: the computer's bytes, taken at the rate.
        qint64 upRoom = allowance(m_profile.upRate, elapsed, m_upCredit);
        if (m_profile.stallUpAfter >= 0)
            upRoom = std::min(upRoom, m_profile.stallUpAfter - m_up);
        if (m_profile.dropUpAfter >= 0)
            upRoom = std::min(upRoom, m_profile.dropUpAfter - m_up);
        if (upRoom > 0 && m_client->bytesAvailable() > 0) {
            const QByteArray bytes = m_client->read(std::min(upRoom, m_client->bytesAvailable()));
            m_up += bytes.size();
            *m_taken += bytes.size();
            if (m_profile.upRate > 0)
                m_upCredit -= bytes.size();
            m_upQueue.push_back({due, bytes});
        }
        if (m_profile.dropUpAfter >= 0 && m_up >= m_profile.dropUpAfter) {
            cut();
            return;
        }
        while (!m_upQueue.empty() && m_upQueue.front().due <= now &&
               m_server->state() == QAbstractSocket::ConnectedState) {
            m_server->write(m_upQueue.front().bytes);
            m_upQueue.pop_front();
        }

        // Down: the server's answer, sent at the rate.
        if (m_server->bytesAvailable() > 0)
            m_downQueue.push_back({due, m_server->readAll()});
        qint64 downRoom = allowance(m_profile.downRate, elapsed, m_downCredit);
        if (m_profile.stallDownAfter >= 0)
            downRoom = std::min(downRoom, m_profile.stallDownAfter - m_down);
        if (m_profile.dropDownAfter >= 0)
            downRoom = std::min(downRoom, m_profile.dropDownAfter - m_down);
        while (downRoom > 0 && !m_downQueue.empty() && m_downQueue.front().due <= now &&
               m_client->bytesToWrite() < frameBufferBytes) {
            Piece &piece = m_downQueue.front();
            const qint64 size = std::min<qint64>(downRoom, piece.bytes.size());
            m_client->write(piece.bytes.first(size));
            piece.bytes.remove(0, size);
            if (piece.bytes.isEmpty())
                m_downQueue.pop_front();
            m_down += size;
            downRoom -= size;
            if (m_profile.downRate > 0)
                m_downCredit -= size;
        }
        if (m_profile.dropDownAfter >= 0 && m_down >= m_profile.dropDownAfter) {
            cut();
            return;
        }
        settle();
    }

    /// Ends the connection once one side has gone and nothing is left to pass on.
    void settle()
    {
        if (m_done)
            return;
        if (m_serverGone && m_downQueue.empty() && m_server->bytesAvailable() == 0 &&
            !isStalledDown()) {
            finish();
        } else if (m_clientGone) {
            finish(); // whatever is still on its way has no one to reach
        }
    }

    bool isStalledDown() const
    {
        return m_profile.stallDownAfter >= 0 && m_down >= m_profile.stallDownAfter;
    }

    void cut()
    {
        m_client->abort();
        m_server->abort();
        finish();
    }

    void finish()
    {
        m_done = true;
        m_timer.stop();
        if (m_client->state() == QAbstractSocket::ConnectedState)
            m_client->disconnectFromHost();
        if (m_server->state() == QAbstractSocket::ConnectedState)
            m_server->disconnectFromHost();
        deleteLater();
    }

    std::shared_ptr<qint64> m_taken;
    LinkProfile m_profile;
    QTcpSocket *m_client;
    QTcpSocket *m_server;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_upCredit = 0;
    qint64 m_downCredit = 0;
    qint64 m_up = 0;
    qint64 m_down = 0;
    std::deque<Piece> m_upQueue;
    std::deque<Piece> m_downQueue;
    bool m_clientGone = false;
    bool m_serverGone = false;
    bool m_done = false;
};

LinkShaper::LinkShaper(quint16 serverPort, LinkProfile profile, QObject *parent)
    : QObject(parent)
    , m_serverPort(serverPort)
    , m_profile(profile)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &LinkShaper::accept);
}

LinkShaper::~LinkShaper() = default;

bool LinkShaper::start()
{
    if (!m_listener.listen(QHostAddress::LocalHost, 0))
        return false;
    // Connections take their receive buffer from the listening socket when they are made: a
    // frame's window is a few kilobytes, and one set later would not shrink what the computer
    // was already told it may send.
    const int size = frameBufferBytes;
    ::setsockopt(m_listener.socketDescriptor(), SOL_SOCKET, SO_RCVBUF,
                 reinterpret_cast<const char *>(&size), sizeof size);
    return true;
}

quint16 LinkShaper::port() const
{
    return m_listener.serverPort();
}

void LinkShaper::accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection())
        new Connection(client, m_serverPort, m_profile, m_taken, this);
}

} // namespace quillora::sim
