#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QFile;
class QNetworkRequest;

namespace quillora {

/// The body of one request, read once from start to end and never again. QtNetwork sends a
/// request anew, body and all, when its connection drops before the answer; a body that cannot
/// be rewound turns that into a failure, so a request reaches the frame at most once. Every
/// request is sent with one, an empty one when it has no body. The body is made of pieces in
/// order: bytes, or files streamed from disk.
class RequestBody final : public QIODevice
{
    Q_DISABLE_COPY_MOVE(RequestBody)

public:
    RequestBody();
    explicit RequestBody(QByteArray bytes);
    ~RequestBody() override;

    void appendBytes(QByteArray bytes);
    /// Throws Error("Cannot read …") when the file cannot be opened.
    void appendFile(const QString &path);
    /// Opens the body for reading; nothing can be appended after.
    void seal();

    /// Marks `request` as one whose body is sent as it is read (never buffered and never
    /// rewound) and gives it this body's length.
    void prepare(QNetworkRequest &request) const;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    /// Refused: a body that was handed out once is never handed out again.
    bool seek(qint64 pos) override;
    bool reset() override { return seek(0); }
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Piece
    {
        QByteArray bytes{};
        std::unique_ptr<QFile> file{};
        qint64 size = 0;
    };
    std::vector<Piece> m_pieces;
    qsizetype m_current = 0;
    qint64 m_offsetInPiece = 0;
    qint64 m_size = 0;
};

} // namespace quillora
