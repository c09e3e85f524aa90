/*
 * Sends one HTTP/1.1 request over its own plain TCP socket and presents the answer as a
 * QNetworkReply, so that upload progress follows what the socket has really passed on. The
 * constructor prepares the request head; once connected, pump() feeds the body in slices as the
 * socket drains. Incoming bytes gather in m_in, where parseHead() must succeed before parseBody()
 * picks one of three framings and hands content to deliver(), which fills the buffer that
 * readData() empties. Each way to end sets m_done first and reaches announce() later, and
 * m_announced keeps the caller from hearing the end twice.
 */
#include "paced_upload_reply.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Socket errors without a counterpart here become UnknownNetworkError; the caller still gets the
// socket's own text, because socketFailed() passes errorString() along.
QNetworkReply::NetworkError replyErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        break;
    }
    return QNetworkReply::UnknownNetworkError;
}

} // namespace

PacedUploadReply::PacedUploadReply(const QNetworkRequest &request, const QByteArray &verb,
                                   QIODevice *body, QObject *parent)
    : QNetworkReply(parent)
    , m_socket(new QTcpSocket(this))
    , m_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    // Unbuffered keeps QIODevice from holding a second copy: reads go straight to readData() and
    // m_answer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    // Counted from the device's current position, since reading starts there: a 1000-byte device
    // at position 200 announces 800 bytes. A null body counts as 0, so pump() never touches it.
    m_bodyTotal = body ? std::max<qint64>(0, body->size() - body->pos()) : 0;
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, but the Host header needs them to tell the address
    // from the port: "::1" with port 8080 becomes "[::1]:8080". A port missing from the URL is -1
    // and is left out.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    m_head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = request.rawHeaderList();
    // The caller's own Content-Length, Connection and Host are skipped, because this class writes
    // them itself and a second, differing copy would make the request ambiguous.
    for (const QByteArray &name : names) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0 ||
            name.compare("Host", Qt::CaseInsensitive) == 0)
            continue;
        m_head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // "Connection: close" fits a socket that serves a single request, and lets an answer without a
    // stated length end when the connection does.
    m_head +=
        "Content-Length: " + QByteArray::number(m_bodyTotal) + "\r\nConnection: close\r\n\r\n";

    connect(m_socket, &QTcpSocket::connected, this, &PacedUploadReply::socketConnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PacedUploadReply::pump);
    connect(m_socket, &QTcpSocket::readyRead, this, &PacedUploadReply::readSocket);
    connect(m_socket, &QTcpSocket::disconnected, this, &PacedUploadReply::socketClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PacedUploadReply::socketFailed);
    const quint16 port = quint16(url.port(80));
    // Started on the next turn, as QNetworkAccessManager does: the caller connects first.
    QTimer::singleShot(0, this, [this, hostName = url.host(), port] {
        // An abort() before this turn has already ended the reply, so no connection must be opened
        // for it.
        if (!m_done)
            m_socket->connectToHost(hostName, port);
    });
}

PacedUploadReply::~PacedUploadReply() = default;

void PacedUploadReply::socketConnected()
{
    // A small send buffer: what the system holds beyond what the frame took stays small, so
    // the progress tells the truth and a stall shows as silence.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The head counts in m_written too; reportTaken() subtracts it again. The first pump() is
    // called by hand to queue the body without waiting for a bytesWritten signal.
    m_written += m_socket->write(m_head);
    pump();
}

// Runs on connection and again at each bytesWritten. A new slice is read only while less than one
// slice is waiting in the socket, so less than two slices of body are queued at a time, however
// large the body is.
void PacedUploadReply::pump()
{
    if (m_done)
        return;
    reportTaken();
    if (m_headDone)
        return; // the frame has answered: the rest of the body is not wanted
    while (m_bodyHanded < m_bodyTotal && m_socket->bytesToWrite() < sliceBytes) {
        if (!m_body) {
            finishWith(QNetworkReply::UnknownContentError, u"The body of the request is gone"_s);
            return;
        }
        // Capped at what is left of the announced length, so a file that grows meanwhile cannot
        // push bytes past Content-Length. One that shrinks gives an empty slice and fails the
        // request, as the frame would otherwise wait for bytes that never come.
        const QByteArray slice = m_body->read(std::min(sliceBytes, m_bodyTotal - m_bodyHanded));
        if (slice.isEmpty()) {
            finishWith(QNetworkReply::UnknownContentError,
                       u"Cannot read what is being sent: "_s + m_body->errorString());
            return;
        }
        m_bodyHanded += slice.size();
        m_written += m_socket->write(slice);
    }
}

