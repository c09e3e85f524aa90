/*
 * Streams a request body from an ordered list of byte and file pieces without joining them in
 * memory. Appends come first and add to m_size, which prepare() announces as the length. seal()
 * then opens the device, and reads only move m_current and m_offsetInPiece forward.
 */
#include "request_body.h"

#include "utils/errors.h"

#include <QFile>
#include <QNetworkRequest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace quillora {

RequestBody::RequestBody() = default;

RequestBody::RequestBody(QByteArray bytes)
{
    appendBytes(std::move(bytes));
}

RequestBody::~RequestBody() = default;

void RequestBody::appendBytes(QByteArray bytes)
{
    Q_ASSERT(!isOpen());
    if (bytes.isEmpty())
        return;
    Piece piece;
    // Measured before the move below, which may leave bytes empty.
    piece.size = bytes.size();
    piece.bytes = std::move(bytes);
    m_size += piece.size;
    m_pieces.push_back(std::move(piece));
}

void RequestBody::appendFile(const QString &path)
{
    Q_ASSERT(!isOpen());
    // Opening here makes an unreadable file fail while the body is still being built.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw Error(u"Cannot read %1: %2"_s.arg(path, file->errorString()));
    Piece piece;
    piece.size = file->size();
    piece.file = std::move(file);
    m_size += piece.size;
    m_pieces.push_back(std::move(piece));
}

void RequestBody::seal()
{
    if (!isOpen())
        open(QIODevice::ReadOnly);
}

// The header takes m_size as it is now, so call this after the last append.
void RequestBody::prepare(QNetworkRequest &request) const
{
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_size);
}

bool RequestBody::seek(qint64 pos)
{
    Q_UNUSED(pos)
    return false;
}

bool RequestBody::atEnd() const
{
    return m_current >= qsizetype(m_pieces.size());
}

qint64 RequestBody::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_current < qsizetype(m_pieces.size())) {
        Piece &piece = m_pieces[size_t(m_current)];
        // Capped at the measured size, so a file that has grown cannot exceed the announced
        // length.
        const qint64 wanted = std::min(maxSize - done, piece.size - m_offsetInPiece);
        qint64 got = 0;
        if (piece.file) {
            got = piece.file->read(data + done, wanted);
            if (got < 0)
                return done > 0 ? done : -1;
            if (got == 0 && wanted > 0) // the file got shorter since it was measured
                return done > 0 ? done : -1;
        } else {
            std::memcpy(data + done, piece.bytes.constData() + m_offsetInPiece, size_t(wanted));
            got = wanted;
        }
        done += got;
        m_offsetInPiece += got;
        // With 10 bytes followed by a 5-byte file, a read of 12 takes 10 and 2, leaving the offset
        // at 2. An empty file also advances here.
        if (m_offsetInPiece >= piece.size) {
            ++m_current;
            m_offsetInPiece = 0;
        }
    }
    return done;
}

qint64 RequestBody::writeData(const char *, qint64)
{
    return -1;
}

} // namespace quillora
