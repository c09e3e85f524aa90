/*
 * Checks how a DeviceModel is read from the JSON a frame sends, merged with newer answers and
 * written back. The tests of reading and writing start from deviceInfo(), one complete answer, and
 * alter a copy of it where they need a special case. fromJson() gives a fresh record, while the
 * update functions return a new one merged from a held record and leave that one as it was.
 * Addresses have a table of their own, because the same text may arrive by HTTP or in a Bluetooth
 * greeting and must be treated alike. No state is shared between the tests.
 */
#include "models/device_model.h"
#include "utils/errors.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// A complete device-information answer as a frame sends it.
QJsonObject deviceInfo()
{
    // The numbers differ from each other, so two fields read from each other's keys would show up.
    // Both flags that have a default, "beep_on" and "silence_on", hold its opposite, and
    // "total_size" does not fit in 32 bits.
    return json::parseObject(R"({
        "name": "Living room", "bt_mac": "AA:BB:CC:DD:EE:FF", "version": "1.2.9",
        "type": "panora", "sn": "SN123", "board_model": "B1", "screen_model": "S13",
        "battery": 87, "fs_ready": true, "total_size": 31914983424, "free_size": 1000,
        "max_idle": 120, "idx_wake_sens": 2, "sleep_duration": 3600,
        "width": 1200, "height": 1600, "sta_rssi": -55, "sta_ssid": "Home", "sta_ip": "10.0.0.7",
        "image": "/gallerys/default/1.jpg", "next_time": 99, "gallery": "default",
        "playlist": "", "play_type": 1, "play_duration": 30,
        "beep_on": false, "silence_on": true, "silence_begin": "22:00", "silence_end": "07:30"
    })");
}

} // namespace

class TestDeviceModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void readsEveryField();
    void optionalFourTakeTheirDefaults();
    void badInformationFailsAndChangesNothing_data();
    void badInformationFailsAndChangesNothing();
    void toJsonWritesTheFrameOrder();
    void mergeOfOwnJsonRoundTrips();
    void equalityIsByAddress();
    void copyWithKeepsTimeAndResetsStatus();
    void reportedAddresses_data();
    void reportedAddresses();
};

void TestDeviceModel::defaults()
{
    const DeviceModel d(u"Frame"_s, u"uuid"_s);
    QCOMPARE(d.name(), u"Frame"_s);
    QCOMPARE(d.address(), u"uuid"_s);
    QCOMPARE(d.status(), DeviceStatus::Available);
    // The one flag that is on in a new record; the two below start off.
    QVERIFY(d.beepOn());
    QVERIFY(!d.silenceOn());
    QVERIFY(!d.isFileSystemReady());
    // Taking these addresses compiles only because the accessors return references. An accessor
    // changed to return by value would break the build here.
    for (const QString *s :
         {&d.firmwareVersion(), &d.wifiSSID(), &d.wifiIP(), &d.connectingSSID(), &d.boardType(),
          &d.screenType(), &d.serialNumber(), &d.bluetoothMac(), &d.deviceType(), &d.currentImage(),
          &d.gallery(), &d.playlist(), &d.silenceBegin(), &d.silenceEnd()})
        QVERIFY(s->isEmpty());
    for (qint64 n : {d.signalStrength(), d.batteryLevel(), d.screenWidth(), d.screenHeight(),
                     d.totalSize(), d.freeSize(), d.sleepDuration(), d.maxIdleTime(),
                     d.wakeSensitivity(), d.nextUpdateTime(), d.playType(), d.playDuration()})
        QCOMPARE(n, 0);
    QCOMPARE(toText(d.status()), u"DeviceStatus.available"_s);
}

