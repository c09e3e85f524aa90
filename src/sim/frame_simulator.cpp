/*
 * Plays the part of a picture frame on a local HTTP server, so that client code can be run against
 * it and its requests checked strictly. The server hands a request to handle(), which calls
 * route(); that picks a handler by path and method, and the handler checks query, body and headers
 * before it touches the frame's state. A failed check throws a Refusal, which handle() turns into
 * an error answer and, when the request itself was malformed, also into an entry in the protocol
 * error list. Albums, playlists, logs, settings and the play state live in members shared by the
 * handlers and by the direct methods such as addPicture() or setBattery(), which change them
 * without a request. Most changes are announced with changed(). Whether the server can be reached
 * follows from two flags, Wi-Fi joined and asleep.
 */
#include "frame_simulator.h"

#include "sim/multipart_parser.h"
#include "sim/sample_pictures.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSize>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace quillora::sim {

namespace {

/// Why a request is refused. `protocol` marks requests whose bytes are wrong (the client's
/// fault, listed in protocolErrors()) as against refusals a frame makes of well-formed requests.
struct Refusal
{
    // Sent as the HTTP status of the answer.
    int status = 400;
    QString message{};
    // Decides only whether handle() records the message; the client gets an error answer either
    // way.
    bool protocol = false;
};

// Throws rather than returns, so a check can abandon a request from any depth below handle().
// Being noreturn, it also lets functions with a result end in this call without a return
// statement.
[[noreturn]] void protocolError(const QString &message)
{
    throw Refusal{400, message, true};
}

// For requests that are well formed but cannot be granted in the present state, such as a missing
// album or a busy screen. These do not count against the client in protocolErrors().
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{status, message, false};
}

QByteArray okBody()
{
    return json::OrderedObject().insert(u"status", u"ok"_s).toJson();
}

// The status is free of the body's "status":"error": firmwareUpdate() sends this body with HTTP
// 200.
HttpAnswer errorAnswer(int status, const QString &message)
{
    return HttpAnswer::json(
        json::OrderedObject().insert(u"status", u"error"_s).insert(u"message", message).toJson(),
        status);
}

/// Where the frame serves a picture of an album, and how a play command names it.
QString galleryPath(const QString &album, const QString &file)
{
    // The names go in as they are, without percent-encoding, so a path built here compares equal
    // to the one a client puts in a JSON body. Example: "default" and "a.jpg" give
    // "/gallerys/default/a.jpg".
    return u"/gallerys/"_s + album + u'/' + file;
}

// Written as explicit ASCII ranges, so the result does not depend on the locale, and a non-ASCII
// byte is not unreserved.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

/// The query's decoded values, which must be exactly `keys` in that order, every key and value
/// percent-encoded (only unreserved characters travel as they are).
QStringList expectQuery(const ReceivedRequest &request, std::initializer_list<QStringView> keys)
{
    // Works on the raw bytes, because after decoding one can no longer tell whether a character
    // was escaped. A space must arrive as %20: both a bare space and "+" are refused.
    for (const char c : request.rawQuery) {
        if (!isUnreserved(c) && c != '%' && c != '=' && c != '&')
            protocolError(u"query not percent-encoded (found '%1'): %2"_s.arg(
                QChar::fromLatin1(c), QString::fromLatin1(request.rawQuery)));
    }
    if (request.queryMalformed)
        protocolError(u"broken percent escape in query: "_s +
                      QString::fromLatin1(request.rawQuery));
    // The keys are compared as whole lists, so a missing, extra, repeated or swapped key fails in
    // one test. With an empty key list the request must have no parameters at all.
    QStringList expected;
    for (QStringView key : keys)
        expected.append(key.toString());
    QStringList got;
    QStringList values;
    for (const auto &[key, value] : request.query) {
        got.append(key);
        values.append(value);
    }
    if (got != expected)
        protocolError(u"expected query keys [%1] in this order, got [%2]"_s.arg(
            expected.join(u", "_s), got.join(u", "_s)));
    // The values stand in the order of the wanted keys and there are exactly as many, so callers
    // may index the list or take first() without checking its size.
    return values;
}

void expectNoBody(const ReceivedRequest &request)
{
    if (!request.body.isEmpty())
        protocolError(u"unexpected request body: "_s + QString::fromUtf8(request.body.left(100)));
}

// Accepts any layout of valid JSON; spacing and member order are judged later by
// expectExactBytes(). An array or a bare value at the top level is refused.
QJsonObject expectJsonObject(const ReceivedRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        protocolError(u"body is not a JSON object: "_s + QString::fromUtf8(request.body.left(200)));
    return document.object();
}

/// The body must be exactly these bytes: compact JSON with the members in the frame's order.
void expectExactBytes(const ReceivedRequest &request, const json::OrderedObject &canonical)
{
    // The caller rebuilds the body from the values it has just read, so a stray space, another
    // member order or a repeated key shows up as a byte difference even though the parsed values
    // are fine. Example: {"log_on": true,"log_keep_days":7} fails on the space after the first
    // colon.
    const QByteArray expected = canonical.toJson();
    if (request.body != expected)
        protocolError(u"expected body %1, got %2"_s.arg(QString::fromUtf8(expected),
                                                        QString::fromUtf8(request.body)));
}

/// Runs a strict read; a missing or wrong-typed member is the client's fault.
template <typename F> auto strictly(F read)
{
    // Turns a JsonError into a Refusal. handle() catches nothing but Refusal, so a json::require
    // call made outside this wrapper would let its exception escape from there.
    try {
        return read();
    } catch (const JsonError &error) {
        protocolError(error.message());
    }
}

// With `all` false the object may hold a subset of the allowed members. With it true they must all
// be there: the loop has already ruled out foreign names and an object holds each key once, so
// comparing the sizes is enough.
void expectKeys(const QJsonObject &object, const QStringList &allowed, bool all)
{
    for (const QString &key : object.keys()) {
        if (!allowed.contains(key))
            protocolError(u"unexpected member \"%1\""_s.arg(key));
    }
    if (all && object.size() != allowed.size())
        protocolError(u"expected the members [%1], got [%2]"_s.arg(allowed.join(u", "_s),
                                                                   object.keys().join(u", "_s)));
}

