/*
 * Turns operations on the frame into HTTP requests and their answers into JSON objects, text,
 * bytes or flags. An operation fills a Request and awaits send(), which composes the URL and body,
 * starts the reply, watches its size and time limits, and either returns a 2xx Answer or throws a
 * RequestError. Many operations replace that error with a translated UserError; some let it
 * through, and two log operations turn it into false. They share the base URL, the default limits
 * and the network manager, which send() reads before it waits; afterwards it works on locals only.
 */
#include "http_service.h"

#include "models/playlist.h"
#include "services/paced_upload_reply.h"
#include "services/reply_limits.h"
#include "services/request_body.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Counted in UTF-16 code units, not bytes; truncatedText() derives its byte prefix from it.
constexpr qsizetype truncateLength = 200;

// Deletion is deferred because send() resumes while the reply is reporting its end; deleting it
// right there would pull it out from under its own signal. The body, the reader and the limits are
// children of the reply and go with it.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

/// The text after the last "/" of a path, or the whole text when it has none.
QString fileNameOf(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the text is taken from 0. "a/b.jpg" has its slash
    // at 1 and gives "b.jpg"; a path that ends in a slash gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

/// A file name as a quoted multipart parameter: a quote or a line break in it must not end the
/// parameter or start a header of its own.
QByteArray quotedFileName(const QString &name)
{
    // The name a"b.jpg becomes "a%22b.jpg", outer quotes included. A percent sign already in the
    // name stays as it is.
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

/// The media type registered for the file name's extension, else application/octet-stream.
QString contentTypeFor(const QString &fileName)
{
    // Matching by extension does not open the file, so a missing file still gets a type here and
    // fails only when send() adds it to the body. The database is static so that it is set up
    // once.
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

// Log text for one part, such as image="a.jpg" (image/jpeg, 1234 bytes).
QString partSummary(const QByteArray &field, const QString &fileName, const QString &type,
                    qint64 size)
{
    return QString::fromLatin1(field) + u"=\""_s + fileName + u"\" ("_s + type + u", "_s +
           QString::number(size) + u" bytes)"_s;
}

/// Control characters of a text that came from outside made visible ("\x1b"), so that a log
/// line or a terminal shows them instead of obeying them.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the C0 controls, DEL and the C1 controls. A line feed (0x0a) becomes the four
        // characters \x0a, the padding keeping two digits, so a hostile or broken body cannot
        // start a log line of its own.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            out += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

/// Reads an answer as it arrives and ends it once it is larger than `limit`; the rest of it is
/// never held.
class AnswerReader final : public QObject
{
public:
    // The reader is a child of the reply, so it cannot outlive the pointer it holds. It has to be
    // connected before the reply delivers data, which is why send() makes it before waiting.
    AnswerReader(QNetworkReply *reply, qint64 limit)
        : QObject(reply)
        , m_reply(reply)
        , m_limit(limit)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            // A declared length over the limit ends the reply before its body is read. Without a
            // declared length, take() finds the excess by counting.
            if (length.isValid() && length.toLongLong() > m_limit)
                refuse();
        });
        connect(reply, &QNetworkReply::readyRead, this, &AnswerReader::take);
    }

    /// Takes what is left once the reply has finished.
    void finish() { take(); }
    bool tooLarge() const { return m_tooLarge; }
    // Moves the buffer out, so it is meant to be called once, after finish().
    QByteArray takeBytes() { return std::move(m_bytes); }

private:
    void take()
    {
        // A refusal is final: later signals must not fill the cleared buffer again. A closed reply
        // has nothing left to read.
        if (m_tooLarge || !m_reply->isOpen())
            return;
        // What has arrived, up to one byte past the limit. Not read(limit): that allocates the
        // whole limit (megabytes) for every piece of the answer.
        const qint64 room = m_limit - m_bytes.size() + 1;
        // With a limit of 10 and 8 bytes held, room is 3. If 3 bytes are waiting, the buffer
        // reaches 11 and the answer is refused; with 2 it stays at 10 and is accepted. The extra
        // byte is what tells "exactly full" from "too large".
        const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), room));
        m_bytes += chunk;
        if (m_bytes.size() > m_limit)
            refuse();
    }

    void refuse()
    {
        // The flag is raised before abort(), because ending the reply can wake send(), which must
        // find the size as the reason rather than the cancellation that abort() leaves behind.
        m_tooLarge = true;
        m_bytes.clear();
        if (!m_reply->isFinished())
            m_reply->abort();
    }

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_bytes;
    bool m_tooLarge = false;
};

/// Whether a request may go to `url`: http with a host and a port that exists. Anything else
/// never leaves the process.
bool isRequestUrl(const QUrl &url)
{
    // A port of -1 means the URL names none and is accepted; port 0 is refused, and so is https.
    return url.isValid() && url.scheme() == u"http" && !url.host().isEmpty() &&
           (url.port() == -1 || (url.port() >= 1 && url.port() <= 65535));
}

