// Album answers: the body of GET "/gallery/list" (the album list) and of GET "/gallery" (one page
// of an album's pictures), read as the album screens, the send screen and the command-line tool
// read them, down to the addresses the pictures are loaded from.

#include "fuzz_target.h"

#include "imaging/image_utils.h"
#include "models/picture_address.h"
#include "session/albums_state.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QUrl>

using namespace quillora;
using namespace Qt::StringLiterals;

namespace {

const QString host = u"192.168.1.20"_s;

/// A picture of an album is loaded from "/gallerys/{album}/{file}" on the frame, whatever the
/// names hold; a name that no address carries exactly has no address at all.
void checkAddress(const QString &album, const QString &file)
{
    if (!picture_address::isExactName(album) || !picture_address::isExactName(file)) {
        fuzz::check(picture_address::of(host, album, file).isEmpty(),
                    "a name without an exact address gives no address");
        return;
    }
    const QUrl url(picture_address::of(host, album, file), QUrl::StrictMode);
    fuzz::check(url.isValid(), "a picture address is a valid URL");
    fuzz::check(url.scheme() == u"http" && url.host() == host && url.port() == -1,
                "a picture address stays on the frame");
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    fuzz::check(segments.size() == 4 && segments[0].isEmpty() && segments[1] == u"gallerys",
                "album and file name are one segment each");
    fuzz::check(QUrl::fromPercentEncoding(segments[2].toLatin1()) == album &&
                    QUrl::fromPercentEncoding(segments[3].toLatin1()) == file,
                "the names come back from the address");
    fuzz::check(!url.hasQuery() && !url.hasFragment(), "no query or fragment from a name");
}

void readObject(const QJsonObject &record)
{
    // A picture record: its file name, how its thumbnail is turned, where it is loaded from.
    const QString name = AlbumsState::imageName(record);
    isLandscapeImage(name);
    const QString album = record.value(u"name").toString();
    checkAddress(album, name);
    checkAddress(AlbumsState::defaultAlbum(), name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    // The album list: an array of records.
    try {
        for (const QJsonValue &entry : json::parseArray(body)) {
            if (entry.isObject())
                readObject(entry.toObject());
        }
    } catch (const Error &) {
    }
    // A page of pictures: an object whose "data" lists them.
    try {
        const auto page = json::optionalArray(json::parseObject(body), u"data");
        if (page) {
            for (const QJsonValue &entry : *page) {
                if (entry.isObject())
                    readObject(entry.toObject());
            }
        }
    } catch (const Error &) {
    }
    return 0;
}
