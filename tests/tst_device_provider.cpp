// The device holder against the simulated frame: base-URL rules, merges into the record held
// when the answer arrives, disconnection rules, and failures that leave the record alone.

#include "http_test_helpers.h"

#include "providers/device_provider.h"
#include "sim/frame_simulator.h"
#include "utils/errors.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::FrameSimulator;
using quillora::test::await;
using quillora::test::awaitError;

namespace quillora {

// Each test gets a fresh simulated frame and a fresh provider, and real requests pass between
// them. await() runs a call to its end, and awaitError() expects it to fail with the given error
// type. The tests then compare three things: the record held, the base URL, and how often changed
// was emitted.
class TestDeviceProvider : public QObject
{
    Q_OBJECT

private:
    // Declared before the provider, so that the provider is also destroyed first when members go
    // in reverse order.
    std::unique_ptr<FrameSimulator> m_frame;
    std::unique_ptr<DeviceProvider> m_provider;

    /// A record as the BLE link makes it, with the frame's WiFi address from its greeting.
    DeviceModel bleRecord(const QString &id = u"0a1b2c3d-0000-1000-8000-00805f9b34fb"_s) const
    {
        return DeviceModel(u"Frame"_s, id, {.wifiIP = m_frame->address()});
    }

private Q_SLOTS:
    void init()
    {
        m_frame = std::make_unique<FrameSimulator>();
        QVERIFY(m_frame->start());
        m_provider = std::make_unique<DeviceProvider>();
    }

    // The protocol errors are read while the frame still exists; any request the simulator found
    // malformed fails the test that sent it, even if its own checks passed.
    void cleanup()
    {
        QCOMPARE(m_frame->protocolErrors(), QStringList());
        m_provider.reset();
        m_frame.reset();
    }

    // setConnectedDevice() makes the base URL follow the record, so a record without an address
    // empties it. whistle() also points the client at the address it is given, although the record
    // doesn't hold it, and connectDeviceFromPeripheral() leaves that in place. Disconnecting
    // clears both the record and the URL.
    void baseUrlFollowsTheRecord()
    {
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        QCOMPARE(m_provider->baseUrl(), QString());
        QVERIFY(!m_provider->isWifiConnected());

        m_provider->setConnectedDevice(DeviceModel(u"A"_s, u"id"_s, {.wifiIP = u"10.0.0.7"_s}));
        QCOMPARE(m_provider->baseUrl(), u"http://10.0.0.7"_s);
        QVERIFY(m_provider->isWifiConnected());

        // The same device without an address: the URL of the previous record must not linger.
        m_provider->setConnectedDevice(DeviceModel(u"A"_s, u"id"_s));
        QCOMPARE(m_provider->baseUrl(), QString());
        QVERIFY(!m_provider->isWifiConnected());

        // Held directly: a new BLE record leaves the client where it was.
        await(m_provider->whistle(m_frame->address()));
        m_provider->connectDeviceFromPeripheral(u"p-1"_s, u"Kitchen"_s);
        QCOMPARE(m_provider->baseUrl(), m_frame->baseUrl());
        QCOMPARE(m_provider->connectedDevice()->address(), u"p-1"_s);

        m_provider->disconnectDevice(u"p-1"_s);
        QCOMPARE(m_provider->baseUrl(), QString());
        QVERIFY(!m_provider->connectedDevice());

        m_provider->setConnectedDevice(bleRecord());
        m_provider->setConnectedDevice(std::nullopt);
        QCOMPARE(m_provider->baseUrl(), QString());
        // whistle() adds nothing to the count, since it moves the client but not the record.
        QCOMPARE(changed.size(), 6); // four setters, one connect, one disconnect
    }

    // A peripheral without a name gets the default one. The new record starts with the beep on and
    // without a WiFi address, as that is only learned later.
    void connectFromPeripheralNamesTheFrame()
    {
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        m_provider->connectDeviceFromPeripheral(u"p-2"_s, QString());
        QCOMPARE(m_provider->connectedDevice()->name(), u"Quillora Panora"_s);
        QCOMPARE(m_provider->connectedDevice()->beepOn(), true);
        QCOMPARE(m_provider->connectedDevice()->wifiIP(), QString());
        QCOMPARE(changed.size(), 1);
    }