// Sorts network errors for send(): those listed become Connection errors carrying Qt's error text,
// the rest end as BadBody. It is asked last, after size, time limit, status and cancellation have
// been ruled out.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// One entry of another type fails the whole list, so callers do not get a partial one. `what` only
// names the list in the error text.
QList<QJsonObject> objectsOf(const QJsonArray &array, QStringView what)
{
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            throw JsonError(u"An entry of %1 holds %2 where an object was expected"_s.arg(
                what, json::typeName(entry)));
        objects.append(entry.toObject());
    }
    return objects;
}

} // namespace

HttpService::HttpService(QString baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_network(new QNetworkAccessManager(this))
{
    // No limit of the client's own: only the requests that name one get one.
    m_network->setTransferTimeout(0);
}

HttpService::~HttpService()
{
    // Every waiting operation hears "Request cancelled" now rather than never.
    const auto replies = m_network->findChildren<QNetworkReply *>();
    // abort() can resume a send() that waits on the reply while this loop is still running, with
    // the service half destroyed. That is why the part of send() after its wait must not touch
    // members.
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            reply->abort();
    }
}

// The floor plus the time the body takes at the minimum rate. A body worth 30 seconds at that rate
// with a floor of 60 seconds gets 90. Multiplying by 1000 before dividing keeps the milliseconds,
// and a negative size counts as 0.
std::chrono::milliseconds HttpService::uploadDeadlineFor(qint64 bodyBytes,
                                                         std::chrono::seconds floor)
{
    const qint64 atMinimumRate = std::max<qint64>(0, bodyBytes) * 1000 / minimumUploadRate;
    return std::chrono::milliseconds(floor) + std::chrono::milliseconds(atMinimumRate);
}

// Takes effect with the next send(); requests already under way keep the URL they were built with.
void HttpService::updateBaseUrl(const QString &url)
{
    m_baseUrl = url;
}

// These apply only to requests that set no limit above zero themselves.
void HttpService::setDefaultLimits(std::chrono::milliseconds send,
                                   std::chrono::milliseconds receive)
{
    m_defaultSendLimit = send;
    m_defaultReceiveLimit = receive;
}

// A text of 200 units comes back unchanged; one of 201 becomes 200 units plus the three dots.
QString HttpService::truncate(const QString &text)
{
    if (text.size() <= truncateLength)
        return text;
    return text.left(truncateLength) + u"..."_s;
}

// Describes the file without reading it. The path stays set and the bytes empty, which is how
// send() knows to take the content from the file.
HttpService::FilePart HttpService::filePartOf(const QByteArray &field, const QString &path)
{
    const QString fileName = fileNameOf(path);
    return FilePart{.field = field,
                    .fileName = fileName,
                    .contentType = contentTypeFor(fileName),
                    .path = path,
                    .bytes = {}};
}

QString HttpService::truncatedText(const QByteArray &bytes)
{
    // 200 UTF-16 code units never take more than 800 bytes of UTF-8; a character cut at the
    // end of the prefix only changes what lies beyond the cut.
    constexpr qsizetype prefix = 4 * (truncateLength + 1);
    // The prefix is 804 bytes. Since a code unit takes at most three bytes of UTF-8, a longer text
    // surely has more than 200 units, so the dots below are right without decoding the rest, which
    // may be megabytes.
    if (bytes.size() <= prefix)
        return truncate(QString::fromUtf8(bytes));
    const QString text = QString::fromUtf8(bytes.first(prefix));
    return text.left(truncateLength) + u"..."_s;
}

// Gives the text for both the log and the thrown error. It expects the raw error: send() puts the
// result into the error it throws, so formatting that one again would double prefixes such as
// "Connection error: ".
QString HttpService::formatDioError(const RequestError &error)
{
    switch (error.kind()) {
    case RequestError::Kind::Timeout: {
        // Whole seconds, rounded down: a limit of 1500 ms reads as "1s".
        const int seconds = error.limitMs() / 1000;
        switch (error.timeoutPhase()) {
        case RequestError::TimeoutPhase::Connect:
            return u"Connection timeout (%1s)"_s.arg(seconds);
        case RequestError::TimeoutPhase::Send:
            return u"Send timeout (%1s)"_s.arg(seconds);
        // A timeout without a phase is worded as a receive timeout, so it still gets a text.
        case RequestError::TimeoutPhase::Receive:
        case RequestError::TimeoutPhase::None:
            return u"Receive timeout (%1s)"_s.arg(seconds);
        case RequestError::TimeoutPhase::Deadline:
            return u"Deadline exceeded (%1s)"_s.arg(seconds);
        }
        break;
    }
    case RequestError::Kind::BadStatus:
        // Whatever answered may be no frame at all: its body is cut and its control characters
        // shown, not obeyed, in the log and on a terminal.
        return u"Bad response: "_s + printable(truncatedText(error.body()));
    case RequestError::Kind::Cancelled:
        return u"Request cancelled"_s;
    case RequestError::Kind::Connection:
        return u"Connection error: "_s + error.message();
    case RequestError::Kind::BadBody:
        break;
    }
    // Reached by BadBody, which has no prefix of its own and shows its message as it is.
    return error.message().isEmpty() ? u"Unknown error"_s : error.message();
}

