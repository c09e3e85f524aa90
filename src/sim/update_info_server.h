#pragma once

#include "sim/sim_http_server.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace quillora::sim {

/// A simulated update-information service: "/apps/firmware/updateInfo" and
/// "/apps/desktop/updateInfo" on 127.0.0.1, answering what a test or the demo sets.
class UpdateInfoServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateInfoServer)

public:
    enum class Kind { Firmware, Desktop };

    explicit UpdateInfoServer(QObject *parent = nullptr);
    ~UpdateInfoServer() override;

    bool start();
    /// "http://127.0.0.1:PORT", the service host the update checks are pointed at.
    QString baseUrl() const;

    /// The answer to the path of `kind`: status and body as given.
    void setAnswer(Kind kind, int status, const QByteArray &body);
    /// A successful answer naming `version`, with notes and no download page of its own.
    void setLatest(
        Kind kind, const QString &version,
        const QString &updateInfo = QStringLiteral("Improved colour accuracy and faster refresh."),
        const QString &extraLogs = QStringLiteral("- Sharper dithering\n- Longer battery life"));

    /// Misbehaviour of a path ("/apps/firmware/updateInfo"…).
    void setFault(const QString &path, Fault fault);
    const QList<ReceivedRequest> &requests() const;

private:
    HttpAnswer handle(const ReceivedRequest &request) const;

    std::unique_ptr<SimHttpServer> m_server;
    HttpAnswer m_firmware;
    HttpAnswer m_desktop;
};

} // namespace quillora::sim
