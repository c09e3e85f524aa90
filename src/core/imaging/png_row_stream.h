#pragma once

#include "imaging/resampler.h"

#include <QByteArray>

#include <memory>

namespace quillora::imaging {

/// Opens `bytes` as a PNG that libpng decodes row by row on a thread of its own, into a small
/// ring, while the rows are read: the decode and the resampling overlap and no picture-sized
/// buffer is ever touched. The rows are RGB888, or ARGB32_Premultiplied when `keepAlpha` and the
/// picture has transparency (without `keepAlpha`, alpha is dropped).
///
/// Null when the bytes are not a PNG this path takes: interlaced PNGs and every PNG in a build
/// without libpng go through Qt's reader instead. Any size is taken (the caller checks it against
/// its limit before the first row is read): no picture-sized buffer is made. A PNG damaged after
/// its header fails later, when its rows are read.
std::shared_ptr<RowStream> openPngRowStream(const QByteArray &bytes, bool keepAlpha);

} // namespace quillora::imaging