// The single path to the network. The body is composed first, then the address and an earlier
// cancellation are checked, and only then is a reply made, so those failures cost no connection.
// After the wait the outcome is sorted into an Answer or one RequestError. The request is taken by
// value because the coroutine has to own it across the wait.
QCoro::Task<HttpService::Answer> HttpService::send(Request request)
{
    // Everything the log lines need is taken now: the base URL may move while this waits.
    const QByteArray verb(request.method);
    const QString method = QString::fromLatin1(verb);
    const QString url = m_baseUrl + request.path;

    QByteArray target = url.toUtf8();
    // Keys and values are percent-encoded so that "&", "=" or "#" in an album name cannot split
    // the query: name with the value "My Album" becomes ?name=My%20Album.
    for (qsizetype i = 0; i < request.query.size(); ++i) {
        const auto &[key, value] = request.query.at(i);
        target += (i == 0 ? '?' : '&') + QUrl::toPercentEncoding(key) + '=' +
                  QUrl::toPercentEncoding(value);
    }
    // Strict parsing leaves a malformed address invalid instead of repairing it; isRequestUrl()
    // then turns it away.
    const QUrl address = QUrl::fromEncoded(target, QUrl::StrictMode);
    QNetworkRequest networkRequest(address);
    // An answer that sends the request elsewhere is a failure like any other status outside
    // 200…299: a redirected upload would arrive as a GET somewhere else and look successful.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);

    // The body goes out once; see RequestBody. Files that cannot be read fail here, before any
    // request is made.
    auto body = std::make_unique<RequestBody>();
    std::optional<QString> details;
    QList<qint64> partEnds; // where each file part's bytes end in the body
    // File parts take precedence: when a request has them, its JSON body is not looked at.
    if (!request.multipart.isEmpty()) {
        // The boundary must not occur inside the content. 64 random bits per request make a clash
        // with a file's bytes practically impossible without scanning them.
        const QByteArray boundary =
            "quillora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        QStringList summary;
        for (const FilePart &part : std::as_const(request.multipart)) {
            body->appendBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                              part.field + "\"; filename=" + quotedFileName(part.fileName) +
                              "\r\nContent-Type: " + part.contentType.toUtf8() + "\r\n\r\n");
            // Taken after the part's head, so the difference below is the size of the content
            // alone.
            const qint64 before = body->size();
            if (part.path.isEmpty())
                body->appendBytes(part.bytes);
            else
                body->appendFile(part.path);
            summary.append(
                partSummary(part.field, part.fileName, part.contentType, body->size() - before));
            // Recorded before the closing line break, so a file counts as sent once its own last
            // byte is out.
            partEnds.append(body->size());
            body->appendBytes("\r\n");
        }
        // The two dashes after the boundary mark the end of the whole body; without them a
        // receiver would expect another part.
        body->appendBytes("--" + boundary + "--\r\n");
        networkRequest.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        details = truncate(summary.join(u", "_s));
    } else {
        networkRequest.setRawHeader("Content-Type", "application/json");
        if (request.jsonBody) {
            body->appendBytes(*request.jsonBody);
            details = truncatedText(*request.jsonBody);
        }
    }
    body->seal();
    body->prepare(networkRequest);

    // Taken after the body is composed, so the logged duration leaves that work out.
    const qint64 startTime = QDateTime::currentMSecsSinceEpoch();
    Logger::httpRequest(method, url, details);

    // Checked after the request has been logged, so a refused address leaves both its request line
    // and its error line.
    if (!isRequestUrl(address)) {
        const QString description =
            formatDioError(RequestError(RequestError::Kind::Connection, u"Invalid URL"_s));
        Logger::httpError(method, url, description, std::nullopt);
        throw RequestError(RequestError::Kind::Connection, description);
    }

    const QPointer<Transfer> transfer = request.transfer;
    // A transfer cancelled before this point would not signal again for this request, so the state
    // is asked once here and the signal connected below.
    if (transfer && transfer->isCancelled()) {
        const QString description = formatDioError(RequestError(RequestError::Kind::Cancelled, {}));
        Logger::httpError(method, url, description, std::nullopt);
        throw RequestError(RequestError::Kind::Cancelled, description);
    }

    // The plain pointer stays usable after ownership moves to the reply; the size is needed for
    // the limits.
    RequestBody *sentBody = body.get();
    // A multipart body (pictures, firmware) goes out paced on a connection of its own, so that
    // its progress and its silence are what the frame takes; see PacedUploadReply.
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        request.multipart.isEmpty()
            ? m_network->sendCustomRequest(networkRequest, verb, sentBody)
            : new PacedUploadReply(networkRequest, verb, sentBody, m_network));
    // From here the reply owns the body, which must last as long as the reply reads from it. Until
    // this line the unique_ptr frees it if anything throws.
    body.release()->setParent(reply.get());
    if (transfer && partEnds.isEmpty()) {
        // A download: what has arrived of the answer.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, transfer,
                         [transfer](qint64 received, qint64 total) {
                             // Qt reports a total of -1 when the length is unknown; it is passed
                             // on as 0. The two zeros after it say that no files are counted.
                             transfer->report({received, std::max<qint64>(0, total), 0, 0});
                         });
    }
    if (transfer) {
        const int files = int(partEnds.size());
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, transfer,
                         [transfer, partEnds, files](qint64 sent, qint64 total) {
                             // A JSON body also raises upload progress, but it has no files to
                             // count, and its transfer follows the download instead.
                             if (files == 0)
                                 return;
                             int file = 0;
                             // Finds the file being sent. With ends at 1100 and 2300, sent = 1099
                             // gives file 0 and sent = 1100 gives file 1. The bound on the index
                             // keeps the last file current while the closing boundary goes out.
                             while (file + 1 < files && partEnds.at(file) <= sent)
                                 ++file;
                             transfer->report({sent, total, file, files});
                         });
        // The reply is the context of the connection, so the connection ends with it and the
        // captured pointer is not used afterwards.
        QObject::connect(transfer, &Transfer::cancelRequested, reply.get(), [reply = reply.get()] {
            if (!reply->isFinished())
                reply->abort();
        });
    }
    // QtNetwork holds no more of the answer than this between two reads.
    reply->setReadBufferSize(256 * 1024);
    // Needed as well as the buffer limit above: once the buffer is full, the rest of the answer
    // arrives only as someone reads, and this reader does so while send() waits.
    auto *reader = new AnswerReader(reply.get(), request.maxAnswerBytes);
    // A request without a body is out once its head is: it has no sending phase to limit.
    auto sendLimit = request.sendLimit.count() > 0 ? request.sendLimit : m_defaultSendLimit;
    if (sentBody->size() == 0)
        sendLimit = std::chrono::milliseconds{0};
    const auto receiveLimit =
        request.receiveLimit.count() > 0 ? request.receiveLimit : m_defaultReceiveLimit;
    // With growth, the request's deadline is only the floor, cut to whole seconds, and the body's
    // size adds to it; otherwise it stands as given.
    const auto deadline =
        request.deadlineGrowsWithBody
            ? uploadDeadlineFor(sentBody->size(),
                                std::chrono::duration_cast<std::chrono::seconds>(request.deadline))
            : request.deadline;
    // Owned by the reply, like the reader. It is asked after the wait whether a limit ran out, and
    // which one.
    auto *limits = new ReplyLimits(
        reply.get(),
        {.connect = {}, .send = sendLimit, .receive = receiveLimit, .deadline = deadline});

    // Resumes when the reply finishes, whether it succeeded, failed or was aborted; which of these
    // it was is worked out below.
    co_await reply.get();
    // From here on only locals: the service may be gone.

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for "no status line arrived", which the checks below keep apart from a bad status.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // Bytes that came in with the end of the reply may not have been read yet; without this the
    // tail of an answer could be lost. It can also still push the answer over the limit, so
    // tooLarge() is asked only afterwards.
    reader->finish();
    const QByteArray answer = reader->takeBytes();
    const QNetworkReply::NetworkError networkError = reply->error();

    if (networkError == QNetworkReply::NoError && !reader->tooLarge() && status >= 200 &&
        status <= 299) {
        Logger::httpResponse(method, url, status,
                             answer.isEmpty() ? std::nullopt : std::optional(truncatedText(answer)),
                             QDateTime::currentMSecsSinceEpoch() - startTime);
        co_return Answer{status, answer};
    }

    std::optional<RequestError> error;
    // The order decides what is reported. An answer refused for its size ends by abort() and so
    // carries the cancelled code; asking for that code first would blame the user. The same goes
    // for checking expired limits before it.
    if (reader->tooLarge()) {
        error.emplace(RequestError::Kind::BadBody,
                      u"Answer larger than %1 bytes"_s.arg(request.maxAnswerBytes), status);
    } else if (limits->expired() != RequestError::TimeoutPhase::None) {
        error.emplace(RequestError::Kind::Timeout, QString(), 0, QByteArray(), limits->expired(),
                      limits->expiredLimitMs());
    } else if (status != 0 && (status < 200 || status > 299)) {
        // Asked before the network error, since Qt also reports a status such as 404 as an error
        // of its own. A redirect such as 302 lands here too. The body is kept whole in the error
        // and cut only in its text.
        error.emplace(RequestError::Kind::BadStatus, QString(), status, answer);
    } else if (networkError == QNetworkReply::OperationCanceledError) {
        // What remains of the cancelled code: the transfer was cancelled or the service is being
        // destroyed.
        error.emplace(RequestError::Kind::Cancelled, QString());
    } else if (networkError == QNetworkReply::ContentReSendError) {
        // The connection dropped before the answer; the request is not sent twice.
        error.emplace(RequestError::Kind::Connection,
                      u"Connection closed before the answer arrived"_s);
    } else if (isConnectionFailure(networkError)) {
        error.emplace(RequestError::Kind::Connection, reply->errorString());
    } else {
        error.emplace(RequestError::Kind::BadBody, reply->errorString());
    }
    const QString description = formatDioError(*error);
    // The status is logged only where it is the reason; an answer refused for its size may well
    // have had status 200.
    Logger::httpError(method, url, description,
                      error->kind() == RequestError::Kind::BadStatus ? std::optional(status)
                                                                     : std::nullopt);
    // The thrown error reads as its log line does.
    throw RequestError(error->kind(), description, error->status(), error->body(),
                       error->timeoutPhase(), error->limitMs());
}

