#pragma once

#include <QString>
#include <QtGlobal>

namespace quillora::firmware_image {

/// The largest file sent as a firmware image. Real images are a few MiB; the limit sits well
/// above them and keeps a wrong file (a video, a disk image) from being read into memory and
/// sent to the frame.
inline constexpr qint64 maxBytes = 16 * 1024 * 1024;

/// Why `size` bytes named `fileName` are no firmware image to send ("" when they may be).
QString refusalForSize(const QString &fileName, qint64 size);

/// Why the file at `path` is no firmware image to send, from its size on disk, before any of it
/// is read ("" when it may be sent, or when it cannot be looked at: reading it says why).
QString refusal(const QString &path);

} // namespace quillora::firmware_image
