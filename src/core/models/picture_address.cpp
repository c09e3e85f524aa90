#include "picture_address.h"

#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace quillora::picture_address {

namespace {

QString segment(const QString &name)
{
    // Everything but the unreserved characters is encoded: "/" included, so a name is one
    // segment whatever it holds.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

} // namespace

bool isExactName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           name.isValidUtf16();
}

QString of(const QString &host, const QString &album, const QString &file)
{
    if (!isExactName(album) || !isExactName(file))
        return {};
    return u"http://"_s + host + u"/gallerys/"_s + segment(album) + u'/' + segment(file);
}

QString ofPath(const QString &host, const QString &path)
{
    if (path.isEmpty() || host.isEmpty())
        return {};
    if (path.startsWith(u"http"_s))
        return path;
    // The frame's own names are split at its separators and encoded one by one.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString address = u"http://"_s + host;
    for (const QString &part : parts) {
        if (!isExactName(part))
            return {};
        address += u'/' + segment(part);
    }
    return address;
}

} // namespace quillora::picture_address