// --- Device and settings --------------------------------------------------------------------

QCoro::Task<DeviceModel> HttpService::getDeviceInfo()
{
    // Errors are not translated here: the caller sees the RequestError of send() or the failure of
    // the JSON parsing.
    Request request{.method = "GET", .path = u"/deviceInfo"_s};
    const Answer answer = co_await send(std::move(request));
    co_return DeviceModel::fromJson(json::parseObject(answer.body));
}

// The answer's content is ignored; any 2xx status counts as success.
QCoro::Task<> HttpService::whistle()
{
    try {
        Request request{.method = "GET", .path = u"/whistle"_s};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to check device status. Please try again later."));
    }
}

// For commands without a body. Errors pass through unchanged so that restore() and stopPlaylist()
// can still look at the status.
QCoro::Task<> HttpService::post(QString path, Query query)
{
    Request request{.method = "POST", .path = std::move(path), .query = std::move(query)};
    co_await send(std::move(request));
}

QCoro::Task<> HttpService::sleep()
{
    try {
        co_await post(u"/sleep"_s);
    } catch (...) {
        throw UserError(tr("Unable to put device to sleep. Please try again later."));
    }
}

QCoro::Task<> HttpService::clearScreen()
{
    try {
        co_await post(u"/clearScreen"_s);
    } catch (...) {
        throw UserError(tr("Unable to clear screen. Please try again later."));
    }
}

