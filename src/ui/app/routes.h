#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillora::routes {

// The route names of the window's navigator. Screens open routes through these names only.
inline const QString scan = QStringLiteral("/scan");
inline const QString device = QStringLiteral("/device");
inline const QString sendImage = QStringLiteral("/send_image");
inline const QString playlists = QStringLiteral("/playlists");
inline const QString settings = QStringLiteral("/settings");
inline const QString deviceLogs = QStringLiteral("/device_logs");
/// The image editor: opened as a screen object (it takes a picture), under this name.
inline const QString imageEdit = QStringLiteral("/image_edit");
/// The playlist editor: opened as a screen object (it takes a playlist), under this name.
inline const QString playlistEdit = QStringLiteral("/playlist_edit");
/// One of the frame's log files: opened as a screen object (it takes the logs screen's HTTP
/// client and a file name), under this name.
inline const QString logDetail = QStringLiteral("/device_logs/detail");

/// The argument of "/device": the BLE peripheral's UUID text of the frame to open.
struct DeviceArguments
{
    QString remoteId;

    QVariantMap toMap() const { return {{QStringLiteral("remoteId"), remoteId}}; }

    /// None when the map holds no text under "remoteId": the screen cannot be built.
    static std::optional<DeviceArguments> fromMap(const QVariantMap &map)
    {
        const QVariant value = map.value(QStringLiteral("remoteId"));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return DeviceArguments{value.toString()};
    }
};

/// The argument of "/send_image": a picture to start with (one handed to the application from
/// outside), or none.
struct SendImageArguments
{
    QString file;

    QVariantMap toMap() const { return {{QStringLiteral("file"), file}}; }

    static SendImageArguments fromMap(const QVariantMap &map)
    {
        return SendImageArguments{map.value(QStringLiteral("file")).toString()};
    }
};

} // namespace quillora::routes