qint64 decimal(const QString &text, QStringView what)
{
    // The limit of 18 digits keeps the value below 10^18, well inside qint64, so the conversion
    // cannot overflow and the sum of two such values still fits. A sign is refused, which means
    // the result is never negative.
    static const QRegularExpression digits(u"^[0-9]{1,18}$"_s);
    if (!digits.match(text).hasMatch())
        protocolError(u"%1 is not a decimal integer: \"%2\""_s.arg(what, text));
    return text.toLongLong();
}

/// The media type a file part must carry for its name's extension; empty for extensions without
/// a registered type of interest (any type is then accepted).
QByteArray expectedContentType(const QString &fileName)
{
    // The text after the last dot, in lower case: "photo.JPG" gives "jpg", while "a.tar.gz" gives
    // "gz" and ends at the empty result below.
    const QString suffix = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    // Without a dot the suffix above is the whole name, so this test has to come before the
    // comparisons; otherwise a file simply called "png" would be taken for a picture.
    if (fileName.lastIndexOf(u'.') < 0)
        return "application/octet-stream";
    if (suffix == u"jpg" || suffix == u"jpeg")
        return "image/jpeg";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"gif")
        return "image/gif";
    if (suffix == u"webp")
        return "image/webp";
    if (suffix == u"bmp")
        return "image/bmp";
    if (suffix == u"bin")
        return "application/octet-stream";
    return {};
}

// Checks the header first, since the boundary that splits the body is taken from it, and turns a
// parser failure into a protocol error. The number of parts is left to the callers.
QList<MultipartPart> expectMultipart(const ReceivedRequest &request)
{
    const auto type = request.header("Content-Type");
    if (!type)
        protocolError(u"multipart body without Content-Type"_s);
    const auto boundary = multipartBoundary(*type);
    if (!boundary)
        protocolError(u"not a multipart/form-data content type: "_s + QString::fromLatin1(*type));
    try {
        return parseMultipart(request.body, *boundary);
    } catch (const MultipartError &error) {
        protocolError(u"malformed multipart body: "_s + QString::fromUtf8(error.what()));
    }
}

// Once this returns, part.fileName is set and not empty, which is what allows the upload handlers
// to dereference it without a test of their own.
void expectFilePart(const MultipartPart &part, const QByteArray &field)
{
    if (part.name != field)
        protocolError(u"expected the field \"%1\", got \"%2\""_s.arg(QString::fromLatin1(field),
                                                                     QString::fromUtf8(part.name)));
    if (!part.fileName || part.fileName->isEmpty())
        protocolError(u"file part \"%1\" without a file name"_s.arg(QString::fromLatin1(field)));
    const QByteArray expected = expectedContentType(*part.fileName);
    // A part must always state some type. Which one matters only if the extension is known:
    // "a.png" sent as image/jpeg fails, while "a.xyz" passes with any type that is not empty.
    if (part.contentType.isEmpty() || (!expected.isEmpty() && part.contentType != expected))
        protocolError(u"file \"%1\" sent as \"%2\", expected \"%3\""_s.arg(
            *part.fileName, QString::fromLatin1(part.contentType), QString::fromLatin1(expected)));
}

/// A file name the frame can store: one plain name, no directories.
void expectPlainFileName(const QString &name)
{
    // Names become path segments in galleryPath(), and show() splits such a path at its slashes
    // again, so a slash inside a name would make the picture impossible to find. Album names
    // created by request go through the same test.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." ||
        name == u"..")
        refuse(400, u"invalid file name \"%1\""_s.arg(name));
}

// Uses the table that checks uploads, so a picture goes out under the type its upload had to
// carry. Unknown extensions, for which an upload may state any type, are served as plain bytes.
QString pictureType(const QString &file)
{
    const QByteArray type = expectedContentType(file);
    return type.isEmpty() ? u"application/octet-stream"_s : QString::fromLatin1(type);
}

// Wall-clock time, so the busy period in show() shifts if the system clock is set while it runs.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

FrameSimulator::FrameSimulator(QObject *parent)
    : FrameSimulator(FrameIdentity(), parent)
{}