QCoro::Task<> HttpService::writeSettings(json::OrderedObject settings)
{
    // The JSON is built inside the try as well, so a failure there reaches the user with the same
    // message.
    try {
        Request request{.method = "POST", .path = u"/settings"_s, .jsonBody = settings.toJson()};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to update device settings. Please try again later or try "
                           "shortening the device name."));
    }
}

QCoro::Task<> HttpService::restore()
{
    try {
        co_await post(u"/restore"_s);
    } catch (const RequestError &error) {
        // On this path status 500 is presented as a battery problem. Only RequestError is caught,
        // as only it carries a status.
        if (error.status() == 500)
            throw UserError(tr("Unable to erase all data. Please ensure the device has "
                               "sufficient battery and try again later."));
        throw UserError(tr("Unable to erase all data. Please try again later."));
    }
}

// There are three outcomes: {"status":"ok"} gives true, any other JSON object gives false, and a
// failed request or an unreadable answer throws. A missing status or one that is not a string
// counts as false.
QCoro::Task<bool> HttpService::otaUpdate(QByteArray bytes)
{
    try {
        FilePart part{.field = "update",
                      .fileName = u"firmware.bin"_s,
                      .contentType = u"application/octet-stream"_s,
                      .path = {},
                      .bytes = std::move(bytes)};
        // Firmware has send and receive limits of its own in place of the defaults, and its
        // deadline grows with the image's size.
        Request request{.method = "POST",
                        .path = u"/update"_s,
                        .multipart = {std::move(part)},
                        .sendLimit = firmwareSendLimit,
                        .receiveLimit = firmwareReceiveLimit,
                        .deadline = firmwareDeadline,
                        .deadlineGrowsWithBody = true};
        const Answer answer = co_await send(std::move(request));
        const QJsonObject result = json::parseObject(answer.body);
        const QJsonValue status = result.value(u"status");
        co_return status.isString() && status.toString() == u"ok";
    } catch (...) {
        throw UserError(tr("Unable to update firmware. Please try again later."));
    }
}

