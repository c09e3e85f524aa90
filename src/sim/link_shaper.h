#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <vector>

class QTcpSocket;

namespace quillora::sim {

/// How the WiFi between the computer and a simulated frame behaves: rates in each direction,
/// latency, and a link that stalls or drops after a number of bytes (counted per connection).
struct LinkProfile
{
    qint64 upRate = 0;   ///< bytes per second the frame takes from the computer; 0: no limit
    qint64 downRate = 0; ///< bytes per second the frame sends; 0: no limit
    std::chrono::milliseconds latency{0}; ///< added to every byte, each way
    qint64 stallUpAfter = -1;   ///< the frame stops reading after this many bytes; -1: never
    qint64 stallDownAfter = -1; ///< the frame stops sending after this many bytes; -1: never
    qint64 dropUpAfter = -1;    ///< the connection is cut after this many bytes taken
    qint64 dropDownAfter = -1;  ///< the connection is cut after this many bytes sent

    /// A frame on slow home WiFi: 150 KB/s each way, 80 ms latency ("--demo-link slow").
    static LinkProfile slow();
    /// Whether it changes anything at all.
    bool isShaped() const;
};

/// A TCP relay on 127.0.0.1 in front of a simulated frame's server that moves the bytes as
/// `LinkProfile` says. It reads from the computer's connection only at the profile's rate, with
/// small buffers on its side, so the computer's send buffer really fills as it would in front
/// of a frame on slow WiFi; answers are written at the rate too.
class LinkShaper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkShaper)

public:
    LinkShaper(quint16 serverPort, LinkProfile profile, QObject *parent = nullptr);
    ~LinkShaper() override;

    /// Listens on 127.0.0.1 with a port of the system's choosing; false when that fails.
    bool start();
    quint16 port() const;
    const LinkProfile &profile() const { return m_profile; }
    /// Later connections use it; those under way keep theirs.
    void setProfile(const LinkProfile &profile) { m_profile = profile; }
    /// Bytes the frame has taken from the computer so far, over every connection.
    qint64 bytesTaken() const { return *m_taken; }

private:
    class Connection;
    void accept();

    quint16 m_serverPort;
    LinkProfile m_profile;
    QTcpServer m_listener;
    std::shared_ptr<qint64> m_taken = std::make_shared<qint64>(0);
};

} // namespace quillora::sim
