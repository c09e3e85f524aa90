/*
 * Turns HTTP requests into recorded ReceivedRequest values, gets an answer for them and writes the
 * raw response bytes to the socket itself, misbehaving where a fault is set for the path. Control
 * runs from handleRequest() through takeFault() to the handler, or past it when the fault brings
 * its own status, and ends in deliver(). Answers may be written long after handleRequest() has
 * returned, so the delayed steps are tied to the lifetime of the socket or the server. start() has
 * to succeed before port() means anything.
 */
#include "sim_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace quillora::sim {

namespace {

// Bounds the request log: the 501st request pushes out the first.
constexpr qsizetype maxRecordedRequests = 500;

// The names are upper case because takeFault() compares them byte for byte with Fault::method; a
// fault set for "get" would match nothing.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        break;
    }
    return "UNKNOWN";
}

// False for a destroyed socket, and also for one that is already closing, so nothing is written
// after disconnectFromHost().
bool isConnected(const QPointer<QTcpSocket> &socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

/// Closes the connection on a later turn: the server must not lose the socket while it is
/// still inside its own request handling.
void closeLater(QTcpSocket *socket)
{
    QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
}

// Leaves *value untouched when c is not a hex digit; either letter case counts, so 'b' and 'B'
// both give 11.
bool hexValue(char c, int *value)
{
    if (c >= '0' && c <= '9')
        *value = c - '0';
    else if (c >= 'a' && c <= 'f')
        *value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        *value = c - 'A' + 10;
    else
        return false;
    return true;
}

// Decodes one key or value. *malformed is set on a broken escape but not reset here, so one flag
// can gather the result of many calls and must start out false.
QString decodeComponent(QByteArrayView raw, bool *malformed)
{
    // Bytes are gathered first and read as UTF-8 at the end, since one character can span several
    // escapes: "%C3%A9" is two bytes but a single "é".
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        int high = 0;
        int low = 0;
        if (c == '+') {
            bytes.append(' ');
        } else if (c != '%') {
            // A percent sign without two hex digits after it is kept as it stands, so "100%"
            // decodes to "100%" with the flag set.
            bytes.append(c);
        } else if (i + 2 < raw.size() && hexValue(raw.at(i + 1), &high) &&
                   hexValue(raw.at(i + 2), &low)) {
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            *malformed = true;
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

// With repeated headers the first one wins. An empty value is still a value, distinct from none.
std::optional<QByteArray> ReceivedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpAnswer HttpAnswer::json(QByteArray body, int status)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// Splits before decoding, so an escaped "%26" or "%3D" stays inside its key or value. Order and
// duplicates are kept: "a=1&b&a=x=y" gives (a, 1), (b, null string), (a, x=y), as the first "="
// divides an item.
QList<std::pair<QString, QString>> decodeQuery(const QByteArray &rawQuery, bool *malformed)
{
    QList<std::pair<QString, QString>> pairs;
    if (rawQuery.isEmpty())
        return pairs;
    for (const QByteArray &item : rawQuery.split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            pairs.append({decodeComponent(item, malformed), QString()});
        else
            pairs.append({decodeComponent(QByteArrayView(item).first(equals), malformed),
                          decodeComponent(QByteArrayView(item).sliced(equals + 1), malformed)});
    }
    return pairs;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        break;
    }
    return "Status";
}

SimHttpServer::SimHttpServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
{}

SimHttpServer::~SimHttpServer() = default;

bool SimHttpServer::start()
{
    // Port 0 asks the system for a free port; listen() returns 0 on failure, which is what the
    // result is tested against.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

// One path holds one fault: a second call replaces the first, even if the two name different
// methods.
void SimHttpServer::setFault(const QString &path, Fault fault)
{
    m_faults.insert(path, std::move(fault));
}

void SimHttpServer::clearFaults()
{
    m_faults.clear();
}

// Finds the fault for a request and uses up one of its counted applications. A request with
// another method leaves the count alone.
std::optional<Fault> SimHttpServer::takeFault(const ReceivedRequest &request)
{
    auto it = m_faults.find(request.path);
    if (it == m_faults.end())
        return std::nullopt;
    if (!it->method.isEmpty() && it->method != request.method)
        return std::nullopt;
    // Copied before the count is touched, because the erase below destroys the stored entry. With
    // count 2 the first match leaves 1 and the second reaches 0 and removes it; -1 is never
    // counted down.
    Fault fault = *it;
    if (it->count > 0 && --it->count == 0)
        m_faults.erase(it);
    return fault;
}

// Returns true on all paths, which tells QAbstractHttpServer that the request is taken care of,
// even when the connection is merely closed.
bool SimHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (!m_reachable) {
        closeLater(socket);
        return true;
    }

    ReceivedRequest received;
    received.method = methodName(request.method());
    // The path is split while still encoded, so "%2F" inside a file name does not create another
    // segment. Empty segments are skipped: "//show/" becomes "/show", the form in which faults are
    // looked up.
    received.rawPath = request.url().path(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &segment : received.rawPath.split('/')) {
        if (!segment.isEmpty())
            received.segments.append(QUrl::fromPercentEncoding(segment));
    }
    received.path = u'/' + received.segments.join(u'/');
    received.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    received.query = decodeQuery(received.rawQuery, &received.queryMalformed);
    received.headers = request.headers();
    received.body = request.body();

    const std::optional<Fault> fault = takeFault(received);
    // Recorded before the handler runs, so dropped requests and those answered by a fault are in
    // the log too.
    m_requests.append(received);
    if (m_requests.size() > maxRecordedRequests)
        m_requests.removeFirst();

    if (fault && fault->drop == Fault::Drop::BeforeAnswer) {
        // The socket is the timer's context, so the call is cancelled if the socket is destroyed
        // during the delay.
        QTimer::singleShot(fault->delay, socket, [socket] { socket->disconnectFromHost(); });
        return true;
    }

    HttpAnswer answer;
    if (fault && fault->status)
        answer = HttpAnswer::json(fault->body, *fault->status);
    else
        answer = m_handler(received);
    deliver(socket, std::move(answer), fault.value_or(Fault{}));
    return true;
}

void SimHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    closeLater(socket);
}

// Builds the head at once and writes it with the body now or after the fault's delay. When several
// faults are set, stallAfter goes before MidBody, and both go before chunked delivery.
void SimHttpServer::deliver(QTcpSocket *socket, HttpAnswer answer, const Fault &fault)
{
    QByteArray body = std::move(answer.body);
    // Cut before Content-Length is computed, so the HTTP framing stays valid and just the JSON is
    // broken: 10 bytes become 5, one byte stays, and an empty body becomes "{".
    if (fault.malformedJson)
        body = body.isEmpty() ? QByteArray("{") : body.left(qMax<qsizetype>(1, body.size() / 2));
    const bool chunked = fault.chunkInterval.count() > 0;
    // These statuses carry no body in HTTP, so the content headers are left out and the body is
    // cleared.
    const bool bodyless = answer.status == 204 || answer.status == 304;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      reasonPhrase(answer.status) + "\r\n";
    if (!bodyless)
        head += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto &[name, value] : fault.headers)
        head += name + ": " + value + "\r\n";
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!bodyless)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "\r\n";
    if (bodyless)
        body.clear();

    // Everything is captured by value, as the locals are gone when a delayed write runs; QPointer
    // reveals whether the socket is too.
    auto write = [guard = QPointer<QTcpSocket>(socket), head, body, fault, chunked,
                  after = std::move(answer.afterAnswer)]() {
        if (!isConnected(guard)) {
            // The callback runs even when the client has gone, so a state change tied to the
            // answer still happens.
            if (after)
                after();
            return;
        }
        if (fault.stallAfter >= 0) {
            // Content-Length still announces the full body, so the client keeps waiting for the
            // rest.
            guard->write(head + body.left(fault.stallAfter));
        } else if (fault.drop == Fault::Drop::MidBody) {
            guard->write(head + body.left(body.size() / 2));
            // disconnectFromHost() lets pending data go out first, so the half body is still sent.
            guard->disconnectFromHost();
        } else if (!chunked) {
            guard->write(head + body);
        } else {
            guard->write(head);
            // One chunk per tick; the timer dies with the socket if the client goes away.
            auto *timer = new QTimer(guard.data());
            // Shared because the offset must outlive this call and persist from tick to tick. A
            // 150-byte body in chunks of 64 goes out as sizes 40, 40 and 16 in hex, and the fourth
            // tick sends the terminator.
            auto offset = std::make_shared<qsizetype>(0);
            QObject::connect(
                timer, &QTimer::timeout, guard.data(),
                [guard, timer, body, offset, size = qMax<qsizetype>(1, fault.chunkSize)] {
                    if (!isConnected(guard))
                        return;
                    if (*offset >= body.size()) {
                        guard->write("0\r\n\r\n");
                        timer->deleteLater();
                        timer->stop();
                        return;
                    }
                    const QByteArray chunk = body.mid(*offset, size);
                    *offset += chunk.size();
                    guard->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                });
            timer->start(fault.chunkInterval);
        }
        // For a chunked answer this runs right after the head, before the first chunk.
        if (after)
            after();
    };

    // The server is the context here, so destroying it cancels a waiting answer.
    if (fault.delay.count() > 0)
        QTimer::singleShot(fault.delay, this, std::move(write));
    else
        write();
}

} // namespace quillora::sim