// --- Pictures and albums --------------------------------------------------------------------

QCoro::Task<QJsonObject> HttpService::uploadImageFile(QString file, QString gallery,
                                                      QPointer<Transfer> transfer)
{
    // The bare name is sent twice, in the query and in the part's head; the local folders stay out
    // of both. Unlike uploadMultipleImages(), this method lets the original error reach its
    // caller.
    const QString fileName = fileNameOf(file);
    Request request{
        .method = "POST",
        .path = u"/upload"_s,
        .query = {{u"filename"_s, fileName}, {u"show_now"_s, u"1"_s}, {u"gallery"_s, gallery}},
        .multipart = {filePartOf("file", file)},
        .deadline = uploadDeadlineFloor,
        .deadlineGrowsWithBody = true,
        .transfer = transfer};
    const Answer answer = co_await send(std::move(request));
    co_return json::parseObject(answer.body);
}

QCoro::Task<QJsonObject> HttpService::uploadMultipleImages(QStringList files, QString gallery,
                                                           QPointer<Transfer> transfer)
{
    try {
        // All files travel in one request under the same field name, so the progress reports run
        // across the whole set and one unreadable file fails all of it before anything is sent.
        QList<FilePart> parts;
        for (const QString &file : std::as_const(files))
            parts.append(filePartOf("image", file));
        Request request{.method = "POST",
                        .path = u"/image/uploadMulti"_s,
                        .query = {{u"gallery"_s, gallery}},
                        .multipart = std::move(parts),
                        .deadline = uploadDeadlineFloor,
                        .deadlineGrowsWithBody = true,
                        .transfer = transfer};
        const Answer answer = co_await send(std::move(request));
        co_return json::parseObject(answer.body);
    } catch (...) {
        throw UserError(tr("Unable to upload images. Please try again later."));
    }
}

QCoro::Task<QList<QJsonObject>> HttpService::listGalleries()
{
    try {
        Request request{.method = "GET", .path = u"/gallery/list"_s};
        const Answer answer = co_await send(std::move(request));
        // Parsing and the check of the entries happen inside the try, so a malformed list gives
        // the same message as a failed request.
        co_return objectsOf(json::parseArray(answer.body), u"the album list");
    } catch (...) {
        throw UserError(tr("Unable to get album list. Please try again later."));
    }
}

QCoro::Task<> HttpService::createGallery(QString name)
{
    try {
        Request request{.method = "PUT", .path = u"/gallery"_s, .query = {{u"name"_s, name}}};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to create album. Please try again later."));
    }
}

QCoro::Task<> HttpService::deleteGallery(QString name)
{
    try {
        Request request{.method = "DELETE", .path = u"/gallery"_s, .query = {{u"name"_s, name}}};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to delete album. Please try again later."));
    }
}

// Fetches a single page; listAllGalleryImages() puts the pages together.
QCoro::Task<QList<QJsonObject>> HttpService::listGalleryImages(QString galleryName, qint64 limit,
                                                               qint64 offset)
{
    try {
        Request request{.method = "GET",
                        .path = u"/gallery"_s,
                        .query = {{u"gallery_name"_s, galleryName},
                                  {u"offset"_s, QString::number(offset)},
                                  {u"limit"_s, QString::number(limit)},
                                  {u"show_full_path"_s, u"false"_s},
                                  {u"full"_s, u"1"_s}}};
        const Answer answer = co_await send(std::move(request));
        const auto data = json::optionalArray(json::parseObject(answer.body), u"data");
        // An answer without the array counts as an empty page, which ends the paging in
        // listAllGalleryImages().
        co_return data ? objectsOf(*data, u"the album's pictures") : QList<QJsonObject>();
    } catch (...) {
        throw UserError(tr("Unable to get album images. Please try again later."));
    }
}

