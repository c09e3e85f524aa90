// Playlist answers: the body of GET "/playlist/list" and of GET "/playlist" (one record), read
// as the playlist screens and the command-line tool read them, and written back as the editor
// saves a record it read.

#include "fuzz_target.h"

#include "models/picture_address.h"
#include "models/playlist.h"
#include "session/playlists_session.h"
#include "utils/errors.h"
#include "utils/json.h"

using namespace quillora;
using namespace Qt::StringLiterals;

namespace {

void readRecord(const QJsonObject &record)
{
    const Playlist read = Playlist::fromJson(record);
    PlaylistsSession::displayName(read);
    for (const PlaylistItem &item : read.items()) {
        playlist::formatDuration(item.shownDuration());
        picture_address::ofPath(u"192.168.1.20"_s, item.path());
    }
    // Saved unchanged, the list is the one read: every entry, pictures or not, in its place.
    const QJsonValue list = record.value(u"list");
    if (list.isArray())
        fuzz::check(playlist::listOf(read.items(), read.otherEntries()) == list.toArray(),
                    "an unchanged playlist is saved with the list it was read with");
    // What the editor sends back is JSON the frame can read, whatever the record held.
    const QByteArray wire = playlist::toWire(record).toJson();
    try {
        json::parseObject(wire);
    } catch (const Error &) {
        fuzz::check(false, "a playlist record is written as a JSON object");
    }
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
    try {
        for (const QJsonValue &entry : json::parseArray(body)) {
            if (entry.isObject())
                readRecord(entry.toObject());
        }
    } catch (const Error &) {
    }
    try {
        readRecord(json::parseObject(body));
    } catch (const Error &) {
    }
    return 0;
}
