#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace quillora::picture_intake {

/// Files handed to the application from outside it (a drop, the clipboard, another launch),
/// sorted into the pictures it takes and the names of the files it refuses.
struct Intake
{
    /// Readable files named and made as pictures, in the order given, each once.
    QStringList pictures;
    /// The file names (without folders) of everything else, in the order given.
    QStringList refused;
    /// Why nothing could be taken at all (the clipboard's picture could not be stored); empty
    /// otherwise.
    QString error;
};

/// Whether a file name ends in ".jpg", ".jpeg", ".png", ".gif" or ".webp", in any case.
bool hasPictureEnding(const QString &path);

/// The local files among addresses; other addresses (web pages, remote files) are left out.
QStringList localFiles(const QList<QUrl> &urls);

/// How closely sortFiles() looks at a file.
enum class Check {
    /// Named as a picture: what a drop on a drop box takes; the batch and the editor then
    /// say which of them cannot be read.
    Name,
    /// A regular, readable file named as a picture whose first bytes a picture reader knows:
    /// for files handed over by another program, which nobody looked at before.
    Content,
};

/// Takes the files that are pictures (see Check), each once, with absolute paths; the rest are
/// refused by name.
Intake sortFiles(const QStringList &paths, Check check = Check::Content);

/// What a drop or the clipboard carries: file addresses, sorted by name (Check::Name), or else
/// picture data, written as a PNG file into the application's private temporary folder.
Intake fromMimeData(const QMimeData *data);

/// The message for refused files: "Not a picture: notes.txt", "Not pictures: a.txt, b.pdf",
/// and after three names "and N more". Empty when nothing was refused.
QString refusalText(const QStringList &refused);

} // namespace quillora::picture_intake
