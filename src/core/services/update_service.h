#pragma once

#include "models/update_info.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quillora {

/// Asks the vendor's update-information service for the newest firmware and desktop versions.
/// Every failure gives no information; nothing is logged and nothing is retried.
class UpdateService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateService)

public:
    static constexpr std::chrono::seconds connectLimit{5};
    static constexpr std::chrono::seconds receiveLimit{5};
    /// The whole request's deadline, and the largest answer read.
    static constexpr std::chrono::seconds deadline{30};
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    /// QSettings keys of the two hosts, and their defaults.
    static constexpr auto updateServiceHostKey = u"update_service_host";
    static constexpr auto supportSiteHostKey = u"support_site_host";
    static QString defaultUpdateServiceHost();
    static QString defaultSupportSiteHost();

    /// The hosts as set (scheme and authority, no trailing "/").
    static QString updateServiceHost();
    static QString supportSiteHost();

    /// The download pages on the support site, used when the service names none.
    static QString firmwareDownloadPage();
    static QString desktopDownloadPage();

    /// `host` replaces the setting for this instance (the demo mode's simulated service).
    explicit UpdateService(std::optional<QString> host = std::nullopt, QObject *parent = nullptr);

    QCoro::Task<std::optional<UpdateInfo>> getFirmwareInfo();
    QCoro::Task<std::optional<UpdateInfo>> getDesktopUpdateInfo();

private:
    static QCoro::Task<std::optional<UpdateInfo>> fetch(QString url, QString defaultPage);

    std::optional<QString> m_host;
};

} // namespace quillora
