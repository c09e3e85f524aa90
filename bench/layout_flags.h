#pragma once

#include "models/display_settings.h"

#include <QSize>
#include <QStringList>

namespace quillora::bench {

/// The layout the optimizer's bench tools are asked for: panel size and display settings.
struct Layout
{
    DisplaySettings settings{};
    QSize panel{1200, 1600};
};

/// Takes `flag` if it is one of the layout's (--contain, --landscape, --panel WxH, the size
/// from the front of `rest`); false for any other flag, or --panel without its size.
inline bool takeLayoutFlag(const QString &flag, QStringList &rest, Layout &layout)
{
    if (flag == u"--contain") {
        layout.settings.fillMode = QStringLiteral("contain");
    } else if (flag == u"--landscape") {
        layout.settings.orientation = QStringLiteral("landscape");
    } else if (flag == u"--panel" && !rest.isEmpty()) {
        const QStringList wh = rest.takeFirst().split(u'x');
        layout.panel = QSize(wh.value(0).toInt(), wh.value(1).toInt());
    } else {
        return false;
    }
    return true;
}

} // namespace quillora::bench
