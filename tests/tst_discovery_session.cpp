// The discovery screen's session against the simulated central: the scan and why it could not
// start, the search filter over the frames found, and the connection to the frame picked.

#include "ble_rig.h"
#include "session/discovery_session.h"
#include "task_helpers.h"
#include "utils/errors.h"
#include "utils/time_scale.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using quillora::test::await;
using quillora::test::BleRig;

namespace {

// Gives the names as the session holds them: an unnamed frame is an empty string here, without a
// product name in its place.
QStringList shownNames(const DiscoverySession &session)
{
    QStringList names;
    for (const ScanResultItem &item : session.shownResults())
        names.append(item.name);
    return names;
}

/// The message of the Error that `task` throws, or "(no error)".
QString failureOf(QCoro::Task<> task)
{
    // The task is moved on because it cannot be copied. Only an Error is turned into text; any
    // other exception passes through and fails the test.
    try {
        await(std::move(task));
    } catch (const Error &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

} // namespace

// Each test that needs Bluetooth builds its own rig and session, so the shortened time scale is
// the only state they share.
class TestDiscoverySession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matches_data();
    void matches();
    void searchFiltersTheFramesFound();
    void scanButtonStartsAndStops();
    void scanThatCannotStartKeepsTheReason_data();
    void scanThatCannotStartKeepsTheReason();
    void openingDropsTheLinkAndScansQuietly();
    void connectingLastsUntilTheDeviceScreenCloses();
    void failedConnectionIsWorded();
    void leavingStopsTheScan();
};

void TestDiscoverySession::initTestCase()
{
    TimeScale::setForTesting(0.05); // the ten-second scan lasts half a second
}

void TestDiscoverySession::matches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    // The frame's address is the last group of this identifier, 1234567890A1.
    const QString uuid = u"00000000-0000-0000-0000-1234567890A1"_s;
    QTest::newRow("empty query") << u"Attic"_s << uuid << QString() << true;
    QTest::newRow("part of the name, any case") << u"Attic"_s << uuid << u"tti"_s << true;
    // The name is empty, so only the identifier can match. The query "a1" finds "A1" there, which
    // shows that the identifier's case is ignored.
    QTest::newRow("address digits") << QString() << uuid << u"a1"_s << true;
    QTest::newRow("neither") << u"Attic"_s << uuid << u"cellar"_s << false;
}

// The check is static and needs just an item and a query, so it runs without a rig or session. The
// rows pass lower-case queries, the form in which searchQuery() keeps the text.
void TestDiscoverySession::matches()
{
    QFETCH(QString, name);
    QFETCH(QString, uuid);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    ScanResultItem item;
    item.name = name;
    item.peripheral.uuid = uuid;
    QCOMPARE(DiscoverySession::matches(item, query), matches);
}

void TestDiscoverySession::searchFiltersTheFramesFound()
{
    BleRig rig;
    rig.addFrame(0xAABBCCDDEE01, u"Zebra frame"_s);
    rig.addFrame(0x1234567890A1, QString());
    rig.addFrame(0xAABBCCDDEE03, u"Attic"_s);
    DiscoverySession session(*rig.bluetooth);
    QSignalSpy changes(&session, &DiscoverySession::changed);
    // Returns once the scan has started. The frames are found later, so the results are waited
    // for.
    await(session.startScan());
    QTRY_COMPARE(session.shownResults().size(), 3);
    // Sorted by name, with the empty name first.
    QCOMPARE(shownNames(session), (QStringList{QString(), u"Attic"_s, u"Zebra frame"_s}));

    session.setSearchText(u"A1"_s);
    // The stored query is lower-cased, so "A1" becomes "a1" and "ATT" can match "Attic".
    QCOMPARE(session.searchQuery(), u"a1"_s);
    QCOMPARE(shownNames(session), QStringList{QString()});
    session.setSearchText(u"ATT"_s);
    QCOMPARE(shownNames(session), QStringList{u"Attic"_s});
    // One frame still matches, so the list is not filtered out. That state needs frames that were
    // found and a query none of them meets, as with "Cellar" below.
    QVERIFY(!session.isFilteredOut());
    // Drops the changes reported by the scan and the earlier searches, so that exactly one is
    // counted for the next query.
    changes.clear();
    session.setSearchText(u"Cellar"_s);
    QCOMPARE(changes.size(), 1);
    QVERIFY(session.shownResults().isEmpty());
    QVERIFY(session.isFilteredOut());
    session.setSearchText(QString());
    QCOMPARE(session.shownResults().size(), 3);
}

