#include "update_service.h"

#include "services/reply_limits.h"
#include "utils/json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

QString hostSetting(QStringView key, const QString &fallback)
{
    QString host = QSettings().value(key.toString(), fallback).toString().trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host.isEmpty() ? fallback : host;
}

} // namespace

QString UpdateService::defaultUpdateServiceHost()
{
    return u"https://updates.quillora.example"_s;
}

QString UpdateService::defaultSupportSiteHost()
{
    return u"https://support.quillora.example"_s;
}

QString UpdateService::updateServiceHost()
{
    return hostSetting(updateServiceHostKey, defaultUpdateServiceHost());
}

QString UpdateService::supportSiteHost()
{
    return hostSetting(supportSiteHostKey, defaultSupportSiteHost());
}

QString UpdateService::firmwareDownloadPage()
{
    return supportSiteHost() + u"/hc/en-us/articles/13924709138831-Download-Firmware"_s;
}

QString UpdateService::desktopDownloadPage()
{
    return supportSiteHost() +
           u"/hc/en-us/articles/13924671680271-Download-and-Install-Desktop-App"_s;
}

UpdateService::UpdateService(std::optional<QString> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::getFirmwareInfo()
{
    return fetch(m_host.value_or(updateServiceHost()) + u"/apps/firmware/updateInfo"_s,
                 firmwareDownloadPage());
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::getDesktopUpdateInfo()
{
    return fetch(m_host.value_or(updateServiceHost()) + u"/apps/desktop/updateInfo"_s,
                 desktopDownloadPage());
}

namespace {

// Qt's objects of a network answer are not to be deleted from within the answer's own signals.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetch(QString url, QString defaultPage)
{
    // A client of its own for each request: no default headers, no logging. Client and answer
    // go on the next turn of the event loop, not while the answer may still be finishing.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(new QNetworkAccessManager);
    network->setTransferTimeout(0);
    QNetworkRequest request{QUrl(url)};
    // The service's own answer or none: a redirect elsewhere is a failure like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(network->get(request));
    // The version records are a few hundred bytes; no more than this of an answer is held.
    reply->setReadBufferSize(maxAnswerBytes + 1);
    new ReplyLimits(
        reply.get(),
        {.connect = connectLimit, .send = {}, .receive = receiveLimit, .deadline = deadline});

    co_await reply.get();

    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    try {
        const QByteArray bytes = reply->read(maxAnswerBytes + 1);
        if (bytes.size() > maxAnswerBytes)
            co_return std::nullopt;
        const QJsonObject answer = json::parseObject(bytes);
        const QJsonValue success = answer.value(u"success");
        if (!success.isBool() || !success.toBool())
            co_return std::nullopt;
        co_return UpdateInfo::fromJson(answer, defaultPage);
    } catch (const Error &) {
        co_return std::nullopt;
    }
}

} // namespace quillora
