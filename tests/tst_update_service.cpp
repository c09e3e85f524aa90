// Update checks against the simulated update-information service over loopback.

#include "http_test_helpers.h"

#include "services/update_service.h"
#include "sim/update_info_server.h"
#include "utils/time_scale.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::UpdateInfoServer;
using quillora::test::await;

namespace quillora {

// The tests share one server pointer, the application's settings and the time scale, and init()
// and cleanup() put all three back around each test and each data row. A service finds the server
// either through the settings or through the address given to its constructor.
class TestUpdateService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UpdateInfoServer> m_server;

private Q_SLOTS:
    void init()
    {
        // The scale is set through a static call and outlives a test: without this line the 0.04
        // of the timeout test would shorten the limits of a test run after it.
        TimeScale::setForTesting(1.0);
        QSettings().clear();
        m_server = std::make_unique<UpdateInfoServer>();
        // A failed check in init() makes Qt Test skip the test function, so the tests can use the
        // server without checking it.
        QVERIFY(m_server->start());
    }

    void cleanup()
    {
        m_server.reset();
        // Needed besides the clearing in init(): Qt Test calls answers_data() before init(), and
        // the page address read there would otherwise still carry the support host set by
        // hostsAreSettings().
        QSettings().clear();
    }

    void hostsAreSettings()
    {
        QCOMPARE(UpdateService::updateServiceHost(), u"https://updates.quillora.example"_s);
        QCOMPARE(UpdateService::firmwareDownloadPage(),
                 u"https://support.quillora.example/hc/en-us/articles/"
                 u"13924709138831-Download-Firmware"_s);
        QCOMPARE(UpdateService::desktopDownloadPage(),
                 u"https://support.quillora.example/hc/en-us/articles/"
                 u"13924671680271-Download-and-Install-Desktop-App"_s);

        QSettings().setValue(u"support_site_host"_s, u"https://help.example.org/"_s);
        // The slash at the end of the stored value is dropped, so that appending "/hc/..." does
        // not give two in a row.
        QCOMPARE(UpdateService::supportSiteHost(), u"https://help.example.org"_s);

        // The service host from the settings is where the checks go.
        QSettings().setValue(u"update_service_host"_s, m_server->baseUrl());
        // Built without an address, the service uses the host from the settings, which is
        // therefore stored first.
        UpdateService service;
        const auto info = await(service.getFirmwareInfo());
        // A failed QVERIFY leaves the function, so the empty result is not dereferenced below.
        QVERIFY(info);
        QCOMPARE(info->version, u"1.3.0"_s);
        QCOMPARE(info->jumpUrl, u"https://help.example.org/hc/en-us/articles/"
                                u"13924709138831-Download-Firmware"_s);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().path, u"/apps/firmware/updateInfo"_s);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("jumpUrl");

