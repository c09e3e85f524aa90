#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace quillora::sim {

/// A JPEG of the given size: a diagonal gradient from `base`, a frame and a centred label, so a
/// simulated frame's albums hold real pictures that can be told apart at a glance.
QByteArray makeSamplePicture(QSize size, const QColor &base, const QString &label);

} // namespace quillora::sim