void TestDiscoverySession::scanButtonStartsAndStops()
{
    BleRig rig;
    DiscoverySession session(*rig.bluetooth);
    await(session.startScan());
    QVERIFY(session.isScanning());
    QVERIFY(rig.central->isDiscovering());
    QVERIFY(session.scanError().isEmpty());
    // The same button again stops it.
    await(session.startScan());
    // The stop is polled for, in the session and in the simulated radio alike, since it may take
    // effect after the call has returned.
    QTRY_VERIFY(!session.isScanning());
    QTRY_VERIFY(!rig.central->isDiscovering());
    // A scan also ends by itself.
    await(session.startScan());
    QTRY_VERIFY_WITH_TIMEOUT(!session.isScanning(), 5000);
}

void TestDiscoverySession::scanThatCannotStartKeepsTheReason_data()
{
    QTest::addColumn<sim::SimulatedBleCentral::AdapterState>("adapter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no adapter") << sim::SimulatedBleCentral::AdapterState::Absent
                                << u"Scan failed: No Bluetooth adapter found"_s;
    QTest::newRow("switched off") << sim::SimulatedBleCentral::AdapterState::PoweredOff
                                  << u"Scan failed: Bluetooth is switched off"_s;
}

void TestDiscoverySession::scanThatCannotStartKeepsTheReason()
{
    QFETCH(sim::SimulatedBleCentral::AdapterState, adapter);
    QFETCH(QString, reason);
    BleRig rig;
    rig.central->setAdapterState(adapter);
    DiscoverySession session(*rig.bluetooth);
    // The failure is reported twice: thrown to the caller, who may show it, and kept in
    // scanError() for the list.
    QCOMPARE(failureOf(session.startScan()), reason);
    QCOMPARE(session.scanError(), reason);
    QTRY_VERIFY(!session.isScanning());

    // Bluetooth back: the next scan works and the reason is forgotten.
    rig.central->setAdapterState(sim::SimulatedBleCentral::AdapterState::Ready);
    await(session.startScan());
    QVERIFY(session.isScanning());
    QVERIFY(session.scanError().isEmpty());
}

void TestDiscoverySession::openingDropsTheLinkAndScansQuietly()
{
    BleRig rig;
    sim::SimulatedBleFrame &frame = rig.addFrame(0xAABBCCDDEE01, u"Hall"_s);
    // The link is made through the service before any session exists, as if it were left over from
    // an earlier connection.
    await(rig.bluetooth->startScan());
    QTRY_COMPARE(rig.bluetooth->scanResults().size(), 1);
    await(rig.bluetooth->connectToPeripheral(rig.bluetooth->scanResults().first().peripheral));
    QVERIFY(rig.central->isConnected(frame.peripheralUuid()));
    // Scanning is ended here so that the scan seen later can only come from open().
    await(rig.bluetooth->stopScan());

    DiscoverySession session(*rig.bluetooth);
    // open() gives nothing to await, so its two effects, the dropped link and the new scan, are
    // polled for.
    session.open();
    QTRY_VERIFY(!rig.central->isConnected(frame.peripheralUuid()));
    QTRY_VERIFY(session.isScanning());
    // Ends the first session's scan before the adapter is taken away, so the second session starts
    // from rest.
    await(rig.bluetooth->stopScan());

    // Without an adapter the opening scan says nothing; the reason waits for the list.
    rig.central->setAdapterState(sim::SimulatedBleCentral::AdapterState::Absent);
    DiscoverySession quiet(*rig.bluetooth);
    quiet.open();
    QTRY_COMPARE(quiet.scanError(), u"Scan failed: No Bluetooth adapter found"_s);
    // A failed opening scan must not leave the session looking as if it were still scanning.
    QVERIFY(!quiet.isScanning());
}

