#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

namespace quillora {

/// A published firmware or desktop version, as the update-information service describes it.
struct UpdateInfo
{
    QString version;
    QString updateInfo;
    QString extraLogs; ///< Markdown
    QString jumpUrl;   ///< where to download it

    /// Reads the service's answer; `defaultUrl` is used when it names no download page.
    /// Throws JsonError when "latest" or one of its members has the wrong type.
    static UpdateInfo fromJson(const QJsonObject &json, const QString &defaultUrl);

    friend bool operator==(const UpdateInfo &, const UpdateInfo &) = default;
};

/// 1 when `a` is newer than `b`, −1 when older, 0 when the first three parts are equal. Parts
/// that are not integers count as 0; parts after the third are ignored.
int compareVersions(QStringView a, QStringView b);

} // namespace quillora
