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

/// The optimizer's layout of a picture on a panel, decided from the picture's upright size alone
/// (the header is enough): the layout size (tW × tH, the panel turned for landscape), whether
/// cover turns the picture a quarter turn first, and the fit of the (possibly turned) picture.
struct PanelLayout
{
    int tW = 0, tH = 0;
    bool cover = true;
    bool landscape = false;
    bool turnsPicture = false; ///< cover turns a picture whose orientation differs
    Fit fit;

    /// The size the picture is resized to, in the picture's upright axes: what a decoder that
    /// shrinks on load must still cover.
    QSize neededUpright() const { return turnsPicture ? fit.resized.transposed() : fit.resized; }
};

/// The layout of a picture of upright size `upright` on a `screenWidth` × `screenHeight` panel.
PanelLayout panelLayout(QSize upright, int screenWidth, int screenHeight, bool landscape,
                        bool cover);

} // namespace quillora::imaging
