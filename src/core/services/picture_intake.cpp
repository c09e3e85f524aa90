/*
 * Turns files and clipboard contents from outside into picture paths to take and file names to
 * refuse. A drop or the clipboard enters through fromMimeData(), which reduces addresses to local
 * files and sorts them by name, or writes raw picture data to a PNG, so either way the result is a
 * list of paths. Paths passed straight to sortFiles() can also have their contents tested. Nothing
 * is remembered between calls.
 */
#include "picture_intake.h"

#include "imaging/image_processor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora::picture_intake {

namespace {

/// The names shown before "and N more".
constexpr qsizetype namesShown = 3;

bool isPicture(const QString &path, Check check)
{
    if (!hasPictureEnding(path))
        return false;
    // Name stops before the disk is touched, so "a.jpg" passes even when no such file exists.
    if (check == Check::Name)
        return true;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    QImageReader reader(path);
    // The ending no longer counts from here: a PNG named "a.jpg" passes. canRead() looks only at
    // the start, so a picture damaged further on can still pass.
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

/// Stores clipboard picture data as "pasted-{milliseconds}.png"; the path, or an error text.
QString storePasted(const QImage &image, QString *error)
{
    QString folder;
    try {
        folder = ImageProcessor::temporaryFolder();
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return {};
    }
    const QString path =
        folder + u"/pasted-"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".png"_s;
    QSaveFile file(path);
    // QSaveFile puts the file in place only on commit(), so a failed encode or write leaves no
    // partial PNG under this path.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        *error = QObject::tr("Cannot store the pasted picture in %1: %2")
                     .arg(folder, file.errorString());
        return {};
    }
    return path;
}

} // namespace

bool hasPictureEnding(const QString &path)
{
    static const QStringList endings{u".jpg"_s, u".jpeg"_s, u".png"_s, u".gif"_s, u".webp"_s};
    return std::any_of(endings.cbegin(), endings.cend(), [&path](const QString &ending) {
        return path.endsWith(ending, Qt::CaseInsensitive);
    });
}

QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

Intake sortFiles(const QStringList &paths, Check check)
{
    Intake intake;
    for (const QString &path : paths) {
        if (isPicture(path, check)) {
            // Compared as absolute paths, so "a.jpg" and "/pics/a.jpg" count once when the current
            // folder is "/pics". Links are not resolved.
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (!intake.pictures.contains(absolute))
                intake.pictures.append(absolute);
        } else {
            intake.refused.append(QFileInfo(path).fileName());
        }
    }
    return intake;
}

Intake fromMimeData(const QMimeData *data)
{
    if (!data)
        return {};
    // Addresses win: picture data carried beside them is not looked at, even when none of them is
    // a local file.
    if (data->hasUrls())
        return sortFiles(localFiles(data->urls()), Check::Name);
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return {};
        Intake intake;
        const QString path = storePasted(image, &intake.error);
        if (!path.isEmpty())
            intake.pictures.append(path);
        return intake;
    }
    return {};
}

QString refusalText(const QStringList &refused)
{
    if (refused.isEmpty())
        return {};
    // first() must not be asked for more names than there are. Five refused files give three names
    // and " and 2 more".
    QStringList names = refused.first(std::min(refused.size(), namesShown));
    QString list = names.join(u", "_s);
    if (refused.size() > namesShown)
        list += QObject::tr(" and %n more", nullptr, int(refused.size() - namesShown));
    return refused.size() == 1 ? QObject::tr("Not a picture: %1").arg(list)
                               : QObject::tr("Not pictures: %1").arg(list);
}

} // namespace quillora::picture_intake
