#pragma once

#include <QColor>

namespace quillora::contrast {

/// The relative luminance of an opaque colour (WCAG 2.x, sRGB).
double relativeLuminance(const QColor &color);

/// The colour `foreground` shows as when drawn over the opaque `background` (its alpha blended in).
QColor over(const QColor &foreground, const QColor &background);

/// WCAG contrast ratio of `foreground` drawn over `background`, from 1 to 21.
double ratio(const QColor &foreground, const QColor &background);

/// The minimum ratios of WCAG AA.
inline constexpr double textMinimum = 4.5;
inline constexpr double largeTextOrIconMinimum = 3.0;

} // namespace quillora::contrast