    // Once device information is merged, the record goes by the frame's MAC, and the peripheral's
    // earlier id no longer matches. A UUID does match if its last twelve digits are the MAC
    // without colons, in either case: 0A:1B:2C:3D:4E:5F is found in
    // 00000000-0000-0000-0000-0a1b2c3d4e5f.
    void disconnectOnlyForTheHeldAddress()
    {
        m_provider->setConnectedDevice(bleRecord(u"peripheral-id"_s));
        QVERIFY(await(m_provider->getDeviceInfo(m_frame->address())));
        // The merge replaced the BLE identity with the frame's "bt_mac".
        QCOMPARE(m_provider->connectedDevice()->address(), m_frame->btMac());

        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        m_provider->disconnectDevice(u"peripheral-id"_s);
        QVERIFY(m_provider->connectedDevice());
        QCOMPARE(m_provider->baseUrl(), m_frame->baseUrl());
        // A disconnect for another id is ignored completely: no signal, and the client keeps its
        // URL.
        QCOMPARE(changed.size(), 0);

        // The peripheral's UUID text carries the same MAC: it names the same frame.
        m_provider->disconnectDevice(u"00000000-0000-0000-0000-"_s +
                                     m_frame->btMac().remove(u':').toLower());
        QVERIFY(!m_provider->connectedDevice());
        QCOMPARE(changed.size(), 1);

        // Nothing is held any more, so a repeated disconnect emits no second signal.
        m_provider->disconnectDevice(m_frame->btMac());
        QCOMPARE(changed.size(), 1);
    }

    void deviceInfoMergesIntoTheRecordHeldWhenTheAnswerArrives()
    {
        m_provider->setConnectedDevice(bleRecord());
        // The delay holds back just this one answer, which opens a gap for replacing the record
        // while the request is under way.
        m_frame->setFault(u"/deviceInfo"_s, {.delay = 300ms, .count = 1});
        // A QCoro task starts running when it is called, so the request belongs to the old record;
        // awaiting it further down only collects the result.
        QCoro::Task<std::optional<DeviceModel>> pending =
            m_provider->getDeviceInfo(m_frame->address());

        // While the request is out, the greeting brings a newer record.
        const DeviceModel newer =
            bleRecord().copyWith({.name = u"Renamed"_s, .connectingSSID = u"Guest"_s});
        m_provider->setConnectedDevice(newer);
        // Created after the newer record is set, so the single signal counted below is the merge.
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);

        const std::optional<DeviceModel> fresh = await(std::move(pending));
        QVERIFY(fresh);
        QCOMPARE(fresh->name(), u"Quillora Panora"_s);
        const DeviceModel &held = *m_provider->connectedDevice();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(held.name(), u"Quillora Panora"_s);
        // This is what tells the two records apart: "Guest" exists only in the newer one, and the
        // frame's answer doesn't replace it. A merge into the record from the time of the request
        // would lose it. The name "Renamed" does give way, because the answer carries a name.
        QCOMPARE(held.connectingSSID(), u"Guest"_s);
        QCOMPARE(held.screenWidth(), qint64(800));
        QCOMPARE(held.wifiIP(), m_frame->address());
        QCOMPARE(held.lastConnected(), newer.lastConnected());
    }

    // The caller still gets the model that was read, but an answer alone never creates a held
    // record. This keeps a late answer from bringing back a device that was disconnected
    // meanwhile.
    void deviceInfoWithoutARecordStoresNothing()
    {
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        const auto fresh = await(m_provider->getDeviceInfo(m_frame->address()));
        QVERIFY(fresh);
        QCOMPARE(fresh->address(), m_frame->btMac());
        QVERIFY(!m_provider->connectedDevice());
        QCOMPARE(changed.size(), 0);
    }

