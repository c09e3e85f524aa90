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
    QSize resized = aspect > targetAspect ? QSize(roundHalfAway(tH * aspect), tH)
                                          : QSize(tW, roundHalfAway(tW / aspect));
    return {resized, QRect((resized.width() - tW) / 2, (resized.height() - tH) / 2, tW, tH)};
}

Fit containFit(QSize size, int tW, int tH)
{
    const double aspect = double(size.width()) / double(size.height());
    const double targetAspect = double(tW) / double(tH);
    QSize resized = aspect > targetAspect ? QSize(tW, roundHalfAway(tW / aspect))
                                          : QSize(roundHalfAway(tH * aspect), tH);
    return {resized, QRect((tW - resized.width()) / 2, (tH - resized.height()) / 2, resized.width(),
                           resized.height())};
}

} // namespace quillora::imaging