void PacedUploadReply::reportTaken()
{
    // Bytes written minus those still queued, less the head. With a 200-byte head, 10200 bytes
    // written and 4000 still queued, 6200 have left and 6000 of them are body. The clamp holds the
    // figure at 0 while the head itself is still going out.
    const qint64 accepted = m_written - m_socket->bytesToWrite();
    const qint64 taken = std::clamp<qint64>(accepted - m_head.size(), 0, m_bodyTotal);
    if (taken == m_taken)
        return;
    m_taken = taken;
    Q_EMIT uploadProgress(taken, m_bodyTotal);
    if (taken == m_bodyTotal)
        Q_EMIT requestSent();
}

void PacedUploadReply::readSocket()
{
    if (m_done)
        return;
    m_in += m_socket->readAll();
    if (!m_headDone) {
        if (!parseHead())
            return;
    }
    parseBody();
}

// Returns true once the final answer's head is stored and the reply is still running. False means
// either that more bytes are needed or that the reply has ended, which callers tell apart by
// m_done.
bool PacedUploadReply::parseHead()
{
    for (;;) {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > maxHeadBytes)
                finishWith(QNetworkReply::ProtocolFailure, u"The answer's head is too large"_s);
            return false;
        }
        const QByteArray head = m_in.first(end);
        // Removes the head with its blank line, so m_in then starts at the body, or at the next
        // head after an interim answer.
        m_in.remove(0, end + 4);
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() drops.
        // "HTTP/1.1 404 Not Found" gives status 404 and the reason "Not Found".
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            finishWith(QNetworkReply::ProtocolFailure, u"The answer is not HTTP"_s);
            return false;
        }
        if (status >= 100 && status < 200)
            continue; // an interim answer ("100 Continue"): the real one follows
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed();
            const QByteArray value = line.sliced(colon + 1).trimmed();
            setRawHeader(name, value);
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                bool lengthOk = false;
                const qint64 length = value.toLongLong(&lengthOk);
                if (!lengthOk || length < 0) {
                    finishWith(QNetworkReply::ProtocolFailure,
                               u"The answer's length is not a number"_s);
                    return false;
                }
                m_contentLength = length;
                setHeader(QNetworkRequest::ContentLengthHeader, length);
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                chunked = value.toLower().contains("chunked");
            }
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     QString::fromLatin1(statusLine.mid(2).join(' ')));
        m_headDone = true;
        m_chunked = chunked;
        // Chunked framing overrides a stated length, as HTTP requires; -1 also tells
        // downloadProgress that the total is unknown.
        if (chunked)
            m_contentLength = -1;
        const bool bodyless =
            status == 204 || status == 304 ||
            attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD";
        if (bodyless)
            m_contentLength = 0;
        // With neither chunks nor a length, only the closing connection marks the end of the body.
        m_untilClosed = !chunked && m_contentLength < 0;
        Q_EMIT metaDataChanged();
        // A slot on metaDataChanged may have aborted the reply, in which case the body must not be
        // parsed.
        return !m_done;
    }
}

// May stop at any byte and resume at the next call, because the position is kept in m_chunkLeft,
// m_inTrailers, m_received and whatever stays in m_in.
void PacedUploadReply::parseBody()
{
    if (m_done)
        return;
    if (m_chunked) {
        for (;;) {
            // After the chunk of size 0, trailer lines are dropped until an empty one, which ends
            // the answer.
            if (m_inTrailers) {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0)
                    return;
                const bool last = end == 0;
                m_in.remove(0, end + 2);
                if (last) {
                    finishWith(QNetworkReply::NoError, QString());
                    return;
                }
                continue;
            }
            // A negative m_chunkLeft means that a size line comes next. Sizes are hexadecimal and
            // anything after a semicolon is ignored: "1a;x=1" is 26 bytes. If 10 of them are here,
            // they are delivered and 16 remain for later calls.
            if (m_chunkLeft < 0) {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0) {
                    if (m_in.size() > maxHeadBytes)
                        finishWith(QNetworkReply::ProtocolFailure, u"Broken chunked answer"_s);
                    return;
                }
                QByteArray sizeText = m_in.first(end);
                if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                    sizeText.truncate(semi);
                bool ok = false;
                const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    finishWith(QNetworkReply::ProtocolFailure, u"Broken chunked answer"_s);
                    return;
                }
                m_in.remove(0, end + 2);
                if (size == 0) {
                    m_inTrailers = true;
                    continue;
                }
                m_chunkLeft = size;
            }
            if (m_chunkLeft > 0) {
                if (m_in.isEmpty())
                    return;
                const qsizetype take = qsizetype(std::min<qint64>(m_chunkLeft, m_in.size()));
                deliver(m_in.first(take));
                m_in.remove(0, take);
                m_chunkLeft -= take;
                if (m_done)
                    return;
            }
            if (m_chunkLeft == 0) {
                // The line end after a chunk can arrive split, so both bytes are awaited before
                // the next size line is read.
                if (m_in.size() < 2)
                    return;
                m_in.remove(0, 2);
                m_chunkLeft = -1;
            }
        }
    }
    if (m_untilClosed) {
        if (!m_in.isEmpty())
            deliver(std::exchange(m_in, {}));
        return;
    }
    // Bytes beyond the stated length are never delivered. A length of 0 ends the reply at once,
    // without waiting for the connection to close.
    const qint64 left = m_contentLength - m_received;
    if (left > 0 && !m_in.isEmpty()) {
        const qsizetype take = qsizetype(std::min<qint64>(left, m_in.size()));
        deliver(m_in.first(take));
        m_in.remove(0, take);
    }
    if (!m_done && m_received >= m_contentLength)
        finishWith(QNetworkReply::NoError, QString());
}