// The parameter is moved into m_identity, so everything after that must read m_identity and not
// `identity`. Members are initialised in the order of their declaration, which means m_identity
// has to be declared ahead of m_version.
FrameSimulator::FrameSimulator(FrameIdentity identity, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
    , m_server(std::make_unique<SimHttpServer>(
          [this](const ReceivedRequest &request) { return handle(request); }))
    , m_version(m_identity.version)
{
    // Needs m_identity, because the frame's initial name is copied from there.
    resetSettings();
    m_albums.append(Album{u"default"_s, {}});
}

FrameSimulator::~FrameSimulator() = default;

bool FrameSimulator::start()
{
    return m_server->start();
}

quint16 FrameSimulator::port() const
{
    return m_server->port();
}

// Host and port without a scheme. deviceInfo() reports this as sta_ip unless another address has
// been set to be reported.
QString FrameSimulator::address() const
{
    return u"127.0.0.1:"_s + QString::number(port());
}

QString FrameSimulator::baseUrl() const
{
    return u"http://"_s + address();
}

void FrameSimulator::setVersion(const QString &version)
{
    m_version = version;
    Q_EMIT changed();
}

// Values outside the range are clamped, so 130 becomes 100 and -5 becomes 0. A level under
// lowBatteryPercent makes restore() refuse.
void FrameSimulator::setBattery(int percent)
{
    m_battery = qBound(0, percent, 100);
    Q_EMIT changed();
}

// Added up from the stored pictures on each call, so there is no counter to keep in step when
// pictures are replaced or deleted. Log files are not counted. Storing does not consult this
// value, so the sum can exceed the total, and the result then stays at zero.
qint64 FrameSimulator::freeSize() const
{
    qint64 used = 0;
    for (const Album &album : m_albums) {
        for (const StoredPicture &picture : album.pictures)
            used += picture.bytes.size();
    }
    return qMax<qint64>(0, m_identity.totalSize - used);
}

// A frame that is asleep stays unreachable after joining; wake() is needed as well.
void FrameSimulator::joinWifi(const QString &ssid)
{
    m_wifiJoined = true;
    m_wifiSsid = ssid;
    updateReachability();
    Q_EMIT changed();
}

void FrameSimulator::leaveWifi()
{
    m_wifiJoined = false;
    m_wifiSsid.clear();
    updateReachability();
    Q_EMIT changed();
}

// Sets the play state directly: it does not check that the picture exists and neither looks at nor
// starts the busy period that show() keeps.
void FrameSimulator::showPicture(const QString &album, const QString &file)
{
    m_play = PlayState{0, galleryPath(album, file), {}, {}, 0};
    Q_EMIT changed();
}

// A sleeping frame cannot be reached, so it has to be woken through this call and not by a
// request. Without Wi-Fi it remains unreachable.
void FrameSimulator::wake()
{
    m_asleep = false;
    updateReachability();
    Q_EMIT changed();
}

// The one place where both flags are combined. Call it after changing either of them, or the
// server goes on with the old state.
void FrameSimulator::updateReachability()
{
    m_server->setReachable(m_wifiJoined && !m_asleep);
}

// The name comes from the identity and not from the defaults of Settings, so a restored frame has
// its first name again.
void FrameSimulator::resetSettings()
{
    m_settings = Settings();
    m_settings.name = m_identity.name;
}

QStringList FrameSimulator::albumNames() const
{
    QStringList names;
    for (const Album &album : m_albums)
        names.append(album.name);
    return names;
}

// Returns a list of its own, empty both for an empty album and for one that does not exist; use
// albumNames() to tell them apart.
QList<StoredPicture> FrameSimulator::pictures(const QString &album) const
{
    const Album *found = findAlbum(album);
    return found ? found->pictures : QList<StoredPicture>();
}

bool FrameSimulator::hasPicture(const QString &album, const QString &file) const
{
    const Album *found = findAlbum(album);
    if (!found)
        return false;
    return std::any_of(found->pictures.begin(), found->pictures.end(),
                       [&](const StoredPicture &picture) { return picture.name == file; });
}

void FrameSimulator::addAlbum(const QString &name)
{
    // An album that exists keeps its pictures; adding it again does not empty it.
    if (!findAlbum(name))
        m_albums.append(Album{name, {}});
    Q_EMIT changed();
}

void FrameSimulator::addPicture(const QString &album, const QString &file, const QByteArray &bytes)
{
    storePicture(album, file, bytes);
    Q_EMIT changed();
}

void FrameSimulator::addSamplePictures(const QString &album, int count)
{
    static const QColor colors[] = {QColor(0x3b, 0x6e, 0xa8), QColor(0xc0, 0x5a, 0x2b),
                                    QColor(0x4f, 0x8a, 0x3c), QColor(0x8e, 0x44, 0xad),
                                    QColor(0xd4, 0xa0, 0x17)};
    // Numbering goes on from the pictures already there. With 2 stored and a count of 2, n is 3
    // and then 4: sample_03_L.jpg in landscape with colour index 3, then sample_04.jpg upright
    // with index 4. A missing album counts as 0, and storePicture() creates it.
    const qsizetype start = pictures(album).size();
    for (int i = 0; i < count; ++i) {
        const qsizetype n = start + i + 1;
        const bool landscape = n % 3 == 0;
        const QString file = u"sample_"_s + QString::number(n).rightJustified(2, u'0') +
                             (landscape ? u"_L"_s : QString()) + u".jpg"_s;
        // One picture in three has width and height swapped, so a set of samples also holds
        // pictures that do not match the frame's own orientation.
        const QSize size = landscape ? QSize(m_identity.height, m_identity.width)
                                     : QSize(m_identity.width, m_identity.height);
        storePicture(album, file, makeSamplePicture(size, colors[n % std::size(colors)], file));
    }
    Q_EMIT changed();
}

// Stores without emitting changed(), so a caller adding several pictures can emit it once at the
// end. It creates a missing album, which suits the direct methods; the upload handlers look for
// the album first and answer 404, so a request never creates one this way.
void FrameSimulator::storePicture(const QString &album, const QString &file,
                                  const QByteArray &bytes)
{
    Album *target = findAlbum(album);
    if (!target) {
        m_albums.append(Album{album, {}});
        // Fetched only after the append, which may move the list's elements to new memory.
        target = &m_albums.last();
    }
    for (StoredPicture &picture : target->pictures) {
        if (picture.name == file) {
            // Replaces the bytes in place: the picture keeps its position in listings, and names
            // stay unique within the album.
            picture.bytes = bytes;
            return;
        }
    }
    target->pictures.append(StoredPicture{file, bytes});
}

// The pointer leads into m_albums and holds only until that list is changed. It is null if no
// album has the name, and the comparison is case-sensitive.
FrameSimulator::Album *FrameSimulator::findAlbum(const QString &name)
{
    for (Album &album : m_albums) {
        if (album.name == name)
            return &album;
    }
    return nullptr;
}

const FrameSimulator::Album *FrameSimulator::findAlbum(const QString &name) const
{
    // Reuses the loop above, which alters no album, and hands the result back as const.
    return const_cast<FrameSimulator *>(this)->findAlbum(name);
}

QList<QJsonObject> FrameSimulator::playlists() const
{
    return m_playlists;
}

// Takes the object as it is, without the checks of putPlaylist(). If two playlists share a name,
// findPlaylist() returns the one added first.
void FrameSimulator::addPlaylist(const QJsonObject &playlist)
{
    m_playlists.append(playlist);
    Q_EMIT changed();
}

// Gives an index and not a pointer, because callers replace or remove the entry by position. A
// playlist whose name is missing or not a string counts as having the empty name.
qsizetype FrameSimulator::findPlaylist(const QString &name) const
{
    for (qsizetype i = 0; i < m_playlists.size(); ++i) {
        if (m_playlists.at(i).value(u"name").toString() == name)
            return i;
    }
    return -1;
}

void FrameSimulator::addLogFile(const QString &name, const QByteArray &content)
{
    // Adding a name again replaces its content, so logContent() can stop at the first match.
    for (LogFile &file : m_logFiles) {
        if (file.name == name) {
            file.content = content;
            return;
        }
    }
    m_logFiles.append(LogFile{name, content});
}

QStringList FrameSimulator::logFileNames() const
{
    QStringList names;
    for (const LogFile &file : m_logFiles)
        names.append(file.name);
    return names;
}

void FrameSimulator::setLogConfig(bool logOn, qint64 keepDays)
{
    m_logOn = logOn;
    m_logKeepDays = keepDays;
}

void FrameSimulator::setFault(const QString &path, Fault fault)
{
    m_server->setFault(path, std::move(fault));
}

void FrameSimulator::clearFaults()
{
    m_server->clearFaults();
}

// A reference to the server's own list, so it grows with further requests and is emptied by
// clearRequests(). Copy it to keep a snapshot.
const QList<ReceivedRequest> &FrameSimulator::requests() const
{
    return m_server->requests();
}

ReceivedRequest FrameSimulator::lastRequest(const QString &path) const
{
    const QList<ReceivedRequest> &all = m_server->requests();
    // Searches from the newest entry backwards. If the path was never requested the result is a
    // default-constructed request, and not an error.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return {};
}

void FrameSimulator::clearRequests()
{
    m_server->clearRequests();
    // Both records are emptied together, so the errors left afterwards belong to requests that are
    // still listed.
    m_protocolErrors.clear();
}

// --- Requests -------------------------------------------------------------------------------

HttpAnswer FrameSimulator::handle(const ReceivedRequest &request)
{
    // The single catch for what the handlers throw. Handlers make their checks before changing
    // state, so a refused request leaves the frame as it was.
    try {
        return route(request);
    } catch (const Refusal &refusal) {
        if (refusal.protocol)
            m_protocolErrors.append(QString::fromLatin1(request.method) + u' ' + request.path +
                                    u": "_s + refusal.message);
        return errorAnswer(refusal.status, refusal.message);
    }
}

HttpAnswer FrameSimulator::route(const ReceivedRequest &request)
{
    const QStringList &s = request.segments;
    const QByteArray &method = request.method;
    // Matches the whole path, including the number of segments, so "gallery" and "gallery/list"
    // cannot be confused whatever the order of the tests below.
    const auto is = [&](std::initializer_list<QStringView> path) {
        if (s.size() != qsizetype(path.size()))
            return false;
        qsizetype i = 0;
        for (QStringView part : path) {
            if (s.at(i++) != part)
                return false;
        }
        return true;
    };
    // A wrong method on a known path is a protocol error, unlike an unknown path, which ends in a
    // plain 404 at the bottom.
    const auto expectMethod = [&](const char *wanted) {
        if (method != wanted)
            throw Refusal{405, u"method %1 not allowed"_s.arg(QString::fromLatin1(method)), true};
    };

    // Pictures are fetched by a plain client without the REST client's headers.
    if (s.size() == 3 && s.at(0) == u"gallerys") {
        expectMethod("GET");
        expectQuery(request, {});
        return picture(s.at(1), s.at(2));
    }

    // Multipart requests carry a boundary in their Content-Type, so expectMultipart() checks the
    // header for them. All other routes from here on need exactly "application/json", GET requests
    // included; an absent header fails too, as does one with a charset added. This comes before
    // the path is matched, so an unknown path with the wrong header gives 400 and not 404.
    const bool multipartRoute =
        is({u"update"}) || is({u"upload"}) || is({u"image", u"uploadMulti"});
    if (!multipartRoute && request.header("Content-Type") != "application/json")
        protocolError(u"expected the header Content-Type: application/json, got \"%1\""_s.arg(
            QString::fromLatin1(request.header("Content-Type").value_or("(none)"))));

    if (is({u"deviceInfo"})) {
        expectMethod("GET");
        expectQuery(request, {});
        return deviceInfo();
    }
    if (is({u"whistle"})) {
        expectMethod("GET");
        expectQuery(request, {});
        return HttpAnswer::json(okBody());
    }
    if (is({u"sleep"})) {
        expectMethod("POST");
        expectQuery(request, {});
        expectNoBody(request);
        HttpAnswer answer = HttpAnswer::json(okBody());
        // Falling asleep makes the server unreachable, so it waits until the client has its
        // answer. Done directly here, it would cut off the frame while the reply is still owed.
        answer.afterAnswer = [this] {
            m_asleep = true;
            updateReachability();
            Q_EMIT wentToSleep();
            Q_EMIT changed();
        };
        return answer;
    }
    if (is({u"clearScreen"})) {
        expectMethod("POST");
        expectQuery(request, {});
        expectNoBody(request);
        // Drops the picture and any running slideshow or playlist. A busy period begun by show()
        // goes on.
        m_play = PlayState();
        Q_EMIT changed();
        return HttpAnswer::json(okBody());
    }
    if (is({u"settings"})) {
        expectMethod("POST");
        expectQuery(request, {});
        return writeSettings(request);
    }
    if (is({u"restore"})) {
        expectMethod("POST");
        expectQuery(request, {});
        expectNoBody(request);
        return restore();
    }
    if (is({u"update"})) {
        expectMethod("POST");
        expectQuery(request, {});
        return firmwareUpdate(request);
    }
    if (is({u"upload"})) {
        expectMethod("POST");
        return upload(request);
    }
    if (is({u"image", u"uploadMulti"})) {
        expectMethod("POST");
        return uploadMulti(request);
    }
    if (is({u"image", u"delete"})) {
        expectMethod("POST");
        return deleteImage(request);
    }
    if (is({u"gallery", u"list"})) {
        expectMethod("GET");
        expectQuery(request, {});
        return galleryList();
    }
    // One path serves three actions. GET and PUT are taken out first, so expectMethod() lets
    // DELETE through and answers 405 to the rest. The handlers check the query themselves, as each
    // wants different keys.
    if (is({u"gallery"})) {
        if (method == "GET")
            return galleryImages(request);
        if (method == "PUT")
            return createGallery(request);
        expectMethod("DELETE");
        return deleteGallery(request);
    }
    if (is({u"show"})) {
        expectMethod("POST");
        expectQuery(request, {});
        return show(request);
    }
    if (is({u"stop"})) {
        expectMethod("POST");
        expectQuery(request, {});
        expectNoBody(request);
        return stop();
    }
    if (is({u"playlist", u"list"})) {
        expectMethod("GET");
        expectQuery(request, {});
        return playlistList();
    }
    if (is({u"playlist"})) {
        if (method == "GET")
            return getPlaylist(request);
        if (method == "PUT")
            return putPlaylist(request);
        expectMethod("DELETE");
        return deletePlaylist(request);
    }
    if (is({u"log", u"list"})) {
        expectMethod("GET");
        expectQuery(request, {});
        return logList();
    }
    if (is({u"log", u"config"})) {
        expectQuery(request, {});
        if (method == "GET")
            return logConfig();
        expectMethod("PUT");
        return putLogConfig(request);
    }
    if (is({u"log"})) {
        expectMethod("DELETE");
        expectQuery(request, {});
        expectNoBody(request);
        m_logFiles.clear();
        return HttpAnswer::json(okBody());
    }
    // Has to follow the tests for log/list and log/config, which have two segments as well and
    // would otherwise be read as log file names.
    if (s.size() == 2 && s.at(0) == u"log") {
        expectMethod("GET");
        expectQuery(request, {});
        return logContent(s.at(1));
    }
    refuse(404, u"no such path: "_s + request.path);
}

HttpAnswer FrameSimulator::deviceInfo() const
{
    // Seconds since the epoch, and 0 when a single picture is shown. At 1700000000000 ms with a
    // duration of 300 the result is 1700000300. It is worked out from the moment of the request,
    // so it moves on with each query instead of counting down to a fixed change.
    const qint64 nextTime =
        m_play.type == 0 ? 0 : nowMs() / 1000 + qMax<qint64>(m_play.duration, 0);
    json::OrderedObject info;
    info.insert(u"name", m_settings.name)
        .insert(u"bt_mac", m_identity.btMac)
        .insert(u"version", m_version)
        .insert(u"type", m_identity.deviceType)
        .insert(u"sn", m_identity.serialNumber)
        .insert(u"board_model", m_identity.boardModel)
        .insert(u"screen_model", m_identity.screenModel)
        .insert(u"battery", qint64(m_battery))
        .insert(u"fs_ready", true)
        .insert(u"total_size", m_identity.totalSize)
        .insert(u"free_size", freeSize())
        .insert(u"max_idle", m_settings.maxIdle)
        .insert(u"idx_wake_sens", m_settings.wakeSensitivity)
        .insert(u"sleep_duration", m_settings.sleepDuration)
        .insert(u"width", qint64(m_identity.width))
        .insert(u"height", qint64(m_identity.height))
        .insert(u"sta_rssi", qint64(m_rssi))
        .insert(u"sta_ssid", m_wifiSsid)
        .insert(u"sta_ip", m_reportedAddress.value_or(address()))
        .insert(u"image", m_play.image)
        .insert(u"next_time", nextTime)
        .insert(u"gallery", m_play.gallery)
        .insert(u"playlist", m_play.playlist)
        .insert(u"play_type", m_play.type)
        .insert(u"play_duration", m_play.duration);
    // These four members are left out altogether when the flag is off, so a client can be tried
    // with an answer that lacks them.
    if (m_reportsOptionalSettings) {
        info.insert(u"beep_on", m_settings.beepOn)
            .insert(u"silence_on", m_settings.silenceOn)
            .insert(u"silence_begin", m_settings.silenceBegin)
            .insert(u"silence_end", m_settings.silenceEnd);
    }
    return HttpAnswer::json(info.toJson());
}

HttpAnswer FrameSimulator::writeSettings(const ReceivedRequest &request)
{
    // Serves both as the list of allowed members and as the order they must have in the body. A
    // new setting needs a place here and a branch in the loop below; without a branch it would be
    // stored as the sleep duration.
    static const QStringList order = {u"name"_s,           u"max_idle"_s,   u"idx_wake_sens"_s,
                                      u"sleep_duration"_s, u"beep_on"_s,    u"silence_on"_s,
                                      u"silence_begin"_s,  u"silence_end"_s};
    // Two digits each, from 00:00 to 23:59; "7:30" and "24:00" are refused. Begin and end are not
    // compared, so a quiet time may run past midnight.
    static const QRegularExpression timeOfDay(u"^([01][0-9]|2[0-3]):[0-5][0-9]$"_s);
    const QJsonObject body = expectJsonObject(request);
    if (body.isEmpty())
        protocolError(u"empty settings"_s);
    expectKeys(body, order, false);

    // Changes go into a copy that replaces m_settings only after the last check, so a request with
    // one bad value changes nothing.
    Settings next = m_settings;
    json::OrderedObject canonical;
    // Walks the fixed order and not the body's, so `canonical` comes out as the frame wants it. A
    // body of {"max_idle":300,"name":"A"} reads without trouble but fails the byte comparison,
    // because name has to come first.
    for (const QString &key : order) {
        if (!body.contains(key))
            continue;
        if (key == u"name") {
            next.name = strictly([&] { return json::requireString(body, key); });
            canonical.insert(key, next.name);
        } else if (key == u"beep_on" || key == u"silence_on") {
            const bool value = strictly([&] { return json::requireBool(body, key); });
            (key == u"beep_on" ? next.beepOn : next.silenceOn) = value;
            canonical.insert(key, value);
        } else if (key == u"silence_begin" || key == u"silence_end") {
            const QString value = strictly([&] { return json::requireString(body, key); });
            if (!timeOfDay.match(value).hasMatch())
                protocolError(u"\"%1\" is not a time of day HH:MM: \"%2\""_s.arg(key, value));
            (key == u"silence_begin" ? next.silenceBegin : next.silenceEnd) = value;
            canonical.insert(key, value);
        } else {
            const qint64 value = strictly([&] { return json::requireInt(body, key); });
            // -1 is "never" for the idle time; nothing else is below zero.
            if (value < 0 && !(key == u"max_idle" && value == -1))
                protocolError(u"\"%1\" is negative"_s.arg(key));
            if (key == u"max_idle")
                next.maxIdle = value;
            else if (key == u"idx_wake_sens")
                next.wakeSensitivity = value;
            else
                next.sleepDuration = value;
            canonical.insert(key, value);
        }
    }
    expectExactBytes(request, canonical);
    // Looks at the name only if it was sent. The limit counts UTF-8 bytes, so "é" takes two.
    // Trimming serves just to detect a blank name; surrounding spaces are stored as sent.
    if (body.contains(u"name") &&
        (next.name.trimmed().isEmpty() || next.name.toUtf8().size() > maxNameBytes))
        refuse(400, u"name must be 1 to %1 bytes"_s.arg(maxNameBytes));

    m_settings = next;
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::restore()
{
    // Tested before anything is erased, so a refusal leaves all data in place.
    if (m_battery < lowBatteryPercent)
        refuse(500, u"battery too low to erase"_s);
    // Back to a single empty album, as the constructor sets it up. Firmware version, battery level
    // and Wi-Fi state are not part of the reset.
    m_albums = {Album{u"default"_s, {}}};
    m_playlists.clear();
    m_logFiles.clear();
    m_play = PlayState();
    m_logOn = false;
    m_logKeepDays = 7;
    resetSettings();
    HttpAnswer answer = HttpAnswer::json(okBody());
    // The data is already reset at this point; only the signals wait until the client has been
    // answered.
    answer.afterAnswer = [this] {
        Q_EMIT restored();
        Q_EMIT changed();
    };
    return answer;
}

HttpAnswer FrameSimulator::firmwareUpdate(const ReceivedRequest &request)
{
    const QList<MultipartPart> parts = expectMultipart(request);
    if (parts.size() != 1)
        protocolError(u"expected one firmware part, got %1"_s.arg(parts.size()));
    const MultipartPart &part = parts.first();
    expectFilePart(part, "update");
    // Because the name must end in .bin, expectFilePart() has also made sure that the part was
    // sent as application/octet-stream.
    if (*part.fileName != u"firmware.bin")
        protocolError(u"expected the file name \"firmware.bin\", got \"%1\""_s.arg(*part.fileName));
    // Returned and not thrown, since this failure travels with HTTP 200: the client has to read
    // the body to notice it. Nothing is recorded as a protocol error, and the last firmware is
    // kept.
    if (part.body.isEmpty())
        return errorAnswer(200, u"empty firmware"_s);
    m_lastFirmware = part.body;
    HttpAnswer answer = HttpAnswer::json(okBody());
    // The callback runs when `parts` no longer exists, so it carries its own copy of the firmware.
    // Until then deviceInfo() goes on reporting the old version, and it does so afterwards too if
    // no new version has been set.
    answer.afterAnswer = [this, firmware = part.body] {
        if (!m_versionAfterUpdate.isEmpty())
            m_version = m_versionAfterUpdate;
        Q_EMIT firmwareUploaded(firmware);
        Q_EMIT changed();
    };
    return answer;
}

HttpAnswer FrameSimulator::upload(const ReceivedRequest &request)
{
    // The positions used below follow this key order: 0 is the file name, 1 is show_now, 2 is the
    // album.
    const QStringList query = expectQuery(request, {u"filename", u"show_now", u"gallery"});
    const QString &fileName = query.at(0);
    const QString &gallery = query.at(2);
    if (query.at(1) != u"1" && query.at(1) != u"0")
        protocolError(u"show_now must be 0 or 1, got \"%1\""_s.arg(query.at(1)));
    const QList<MultipartPart> parts = expectMultipart(request);
    if (parts.size() != 1)
        protocolError(u"expected one file part, got %1"_s.arg(parts.size()));
    expectFilePart(parts.first(), "file");
    if (*parts.first().fileName != fileName)
        protocolError(u"the part's file name \"%1\" differs from the query's \"%2\""_s.arg(
            *parts.first().fileName, fileName));
    // From here on the request counts as well formed, so the remaining failures are refusals and
    // do not enter the protocol error list.
    expectPlainFileName(fileName);
    if (!findAlbum(gallery))
        refuse(404, u"no album \"%1\""_s.arg(gallery));

    storePicture(gallery, fileName, parts.first().body);
    const QString path = galleryPath(gallery, fileName);
    // Showing the picture at once ends a running slideshow or playlist. Unlike show(), it neither
    // respects nor starts a busy period.
    if (query.at(1) == u"1")
        m_play = PlayState{0, path, {}, {}, 0};
    Q_EMIT changed();
    return HttpAnswer::json(
        json::OrderedObject().insert(u"status", u"ok"_s).insert(u"path", path).toJson());
}

HttpAnswer FrameSimulator::uploadMulti(const ReceivedRequest &request)
{
    const QString gallery = expectQuery(request, {u"gallery"}).first();
    const QList<MultipartPart> parts = expectMultipart(request);
    // All parts are checked before the first is stored, so one bad part means that none of the
    // batch is kept.
    for (const MultipartPart &part : parts) {
        expectFilePart(part, "image");
        expectPlainFileName(*part.fileName);
    }
    if (!findAlbum(gallery))
        refuse(404, u"no album \"%1\""_s.arg(gallery));
    json::OrderedArray files;
    for (const MultipartPart &part : parts) {
        storePicture(gallery, *part.fileName, part.body);
        files.append(QJsonValue(*part.fileName));
    }
    Q_EMIT changed();
    return HttpAnswer::json(json::OrderedObject()
                                .insert(u"status", u"ok"_s)
                                .insert(u"count", qint64(parts.size()))
                                .insert(u"files", files)
                                .toJson());
}

HttpAnswer FrameSimulator::galleryList() const
{
    json::OrderedArray list;
    for (const Album &album : m_albums)
        list.append(json::OrderedObject()
                        .insert(u"name", album.name)
                        .insert(u"count", qint64(album.pictures.size())));
    return HttpAnswer::json(list.toJson());
}

HttpAnswer FrameSimulator::galleryImages(const ReceivedRequest &request) const
{
    expectNoBody(request);
    const QStringList query =
        expectQuery(request, {u"gallery_name", u"offset", u"limit", u"show_full_path", u"full"});
    const qint64 offset = decimal(query.at(1), u"offset");
    const qint64 limit = decimal(query.at(2), u"limit");
    if (query.at(3) != u"false" && query.at(3) != u"true")
        protocolError(u"show_full_path must be true or false, got \"%1\""_s.arg(query.at(3)));
    if (query.at(4) != u"1")
        protocolError(u"full must be 1, got \"%1\""_s.arg(query.at(4)));
    const Album *album = findAlbum(query.at(0));
    if (!album)
        refuse(404, u"no album \"%1\""_s.arg(query.at(0)));

    json::OrderedArray data;
    const qint64 total = album->pictures.size();
    // With offset 2, limit 2 and five pictures, entries 2 and 3 are returned. An offset past the
    // end or a limit of 0 gives an empty list. The sum cannot overflow, because decimal() keeps
    // both numbers below 10^18.
    for (qint64 i = offset; i < total && i < offset + limit; ++i) {
        const StoredPicture &picture = album->pictures.at(i);
        const QString name =
            query.at(3) == u"true" ? galleryPath(album->name, picture.name) : picture.name;
        data.append(json::OrderedObject()
                        .insert(u"name", name)
                        .insert(u"size", qint64(picture.bytes.size())));
    }
    // The total is the album's full size and not the size of this page, so a client can tell when
    // it has fetched everything.
    return HttpAnswer::json(
        json::OrderedObject().insert(u"data", data).insert(u"total", total).toJson());
}

HttpAnswer FrameSimulator::createGallery(const ReceivedRequest &request)
{
    expectNoBody(request);
    const QString name = expectQuery(request, {u"name"}).first();
    expectPlainFileName(name);
    if (findAlbum(name))
        refuse(409, u"album \"%1\" exists"_s.arg(name));
    m_albums.append(Album{name, {}});
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::deleteGallery(const ReceivedRequest &request)
{
    expectNoBody(request);
    const QString name = expectQuery(request, {u"name"}).first();
    if (!findAlbum(name))
        refuse(404, u"no album \"%1\""_s.arg(name));
    m_albums.removeIf([&](const Album &album) { return album.name == name; });
    // Only a slideshow (type 1) of this very album is ended. A single picture or a playlist keeps
    // its play state.
    if (m_play.type == 1 && m_play.gallery == name)
        m_play = PlayState();
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::deleteImage(const ReceivedRequest &request)
{
    expectNoBody(request);
    const QStringList query = expectQuery(request, {u"image", u"gallery"});
    Album *album = findAlbum(query.at(1));
    if (!album || !hasPicture(query.at(1), query.at(0)))
        refuse(404, u"no picture \"%1\" in \"%2\""_s.arg(query.at(0), query.at(1)));
    album->pictures.removeIf(
        [&](const StoredPicture &picture) { return picture.name == query.at(0); });
    // Clears only the picture path, so a running slideshow or playlist keeps its type, names and
    // duration.
    if (m_play.image == galleryPath(query.at(1), query.at(0)))
        m_play.image.clear();
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::show(const ReceivedRequest &request)
{
    const QJsonObject body = expectJsonObject(request);
    // The type is read first because it decides which members must be present and in what order.
    // Each branch rebuilds its own canonical body for the comparison after the chain.
    const qint64 playType = strictly([&] { return json::requireInt(body, u"play_type"); });
    json::OrderedObject canonical;
    PlayState next;
    // `next` is filled in while checking and becomes m_play at the very end, so a refused command
    // leaves the current picture alone.
    next.type = playType;
    if (playType == 0) {
        expectKeys(body, {u"image"_s, u"play_type"_s}, true);
        next.image = strictly([&] { return json::requireString(body, u"image"); });
        canonical.insert(u"image", next.image).insert(u"play_type", playType);
    } else if (playType == 1) {
        expectKeys(body, {u"gallery"_s, u"duration"_s, u"play_type"_s, u"image"_s}, true);
        next.gallery = strictly([&] { return json::requireString(body, u"gallery"); });
        next.duration = strictly([&] { return json::requireInt(body, u"duration"); });
        const QString image = strictly([&] { return json::requireString(body, u"image"); });
        canonical.insert(u"gallery", next.gallery)
            .insert(u"duration", next.duration)
            .insert(u"play_type", playType)
            .insert(u"image", image);
        if (next.duration <= 0)
            protocolError(u"duration must be positive"_s);
        // In a slideshow the client sends the bare file name, unlike the full path of type 0.
        // "default" with "a.jpg" becomes "/gallerys/default/a.jpg", so both types can share the
        // lookup below. An empty image gives a path ending in a slash, which the pattern does not
        // match, and so a 404.
        next.image = galleryPath(next.gallery, image);
    } else if (playType == 2) {
        expectKeys(body, {u"gallery"_s, u"playlist"_s, u"play_type"_s, u"image"_s}, true);
        // The member has to be present and null; expectKeys() above has already refused a body
        // that leaves it out.
        if (!body.value(u"gallery").isNull())
            protocolError(u"\"gallery\" must be null when playing a playlist"_s);
        next.playlist = strictly([&] { return json::requireString(body, u"playlist"); });
        next.image = strictly([&] { return json::requireString(body, u"image"); });
        canonical.insert(u"gallery", QJsonValue(QJsonValue::Null))
            .insert(u"playlist", next.playlist)
            .insert(u"play_type", playType)
            .insert(u"image", next.image);
    } else {
        protocolError(u"unknown play_type %1"_s.arg(playType));
    }
    expectExactBytes(request, canonical);

    // Comes after the format checks and before the lookups: a malformed command is reported even
    // while the screen is busy, but a missing picture gets this 500 until the period is over.
    if (m_forcedBusy || nowMs() < m_busyUntilMs)
        refuse(500, u"playing"_s);

    // Exactly one album and one file segment, neither of them empty. The captures go straight into
    // hasPicture(), which compares them with the stored names.
    static const QRegularExpression picturePath(u"^/gallerys/([^/]+)/([^/]+)$"_s);
    if (playType == 0 || playType == 1) {
        const auto match = picturePath.match(next.image);
        if (!match.hasMatch() || !hasPicture(match.captured(1), match.captured(2)))
            refuse(404, u"no picture %1"_s.arg(next.image));
    } else if (findPlaylist(next.playlist) < 0) {
        // For a playlist only its name is looked up. The starting picture must not be empty, but
        // it is not searched for in the albums.
        refuse(404, u"no playlist \"%1\""_s.arg(next.playlist));
    } else if (next.image.isEmpty()) {
        refuse(400, u"no picture to start the playlist with"_s);
    }

    m_play = next;
    // With a refresh count of 15000 and a start at 1000000 ms, commands are refused through
    // 1014999 and accepted from 1015000. A count of 0 means the screen is never busy by time.
    // Refused commands do not prolong the period.
    m_busyUntilMs = nowMs() + m_refreshTime.count();
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::stop()
{
    // A single picture is not something that plays, so stopping twice answers 500 the second time.
    if (m_play.type != 1 && m_play.type != 2)
        refuse(500, u"not playing"_s);
    // Cleared field by field to keep m_play.image: the picture last set stays on show as type 0.
    // clearScreen is the request that removes it.
    m_play.type = 0;
    m_play.gallery.clear();
    m_play.playlist.clear();
    m_play.duration = 0;
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::playlistList() const
{
    QJsonArray list;
    for (const QJsonObject &playlist : m_playlists)
        list.append(playlist);
    // Members come out in the order QJsonObject keeps, which need not be the order putPlaylist()
    // demands of a client.
    return HttpAnswer::json(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

HttpAnswer FrameSimulator::getPlaylist(const ReceivedRequest &request) const
{
    expectNoBody(request);
    const QString name = expectQuery(request, {u"name"}).first();
    const qsizetype index = findPlaylist(name);
    if (index < 0)
        refuse(404, u"no playlist \"%1\""_s.arg(name));
    return HttpAnswer::json(QJsonDocument(m_playlists.at(index)).toJson(QJsonDocument::Compact));
}

HttpAnswer FrameSimulator::putPlaylist(const ReceivedRequest &request)
{
    // Without a query the body is a new playlist. With ?name=X it replaces the playlist X, and the
    // name in the body may differ, which renames it.
    const bool create = request.rawQuery.isEmpty();
    const QString target = create ? QString() : expectQuery(request, {u"name"}).first();
    const QJsonObject body = expectJsonObject(request);

    // The frame's order: name, type, time_offset, list; items: name, duration; then the rest.
    const QString name = strictly([&] { return json::requireString(body, u"name"); });
    const QString type = strictly([&] { return json::requireString(body, u"type"); });
    const qint64 offset = strictly([&] { return json::requireInt(body, u"time_offset"); });
    const QJsonArray list = strictly([&] { return json::requireArray(body, u"list"); });
    // Known members are put in their fixed order and unknown ones follow as QJsonObject iterates
    // them, so extra data from the client is accepted and kept. The item duration is optional but
    // must be an integer where present.
    json::OrderedArray items;
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            protocolError(u"a playlist item is %1, not an object"_s.arg(json::typeName(entry)));
        const QJsonObject item = entry.toObject();
        json::OrderedObject ordered;
        ordered.insert(u"name", strictly([&] { return json::requireString(item, u"name"); }));
        if (item.contains(u"duration"))
            ordered.insert(u"duration",
                           strictly([&] { return json::requireInt(item, u"duration"); }));
        for (auto it = item.begin(); it != item.end(); ++it) {
            if (it.key() != u"name" && it.key() != u"duration")
                ordered.insert(it.key(), it.value());
        }
        items.append(ordered);
    }
    json::OrderedObject canonical;
    canonical.insert(u"name", name)
        .insert(u"type", type)
        .insert(u"time_offset", offset)
        .insert(u"list", items);
    // The top level is treated like the items: anything beyond the four known members is appended
    // unchanged, in iteration order.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != u"name" && it.key() != u"type" && it.key() != u"time_offset" &&
            it.key() != u"list")
            canonical.insert(it.key(), it.value());
    }
    expectExactBytes(request, canonical);
    if (name.isEmpty())
        refuse(400, u"a playlist needs a name"_s);

    if (create) {
        if (findPlaylist(name) >= 0)
            refuse(409, u"playlist \"%1\" exists"_s.arg(name));
        m_playlists.append(body);
    } else {
        const qsizetype index = findPlaylist(target);
        if (index < 0)
            refuse(404, u"no playlist \"%1\""_s.arg(target));
        const qsizetype clash = findPlaylist(name);
        // Finding the entry itself is no clash. Saving "A" under its own name gives clash == index
        // and passes; renaming "A" at 0 to an existing "B" at 1 gives 1 against 0 and is refused.
        if (clash >= 0 && clash != index)
            refuse(409, u"playlist \"%1\" exists"_s.arg(name));
        // Replaced in place, so the playlist keeps its position in the list.
        m_playlists[index] = body;
    }
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::deletePlaylist(const ReceivedRequest &request)
{
    expectNoBody(request);
    const QString name = expectQuery(request, {u"name"}).first();
    const qsizetype index = findPlaylist(name);
    if (index < 0)
        refuse(404, u"no playlist \"%1\""_s.arg(name));
    m_playlists.removeAt(index);
    // Playback is ended only if it is this playlist that plays; a slideshow or a single picture
    // goes on.
    if (m_play.type == 2 && m_play.playlist == name)
        m_play = PlayState();
    Q_EMIT changed();
    return HttpAnswer::json(okBody());
}

HttpAnswer FrameSimulator::logList() const
{
    json::OrderedArray list;
    for (const LogFile &file : m_logFiles)
        list.append(json::OrderedObject()
                        .insert(u"name", file.name)
                        .insert(u"size", qint64(file.content.size())));
    return HttpAnswer::json(list.toJson());
}

HttpAnswer FrameSimulator::logConfig() const
{
    return HttpAnswer::json(json::OrderedObject()
                                .insert(u"log_on", m_logOn)
                                .insert(u"log_keep_days", m_logKeepDays)
                                .toJson());
}

HttpAnswer FrameSimulator::putLogConfig(const ReceivedRequest &request)
{
    const QJsonObject body = expectJsonObject(request);
    expectKeys(body, {u"log_on"_s, u"log_keep_days"_s}, true);
    const bool logOn = strictly([&] { return json::requireBool(body, u"log_on"); });
    const qint64 keepDays = strictly([&] { return json::requireInt(body, u"log_keep_days"); });
    // The order is log_on, then log_keep_days. The comparison comes before the sign check, so a
    // body that is wrong in both ways is reported for its bytes.
    expectExactBytes(
        request, json::OrderedObject().insert(u"log_on", logOn).insert(u"log_keep_days", keepDays));
    // Zero is accepted. Both values are assigned only after this last check, so they change
    // together or not at all.
    if (keepDays < 0)
        protocolError(u"log_keep_days is negative"_s);
    m_logOn = logOn;
    m_logKeepDays = keepDays;
    return HttpAnswer::json(okBody());
}

// The name is a path segment and is only compared with the stored log names, so nothing is read
// from disk.
HttpAnswer FrameSimulator::logContent(const QString &name) const
{
    for (const LogFile &file : m_logFiles) {
        if (file.name == name) {
            HttpAnswer answer;
            answer.contentType = "text/plain; charset=utf-8";
            answer.body = file.content;
            return answer;
        }
    }
    refuse(404, u"no log file \"%1\""_s.arg(name));
}

HttpAnswer FrameSimulator::picture(const QString &album, const QString &file) const
{
    if (const Album *found = findAlbum(album)) {
        for (const StoredPicture &stored : found->pictures) {
            if (stored.name == file) {
                HttpAnswer answer;
                // Judged by the file's extension and not by its bytes: JPEG data stored as "a.png"
                // goes out as image/png.
                answer.contentType = pictureType(file).toLatin1();
                answer.body = stored.bytes;
                return answer;
            }
        }
    }
    // An unknown album and an unknown file in a known album end here alike, with the same 404.
    refuse(404, u"no picture /gallerys/%1/%2"_s.arg(album, file));
}

} // namespace quillora::sim