void TestDeviceModel::readsEveryField()
{
    // A record as known before the first full answer: the address is a placeholder in UUID form,
    // and `connectingSSID` has no key in the answer.
    const DeviceModel ble(u"QP-1"_s, u"00000000-0000-0000-0000-aabbccddeeff"_s,
                          {.connectingSSID = u"Joining"_s});
    const DeviceModel d = ble.updateFromHttpResponse(deviceInfo());
    QCOMPARE(d.name(), u"Living room"_s);
    // The merge replaces the address with "bt_mac", so the record's identity changes here.
    QCOMPARE(d.address(), u"AA:BB:CC:DD:EE:FF"_s);
    QCOMPARE(d.bluetoothMac(), u"AA:BB:CC:DD:EE:FF"_s);
    QCOMPARE(d.firmwareVersion(), u"1.2.9"_s);
    QCOMPARE(d.deviceType(), u"panora"_s);
    QCOMPARE(d.serialNumber(), u"SN123"_s);
    QCOMPARE(d.boardType(), u"B1"_s);
    QCOMPARE(d.screenType(), u"S13"_s);
    QCOMPARE(d.batteryLevel(), 87);
    QVERIFY(d.isFileSystemReady());
    // About 31.9 billion, far above the 32-bit limit of 2147483647, so a size that passes through
    // an int on the way would fail.
    QCOMPARE(d.totalSize(), Q_INT64_C(31914983424));
    QCOMPARE(d.freeSize(), 1000);
    QCOMPARE(d.maxIdleTime(), 120);
    QCOMPARE(d.wakeSensitivity(), 2);
    QCOMPARE(d.sleepDuration(), 3600);
    QCOMPARE(d.screenWidth(), 1200);
    QCOMPARE(d.screenHeight(), 1600);
    QCOMPARE(d.signalStrength(), -55);
    QCOMPARE(d.wifiSSID(), u"Home"_s);
    QCOMPARE(d.wifiIP(), u"10.0.0.7"_s);
    QCOMPARE(d.currentImage(), u"/gallerys/default/1.jpg"_s);
    QCOMPARE(d.nextUpdateTime(), 99);
    QCOMPARE(d.gallery(), u"default"_s);
    QCOMPARE(d.playType(), 1);
    QCOMPARE(d.playDuration(), 30);
    QVERIFY(!d.beepOn());
    QVERIFY(d.silenceOn());
    QCOMPARE(d.silenceBegin(), u"22:00"_s);
    QCOMPARE(d.silenceEnd(), u"07:30"_s);
    // The BLE-only field and the connection time survive the merge.
    QCOMPARE(d.connectingSSID(), u"Joining"_s);
    // A merge brings new data but is no new connection, so the time is carried over.
    QCOMPARE(d.lastConnected(), ble.lastConnected());
    // Merging changed the identity, so the two records are different frames to a set.
    QVERIFY(!(d == ble));
}

void TestDeviceModel::optionalFourTakeTheirDefaults()
{
    QJsonObject info = deviceInfo();
    // Two keys are removed and two set to null, since both forms must lead to the default.
    info.remove(u"beep_on");
    info.remove(u"silence_begin");
    info[u"silence_on"_s] = QJsonValue::Null;
    info[u"silence_end"_s] = QJsonValue::Null;
    // The held values are the opposite of the defaults. This shows that a key left out resets the
    // field and does not keep what the record had: beepOn goes from false to true.
    const DeviceModel before(
        u"x"_s, u"y"_s,
        {.beepOn = false, .silenceOn = true, .silenceBegin = u"01:00"_s, .silenceEnd = u"02:00"_s});
    const DeviceModel d = before.updateFromHttpResponse(info);
    QVERIFY(d.beepOn());
    QVERIFY(!d.silenceOn());
    QCOMPARE(d.silenceBegin(), QString());
    QCOMPARE(d.silenceEnd(), QString());
}

// Each row spoils one key of an otherwise good answer. Required keys fail when missing, null or of
// the wrong type; the optional ones may be missing or null, but a wrong type fails there too.
void TestDeviceModel::badInformationFailsAndChangesNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // Undefined removes the key

    QTest::newRow("battery missing") << u"battery"_s << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("battery as string") << u"battery"_s << QJsonValue(u"87"_s);
    // A fraction is refused, not rounded to 8 or 9.
    QTest::newRow("battery fractional") << u"battery"_s << QJsonValue(8.5);
    QTest::newRow("name null") << u"name"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("name as number") << u"name"_s << QJsonValue(5);
    // As with the log settings, 1 is not accepted for true.
    QTest::newRow("fs_ready as int") << u"fs_ready"_s << QJsonValue(1);
    QTest::newRow("sta_ip missing") << u"sta_ip"_s << QJsonValue(QJsonValue::Undefined);
    // Text that reads "true" is still text. The key being optional does not turn a bad value into
    // the default.
    QTest::newRow("beep_on as string") << u"beep_on"_s << QJsonValue(u"true"_s);
    QTest::newRow("silence_begin as number") << u"silence_begin"_s << QJsonValue(2200);
    QTest::newRow("width as object") << u"width"_s << QJsonValue(QJsonObject{});
    QTest::newRow("sta_ip as number") << u"sta_ip"_s << QJsonValue(10);
}

void TestDeviceModel::badInformationFailsAndChangesNothing()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject info = deviceInfo();
    if (value.isUndefined())
        info.remove(key);
    else
        info[key] = value;

    // 40 differs from the 87 in the answer, so a merge that wrote into the held record before
    // failing would be noticed.
    const DeviceModel current(u"Frame"_s, u"uuid"_s, {.batteryLevel = 40});
    try {
        const DeviceModel merged = current.updateFromHttpResponse(info);
        // Reached only if nothing was thrown. QFAIL records the failure and returns from the test
        // function.
        QFAIL(qPrintable(u"merged although "_s + key + u" was bad"_s));
    } catch (const JsonError &error) {
        // The message must name the key, so that a report tells which field of the answer was bad.
        QVERIFY2(error.message().contains(key), qPrintable(error.message()));
    }
    // Building a fresh record has to be as strict as merging into a held one.
    QVERIFY_THROWS_EXCEPTION(JsonError, DeviceModel::fromJson(info));
    QCOMPARE(current.batteryLevel(), 40);
    QCOMPARE(current.name(), u"Frame"_s);
}