// The signals run the caller's slots directly, and these may abort the reply; parsing that goes on
// afterwards has to check m_done again.
void PacedUploadReply::deliver(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    m_received += bytes.size();
    m_answer += bytes;
    Q_EMIT downloadProgress(m_received, m_contentLength);
    Q_EMIT readyRead();
}

void PacedUploadReply::socketClosed()
{
    if (m_done)
        return;
    // The last bytes may still be unread when the connection closes, so they are parsed before
    // deciding whether the answer is complete.
    m_in += m_socket->readAll();
    if (!m_headDone && !parseHead()) {
        if (!m_done)
            finishWith(QNetworkReply::RemoteHostClosedError,
                       u"Connection closed before the answer arrived"_s);
        return;
    }
    parseBody();
    if (m_done)
        return;
    // A close is a proper end only for a body without stated framing; a missing chunk or too few
    // bytes is an error.
    if (m_untilClosed)
        finishWith(QNetworkReply::NoError, QString());
    else
        finishWith(QNetworkReply::RemoteHostClosedError,
                   u"Connection closed before the whole answer arrived"_s);
}

void PacedUploadReply::socketFailed()
{
    if (m_done)
        return;
    // The peer closing is reported as an error even when it is how the answer ends, so
    // socketClosed() decides.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        socketClosed();
        return;
    }
    finishWith(replyErrorOf(m_socket->error()), m_socket->errorString());
}

void PacedUploadReply::abort()
{
    // At once, as QNetworkAccessManager's replies do: the client may be going away. An end
    // already found and not yet told is told now.
    if (m_announced)
        return;
    if (!m_done) {
        m_done = true;
        m_socket->disconnect(this);
        m_pending = {QNetworkReply::OperationCanceledError, u"Operation canceled"_s};
    }
    // If finishWith() came first, this tells its result rather than a cancellation, and the queued
    // call then finds m_announced set and does nothing.
    announce(m_pending.first, m_pending.second);
}

void PacedUploadReply::finishWith(NetworkError error, const QString &text)
{
    if (m_done)
        return;
    m_done = true;
    // Cuts the socket's signals off, so neither a late read nor the abort() in announce() can call
    // back into this reply.
    m_socket->disconnect(this);
    // Told on the next turn: whoever hears "finished" may delete the client that owns this
    // reply and its socket, which must not happen while the socket is still emitting.
    m_pending = {error, text};
    QMetaObject::invokeMethod(
        this, [this, error, text] { announce(error, text); }, Qt::QueuedConnection);
}

void PacedUploadReply::announce(NetworkError error, const QString &text)
{
    if (m_announced)
        return;
    // Set before any signal goes out, so a slot that calls abort() from errorOccurred or finished
    // returns at once.
    m_announced = true;
    m_socket->abort();
    if (error != QNetworkReply::NoError) {
        setError(error, text);
        Q_EMIT errorOccurred(error);
    }
    setFinished(true);
    Q_EMIT finished();
}

qint64 PacedUploadReply::bytesAvailable() const
{
    return m_answer.size() + QNetworkReply::bytesAvailable();
}

qint64 PacedUploadReply::readData(char *data, qint64 maxSize)
{
    const qsizetype count = qsizetype(std::min<qint64>(maxSize, m_answer.size()));
    // 0 means nothing yet, -1 that no more will come. Content that arrived before the end stays
    // readable after it.
    if (count == 0)
        return m_done ? -1 : 0;
    std::copy_n(m_answer.constData(), count, data);
    m_answer.remove(0, count);
    return count;
}

} // namespace quillora
