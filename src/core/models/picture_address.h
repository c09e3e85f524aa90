#pragma once

#include <QString>

namespace quillora {

/// Where the frame serves the pictures of its albums: "http://" + its address + "/gallerys/" +
/// album + "/" + file. The album and the file name are each percent-encoded as one path segment,
/// so a name with a space, "#", "?", "%", "&", "/" or non-ASCII letters loads its own picture and
/// never reaches another path. The address is also the picture loader's cache key and a tile's
/// identity, so one picture has one address everywhere.
namespace picture_address {

/// Whether the frame's name of an album or a picture can be carried exactly as one segment of an
/// address: not empty, not "." or "..", without a "/", and whole text (no lone surrogate, which
/// would be sent as another name). Other names have no address: their pictures are failed tiles
/// in the window and skipped with a message by the tool.
bool isExactName(const QString &name);

/// The address of `file` in `album` on the frame at `host` (its WiFi address, host[:port]);
/// empty when either name is not exact.
QString of(const QString &host, const QString &album, const QString &file);

/// The address of a picture the frame names by its path ("/gallerys/album/file", as its
/// current image): each segment of the path is encoded as above. A path that is already a whole
/// address ("http…") is returned as it is; an empty path or host, or a segment that is not an
/// exact name, gives an empty address.
QString ofPath(const QString &host, const QString &path);

} // namespace picture_address

} // namespace quillora
