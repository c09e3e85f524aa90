#include "device_provider.h"

using namespace Qt::StringLiterals;

namespace quillora {

DeviceProvider::DeviceProvider(QObject *parent)
    : QObject(parent)
{
}

DeviceProvider::~DeviceProvider() = default;

void DeviceProvider::setConnectedDevice(std::optional<DeviceModel> device)
{
    m_connectedDevice = std::move(device);
    if (m_connectedDevice && !m_connectedDevice->wifiIP().isEmpty())
        setBaseUrl(u"http://"_s + m_connectedDevice->wifiIP());
    else
        setBaseUrl(QString());
    Q_EMIT changed();
}

bool DeviceProvider::isWifiConnected() const
{
    return m_connectedDevice && !m_connectedDevice->wifiIP().isEmpty();
}

QString DeviceProvider::baseUrl() const
{
    return m_baseUrl;
}

void DeviceProvider::setBaseUrl(const QString &url)
{
    m_baseUrl = url;
}

void DeviceProvider::connectDeviceFromPeripheral(const QString &peripheralId, const QString &name)
{
    m_connectedDevice = DeviceModel(name.isEmpty() ? defaultDeviceName() : name, peripheralId);
    Q_EMIT changed();
}

void DeviceProvider::disconnectDevice(const QString &id)
{
    if (!m_connectedDevice || m_connectedDevice->address() != id)
        return;
    setBaseUrl(QString());
    m_connectedDevice.reset();
    Q_EMIT changed();
}

QCoro::Task<std::optional<DeviceModel>> DeviceProvider::getDeviceInfo(QString ip)
{
    // Placeholder until the HTTP client lands: points the client and reads nothing.
    setBaseUrl(u"http://"_s + ip);
    co_return std::nullopt;
}

} // namespace quillora