// Asks for pages until one is short or brings nothing new. For 250 pictures and a page size of 100
// the offsets are 0, 100 and 200, and the third page, with 50 entries, ends it. An error on any
// page discards what was gathered.
QCoro::Task<QList<QJsonObject>> HttpService::listAllGalleryImages(QString galleryName,
                                                                  qint64 pageSize)
{
    // A page size of 0 would divide by zero in the next line, and the offset would not move.
    pageSize = std::max<qint64>(1, pageSize);
    // Were the maximum 1000 and the page size 100, a full album would take 10 pages and an empty
    // one to show the end; the bound of 12 leaves room for that. It stops a frame that keeps
    // sending full pages made up mostly of repeats.
    const qint64 maxPages = maxAlbumPictures / pageSize + 2;
    // Builds the error without throwing it, for the two places that give up: too many pages and
    // too many entries.
    const auto tooMany = [&galleryName] {
        return UserError(tr("The album %1 lists more than %2 pictures.")
                             .arg(galleryName, QString::number(maxAlbumPictures)));
    };
    QList<QJsonObject> entries;
    QSet<QString> seen;
    qint64 offset = 0;
    for (qint64 pages = 0;; ++pages) {
        if (pages >= maxPages)
            throw tooMany();
        QList<QJsonObject> page = co_await listGalleryImages(galleryName, pageSize, offset);
        int fresh = 0;
        for (QJsonObject &entry : page) {
            const QJsonValue name = entry.value(u"name");
            const QString key = name.isString() ? name.toString() : QString();
            // Pages can overlap, for instance when the album changes between two requests; a name
            // already listed is skipped. Entries without a text name cannot be compared, so they
            // are kept and count as new.
            if (name.isString() && seen.contains(key))
                continue;
            // Checked before adding: an album of exactly the maximum passes, and one more new
            // entry throws rather than cutting the list silently.
            if (entries.size() >= maxAlbumPictures)
                throw tooMany();
            if (name.isString())
                seen.insert(key);
            ++fresh;
            entries.append(std::move(entry));
        }
        // A short page is the last, as in the album browser. A page of nothing new means the
        // frame ignores the offset: asking on would never end.
        if (page.size() < pageSize || fresh == 0)
            break;
        // Moves by the size asked for, not by the number of new entries, because repeats also take
        // up places in the frame's listing.
        offset += pageSize;
    }
    co_return entries;
}

QCoro::Task<> HttpService::deleteImage(QString image, QString gallery)
{
    try {
        Query query{{u"image"_s, image}, {u"gallery"_s, gallery}};
        co_await post(u"/image/delete"_s, std::move(query));
    } catch (...) {
        throw UserError(tr("Unable to delete image. Please try again later."));
    }
}

// Shared by the three play methods, which differ in body and message. Status 500 is presented as
// the device being busy; other request errors show `failure`, which the callers pass already
// translated.
QCoro::Task<> HttpService::show(QByteArray body, QString failure)
{
    Request request{.method = "POST", .path = u"/show"_s, .jsonBody = std::move(body)};
    try {
        co_await send(std::move(request));
    } catch (const RequestError &error) {
        if (error.status() == 500)
            throw UserError(tr("Device is currently playing. Please wait and try again later."));
        throw UserError(failure);
    }
}

QCoro::Task<> HttpService::playImage(QString image, QString gallery)
{
    json::OrderedObject body;
    // The play_type tells the frame what the body describes: 0 here for one picture, 1 in
    // playGallery() and 2 in playPlaylist().
    body.insert(u"image", playlist::picturePath(gallery, image)).insert(u"play_type", 0);
    co_await show(body.toJson(), tr("Unable to play image. Please try again later."));
}

QCoro::Task<> HttpService::playGallery(QString gallery, qint64 duration, QString image)
{
    json::OrderedObject body;
    // The picture goes along as a bare value beside the album, whereas playImage() joins the two
    // into one path.
    body.insert(u"gallery", gallery)
        .insert(u"duration", duration)
        .insert(u"play_type", 1)
        .insert(u"image", image);
    co_await show(body.toJson(), tr("Unable to play gallery. Please try again later."));
}

// --- Playlists ------------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> HttpService::listPlaylists()
{
    try {
        Request request{.method = "GET", .path = u"/playlist/list"_s};
        const Answer answer = co_await send(std::move(request));
        co_return objectsOf(json::parseArray(answer.body), u"the playlist list");
    } catch (...) {
        throw UserError(tr("Unable to get playlists. Please try again later."));
    }
}

QCoro::Task<QJsonObject> HttpService::getPlaylist(QString name)
{
    try {
        Request request{.method = "GET", .path = u"/playlist"_s, .query = {{u"name"_s, name}}};
        const Answer answer = co_await send(std::move(request));
        co_return json::parseObject(answer.body);
    } catch (...) {
        throw UserError(tr("Unable to get playlist details. Please try again later."));
    }
}

QCoro::Task<> HttpService::createPlaylist(QJsonObject playlist)
{
    try {
        // Creating and updating use the same method and path. Only the name in the query, which
        // updatePlaylist() adds, sets them apart.
        Request request{.method = "PUT",
                        .path = u"/playlist"_s,
                        .jsonBody = playlist::toWire(playlist).toJson()};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to create playlist. Please try again later."));
    }
}

