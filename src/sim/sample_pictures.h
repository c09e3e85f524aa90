#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace quillora::sim {

/// A JPEG of the given size: a landscape of hills under a low sun in the hue of `base`, shaped by
/// `label` and carrying it small in a corner, so a simulated frame's albums hold real pictures
/// that can be told apart at a glance. The same arguments always give the same picture.
QByteArray makeSamplePicture(QSize size, const QColor &base, const QString &label);

} // namespace quillora::sim