    // Status 0 means that the row sets neither status nor body; the malformed row works through
    // its flag alone. The row without a battery is valid JSON with status 200, so it shows that an
    // incomplete answer is refused as a whole and not merged in part.
    void deviceInfoFailuresLeaveTheRecord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("status 500") << 500 << QByteArray("busy") << false;
        QTest::newRow("battery missing")
            << 200 << QByteArray(R"({"name":"x","bt_mac":"y"})") << false;
        QTest::newRow("malformed JSON") << 0 << QByteArray() << true;
    }

    void deviceInfoFailuresLeaveTheRecord()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, malformed);
        const DeviceModel before = bleRecord();
        m_provider->setConnectedDevice(before);
        Fault fault;
        // Left alone for status 0, so that the fault keeps its own defaults and only the JSON is
        // spoiled.
        if (status != 0) {
            fault.status = status;
            fault.body = body;
        }
        fault.malformedJson = malformed;
        m_frame->setFault(u"/deviceInfo"_s, fault);

        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        // getDeviceInfo() reports failure as an empty optional and doesn't throw, so callers have
        // to test the result.
        QVERIFY(!await(m_provider->getDeviceInfo(m_frame->address())));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_provider->connectedDevice()->address(), before.address());
        QCOMPARE(m_provider->connectedDevice()->name(), before.name());
    }

    void unreachableFrameGivesNothing()
    {
        m_provider->setConnectedDevice(DeviceModel(u"A"_s, u"id"_s));
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        const QString address = u"127.0.0.1:"_s + QString::number(test::closedPort());
        QVERIFY(!await(m_provider->getDeviceInfo(address)));
        QCOMPARE(changed.size(), 0);
        // The client is pointed at the address before the outcome is known, so the URL stays
        // changed even though the request failed. The record, which has no address, is untouched.
        QCOMPARE(m_provider->baseUrl(), u"http://"_s + address);

        // The same dead address makes whistle() throw, where getDeviceInfo() only comes back
        // empty.
        QCOMPARE(awaitError<UserError>(m_provider->whistle(address)).message(),
                 u"Unable to check device status. Please try again later."_s);
    }

    void updateSettingsSendsAndMerges()
    {
        m_provider->setConnectedDevice(bleRecord());
        // silenceOn is set here on purpose although updateSettings() doesn't send it, to show that
        // the merge takes over only the fields that were sent.
        const DeviceModel wanted = bleRecord().copyWith({.name = u"Hallway"_s,
                                                         .sleepDuration = 7200,
                                                         .maxIdleTime = 30,
                                                         .wakeSensitivity = 1,
                                                         .beepOn = false,
                                                         .silenceOn = true});
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        await(m_provider->updateSettings(wanted));
        // Compared as exact text, so the order of the keys counts as well as their values.
        QCOMPARE(m_frame->lastRequest(u"/settings"_s).body,
                 R"({"name":"Hallway","max_idle":30,"idx_wake_sens":1,"sleep_duration":7200,)"
                 R"("beep_on":false})");
        QCOMPARE(m_frame->name(), u"Hallway"_s);
        QCOMPARE(changed.size(), 1);
        // A reference into the provider's own record, so it is read before that record is replaced
        // further down.
        const DeviceModel &held = *m_provider->connectedDevice();
        QCOMPARE(held.name(), u"Hallway"_s);
        QCOMPARE(held.maxIdleTime(), qint64(30));
        QCOMPARE(held.wakeSensitivity(), qint64(1));
        QCOMPARE(held.sleepDuration(), qint64(7200));
        QCOMPARE(held.beepOn(), false);
        QCOMPARE(held.silenceOn(), false); // not part of these settings

        // A name the frame refuses: the settings message, the record as it was.
        const DeviceModel tooLong = wanted.copyWith({.name = QString(40, u'n')});
        const auto error = awaitError<UserError>(m_provider->updateSettings(tooLong));
        QCOMPARE(error.message(), u"Unable to update device settings. Please try again later or "
                                  u"try shortening the device name."_s);
        QCOMPARE(m_provider->connectedDevice()->name(), u"Hallway"_s);
        QCOMPARE(changed.size(), 1);

        // Without a record the settings still go out; nothing is stored.
        m_provider->setConnectedDevice(std::nullopt);
        // Dropping the record emptied the base URL, and updateSettings() takes no address. The
        // whistle gives the client one again; without it the settings would have nowhere to go.
        await(m_provider->whistle(m_frame->address()));
        await(m_provider->updateSettings(wanted.copyWith({.name = u"Porch"_s})));
        QCOMPARE(m_frame->name(), u"Porch"_s);
        QVERIFY(!m_provider->connectedDevice());
    }

    // Uses the same /settings path as updateSettings() but sends just the three silence fields,
    // and those are merged once the frame has answered.
    void updateSilenceModeSendsAndMerges()
    {
        m_provider->setConnectedDevice(bleRecord());
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);
        await(m_provider->updateSilenceMode(u"21:30"_s, u"06:15"_s, true));
        QCOMPARE(m_frame->lastRequest(u"/settings"_s).body,
                 R"({"silence_on":true,"silence_begin":"21:30","silence_end":"06:15"})");
        QVERIFY(m_frame->silenceOn());
        QCOMPARE(m_frame->silenceEnd(), u"06:15"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_provider->connectedDevice()->silenceBegin(), u"21:30"_s);
        QCOMPARE(m_provider->connectedDevice()->silenceOn(), true);

        // The connection is dropped before an answer comes. With no confirmation the provider
        // keeps the old times, so 21:30 stays and the signal count doesn't move.
        m_frame->setFault(u"/settings"_s, {.drop = Fault::Drop::BeforeAnswer});
        awaitError<UserError>(m_provider->updateSilenceMode(u"20:00"_s, u"05:00"_s, false));
        QCOMPARE(m_provider->connectedDevice()->silenceBegin(), u"21:30"_s);
        QCOMPARE(changed.size(), 1);
    }

    void passThroughsChangeOnlyWhatTheFrameShows()
    {
        m_frame->addSamplePictures(u"default"_s, 3);
        m_provider->setConnectedDevice(bleRecord());
        const QString baseUrl = m_provider->baseUrl();
        // Created after the record is set, so only signals caused by the commands below are
        // counted.
        QSignalSpy changed(m_provider.get(), &DeviceProvider::changed);

        QCOMPARE(await(m_provider->listGalleries()).size(), 1);
        await(m_provider->createGallery(u"Trips"_s));
        // Of three pictures, the first call gets two and the second gets the one that is left.
        QCOMPARE(await(m_provider->listGalleryImages(u"default"_s, 2)).size(), 2);
        QCOMPARE(await(m_provider->listGalleryImages(u"default"_s, 2, 2)).size(), 1);
        await(m_provider->playImage(u"sample_01.jpg"_s, u"default"_s));
        await(m_provider->playGallery(u"default"_s, 10, u"sample_02.jpg"_s));
        await(m_provider->stopPlaylist());
        await(m_provider->createPlaylist(QJsonObject{
            {u"name"_s, u"P"_s},
            {u"type"_s, u"duration"_s},
            {u"time_offset"_s, 0},
            {u"list"_s, QJsonArray{QJsonObject{{u"name"_s, u"/gallerys/default/sample_01.jpg"_s},
                                               {u"duration"_s, 60}}}}}));
        QCOMPARE(await(m_provider->listPlaylists()).size(), 1);
        QCOMPARE(await(m_provider->getPlaylist(u"P"_s)).value(u"type").toString(), u"duration"_s);
        await(m_provider->playPlaylist(u"P"_s, u"/gallerys/default/sample_01.jpg"_s));
        // Playback ends before the playlist is deleted. This stop is also one of the six changes
        // counted below.
        await(m_provider->stopPlaylist());
        await(m_provider->deletePlaylist(u"P"_s));
        await(m_provider->deleteImage(u"sample_03_L.jpg"_s, u"default"_s));
        await(m_provider->deleteGallery(u"Trips"_s));
        await(m_provider->clearScreen());

        // Only what changes the frame's screen shows in the record, once each: the picture, the
        // album, stop, the playlist, stop, clear.
        QCOMPARE(changed.size(), 6);
        QCOMPARE(m_provider->baseUrl(), baseUrl);
        QCOMPARE(m_provider->connectedDevice()->name(), u"Frame"_s);

        // Failures come through unchanged; what a refused command showed is put back.
        const DeviceModel before = *m_provider->connectedDevice();
        // clearScreen() and the stop before it left nothing playing, so the frame refuses another
        // stop.
        QCOMPARE(awaitError<UserError>(m_provider->stopPlaylist()).message(),
                 u"Device is currently not playing. Please try again later."_s);
        QCOMPARE(awaitError<UserError>(m_provider->getPlaylist(u"none"_s)).message(),
                 u"Unable to get playlist details. Please try again later."_s);
        // Compares the whole record and not the signal count, because showing a change and putting
        // it back may emit signals of its own.
        QVERIFY(*m_provider->connectedDevice() == before);
    }

    void uploadsAndFrameWideActions()
    {
        // The directory and its files are removed when this goes out of scope, so it has to
        // outlive the uploads.
        QTemporaryDir dir;
        const QString a = test::writeFile(dir, u"a.jpg"_s, "a");
        const QString b = test::writeFile(dir, u"b.jpg"_s, "b");
        m_provider->setConnectedDevice(bleRecord());
        QCOMPARE(await(m_provider->uploadImageFile(a, u"default"_s)).value(u"status"), u"ok"_s);
        QCOMPARE(await(m_provider->uploadMultipleImages({a, b}, u"default"_s)).value(u"count"), 2);
        // Three files were sent in the two calls, but a.jpg went twice and replaced itself, which
        // leaves two pictures.
        QCOMPARE(m_frame->pictures(u"default"_s).size(), 2);

        QSignalSpy restored(m_frame.get(), &FrameSimulator::restored);
        await(m_provider->restore());
        QCOMPARE(restored.size(), 1);
        await(m_provider->sleep());
        QVERIFY(m_frame->isAsleep());
    }
};

} // namespace quillora

// Stands outside the namespace because it defines main(), which must be global; hence the
// qualified class name.
QTEST_MAIN(quillora::TestDeviceProvider)
#include "tst_device_provider.moc"
