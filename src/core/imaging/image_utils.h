#pragma once

#include <QStringView>

namespace quillora {

/// Turn, in radians, of every view of a picture that was laid out for a landscape panel.
inline constexpr double landscapeImageTurn = -1.5708;

/// True when the two characters just before the last "." of the name are "_L": the optimizer
/// marks pictures laid out for a landscape panel that way.
bool isLandscapeImage(QStringView fileName);

} // namespace quillora
