#pragma once

#include <QRect>
#include <QSize>

namespace quillora::imaging {

/// Half away from zero, as the layout rules round.
int roundHalfAway(double v);

/// The layout of a picture on a tW × tH panel: the size it is resized to and the rectangle of
/// the resized picture that is kept (cover) or where it is placed on the panel (contain).
struct Fit
{
    QSize resized;
    QRect rect;
};

/// Cover: the picture of `size` resized so that it covers tW × tH keeping its aspect ratio, and
/// the centred tW × tH of it.
Fit coverFit(QSize size, int tW, int tH);

/// Contain: the picture of `size` resized to fit inside tW × tH keeping its aspect ratio, centred.
/// A picture far thinner than the panel gets a zero width or height.
Fit containFit(QSize size, int tW, int tH);

} // namespace quillora::imaging