void TestDeviceModel::toJsonWritesTheFrameOrder()
{
    const DeviceModel d = DeviceModel::fromJson(deviceInfo());
    // The same order as in deviceInfo(). QJsonObject sorts its keys by name, so toJson() cannot
    // return one and keep this order; it has its own ordered type.
    const QStringList expected{u"name"_s,
                               u"bt_mac"_s,
                               u"version"_s,
                               u"type"_s,
                               u"sn"_s,
                               u"board_model"_s,
                               u"screen_model"_s,
                               u"battery"_s,
                               u"fs_ready"_s,
                               u"total_size"_s,
                               u"free_size"_s,
                               u"max_idle"_s,
                               u"idx_wake_sens"_s,
                               u"sleep_duration"_s,
                               u"width"_s,
                               u"height"_s,
                               u"sta_rssi"_s,
                               u"sta_ssid"_s,
                               u"sta_ip"_s,
                               u"image"_s,
                               u"next_time"_s,
                               u"gallery"_s,
                               u"playlist"_s,
                               u"play_type"_s,
                               u"play_duration"_s,
                               u"beep_on"_s,
                               u"silence_on"_s,
                               u"silence_begin"_s,
                               u"silence_end"_s};
    QCOMPARE(d.toJson().keys(), expected);
    // Compact text, with no spaces after colons or commas, which the raw strings below rely on.
    const QByteArray text = d.toJson().toJson();
    QVERIFY(text.startsWith(R"({"name":"Living room","bt_mac":"AA:BB:CC:DD:EE:FF","version")"));
    // The large size must come out as plain digits, not in exponent form.
    QVERIFY(text.contains(R"("battery":87,"fs_ready":true,"total_size":31914983424,)"));
    QVERIFY(text.endsWith(R"("silence_begin":"22:00","silence_end":"07:30"})"));
}

void TestDeviceModel::mergeOfOwnJsonRoundTrips()
{
    const DeviceModel fresh = DeviceModel::fromJson(deviceInfo());
    const DeviceModel current(u"QP"_s, u"uuid"_s, {.connectingSSID = u"Home"_s});
    // Going through QJsonObject loses the key order. The texts below are still equal, because the
    // order is set when writing and not taken from the input.
    const DeviceModel merged = current.updateFromHttpResponse(fresh.toJson().toJsonObject());
    QCOMPARE(merged.toJson().toJson(), fresh.toJson().toJson());
    // Not part of the JSON, so a merge has nothing to replace it with and it must stay.
    QCOMPARE(merged.connectingSSID(), u"Home"_s);
}

void TestDeviceModel::equalityIsByAddress()
{
    // `a` and `b` share only the address, `a` and `c` only the name. Name and battery level must
    // not count.
    const DeviceModel a(u"One"_s, u"addr"_s, {.batteryLevel = 1});
    const DeviceModel b(u"Two"_s, u"addr"_s, {.batteryLevel = 2});
    const DeviceModel c(u"One"_s, u"other"_s);
    QVERIFY(a == b);
    // Equal records must have equal hashes, or a QSet could keep both of them.
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == c));
    QSet<DeviceModel> set{a, b, c};
    // Three records go in, but `b` counts as a duplicate of `a`, so two remain.
    QCOMPARE(set.size(), 2);
}

void TestDeviceModel::copyWithKeepsTimeAndResetsStatus()
{
    const DeviceModel d(u"Frame"_s, u"uuid"_s, {.wifiIP = u"10.0.0.1"_s});
    // With no arguments the copy takes over everything compared here, including the connection
    // time, which the JSON does not contain.
    const DeviceModel same = d.copyWith();
    QVERIFY(same == d);
    QCOMPARE(same.lastConnected(), d.lastConnected());
    QCOMPARE(same.toJson().toJson(), d.toJson().toJson());

    // Only the fields named in the braces are replaced; the rest, such as the name, is taken from
    // `d`.
    const DeviceModel changed = d.copyWith({.wifiIP = u""_s, .screenWidth = 800});
    QCOMPARE(changed.wifiIP(), QString());
    QCOMPARE(changed.screenWidth(), 800);
    QCOMPARE(changed.name(), u"Frame"_s);
    QCOMPARE(changed.status(), DeviceStatus::Available);
    QCOMPARE(d.wifiIP(), u"10.0.0.1"_s); // the original is untouched
}

