/*
 * Serves update checks over local HTTP from two stored answers, one per product. The setters
 * replace an answer and handle() picks one by path for each request, so a change shows from the
 * next request on. baseUrl() reads the server's port when called, so use it after start() has
 * succeeded.
 */
#include "update_info_server.h"

#include "utils/json.h"

using namespace Qt::StringLiterals;

namespace quillora::sim {

UpdateInfoServer::UpdateInfoServer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<SimHttpServer>(
          [this](const ReceivedRequest &request) { return handle(request); }))
{
    // Gives both paths a successful answer before a caller sets its own.
    setLatest(Kind::Firmware, u"1.3.0"_s);
    setLatest(Kind::Desktop, u"1.0.0"_s);
}

UpdateInfoServer::~UpdateInfoServer() = default;

bool UpdateInfoServer::start()
{
    return m_server->start();
}

QString UpdateInfoServer::baseUrl() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_server->port());
}

void UpdateInfoServer::setAnswer(Kind kind, int status, const QByteArray &body)
{
    (kind == Kind::Firmware ? m_firmware : m_desktop) = HttpAnswer::json(body, status);
}

// Wraps the fields in the success envelope and stores it through setAnswer(), replacing any
// earlier answer of that kind.
void UpdateInfoServer::setLatest(Kind kind, const QString &version, const QString &updateInfo,
                                 const QString &extraLogs)
{
    json::OrderedObject latest;
    latest.insert(u"version", version)
        .insert(u"update_info", updateInfo)
        .insert(u"extra_logs", extraLogs)
        .insert(u"jump_url", u""_s);
    setAnswer(kind, 200,
              json::OrderedObject().insert(u"success", true).insert(u"latest", latest).toJson());
}

void UpdateInfoServer::setFault(const QString &path, Fault fault)
{
    m_server->setFault(path, std::move(fault));
}

const QList<ReceivedRequest> &UpdateInfoServer::requests() const
{
    return m_server->requests();
}

HttpAnswer UpdateInfoServer::handle(const ReceivedRequest &request) const
{
    // The method is checked before the path, so a POST to an unknown path gets 405, not 404.
    if (request.method != "GET")
        return HttpAnswer::json(R"({"success":false})", 405);
    if (request.path == u"/apps/firmware/updateInfo")
        return m_firmware;
    if (request.path == u"/apps/desktop/updateInfo")
        return m_desktop;
    return HttpAnswer::json(R"({"success":false})", 404);
}

} // namespace quillora::sim
