#pragma once

// A small HTTP server on 127.0.0.1 that serves picture files, and misbehaves on demand: a
// status instead of the picture, a late head, a dropped connection, a body without
// Content-Length or one that trickles in. It writes its answers itself: QHttpServer 6.4 crashes
// when a late answer is written to a client that has gone.

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace quillora::test {

class PictureServer final : public QAbstractHttpServer
{
public:
    struct Fault
    {
        int status = 0;               ///< answer this status (body "error") instead of the picture
        int delayMs = 0;              ///< wait this long before the head
        bool drop = false;            ///< close the connection instead of answering
        bool dropMidBody = false;     ///< send the head and half the body, then close
        bool noContentLength = false; ///< body delimited by closing the connection
        int chunkMs = 0;              ///< > 0: the body in four parts, one every chunkMs
        int count = -1;               ///< requests it applies to; -1: until cleared
    };

    PictureServer() { m_port = listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + path;
    }

    void setFile(const QString &path, const QByteArray &bytes) { m_files.insert(path, bytes); }
    void setFault(const QString &path, Fault fault) { m_faults.insert(path, fault); }
    void clearFaults() { m_faults.clear(); }
    /// GET requests received for `path`.
    int hits(const QString &path) const { return m_hits.value(path); }
    int totalHits() const { return m_total; }
    QList<QString> order() const { return m_order; }
    void clearHits()
    {
        m_hits.clear();
        m_order.clear();
        m_total = 0;
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QString path = request.url().path();
        ++m_total;
        m_hits[path] += 1;
        m_order.append(path);

        Fault fault;
        if (auto it = m_faults.find(path); it != m_faults.end()) {
            fault = it.value();
            if (it->count > 0 && --it->count == 0)
                m_faults.erase(it);
        }
        int status = fault.status ? fault.status : 200;
        QByteArray body = fault.status ? QByteArray("error") : m_files.value(path);
        if (!fault.status && !m_files.contains(path)) {
            status = 404;
            body = "not found";
        }

        QPointer<QTcpSocket> guard(socket);
        auto answer = [guard, fault, status, body] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            if (fault.drop) {
                guard->abort();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                              (status == 200 ? " OK" : " Error") +
                              "\r\nContent-Type: image/jpeg\r\nConnection: close\r\n";
            if (!fault.noContentLength)
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            head += "\r\n";
            guard->write(head);
            if (fault.dropMidBody) {
                guard->write(body.left(body.size() / 2));
                guard->flush();
                guard->abort();
                return;
            }
            if (fault.chunkMs <= 0) {
                guard->write(body);
                guard->disconnectFromHost();
                return;
            }
            const qsizetype part = std::max<qsizetype>(1, (body.size() + 3) / 4);
            for (int i = 0; i < 4; ++i) {
                QTimer::singleShot(fault.chunkMs * i, guard, [guard, body, part, i] {
                    if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                        return;
                    guard->write(body.mid(part * i, part));
                    guard->flush();
                    if (i == 3)
                        guard->disconnectFromHost();
                });
            }
        };
        if (fault.delayMs > 0)
            QTimer::singleShot(fault.delayMs, socket, answer);
        else
            answer();
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        socket->abort();
    }

private:
    quint16 m_port = 0;
    QHash<QString, QByteArray> m_files;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_hits;
    QList<QString> m_order;
    int m_total = 0;
};

} // namespace quillora::test
