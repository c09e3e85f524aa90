#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace quillora::sim {

/// One request as a simulated server received it.
struct ReceivedRequest
{
    QByteArray method{};
    QByteArray rawPath{};                       ///< as sent, percent-encoded
    QStringList segments{};                     ///< the path's segments, each decoded on its own
    QString path{};                             ///< "/" + the decoded segments joined by "/"
    QByteArray rawQuery{};                      ///< as sent
    QList<std::pair<QString, QString>> query{}; ///< decoded, in the order sent
    bool queryMalformed = false;                ///< a broken percent escape in the query
    QList<std::pair<QByteArray, QByteArray>> headers{};
    QByteArray body{};

    /// The value of a header (names compare case-insensitively), or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

/// An answer a simulated server writes.
struct HttpAnswer
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body{};
    /// Run once the answer has been handed to the socket (e.g. "the frame went to sleep").
    std::function<void()> afterAnswer{};

    static HttpAnswer json(QByteArray body, int status = 200);
};

/// Misbehaviour of one path on demand. Without `status`, the request is handled as usual and only
/// the delivery of its answer misbehaves.
struct Fault
{
    enum class Drop {
        None,
        BeforeAnswer, ///< read the whole request (it is recorded), then close the connection
                      ///< without answering; the request is not handled
        MidBody,      ///< send the head and half of the body, then close
    };

    QByteArray method{};                ///< empty: every method
    std::optional<int> status{};        ///< answer this status and `body` instead, unhandled
    QByteArray body{};                  ///< with `status`
    std::chrono::milliseconds delay{0}; ///< wait this long before answering
    Drop drop = Drop::None;
    bool malformedJson = false;                 ///< the usual answer with its body cut short
    std::chrono::milliseconds chunkInterval{0}; ///< > 0: a chunked body, one chunk per interval
    qsizetype chunkSize = 64;
    /// >= 0: the head and this many bytes of the body, then nothing more while the connection
    /// stays open (a frame whose answer stalls).
    qsizetype stallAfter = -1;
    int count = -1; ///< requests it applies to; -1: every one until cleared
    /// Extra header lines of the answer, e.g. {"Location", "/elsewhere"} with a 3xx `status`.
    QList<std::pair<QByteArray, QByteArray>> headers{};
};

/// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port that hands every request to one
/// handler and writes the answers itself, so that it can also misbehave: late, cut, malformed
/// or slow answers. QHttpServer's router and responder are not used: a delayed answer written
/// through them to a client that has gone crashes Qt 6.4, and they cannot cut a body.
class SimHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimHttpServer)

public:
    using Handler = std::function<HttpAnswer(const ReceivedRequest &)>;

    explicit SimHttpServer(Handler handler, QObject *parent = nullptr);
    ~SimHttpServer() override;

    /// Listens on 127.0.0.1 with a port of the system's choosing; false when that fails.
    bool start();
    quint16 port() const { return m_port; }

    /// While false, every connection is closed as soon as a request arrives (a frame that is
    /// asleep or off the network); nothing is handled or recorded.
    void setReachable(bool reachable) { m_reachable = reachable; }

    /// `path` is the decoded path, e.g. "/show" or "/gallerys/default/a.jpg".
    void setFault(const QString &path, Fault fault);
    void clearFaults();

    /// The requests handled so far, oldest first (the last 500).
    const QList<ReceivedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    std::optional<Fault> takeFault(const ReceivedRequest &request);
    void deliver(QTcpSocket *socket, HttpAnswer answer, const Fault &fault);

    Handler m_handler;
    quint16 m_port = 0;
    bool m_reachable = true;
    QHash<QString, Fault> m_faults;
    QList<ReceivedRequest> m_requests;
};

/// Splits a raw query into decoded key/value pairs ("+" is a space, as in form encoding).
/// `malformed` is set when a percent escape is broken.
QList<std::pair<QString, QString>> decodeQuery(const QByteArray &rawQuery, bool *malformed);

/// The text of a status line's reason phrase for `status`.
QByteArray reasonPhrase(int status);

} // namespace quillora::sim
