#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

class DeviceProvider;

/// The device screen's albums: the frame's album records as last loaded, the album on show and
/// whether the list is loading. Widget-free; the album section shows it and re-renders on
/// changed().
class AlbumsState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlbumsState)

public:
    /// The album the application keeps on every frame, and selects after every reload.
    static QString defaultAlbum() { return QStringLiteral("default"); }

    explicit AlbumsState(DeviceProvider &devices, QObject *parent = nullptr);

    /// The records as the frame sent them, in its order; empty until a load succeeds.
    const QList<QJsonObject> &albums() const { return m_albums; }
    const QString &selectedAlbum() const { return m_selectedAlbum; }
    bool isLoadingAlbums() const { return m_isLoadingAlbums; }

    /// Reads the frame's album list, creates "default" when the frame lacks it, and selects
    /// "default" (or, when it still lacks it, the first album). A load asked for while one runs
    /// is dropped; a failure keeps the old list and says nothing.
    QCoro::Task<> loadAlbums();

Q_SIGNALS:
    void changed();

private:
    DeviceProvider &m_devices;
    QList<QJsonObject> m_albums;
    QString m_selectedAlbum = defaultAlbum();
    bool m_isLoadingAlbums = false;
};

} // namespace quillora
