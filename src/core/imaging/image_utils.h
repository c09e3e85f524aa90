#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace quillora {

/// Turn, in radians, of every view of a picture that was laid out for a landscape panel.
inline constexpr double landscapeImageTurn = -1.5708;

/// True when the two characters just before the last "." of the name are "_L": the optimizer
/// marks pictures laid out for a landscape panel that way.
bool isLandscapeImage(QStringView fileName);

/// When `fileName` is a name the optimizer gives the pictures it sends — the time of sending in
/// milliseconds since 1970 (UTC), "_L" or "_P" (or "_CONTAIN" + the fill colour + "_L" or
/// "_P"), ".jpg", as in 1797524400000_CONTAIN000000_L.jpg — the time it was sent; none for any
/// other name.
std::optional<QDateTime> pictureSentTime(QStringView fileName);

/// How people are told of a picture on the frame whose name the optimizer gave it: "Picture sent
/// 17 Dec 2026, 16:20, landscape" (or "portrait"), the time in `zone`, the date with the month
/// names of `locale` and the time in its short form. None for any other name: such a picture is
/// named by its file name.
std::optional<QString> pictureDescription(QStringView fileName,
                                          const QLocale &locale = QLocale::system(),
                                          const QTimeZone &zone = QTimeZone::systemTimeZone());

/// The name a picture is given on screen and for screen readers: its description, or its file
/// name when it has none.
QString pictureTitle(const QString &fileName);

} // namespace quillora