void TestDiscoverySession::connectingLastsUntilTheDeviceScreenCloses()
{
    BleRig rig;
    sim::SimulatedBleFrame &first = rig.addFrame(0xAABBCCDDEE01, u"First"_s);
    sim::SimulatedBleFrame &second = rig.addFrame(0xAABBCCDDEE02, u"Second"_s);
    // Slows the simulated radio so that the first connection is still under way when the second is
    // asked for.
    rig.central->setLatency(std::chrono::milliseconds(60));
    DiscoverySession session(*rig.bluetooth);
    await(session.startScan());
    QTRY_COMPARE(session.shownResults().size(), 2);
    // A copy of the list, so both picks stay valid even if the session's results change while
    // connecting.
    const QList<ScanResultItem> found = session.shownResults();

    // The task starts running at once and pauses at its first wait, so the connecting state is
    // already set although nothing has been awaited yet.
    QCoro::Task<> connecting = session.connectToDevice(found.at(0));
    QVERIFY(session.isConnecting());
    // A second frame picked while the first connects is ignored.
    await(session.connectToDevice(found.at(1)));
    // Only now is the first connection waited for. The second call has returned by then without
    // connecting its frame.
    await(std::move(connecting));
    QVERIFY(rig.central->isConnected(first.peripheralUuid()));
    QVERIFY(!rig.central->isConnected(second.peripheralUuid()));
    QVERIFY(session.isConnecting()); // while the device screen is shown

    // Created after the connection is complete, so it counts just the one change caused by
    // connectionEnded().
    QSignalSpy changes(&session, &DiscoverySession::changed);
    session.connectionEnded();
    QVERIFY(!session.isConnecting());
    QCOMPARE(changes.size(), 1);
}

void TestDiscoverySession::failedConnectionIsWorded()
{
    BleRig rig;
    sim::SimulatedBleFrame &frame = rig.addFrame(0xAABBCCDDEE01, u"Busy"_s);
    DiscoverySession session(*rig.bluetooth);
    await(session.startScan());
    QTRY_COMPARE(session.shownResults().size(), 1);
    // The frame has to be found first, so that there is an item to pick when the connection fails.
    frame.setPoweredOn(false); // gone between the scan and the pick
    try {
        // Allows the attempt up to 15 seconds to fail. If it succeeds, QFAIL marks the test as
        // failed and returns from it.
        await(session.connectToDevice(session.shownResults().first()), 15000);
        QFAIL("the connection did not fail");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), u"Unable to connect. The device might be busy."_s);
    }
    // A failure ends the connecting state by itself; connectionEnded() is not needed.
    QVERIFY(!session.isConnecting());
}

void TestDiscoverySession::leavingStopsTheScan()
{
    BleRig rig;
    auto session = std::make_unique<DiscoverySession>(*rig.bluetooth);
    await(session->startScan());
    QVERIFY(rig.central->isDiscovering());
    // Destroying the session must be enough to stop the scan. The Bluetooth service belongs to the
    // rig and outlives it, so its state can still be checked.
    session.reset();
    QTRY_VERIFY(!rig.bluetooth->isScanning());
    QTRY_VERIFY(!rig.central->isDiscovering());
}

// The session works without widgets, so an application without a GUI is enough here.
QTEST_GUILESS_MAIN(TestDiscoverySession)
#include "tst_discovery_session.moc"
