#include "image_utils.h"

namespace quillora {

bool isLandscapeImage(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 2)
        return false;
    return fileName.mid(dot - 2, 2) == u"_L";
}

} // namespace quillora