QCoro::Task<> HttpService::updatePlaylist(QString name, QJsonObject playlist)
{
    try {
        Request request{.method = "PUT",
                        .path = u"/playlist"_s,
                        .query = {{u"name"_s, name}},
                        .jsonBody = playlist::toWire(playlist).toJson()};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to update playlist. Please try again later."));
    }
}

QCoro::Task<> HttpService::deletePlaylist(QString name)
{
    try {
        Request request{.method = "DELETE", .path = u"/playlist"_s, .query = {{u"name"_s, name}}};
        co_await send(std::move(request));
    } catch (...) {
        throw UserError(tr("Unable to delete playlist. Please try again later."));
    }
}

QCoro::Task<> HttpService::playPlaylist(QString playlist, QString image)
{
    json::OrderedObject body;
    // The gallery is sent as an explicit null rather than left out.
    body.insert(u"gallery", QJsonValue(QJsonValue::Null))
        .insert(u"playlist", playlist)
        .insert(u"play_type", 2)
        .insert(u"image", image);
    co_await show(body.toJson(), tr("Unable to play playlist. Please try again later."));
}

QCoro::Task<> HttpService::stopPlaylist()
{
    try {
        co_await post(u"/stop"_s);
    } catch (const RequestError &error) {
        // The same status means the opposite of what it does in show(): here 500 is presented as
        // nothing being played.
        if (error.status() == 500)
            throw UserError(tr("Device is currently not playing. Please try again later."));
        throw UserError(tr("Unable to stop playlist. Please try again later."));
    }
}

// --- Log files ------------------------------------------------------------------------------

QCoro::Task<QStringList> HttpService::getLogList()
{
    Request request{.method = "GET", .path = u"/log/list"_s};
    const Answer answer = co_await send(std::move(request));
    QStringList names;
    // Accepts lists of several shapes: "a.log" and {"name":"b.log"} both give their names, and
    // other values give their JSON text. An object without a name yields an empty text and is left
    // out instead of failing the list.
    for (const QJsonValue &entry : json::parseArray(answer.body)) {
        QString name;
        if (entry.isString())
            name = entry.toString();
        else if (entry.isObject())
            name = entry.toObject().value(u"name").toVariant().toString();
        else
            name = QString::fromUtf8(json::encode(entry));
        if (!name.isEmpty())
            names.append(name);
    }
    co_return names;
}

QCoro::Task<QString> HttpService::getLogContent(QString fileName)
{
    const QByteArray bytes = co_await getLogBytes(fileName);
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next piece, as there is none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoding happens when the result becomes a QString above, so the error can be asked for
    // only after that. Without this check, broken bytes would show up as replacement characters.
    if (decoder.hasError())
        throw Error(u"The log file %1 is not valid UTF-8 text"_s.arg(fileName));
    co_return text;
}

QCoro::Task<QJsonObject> HttpService::getLogConfig()
{
    Request request{.method = "GET", .path = u"/log/config"_s};
    const Answer answer = co_await send(std::move(request));
    co_return json::parseObject(answer.body);
}

QCoro::Task<bool> HttpService::updateLogConfig(qint64 keepDays, bool logOn)
{
    json::OrderedObject body;
    body.insert(u"log_on", logOn).insert(u"log_keep_days", keepDays);
    try {
        Request request{.method = "PUT", .path = u"/log/config"_s, .jsonBody = body.toJson()};
        const Answer answer = co_await send(std::move(request));
        // Stricter than send(), which accepts any 2xx: a 204 gives false here. Failed requests
        // also give false, so the caller cannot tell why.
        co_return answer.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> HttpService::deleteAllLogs()
{
    try {
        Request request{.method = "DELETE", .path = u"/log"_s};
        const Answer answer = co_await send(std::move(request));
        // As in updateLogConfig(), only 200 counts and errors become false.
        co_return answer.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QByteArray> HttpService::getLogBytes(QString fileName, QPointer<Transfer> transfer)
{
    // The name is one path segment: "/", "?", "#" and "%" travel encoded, and the two dot
    // segments, which no encoding keeps from meaning a directory, are refused.
    if (fileName.isEmpty() || fileName == u"." || fileName == u"..")
        throw Error(u"Invalid log file name: \"%1\""_s.arg(fileName));
    // "app 1.log" is requested as /log/app%201.log. Log files have their own receive limit,
    // deadline and size limit; a file over the size limit fails as a whole rather than coming back
    // cut.
    Request request{.method = "GET",
                    .path = u"/log/"_s + QString::fromLatin1(QUrl::toPercentEncoding(fileName)),
                    .receiveLimit = logContentReceiveLimit,
                    .deadline = logContentDeadline,
                    .maxAnswerBytes = logContentLimit,
                    .transfer = transfer};
    const Answer answer = co_await send(std::move(request));
    co_return answer.body;
}

} // namespace quillora
