/*
 * Passes a list of file names from one process to another over a local socket, as one
 * newline-ended message that is answered the same way. The later process calls the static
 * handOver(), which blocks until it has read the answer or a wait fails. The first process calls
 * listen(); accept() then gathers each connection's bytes in m_buffers, decodes the line and emits
 * filesReceived(). handOver() has to come before listen(), because listen() removes a socket name
 * that is already in use.
 */
#include "instance_channel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <optional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "quillora.instance", QtWarningMsg)

namespace quillora {

namespace {

QByteArray encode(const QStringList &files)
{
    // Compact JSON escapes line breaks inside strings, so the only raw newline is the one that
    // ends the message; no files gives "[]" and a newline.
    return QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact) + '\n';
}

/// The files of one message, or none when it is not a JSON array of texts.
std::optional<QStringList> decode(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList files;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        files.append(value.toString());
    }
    // An empty array gives an empty list, not nullopt: a launch without files is still a valid
    // message.
    return files;
}

} // namespace

QString InstanceChannel::defaultName(bool demo)
{
    const QString name = demo ? u"quillora-demo.socket"_s : u"quillora.socket"_s;
#ifdef Q_OS_UNIX
    // The runtime folder belongs to the user's session and nobody else can enter it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty() && QDir().mkpath(folder))
        return folder + u'/' + name;
#endif
    // Reached on Unix when no runtime folder can be used; the user's name keeps users apart, as in
    // quillora.socket-ann when USERNAME is ann.
    return name + u'-' + qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
}

bool InstanceChannel::handOver(const QString &name, const QStringList &files,
                               std::chrono::milliseconds timeout)
{
    // Before the window exists: the launch only asks and ends, so it may wait here.
    QLocalSocket socket;
    socket.connectToServer(name);
    // Each wait below gets the full timeout, so with 3000 ms the whole call can take longer than 3
    // seconds.
    const int ms = int(timeout.count());
    if (!socket.waitForConnected(ms))
        return false;
    socket.write(encode(files));
    if (!socket.waitForBytesWritten(ms))
        return false;
    QByteArray answer;
    // The answer may arrive in pieces; a wait also fails when the listener aborts the connection,
    // which is how a refused message ends in false.
    while (!answer.contains('\n') && answer.size() < 16) {
        if (!socket.waitForReadyRead(ms))
            return false;
        answer += socket.read(16);
    }
    return answer.startsWith("ok\n");
}

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Has to be set before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString &name)
{
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Left behind by an application that ended without closing it (nobody answered on it).
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

QString InstanceChannel::errorString() const
{
    return m_server->errorString();
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray *buffer = &m_buffers[socket];
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf('\n');
            // No full line yet: the bytes stay in m_buffers until the next readyRead.
            if (end < 0) {
                if (buffer->size() > maxMessageBytes) {
                    qCWarning(lcInstance)
                        << "a launch handed over more than" << maxMessageBytes << "bytes; ignored";
                    socket->abort();
                }
                return;
            }
            const std::optional<QStringList> files = decode(buffer->left(end));
            buffer->clear();
            if (!files) {
                qCWarning(lcInstance) << "a launch handed over something that is not a list of "
                                         "files; ignored";
                socket->abort();
                return;
            }
            socket->write("ok\n");
            // Closes only once the pending answer is written; abort() would discard it.
            socket->disconnectFromServer();
            Q_EMIT filesReceived(*files);
        });
    }
}

} // namespace quillora
