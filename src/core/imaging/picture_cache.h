#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillora {

/// The persistent cache of pictures downloaded from frames, on disk under the platform's cache
/// location. An entry is keyed by the frame's identity (its serial number as its device
/// information gives it; empty while no frame is known) together with the picture's address, so
/// a second frame that later answers at the same address never gets the first one's pictures.
/// Only complete pictures that decode are stored, and an entry that is empty or does not decode
/// is dropped when read. The cache holds at most `maxBytes`: after each store the least recently
/// used entries go (a hit counts as a use). Safe to use from several threads.
class PictureCache final
{
public:
    /// The size bound of the whole cache.
    static constexpr qint64 maxBytes = 256LL * 1024 * 1024;

    PictureCache() = delete;

    /// The folder of the entries.
    static QString directory();
    /// The file of the entry for `url` on the frame `frame`.
    static QString filePath(const QString &frame, const QString &url);

    /// The stored picture, or none. An entry that is empty or does not decode is removed.
    static std::optional<QByteArray> read(const QString &frame, const QString &url);
    /// Stores `bytes` when they are a picture that decodes (false otherwise, and nothing is
    /// stored), then trims the cache to `maxBytes`. Throws Error when the store fails; nothing
    /// partial is left.
    static bool store(const QString &frame, const QString &url, const QByteArray &bytes);
    /// Removes the least recently used entries until the cache holds at most `limit` bytes.
    static void trim(qint64 limit = maxBytes);

    /// Whether `bytes` are a whole picture the image readers decode.
    static bool decodes(const QByteArray &bytes);
};

} // namespace quillora