void TestDeviceModel::reportedAddresses_data()
{
    // What a frame reports as its address ("sta_ip", the greeting's "sip"), and what the record
    // keeps: a usable host[:port], or the address it had with the text noted as unusable.
    QTest::addColumn<QString>("reported");
    // The rows fall into three groups: a usable address, perhaps tidied; no address at all, which
    // is valid and clears the field; and unusable text, which must not displace an address that
    // worked.
    QTest::addColumn<QString>("kept"); // empty with `unusable`: the address the record had stays
    QTest::addColumn<bool>("unusable");

    QTest::newRow("plain") << u"10.0.0.7"_s << u"10.0.0.7"_s << false;
    QTest::newRow("with a port") << u"10.0.0.7:8080"_s << u"10.0.0.7:8080"_s << false;
    QTest::newRow("trailing space") << u"10.0.0.7 "_s << u"10.0.0.7"_s << false;
    QTest::newRow("white space around") << u" \t10.0.0.7:80\r\n"_s << u"10.0.0.7:80"_s << false;
    QTest::newRow("IPv6 in brackets") << u"[fe80::1]"_s << u"[fe80::1]"_s << false;
    QTest::newRow("IPv6 in brackets with a port")
        << u"[2001:db8::5]:8080"_s << u"[2001:db8::5]:8080"_s << false;
    // The brackets keep the colons of the address apart from the one before a port, so the bare
    // form is rewritten: "2001:db8::5" becomes "[2001:db8::5]".
    QTest::newRow("bare IPv6 gets brackets") << u"2001:db8::5"_s << u"[2001:db8::5]"_s << false;
    QTest::newRow("bare IPv6 with spaces") << u" fe80::1 "_s << u"[fe80::1]"_s << false;
    QTest::newRow("host name") << u"frame.local"_s << u"frame.local"_s << false;
    QTest::newRow("only spaces: no network") << u"   "_s << QString() << false;
    QTest::newRow("IPv6 with a zone") << u"fe80::1%eth0"_s << QString() << true;
    QTest::newRow("with a path") << u"10.0.0.7/evil?x="_s << QString() << true;
    QTest::newRow("with a user") << u"me@10.0.0.7"_s << QString() << true;
    // Ports end at 65535.
    QTest::newRow("port out of range") << u"10.0.0.7:70000"_s << QString() << true;
    QTest::newRow("space inside") << u"10.0.0.7 8080"_s << QString() << true;
}

void TestDeviceModel::reportedAddresses()
{
    QFETCH(QString, reported);
    QFETCH(QString, kept);
    QFETCH(bool, unusable);
    // An empty result and no result are different things: blank text gives a value that is empty,
    // unusable text gives none.
    QCOMPARE(usableFrameAddress(reported).has_value(), !unusable);

    QJsonObject info = deviceInfo();
    info[u"sta_ip"_s] = reported;
    // Changed from 87 to show that an unusable address does not stop the other fields from being
    // applied.
    info[u"battery"_s] = 12;
    // The greeting nests its values under "data" and uses other keys: "sip" for "sta_ip" and
    // "batt" for "battery".
    const QJsonObject greeting{{u"msg"_s, u"greet"_s},
                               {u"data"_s, QJsonObject{{u"sip"_s, reported}, {u"batt"_s, 12}}}};
    const DeviceModel held(u"Frame"_s, u"uuid"_s, {.wifiIP = u"10.0.0.1"_s});

    // A fresh record, a merge into a held one, a greeting: the same address, the rest applied.
    const DeviceModel fresh = DeviceModel::fromJson(info);
    const DeviceModel merged = held.updateFromHttpResponse(info);
    const DeviceModel greeted = held.updateFromBluetoothResponse(greeting);
    // A fresh record has no earlier address to fall back on, so unusable text leaves it empty.
    QCOMPARE(fresh.wifiIP(), kept);
    QCOMPARE(merged.wifiIP(), unusable ? u"10.0.0.1"_s : kept);
    QCOMPARE(greeted.wifiIP(), unusable ? u"10.0.0.1"_s : kept);
    for (const DeviceModel *record : {&fresh, &merged, &greeted}) {
        // The rejected text is kept without the white space around it, and stays empty when the
        // address could be used.
        QCOMPARE(record->unusableWifiIP(), unusable ? reported.trimmed() : QString());
        QCOMPARE(record->batteryLevel(), 12);
    }
    // A usable address reported later clears the note.
    QJsonObject better = info;
    // Merged into a record that may carry a note, so the check covers both clearing it and taking
    // the new address.
    better[u"sta_ip"_s] = u"10.0.0.8"_s;
    QCOMPARE(merged.updateFromHttpResponse(better).unusableWifiIP(), QString());
    QCOMPARE(merged.updateFromHttpResponse(better).wifiIP(), u"10.0.0.8"_s);
}

// Only plain data is tested, so a core application without any GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_device_model.moc"
