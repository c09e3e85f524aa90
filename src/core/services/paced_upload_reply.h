#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

#include <utility>

class QNetworkRequest;
class QTcpSocket;

namespace quillora {

/// One HTTP/1.1 request with a body on a connection of its own, as a QNetworkReply, for
/// uploads to the frame. QNetworkAccessManager hands a body to the operating system as fast as
/// it takes it, and on a fast local link the system's send buffer grows to megabytes: its
/// upload progress then says "done" while the frame, on slow WiFi, still has minutes of
/// reading ahead, and nothing can tell a stalled frame from a slow one. Here the send buffer is
/// kept small and the body is handed over in slices as the buffer drains, so the progress
/// reported (uploadProgress) is what the frame has taken, give or take that small buffer and
/// the frame's own receive window. The answer is read as QNetworkAccessManager would (length,
/// chunks, or until closed), nothing is ever sent twice and redirects are not followed.
class PacedUploadReply final : public QNetworkReply
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PacedUploadReply)

public:
    /// What the system may hold of the body beyond what the frame has taken (it doubles it).
    static constexpr int sendBufferBytes = 16 * 1024;
    /// Largest piece of the body handed to the socket at a time.
    static constexpr qint64 sliceBytes = 16 * 1024;
    /// Largest answer head taken.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    /// Starts at once. `body` is read from its current position to its size(); it must outlive
    /// the reply (make it the reply's child).
    PacedUploadReply(const QNetworkRequest &request, const QByteArray &verb, QIODevice *body,
                     QObject *parent = nullptr);
    ~PacedUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void socketConnected();
    void pump();
    void reportTaken();
    void readSocket();
    void socketClosed();
    void socketFailed();
    bool parseHead();
    void parseBody();
    void deliver(QByteArray bytes);
    void finishWith(NetworkError error, const QString &text);
    void announce(NetworkError error, const QString &text);

    QTcpSocket *m_socket;
    QPointer<QIODevice> m_body;
    QByteArray m_head;
    qint64 m_bodyTotal = 0;
    qint64 m_bodyHanded = 0;
    qint64 m_written = 0; ///< head and body bytes given to the socket
    qint64 m_taken = -1;  ///< body bytes the system has taken, as last reported
    QByteArray m_in;      ///< answer bytes not parsed yet
    QByteArray m_answer;  ///< answer body bytes not read yet
    bool m_headDone = false;
    bool m_chunked = false;
    bool m_untilClosed = false;
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    qint64 m_chunkLeft = -1; ///< -1: a chunk size line comes next
    bool m_inTrailers = false;
    bool m_done = false;
    bool m_announced = false;
    std::pair<NetworkError, QString> m_pending{NoError, {}};
};

} // namespace quillora
