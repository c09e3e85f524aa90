/*
 * Works out in whole pixels how a picture is scaled and placed on a panel. panelLayout() settles
 * the layout size and the quarter turn, then passes the size after that turn to coverFit() or
 * containFit(), which compare aspect ratios to choose the side that matches exactly. Heights and
 * widths are divisors here, so they must not be zero.
 */
#include "fit_layout.h"

#include <cmath>

namespace quillora::imaging {

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

Fit coverFit(QSize size, int tW, int tH)
{
    const double aspect = double(size.width()) / double(size.height());
    const double targetAspect = double(tW) / double(tH);
    // 4000 × 3000 on 1200 × 1600 is wider than the target (1.333 against 0.75), so it becomes 2133
    // × 1600 and the kept part starts at x = 466.
    QSize resized = aspect > targetAspect ? QSize(roundHalfAway(tH * aspect), tH)
                                          : QSize(tW, roundHalfAway(tW / aspect));
    return {resized, QRect((resized.width() - tW) / 2, (resized.height() - tH) / 2, tW, tH)};
}

Fit containFit(QSize size, int tW, int tH)
{
    const double aspect = double(size.width()) / double(size.height());
    const double targetAspect = double(tW) / double(tH);
    // The same picture becomes 1200 × 900, placed at y = 350. A 10000 × 1 picture would get a
    // height of 0.12, rounded to 0.
    QSize resized = aspect > targetAspect ? QSize(tW, roundHalfAway(tW / aspect))
                                          : QSize(roundHalfAway(tH * aspect), tH);
    return {resized, QRect((tW - resized.width()) / 2, (tH - resized.height()) / 2, resized.width(),
                           resized.height())};
}

PanelLayout panelLayout(QSize upright, int screenWidth, int screenHeight, bool landscape,
                        bool cover)
{
    PanelLayout layout;
    layout.tW = landscape ? screenHeight : screenWidth;
    layout.tH = landscape ? screenWidth : screenHeight;
    layout.cover = cover;
    layout.landscape = landscape;
    // Cover turns a picture whose orientation differs from the layout's (a square counts as
    // portrait); contain never turns it.
    layout.turnsPicture = cover && (upright.width() > upright.height()) != landscape;
    const QSize laid = layout.turnsPicture ? upright.transposed() : upright;
    layout.fit =
        cover ? coverFit(laid, layout.tW, layout.tH) : containFit(laid, layout.tW, layout.tH);
    return layout;
}

} // namespace quillora::imaging