        // The link expected wherever a usable answer names none of its own.
        const QString page = UpdateService::desktopDownloadPage();
        QTest::newRow("complete")
            << 200
            << QByteArray(
                   "{\"success\":true,\"latest\":{\"version\":\"2.1.0\",\"update_info\":\"New\","
                   "\"extra_logs\":\"- a\",\"jump_url\":\"https://get.example/x\"}}")
            << true << u"2.1.0"_s << u"https://get.example/x"_s;
        QTest::newRow("empty jump_url")
            << 200
            << QByteArray("{\"success\":true,\"latest\":{\"version\":\"2\","
                          "\"jump_url\":\"\"}}")
            << true << u"2"_s << page;
        QTest::newRow("no latest")
            << 200 << QByteArray("{\"success\":true}") << true << QString() << page;
        QTest::newRow("latest null")
            << 200 << QByteArray("{\"success\":true,\"latest\":null}") << true << QString() << page;
        // "latest" is well formed here, so the false flag alone makes the service discard version
        // "9".
        QTest::newRow("success false")
            << 200 << QByteArray("{\"success\":false,\"latest\":{\"version\":\"9\"}}") << false
            << QString() << QString();
        QTest::newRow("no success") << 200 << QByteArray("{\"latest\":{\"version\":\"9\"}}")
                                    << false << QString() << QString();
        // The flag has to be the JSON value true; the text "true" does not count.
        QTest::newRow("success as text")
            << 200 << QByteArray("{\"success\":\"true\"}") << false << QString() << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << false
                                  << QString() << QString();
        // UpdateInfo::fromJson() throws on such a member; the caller of the service gets an empty
        // result instead of the exception.
        QTest::newRow("latest of the wrong type")
            << 200 << QByteArray("{\"success\":true,\"latest\":[1]}") << false << QString()
            << QString();
        QTest::newRow("version of the wrong type")
            << 200 << QByteArray("{\"success\":true,\"latest\":{\"version\":2}}") << false
            << QString() << QString();
        // The body would be accepted with status 200, so this row shows that even another success
        // status is refused.
        QTest::newRow("status 201")
            << 201 << QByteArray("{\"success\":true}") << false << QString() << QString();
        QTest::newRow("status 404")
            << 404 << QByteArray("{\"success\":true}") << false << QString() << QString();
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasInfo);
        QFETCH(QString, version);
        QFETCH(QString, jumpUrl);
        m_server->setAnswer(UpdateInfoServer::Kind::Desktop, status, body);
        UpdateService service(m_server->baseUrl());
        // Taken before the request, so that only what this check logs is looked at below.
        const auto mark = test::logMark();
        const auto info = await(service.getDesktopUpdateInfo());
        // Both outcomes are compared, and the members are read only when there is a result.
        QCOMPARE(bool(info), hasInfo);
        if (info) {
            QCOMPARE(info->version, version);
            QCOMPARE(info->jumpUrl, jumpUrl);
        }
        // Nothing is logged, and the request carries no default headers.
        QVERIFY(test::logSince(mark).empty());
        QCOMPARE(m_server->requests().last().path, u"/apps/desktop/updateInfo"_s);
        QVERIFY(!m_server->requests().last().header("Content-Type"));
    }

    void failuresGiveNothing()
    {
        UpdateService unreachable(u"http://127.0.0.1:"_s + QString::number(test::closedPort()));
        // Here no connection comes about at all, while below the server breaks off in the middle
        // of its answer; both give an empty result, not an exception.
        QVERIFY(!await(unreachable.getFirmwareInfo()));

        UpdateService service(m_server->baseUrl());
        m_server->setFault(u"/apps/firmware/updateInfo"_s, {.drop = Fault::Drop::MidBody});
        QVERIFY(!await(service.getFirmwareInfo()));
    }

    void answersLaterThanFiveSecondsAreDropped()
    {
        // Five seconds become 200 ms.
        TimeScale::setForTesting(0.04);
        // The limit is now 5 s x 0.04 = 200 ms, a tenth of the delay set on the next line.
        UpdateService service(m_server->baseUrl());
        m_server->setFault(u"/apps/firmware/updateInfo"_s, {.delay = 2000ms});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!await(service.getFirmwareInfo()));
        // The bound lies between the 200 ms limit and the 2000 ms delay: passing means that the
        // service gave up early, not that it sat the delay out.
        QVERIFY(clock.elapsed() < 1500);

        // A slow answer whose bytes keep coming is still read.
        m_server->setFault(u"/apps/firmware/updateInfo"_s,
                           {.chunkInterval = 20ms, .chunkSize = 16});
        // The gaps of 20 ms between chunks stay well below the 200 ms limit, so the pauses do not
        // end the request.
        QVERIFY(await(service.getFirmwareInfo()));
    }
};

} // namespace quillora

// The macro defines main(), so it stands outside the namespace and names the class in full.
QTEST_MAIN(quillora::TestUpdateService)
#include "tst_update_service.moc"
