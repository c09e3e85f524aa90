// The frame's REST client against the simulated frame over real loopback sockets: every
// operation's request as the frame received it, its result, its failure rule, and the log lines.

#include "http_test_helpers.h"

#include "models/playlist.h"
#include "services/http_service.h"
#include "sim/frame_simulator.h"
#include "utils/time_scale.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::FrameSimulator;
using quillora::test::await;
using quillora::test::awaitError;

namespace quillora {

namespace {

using Operation = std::function<QCoro::Task<>(HttpService &)>;

// Each operation that raises a user message, run with arguments the simulated frame accepts.
const QHash<QString, Operation> &operations()
{
    // Built once, on the first call, and shared by all rows. The lambdas capture nothing and take
    // the service as an argument, because init() makes a new HttpService before each row. An entry
    // may touch only that service and what init() prepares.
    static const QHash<QString, Operation> table = {
        {u"whistle"_s, [](HttpService &s) { return s.whistle(); }},
        {u"sleep"_s, [](HttpService &s) { return s.sleep(); }},
        {u"clearScreen"_s, [](HttpService &s) { return s.clearScreen(); }},
        {u"writeSettings"_s,
         [](HttpService &s) {
             // Sends a single setting, so the row depends on no other member being present.
             json::OrderedObject settings;
             settings.insert(u"beep_on", false);
             return s.writeSettings(settings);
         }},
        {u"restore"_s, [](HttpService &s) { return s.restore(); }},
        {u"otaUpdate"_s,
         [](HttpService &s) -> QCoro::Task<> {
             // The lambda is itself a coroutine: this local lives in the coroutine frame until the
             // upload has ended. co_await also drops the bool that otaUpdate gives, since an
             // Operation must be a Task<> without a result.
             QByteArray firmware("firmware");
             co_await s.otaUpdate(firmware);
         }},
        {u"uploadMultipleImages"_s,
         [](HttpService &s) -> QCoro::Task<> {
             // The path is worked out when the lambda runs, not when the table is built. That
             // matters because the table outlives a test, while init() moves the current directory
             // to a new temporary one and writes a.jpg there.
             QStringList files{QDir::current().filePath(u"a.jpg"_s)};
             co_await s.uploadMultipleImages(files, u"default"_s);
         }},
        {u"listGalleries"_s, [](HttpService &s) -> QCoro::Task<> { co_await s.listGalleries(); }},
        {u"createGallery"_s, [](HttpService &s) { return s.createGallery(u"New"_s); }},
        {u"deleteGallery"_s, [](HttpService &s) { return s.deleteGallery(u"default"_s); }},
        {u"listGalleryImages"_s,
         [](HttpService &s) -> QCoro::Task<> { co_await s.listGalleryImages(u"default"_s, 10); }},
        {u"deleteImage"_s,
         [](HttpService &s) { return s.deleteImage(u"sample_01.jpg"_s, u"default"_s); }},
        {u"playImage"_s,
         [](HttpService &s) { return s.playImage(u"sample_01.jpg"_s, u"default"_s); }},
        {u"playGallery"_s,
         [](HttpService &s) { return s.playGallery(u"default"_s, 60, u"sample_01.jpg"_s); }},
        {u"listPlaylists"_s, [](HttpService &s) -> QCoro::Task<> { co_await s.listPlaylists(); }},
        {u"getPlaylist"_s,
         [](HttpService &s) -> QCoro::Task<> { co_await s.getPlaylist(u"Morning"_s); }},
        {u"createPlaylist"_s,
         [](HttpService &s) { return s.createPlaylist(playlist::create(u"Evening"_s)); }},
        {u"updatePlaylist"_s,
         [](HttpService &s) {
             // The name is given twice: the first argument selects the playlist to change and the
             // object is its new content. "Morning" exists because init() adds it.
             return s.updatePlaylist(u"Morning"_s, playlist::create(u"Morning"_s));
         }},
        {u"deletePlaylist"_s, [](HttpService &s) { return s.deletePlaylist(u"Morning"_s); }},
        {u"playPlaylist"_s,
         [](HttpService &s) {
             // A playlist item is named by its full path on the frame, whereas the playGallery
             // entry above passes a bare file name.
             return s.playPlaylist(u"Morning"_s, u"/gallerys/default/sample_01.jpg"_s);
         }},
        {u"stopPlaylist"_s, [](HttpService &s) { return s.stopPlaylist(); }},
    };
    // Returned by reference to the static table, so callers look up by name without copying it.
    return table;
}

// Returns the first entry with the tag, or null when there is none. The pointer leads into the
// caller's vector, so it is valid only while that vector lives and is not reassigned. When the
// vector is a temporary, the result must be used within the same full expression.
const LogEntry *findEntry(const std::vector<LogEntry> &entries, QStringView tag)
{
    for (const LogEntry &entry : entries) {
        if (entry.tag() == tag)
            return &entry;
    }
    return nullptr;
}

// Used where an absence has to be proved, such as no "RES" entry after a refused request.
qsizetype countTag(const std::vector<LogEntry> &entries, QStringView tag)
{
    return std::count_if(entries.begin(), entries.end(),
                         [&](const LogEntry &entry) { return entry.tag() == tag; });
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for data-driven ones
// around each row. So every case starts with its own simulator, service and temporary directory,
// and nothing done to the frame in one case is seen by the next. A function ending in _data
// supplies the rows for the function of the same name without that ending.
class TestHttpService : public QObject
{
    Q_OBJECT

private:
    // The simulated frame. Its recorded requests, albums and playback state are what the tests
    // compare against the results the client reports.
    std::unique_ptr<FrameSimulator> m_frame;
    // The client under test. It holds the base URL of m_frame until a test calls updateBaseUrl.
    std::unique_ptr<HttpService> m_http;
    // Holds the files to upload and is the current directory during a test, so relative paths
    // resolve inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_expectProtocolErrors = false;

    // Builds the absolute URL expected in log messages. The path must start with "/", as nothing
    // is put between the two parts.
    QString url(QStringView path) const { return m_frame->baseUrl() + path; }

private Q_SLOTS:
    void init()
    {
        // The time scale outlives a test object, and limitsAreTheRequestsOwn sets it to 0.01.
        // Without this reset, later tests would run with limits a hundred times shorter.
        TimeScale::setForTesting(1.0);
        m_dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_dir->path());
        test::writeFile(*m_dir, u"a.jpg"_s, "jpeg bytes");
        m_frame = std::make_unique<FrameSimulator>();
        // A failed check in init() makes Qt Test skip the test function, so no test runs against a
        // frame that did not start.
        QVERIFY(m_frame->start());
        // Gives the album "default" the pictures sample_01.jpg and sample_02.jpg. Tests rely on
        // both names, and on the count of two when they index pictures uploaded afterwards.
        m_frame->addSamplePictures(u"default"_s, 2);
        QJsonObject morning = playlist::create(u"Morning"_s);
        // One item with a duration of 300. The playlists test reads this value back and expects it
        // unchanged in the update it sends.
        morning[u"list"] = QJsonArray{playlist::item(u"/gallerys/default/sample_01.jpg"_s, 300)};
        m_frame->addPlaylist(morning);
        m_http = std::make_unique<HttpService>(m_frame->baseUrl());
        m_expectProtocolErrors = false;
    }

    void cleanup()
    {
        // Turns a protocol error that the simulator recorded during any test into a failure, even
        // when the test's own checks passed. It has to come before the simulator is released.
        if (!m_expectProtocolErrors)
            QCOMPARE(m_frame->protocolErrors(), QStringList());
        // The client goes before the frame it talks to, so it never sees its peer vanish during
        // teardown.
        m_http.reset();
        m_frame.reset();
        // The process must leave the temporary directory before it is removed, since some
        // platforms refuse to delete the current directory of a running process.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }

    void deviceInfoIsReadIntoANewRecord()
    {
        const DeviceModel device = await(m_http->getDeviceInfo());
        QCOMPARE(device.name(), u"Quillora Panora"_s);
        // The record's address is the Bluetooth MAC, the same value as bluetoothMac(); the network
        // address is kept apart in wifiIP().
        QCOMPARE(device.address(), m_frame->btMac());
        QCOMPARE(device.bluetoothMac(), m_frame->btMac());
        QCOMPARE(device.wifiIP(), m_frame->address());
        QCOMPARE(device.screenWidth(), qint64(800));
        QCOMPARE(device.firmwareVersion(), u"1.2.3"_s);
        QCOMPARE(device.silenceBegin(), u"22:00"_s);
        QCOMPARE(device.connectingSSID(), QString());

        // With the optional settings left out of the answer, the record falls back to defaults:
        // beeping on, silence off and an empty start time. The "22:00" read above must not carry
        // over, since each call builds a new record.
        m_frame->setReportsOptionalSettings(false);
        const DeviceModel older = await(m_http->getDeviceInfo());
        QCOMPARE(older.beepOn(), true);
        QCOMPARE(older.silenceOn(), false);
        QCOMPARE(older.silenceBegin(), QString());
    }

    // getDeviceInfo does not replace failures with a user message as the operations in the table
    // do. The caller gets the RequestError or JsonError itself, with kind, status and the frame's
    // body text.
    void deviceInfoFailuresPassThrough()
    {
        m_frame->setFault(u"/deviceInfo"_s, {.status = 404, .body = "gone"});
        const auto bad = awaitError<RequestError>(m_http->getDeviceInfo());
        QCOMPARE(bad.kind(), RequestError::Kind::BadStatus);
        QCOMPARE(bad.status(), 404);
        QCOMPARE(bad.toString(), u"Exception: Bad response: gone"_s);

        m_frame->setFault(u"/deviceInfo"_s, {.malformedJson = true});
        awaitError<JsonError>(m_http->getDeviceInfo());

        // Well-formed JSON is not enough: an object holding just a name is refused as a JsonError,
        // in contrast to the optional settings, whose absence is accepted.
        m_frame->setFault(u"/deviceInfo"_s, {.status = 200, .body = R"({"name":"x"})"});
        awaitError<JsonError>(m_http->getDeviceInfo());

        // A body cut off part way is reported as a connection failure, not as JSON that fails to
        // parse.
        m_frame->setFault(u"/deviceInfo"_s, {.drop = Fault::Drop::MidBody});
        QCOMPARE(awaitError<RequestError>(m_http->getDeviceInfo()).kind(),
                 RequestError::Kind::Connection);
    }

    void settingsSleepClearAndRestore()
    {
        // An extra album gives the restore below something to remove; afterwards only "default"
        // may remain.
        m_frame->addAlbum(u"Trips"_s);
        // Puts a picture on the screen first, so that the empty currentImage() after clearScreen
        // is a real change.
        await(m_http->playImage(u"sample_01.jpg"_s, u"default"_s));
        await(m_http->clearScreen());
        QCOMPARE(m_frame->currentImage(), QString());

        // The expected body lists the members in the order they were inserted. A QJsonObject would
        // sort them by key and put beep_on first, which is why an ordered object is used.
        json::OrderedObject settings;
        settings.insert(u"name", u"Hall"_s)
            .insert(u"max_idle", 60)
            .insert(u"idx_wake_sens", 3)
            .insert(u"sleep_duration", 7200)
            .insert(u"beep_on", false);
        await(m_http->writeSettings(settings));
        QCOMPARE(m_frame->lastRequest(u"/settings"_s).body,
                 R"({"name":"Hall","max_idle":60,"idx_wake_sens":3,"sleep_duration":7200,)"
                 R"("beep_on":false})");
        QCOMPARE(m_frame->name(), u"Hall"_s);
        QCOMPARE(m_frame->sleepDuration(), qint64(7200));
        QCOMPARE(m_frame->beepOn(), false);

        // The spy must be connected before the call, or a signal emitted while the request is
        // handled would be missed.
        QSignalSpy restored(m_frame.get(), &FrameSimulator::restored);
        await(m_http->restore());
        QCOMPARE(restored.size(), 1);
        QCOMPARE(m_frame->albumNames(), QStringList{u"default"_s});
        // The name was set to "Hall" above, so this shows that restore resets settings as well as
        // albums.
        QCOMPARE(m_frame->name(), u"Quillora Panora"_s);

        QSignalSpy slept(m_frame.get(), &FrameSimulator::wentToSleep);
        await(m_http->sleep());
        QCOMPARE(slept.size(), 1);
        QVERIFY(m_frame->isAsleep());
        // Asleep, the frame is off the network: the next request finds nobody.
        QCOMPARE(awaitError<UserError>(m_http->whistle()).message(),
                 u"Unable to check device status. Please try again later."_s);
        // Waking the frame brings it back on the network, and the same service object reaches it
        // again without being set up anew.
        m_frame->wake();
        await(m_http->whistle());
    }

    void albumsAndPictures()
    {
        await(m_http->createGallery(u"Trips"_s));
        QCOMPARE(m_frame->albumNames(), (QStringList{u"default"_s, u"Trips"_s}));
        const QList<QJsonObject> albums = await(m_http->listGalleries());
        QCOMPARE(albums.size(), 2);
        QCOMPARE(albums.at(1).value(u"name").toString(), u"Trips"_s);

        // Twelve pictures against a page of ten: limit 10 with offset 10 leaves two, sample_11.jpg
        // and sample_12.jpg. The limit comes before the offset in the call, though the query has
        // offset first.
        m_frame->addSamplePictures(u"Trips"_s, 12);
        const auto page = await(m_http->listGalleryImages(u"Trips"_s, 10, 10));
        QCOMPARE(page.size(), 2);
        QCOMPARE(page.at(0).value(u"name").toString(), u"sample_11.jpg"_s);
        QCOMPARE(m_frame->lastRequest(u"/gallery"_s).rawQuery,
                 "gallery_name=Trips&offset=10&limit=10&show_full_path=false&full=1");
        // offset defaults to 0
        QCOMPARE(await(m_http->listGalleryImages(u"Trips"_s, 3)).at(0).value(u"name").toString(),
                 u"sample_01.jpg"_s);

        // sample_11.jpg exists only in "Trips", as "default" has two pictures, so the album
        // argument must reach the frame for this to work.
        await(m_http->deleteImage(u"sample_11.jpg"_s, u"Trips"_s));
        QVERIFY(!m_frame->hasPicture(u"Trips"_s, u"sample_11.jpg"_s));
        await(m_http->deleteGallery(u"Trips"_s));
        QCOMPARE(m_frame->albumNames(), QStringList{u"default"_s});

        // A page without "data" (or with null) is an empty page.
        m_frame->setFault(u"/gallery"_s, {.status = 200, .body = "{}"});
        QVERIFY(await(m_http->listGalleryImages(u"default"_s, 10)).isEmpty());
        m_frame->setFault(u"/gallery"_s, {.status = 200, .body = R"({"data":null})"});
        QVERIFY(await(m_http->listGalleryImages(u"default"_s, 10)).isEmpty());
    }

    void uploadSendsOneFilePart()
    {
        // The payload ends in a line break and two dashes, the way a multipart boundary begins.
        // All 5008 bytes (5000 plus 8) must arrive, so the tail may not be taken for the end of
        // the part.
        const QByteArray bytes = QByteArray(5000, 'x') + "\r\n--tail";
        const QString path = test::writeFile(*m_dir, u"photo one_L.jpg"_s, bytes);
        const QJsonObject answer = await(m_http->uploadImageFile(path, u"default"_s));
        QCOMPARE(answer.value(u"status").toString(), u"ok"_s);

        const auto request = m_frame->lastRequest(u"/upload"_s);
        // The space travels as %20, and the file name is the last segment of the local path
        // without its directory.
        QCOMPARE(request.rawQuery, "filename=photo%20one_L.jpg&show_now=1&gallery=default");
        QVERIFY(request.header("Content-Type")->startsWith("multipart/form-data; boundary="));
        QVERIFY(m_frame->hasPicture(u"default"_s, u"photo one_L.jpg"_s));
        QCOMPARE(m_frame->pictures(u"default"_s).last().bytes, bytes);
        // The query's show_now=1 makes the frame display the picture at once, so an upload also
        // changes what is on screen.
        QCOMPARE(m_frame->currentImage(), u"/gallerys/default/photo one_L.jpg"_s);
        QVERIFY(request.body.contains(
            "Content-Disposition: form-data; name=\"file\"; filename=\"photo one_L.jpg\""));
        QVERIFY(request.body.contains("Content-Type: image/jpeg"));

        // A path without "/" is its own file name.
        test::writeFile(*m_dir, u"plain.png"_s, "png");
        // The bare name is opened relative to the current directory, which init() set to the
        // temporary one.
        await(m_http->uploadImageFile(u"plain.png"_s, u"default"_s));
        QVERIFY(m_frame->hasPicture(u"default"_s, u"plain.png"_s));

        // A quote in a file name cannot close the parameter early.
        const QString quoted = test::writeFile(*m_dir, u"say \"hi\".jpg"_s, "q");
        await(m_http->uploadImageFile(quoted, u"default"_s));
        // The quotes are written as %22 inside the part's header, yet the picture is stored under
        // the name with its real quotes, as the next check shows.
        QVERIFY(
            m_frame->lastRequest(u"/upload"_s).body.contains("filename=\"say %22hi%22.jpg\"\r\n"));
        QVERIFY(m_frame->hasPicture(u"default"_s, u"say \"hi\".jpg"_s));

        // The frame's refusal and a missing file pass through as they are.
        QCOMPARE(awaitError<RequestError>(m_http->uploadImageFile(path, u"Nowhere"_s)).status(),
                 404);
        awaitError<Error>(m_http->uploadImageFile(m_dir->filePath(u"missing.jpg"_s), u"default"_s));
    }

    void uploadMultipleSendsOnePartPerFileInOrder()
    {
        const QStringList files = {test::writeFile(*m_dir, u"b.png"_s, "png bytes"),
                                   test::writeFile(*m_dir, u"c.webp"_s, "webp bytes"),
                                   test::writeFile(*m_dir, u"d.jpeg"_s, "jpeg bytes")};
        const QJsonObject answer = await(m_http->uploadMultipleImages(files, u"default"_s));
        QCOMPARE(answer.value(u"count").toInt(), 3);
        const auto request = m_frame->lastRequest(u"/image/uploadMulti"_s);
        QCOMPARE(request.rawQuery, "gallery=default");
        // The album already holds the two sample pictures from init(), so the three uploads land
        // at indexes 2, 3 and 4 in the order they were given.
        const auto names = m_frame->pictures(u"default"_s);
        QCOMPARE(names.at(2).name, u"b.png"_s);
        QCOMPARE(names.at(3).name, u"c.webp"_s);
        QCOMPARE(names.at(4).bytes, "jpeg bytes");
        QVERIFY(request.body.indexOf("image/png") < request.body.indexOf("image/webp"));

        // An unreadable file fails the whole upload with the user message, before any request.
        const qsizetype before = m_frame->requests().size();
        const auto error = awaitError<UserError>(m_http->uploadMultipleImages(
            {files.first(), m_dir->filePath(u"missing.jpg"_s)}, u"default"_s));
        QCOMPARE(error.message(), u"Unable to upload images. Please try again later."_s);
        QCOMPARE(m_frame->requests().size(), before);
    }

    void playback()
    {
        // The three ways to play share "/show" and differ in play_type: 0 for one picture, 1 for
        // an album, 2 for a playlist. The image is a full "/gallerys/..." path for 0 and 2, but a
        // bare file name for 1, where the album is a separate member.
        await(m_http->playImage(u"sample_02.jpg"_s, u"default"_s));
        QCOMPARE(m_frame->lastRequest(u"/show"_s).body,
                 R"({"image":"/gallerys/default/sample_02.jpg","play_type":0})");
        QCOMPARE(m_frame->currentImage(), u"/gallerys/default/sample_02.jpg"_s);

        await(m_http->playGallery(u"default"_s, 45, u"sample_01.jpg"_s));
        QCOMPARE(m_frame->lastRequest(u"/show"_s).body,
                 R"({"gallery":"default","duration":45,"play_type":1,"image":"sample_01.jpg"})");
        QCOMPARE(m_frame->playType(), qint64(1));
        // Stopping works here because the album is playing, and it returns play_type to 0. With
        // nothing playing the frame answers 500, as statusFiveHundredRules shows.
        await(m_http->stopPlaylist());
        QCOMPARE(m_frame->playType(), qint64(0));

        // A playlist request names no album but still sends "gallery" as an explicit null, so that
        // member may not be dropped from the body.
        await(m_http->playPlaylist(u"Morning"_s, u"/gallerys/default/sample_01.jpg"_s));
        QCOMPARE(m_frame->lastRequest(u"/show"_s).body,
                 R"({"gallery":null,"playlist":"Morning","play_type":2,)"
                 R"("image":"/gallerys/default/sample_01.jpg"})");
        QCOMPARE(m_frame->playingPlaylist(), u"Morning"_s);
    }

    void statusFiveHundredRules()
    {
        // The frame's own rules: busy panel for "/show", nothing playing for "/stop", low
        // battery for "/restore".
        m_frame->setBusy(true);
        // One text serves all three play operations: a 500 from "/show" means busy, whichever of
        // them asked.
        const QString playing = u"Device is currently playing. Please wait and try again later."_s;
        QCOMPARE(
            awaitError<UserError>(m_http->playImage(u"sample_01.jpg"_s, u"default"_s)).message(),
            playing);
        QCOMPARE(awaitError<UserError>(m_http->playGallery(u"default"_s, 5, u"sample_01.jpg"_s))
                     .message(),
                 playing);
        QCOMPARE(awaitError<UserError>(
                     m_http->playPlaylist(u"Morning"_s, u"/gallerys/default/sample_01.jpg"_s))
                     .message(),
                 playing);
        // The three refused plays started nothing, so the stop that follows finds the frame idle
        // and meets its "not playing" rule.
        m_frame->setBusy(false);
        QCOMPARE(awaitError<UserError>(m_http->stopPlaylist()).message(),
                 u"Device is currently not playing. Please try again later."_s);
        // Too low for the frame to accept an erase; it answers 500, which the client turns into
        // the advice about the battery.
        m_frame->setBattery(5);
        QCOMPARE(awaitError<UserError>(m_http->restore()).message(),
                 u"Unable to erase all data. Please ensure the device has sufficient battery "
                 u"and try again later."_s);

        // Another status is not about playing.
        m_frame->setFault(u"/show"_s, {.status = 404, .body = "no"});
        QCOMPARE(
            awaitError<UserError>(m_http->playImage(u"sample_01.jpg"_s, u"default"_s)).message(),
            u"Unable to play image. Please try again later."_s);
    }

    // One row per operation, plus a second one where status 500 has a text of its own: restore,
    // the three play operations and stopPlaylist. A new entry in operations() needs a row here, or
    // it is never run.
    void userMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        // The row name also selects the operation: the part before the first space is the key into
        // operations(). "playImage 500" therefore runs playImage, while Qt Test still shows two
        // distinct rows.
        const auto row = [](const char *name, const QString &path, int status,
                            const QString &message) {
            QTest::newRow(name) << QString::fromLatin1(name).section(u' ', 0, 0) << path << status
                                << message;
        };
        // Starts with a space because it is appended to a finished sentence.
        const QString later = u" Please try again later."_s;
        row("whistle", u"/whistle"_s, 503, u"Unable to check device status."_s + later);
        row("sleep", u"/sleep"_s, 404, u"Unable to put device to sleep."_s + later);
        row("clearScreen", u"/clearScreen"_s, 500, u"Unable to clear screen."_s + later);
        // The text for settings has its own ending with a hint about the device name, so it does
        // not use the shared suffix.
        row("writeSettings", u"/settings"_s, 400,
            u"Unable to update device settings. Please try again later or try shortening the "
            u"device name."_s);
        row("restore", u"/restore"_s, 404, u"Unable to erase all data."_s + later);
        row("restore 500", u"/restore"_s, 500,
            u"Unable to erase all data. Please ensure the device has sufficient battery and try "
            u"again later."_s);
        row("otaUpdate", u"/update"_s, 500, u"Unable to update firmware."_s + later);
        row("uploadMultipleImages", u"/image/uploadMulti"_s, 413,
            u"Unable to upload images."_s + later);
        row("listGalleries", u"/gallery/list"_s, 500, u"Unable to get album list."_s + later);
        row("createGallery", u"/gallery"_s, 409, u"Unable to create album."_s + later);
        row("deleteGallery", u"/gallery"_s, 500, u"Unable to delete album."_s + later);
        row("listGalleryImages", u"/gallery"_s, 500, u"Unable to get album images."_s + later);
        row("deleteImage", u"/image/delete"_s, 404, u"Unable to delete image."_s + later);
        row("playImage", u"/show"_s, 400, u"Unable to play image."_s + later);
        row("playImage 500", u"/show"_s, 500,
            u"Device is currently playing. Please wait and try again later."_s);
        row("playGallery", u"/show"_s, 404, u"Unable to play gallery."_s + later);
        row("playGallery 500", u"/show"_s, 500,
            u"Device is currently playing. Please wait and try again later."_s);
        row("listPlaylists", u"/playlist/list"_s, 500, u"Unable to get playlists."_s + later);
        row("getPlaylist", u"/playlist"_s, 404, u"Unable to get playlist details."_s + later);
        row("createPlaylist", u"/playlist"_s, 409, u"Unable to create playlist."_s + later);
        row("updatePlaylist", u"/playlist"_s, 500, u"Unable to update playlist."_s + later);
        row("deletePlaylist", u"/playlist"_s, 404, u"Unable to delete playlist."_s + later);
        row("playPlaylist", u"/show"_s, 502, u"Unable to play playlist."_s + later);
        row("playPlaylist 500", u"/show"_s, 500,
            u"Device is currently playing. Please wait and try again later."_s);
        row("stopPlaylist", u"/stop"_s, 404, u"Unable to stop playlist."_s + later);
        row("stopPlaylist 500", u"/stop"_s, 500,
            u"Device is currently not playing. Please try again later."_s);
    }

    void userMessages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        // value() gives an empty function for an unknown name. The check that follows catches a
        // row whose first word is not in the table, before it is called.
        const Operation run = operations().value(operation);
        QVERIFY(run);

        // First the success path, then the frame answering with the status, then no frame.
        m_frame->addPlaylist(playlist::create(u"Spare"_s));
        // The frame refuses "/stop" with a 500 while nothing is playing, so the success path needs
        // something to stop.
        if (operation == u"stopPlaylist")
            await(m_http->playGallery(u"default"_s, 5, u"sample_01.jpg"_s));
        // Shows that the arguments in the table are accepted, so the failures below come from the
        // faults and not from a bad request.
        await(run(*m_http));

        m_frame->setFault(path, {.status = status, .body = "refused"});
        const UserError refused = awaitError<UserError>(run(*m_http));
        QCOMPARE(refused.message(), message);
        // toString() adds "Exception: " in front, while message() is the bare text for the user.
        QCOMPARE(refused.toString(), u"Exception: "_s + message);

        // A 500 can have a special text that depends on the status. A lost connection has no
        // status and would give the general text, so the row's message would not fit the last
        // step.
        if (status == 500)
            return;
        // Replaces the earlier fault on the same path. Without an answer the message must equal
        // the one for the refusing status.
        m_frame->setFault(path, {.drop = Fault::Drop::BeforeAnswer});
        QCOMPARE(awaitError<UserError>(run(*m_http)).message(), message);
    }

    void nonObjectAnswersGiveTheUserMessage()
    {
        // The first element is a valid object and the second is the number 3. The whole list
        // fails; the caller does not get a shortened one.
        m_frame->setFault(u"/gallery/list"_s, {.status = 200, .body = R"([{"name":"a"},3])"});
        QCOMPARE(awaitError<UserError>(m_http->listGalleries()).message(),
                 u"Unable to get album list. Please try again later."_s);
        m_frame->setFault(u"/playlist/list"_s, {.malformedJson = true});
        QCOMPARE(awaitError<UserError>(m_http->listPlaylists()).message(),
                 u"Unable to get playlists. Please try again later."_s);
    }

    void playlists()
    {
        // In the JSON body the special characters stand as they are. The deletion further down
        // sends the same name as a request value, where "&", "=" and "+" would change its meaning
        // if left unescaped.
        await(m_http->createPlaylist(playlist::create(u"Evening & night = +1"_s)));
        QCOMPARE(m_frame->lastRequest(u"/playlist"_s).body,
                 R"({"name":"Evening & night = +1","type":"duration","time_offset":0,"list":[]})");

        const QList<QJsonObject> all = await(m_http->listPlaylists());
        QCOMPARE(all.size(), 2);
        QJsonObject morning = await(m_http->getPlaylist(u"Morning"_s));
        QCOMPARE(morning.value(u"list").toArray().size(), 1);

        // Items read from the frame travel back with their own keys; known members first.
        QJsonArray list = morning.value(u"list").toArray();
        // toObject() returns a copy, so the changed item must be put back into the array and the
        // array back into the playlist. Without both steps the update would send the old content.
        QJsonObject first = list.at(0).toObject();
        // This key sorts before "duration" and "name" in a QJsonObject. Finding it after them in
        // the body proves that the client orders the known members itself and appends the rest.
        first[u"a_extra"] = u"kept"_s;
        list[0] = first;
        // An item without a duration is sent without one: the client adds no default of its own.
        list.append(QJsonObject{{u"name"_s, u"/gallerys/default/sample_02.jpg"_s}});
        morning[u"list"] = list;
        await(m_http->updatePlaylist(u"Morning"_s, morning));
        QCOMPARE(m_frame->lastRequest(u"/playlist"_s).body,
                 R"({"name":"Morning","type":"duration","time_offset":0,"list":[)"
                 R"({"name":"/gallerys/default/sample_01.jpg","duration":300,"a_extra":"kept"},)"
                 R"({"name":"/gallerys/default/sample_02.jpg"}]})");
        QCOMPARE(m_frame->lastRequest(u"/playlist"_s).rawQuery, "name=Morning");

        await(m_http->deletePlaylist(u"Evening & night = +1"_s));
        // Only "Morning" is left, so the deletion matched the name with "&", "=" and "+" exactly.
        QCOMPARE(m_frame->playlists().size(), 1);
    }

    // Each name has characters that a query would misread if sent raw: "&" and "=" split
    // parameters, "+" can decode to a space, "#" starts a fragment and "%" starts an escape. The
    // last row needs its UTF-8 bytes escaped.
    void queryValuesReachTheFrameIntact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << u"Summer trip 2024"_s;
        QTest::newRow("ampersand and equals") << u"Tom & Jerry = fun"_s;
        QTest::newRow("plus") << u"1+1"_s;
        QTest::newRow("hash and percent") << u"#1 100%"_s;
        QTest::newRow("question mark and slash-free") << u"why?"_s;
        QTest::newRow("non-ASCII") << u"Été à Zürich 東京"_s;
    }

    // Takes one album name through create, list, play, delete picture and delete album. A name
    // altered in one of these requests would miss the album, so the steps need no look at the raw
    // query.
    void queryValuesReachTheFrameIntact()
    {
        QFETCH(QString, name);
        await(m_http->createGallery(name));
        QVERIFY(m_frame->albumNames().contains(name));
        // Adds the picture directly on the simulator, so that listing, playing and deleting have
        // something to find.
        m_frame->addSamplePictures(name, 1);
        QCOMPARE(await(m_http->listGalleryImages(name, 10)).size(), 1);
        await(m_http->playImage(u"sample_01.jpg"_s, name));
        await(m_http->deleteImage(u"sample_01.jpg"_s, name));
        await(m_http->deleteGallery(name));
        QVERIFY(!m_frame->albumNames().contains(name));
    }

    void logFiles()
    {
        m_frame->addLogFile(u"2024-05-01.log"_s, "boot\nwifi up\n");
        // The accented letter takes two bytes in UTF-8. Reading it back as one character shows
        // that the content is decoded as UTF-8, not byte by byte.
        m_frame->addLogFile(u"2024-05-02.log"_s, u"été\n"_s.toUtf8());
        QCOMPARE(await(m_http->getLogList()),
                 (QStringList{u"2024-05-01.log"_s, u"2024-05-02.log"_s}));
        QCOMPARE(await(m_http->getLogContent(u"2024-05-02.log"_s)), u"été\n"_s);

        const QJsonObject config = await(m_http->getLogConfig());
        QCOMPARE(config.value(u"log_on").toBool(), false);
        QCOMPARE(config.value(u"log_keep_days").toInt(), 7);
        // The days come first in the call, but log_on is first in the body, as the next check
        // shows.
        QVERIFY(await(m_http->updateLogConfig(14, true)));
        QCOMPARE(m_frame->lastRequest(u"/log/config"_s).body,
                 R"({"log_on":true,"log_keep_days":14})");
        QCOMPARE(m_frame->logKeepDays(), qint64(14));
        QVERIFY(await(m_http->deleteAllLogs()));
        QVERIFY(m_frame->logFileNames().isEmpty());

        // Success other than 200 is a refusal for these two; failures are false, never thrown.
        m_frame->setFault(u"/log/config"_s, {.method = "PUT", .status = 204});
        QVERIFY(!await(m_http->updateLogConfig(3, true)));
        // This fault names no method, so it also hits GET. It stays in force and causes the
        // Connection failure that getLogConfig reports below.
        m_frame->setFault(u"/log/config"_s, {.drop = Fault::Drop::BeforeAnswer});
        QVERIFY(!await(m_http->updateLogConfig(3, true)));
        m_frame->setFault(u"/log"_s, {.status = 500});
        QVERIFY(!await(m_http->deleteAllLogs()));
        m_frame->setFault(u"/log"_s, {.status = 202});
        QVERIFY(!await(m_http->deleteAllLogs()));

        // The other log operations let the client's failure through.
        m_frame->setFault(u"/log/list"_s, {.status = 500});
        QCOMPARE(awaitError<RequestError>(m_http->getLogList()).status(), 500);
        QCOMPARE(awaitError<RequestError>(m_http->getLogConfig()).kind(),
                 RequestError::Kind::Connection);
        QCOMPARE(awaitError<RequestError>(m_http->getLogContent(u"none.log"_s)).status(), 404);
        // These bytes are not valid UTF-8. The content is refused with an error rather than
        // returned with replacement characters.
        m_frame->addLogFile(u"binary.log"_s, "\xff\xfe\x80");
        awaitError<Error>(m_http->getLogContent(u"binary.log"_s));
    }

    void logListMapsEveryKindOfEntry()
    {
        // A string stands for itself and an object for its name. The object without a name and the
        // empty string are left out, so four entries give two names.
        m_frame->setFault(u"/log/list"_s,
                          {.status = 200, .body = R"(["a.log",{"name":"b.log"},{"size":3},""])"});
        QCOMPARE(await(m_http->getLogList()), (QStringList{u"a.log"_s, u"b.log"_s}));
        // Other values are kept as their text, so 7 becomes "7" and null becomes "null", while an
        // object with an empty name is dropped.
        m_frame->setFault(u"/log/list"_s, {.status = 200, .body = R"([7,null,{"name":""}])"});
        QCOMPARE(await(m_http->getLogList()), (QStringList{u"7"_s, u"null"_s}));
        // The outer value must be an array. A lone object fails with JsonError, although the same
        // object inside an array would count as an entry.
        m_frame->setFault(u"/log/list"_s, {.status = 200, .body = R"({"name":"a"})"});
        awaitError<JsonError>(m_http->getLogList());
    }

    // File names go into the path, not the query, so "/", "?", "#" and "%" must be escaped to
    // remain part of one segment. "../deviceInfo" must not climb to another endpoint, and
    // "100%25.log" must not arrive as "100%.log".
    void logFileNameIsOneEncodedSegment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << u"2024/05.log"_s;
        QTest::newRow("parent") << u"../deviceInfo"_s;
        QTest::newRow("query and fragment") << u"a?b=1#c"_s;
        QTest::newRow("percent") << u"100%25.log"_s;
        QTest::newRow("spaces and non-ASCII") << u"journal du 1er mai.log"_s;
        QTest::newRow("dots inside") << u"a..b"_s;
    }

    void logFileNameIsOneEncodedSegment()
    {
        QFETCH(QString, name);
        m_frame->addLogFile(name, "content of " + name.toUtf8());
        QCOMPARE(await(m_http->getLogContent(name)), u"content of "_s + name);
        const auto request = m_frame->requests().last();
        // Exactly two decoded segments: "log" and the whole name. For "2024/05.log" an unescaped
        // slash would give three.
        QCOMPARE(request.segments, (QStringList{u"log"_s, name}));
        QVERIFY(request.rawQuery.isEmpty());
    }

    // Escaping cannot help here: "." and ".." are removed when a URL path is normalised, and an
    // empty name leaves no segment at all. Names that merely contain dots, such as "a..b", are
    // accepted.
    void dotSegmentsAreRefusedBeforeAnyRequest()
    {
        for (const QString &name : {u".."_s, u"."_s, QString()}) {
            // Read anew for each name, so a request sent for one of them is caught in its own
            // pass.
            const qsizetype before = m_frame->requests().size();
            awaitError<Error>(m_http->getLogContent(name));
            QCOMPARE(m_frame->requests().size(), before);
        }
    }

    void firmwareUpdate()
    {
        QSignalSpy uploaded(m_frame.get(), &FrameSimulator::firmwareUploaded);
        // The ten zero bytes at the end would be lost if the data were handled as a
        // zero-terminated string. All 100,010 bytes must arrive.
        const QByteArray firmware = QByteArray(100000, '\x5a') + QByteArray(10, '\0');
        QVERIFY(await(m_http->otaUpdate(firmware)));
        QCOMPARE(m_frame->lastFirmware(), firmware);
        QCOMPARE(uploaded.size(), 1);
        const auto request = m_frame->lastRequest(u"/update"_s);
        QVERIFY(request.body.contains("Content-Disposition: form-data; name=\"update\"; "
                                      "filename=\"firmware.bin\"\r\n"));
        QVERIFY(request.body.contains("Content-Type: application/octet-stream\r\n"));

        // A 200 alone does not count as success: the "status" member decides, and "error" gives
        // false without an exception.
        m_frame->setFault(u"/update"_s, {.status = 200, .body = R"({"status":"error"})"});
        QVERIFY(!await(m_http->otaUpdate(firmware)));
        // An answer that is not an object cannot be judged, so it raises the user message instead
        // of giving false.
        m_frame->setFault(u"/update"_s, {.status = 200, .body = R"(["ok"])"});
        QCOMPARE(awaitError<UserError>(m_http->otaUpdate(firmware)).message(),
                 u"Unable to update firmware. Please try again later."_s);
    }

    void logEntriesForRequestAnswerAndFailure()
    {
        // Notes the current place in the log, so that logSince returns just the entries written
        // after it and not those of earlier steps.
        auto mark = test::logMark();
        await(m_http->getLogConfig());
        auto entries = test::logSince(mark);
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries.at(0).tag(), u"REQ"_s);
        QCOMPARE(entries.at(0).message(), u"GET "_s + url(u"/log/config"));
        QVERIFY(!entries.at(0).details());
        QCOMPARE(entries.at(1).tag(), u"RES"_s);
        QCOMPARE(entries.at(1).level(), LogLevel::Info);
        // The message ends with the measured time, which varies from run to run, so only the fixed
        // start and the "ms)" ending are compared.
        QVERIFY(entries.at(1).message().startsWith(u"200 GET "_s + url(u"/log/config") + u" ("_s));
        QVERIFY(entries.at(1).message().endsWith(u"ms)"_s));
        QCOMPARE(entries.at(1).details(),
                 std::optional(u"{\"log_on\":false,\"log_keep_days\":7}"_s));

        // The request's data is its JSON body; the query is not part of the URL logged.
        mark = test::logMark();
        await(m_http->updateLogConfig(3, false));
        QCOMPARE(test::logSince(mark).at(0).details(),
                 std::optional(u"{\"log_on\":false,\"log_keep_days\":3}"_s));
        mark = test::logMark();
        await(m_http->createGallery(u"x y"_s));
        // The album name "x y" is sent as a query value, but the logged URL stops at the path.
        QCOMPARE(test::logSince(mark).at(0).message(), u"PUT "_s + url(u"/gallery"));

        // A 404 is one failure entry, not an answer.
        mark = test::logMark();
        m_frame->setFault(u"/whistle"_s, {.status = 404, .body = R"({"error":"nope"})"});
        awaitError<UserError>(m_http->whistle());
        entries = test::logSince(mark);
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(countTag(entries, u"RES"), qsizetype(0));
        // Points into entries, so it has to be looked up again once entries is assigned the next
        // result further down.
        const LogEntry *error = findEntry(entries, u"ERR");
        QVERIFY(error);
        QCOMPARE(error->level(), LogLevel::Error);
        QCOMPARE(error->message(), u"[404] GET "_s + url(u"/whistle"));
        QCOMPARE(error->details(), std::optional(u"Bad response: {\"error\":\"nope\"}"_s));

        // A failure without an answer has no status.
        mark = test::logMark();
        m_frame->setFault(u"/whistle"_s, {.drop = Fault::Drop::MidBody});
        awaitError<UserError>(m_http->whistle());
        entries = test::logSince(mark);
        error = findEntry(entries, u"ERR");
        QVERIFY(error);
        // The "[404] " prefix appears only when a status was received; here the message starts
        // directly with the method.
        QCOMPARE(error->message(), u"GET "_s + url(u"/whistle"));
        QVERIFY(error->details()->startsWith(u"Connection error: "_s));
    }

    void answerDataIsCutAt200Characters()
    {
        // 200 UTF-16 code units (400 UTF-8 bytes) are logged whole, 201 are cut.
        const QString exact = QString(200, u'é');
        m_frame->setFault(u"/whistle"_s, {.status = 200, .body = exact.toUtf8()});
        auto mark = test::logMark();
        await(m_http->whistle());
        // The vector from logSince is a temporary. It lives until the end of the full expression,
        // which covers both findEntry and the comparison.
        QCOMPARE(findEntry(test::logSince(mark), u"RES")->details(), std::optional(exact));

        // With 201 units the log keeps the first 200 and adds "...", which makes 203 characters in
        // all.
        m_frame->setFault(u"/whistle"_s, {.status = 200, .body = (exact + u'z').toUtf8()});
        mark = test::logMark();
        await(m_http->whistle());
        QCOMPARE(findEntry(test::logSince(mark), u"RES")->details(),
                 std::optional(exact + u"..."_s));
    }

    void requestWithEmptyBaseUrlFailsInTheClient()
    {
        // Made without a base URL, in contrast to m_http. A request on it must end in the usual
        // failure and still leave its two log entries.
        HttpService unpointed;
        QCOMPARE(unpointed.baseUrl(), QString());
        const auto mark = test::logMark();
        QCOMPARE(awaitError<UserError>(unpointed.whistle()).message(),
                 u"Unable to check device status. Please try again later."_s);
        const auto entries = test::logSince(mark);
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries.at(0).message(), u"GET /whistle"_s);
        QCOMPARE(entries.at(1).tag(), u"ERR"_s);
        QCOMPARE(entries.at(1).message(), u"GET /whistle"_s);
        // Only the presence of an explanation is checked, not its wording.
        QVERIFY(!entries.at(1).details().value_or(QString()).isEmpty());
        QVERIFY(m_frame->requests().isEmpty());

        awaitError<RequestError>(unpointed.getDeviceInfo());
        // The same object works once it has a URL, so the earlier failures leave nothing behind.
        // The frame then counts exactly one request.
        unpointed.updateBaseUrl(m_frame->baseUrl());
        await(unpointed.whistle());
        QCOMPARE(m_frame->requests().size(), 1);
    }

    void limitsAreTheRequestsOwn()
    {
        // 30 s and 120 s become 300 ms and 1.2 s; the texts keep the real limits.
        TimeScale::setForTesting(0.01);
        m_frame->addLogFile(u"slow.log"_s, "late");
        // The fault's delay is real time and not scaled: 1500 ms is well past the 300 ms limit.
        // Scaled by 0.01 it would be 15 ms and no timeout would occur.
        m_frame->setFault(u"/log/slow.log"_s, {.delay = 1500ms});
        const auto mark = test::logMark();
        const auto timeout = awaitError<RequestError>(m_http->getLogContent(u"slow.log"_s));
        QCOMPARE(timeout.kind(), RequestError::Kind::Timeout);
        QCOMPARE(timeout.timeoutPhase(), RequestError::TimeoutPhase::Receive);
        QCOMPARE(timeout.toString(), u"Exception: Receive timeout (30s)"_s);
        QCOMPARE(findEntry(test::logSince(mark), u"ERR")->details(),
                 std::optional(u"Receive timeout (30s)"_s));

        // The limit is on silence: a slow body that keeps coming is not cut.
        m_frame->setFault(u"/log/slow.log"_s, {.chunkInterval = 100ms, .chunkSize = 1});
        // Same name as before, now with new content; the old text "late" must no longer be
        // returned.
        m_frame->addLogFile(u"slow.log"_s, "0123456789");
        QCOMPARE(await(m_http->getLogContent(u"slow.log"_s)), u"0123456789"_s);

        // Beyond the 1.2 s that remain of the upload's 120 s. The log names the timeout, while the
        // user sees only the general firmware message.
        m_frame->setFault(u"/update"_s, {.delay = 3000ms});
        const auto updateMark = test::logMark();
        QCOMPARE(awaitError<UserError>(m_http->otaUpdate("fw")).message(),
                 u"Unable to update firmware. Please try again later."_s);
        QCOMPARE(findEntry(test::logSince(updateMark), u"ERR")->details(),
                 std::optional(u"Receive timeout (120s)"_s));

        // Every other request has the same silence limit, in the window as in the tool.
        m_frame->setFault(u"/deviceInfo"_s, {.delay = 700ms});
        QCOMPARE(awaitError<RequestError>(m_http->getDeviceInfo()).toString(),
                 u"Exception: Receive timeout (30s)"_s);
        // The counterpart to the case above: 100 ms lies below the 300 ms limit, so a slow answer
        // alone is no failure.
        m_frame->setFault(u"/whistle"_s, {.delay = 100ms});
        await(m_http->whistle());
    }

    void destroyingTheServiceCancelsItsRequests()
    {
        m_frame->setFault(u"/deviceInfo"_s, {.delay = 5000ms});
        QCoro::Task<DeviceModel> pending = m_http->getDeviceInfo();
        // Runs the event loop briefly so that the request is under way. The answer is held back
        // for 5 s, so the task is still waiting when the service goes.
        QTest::qWait(50);
        // Taken after the request was logged and before the service is destroyed, so the entry for
        // the cancellation falls inside the range.
        const auto mark = test::logMark();
        m_http.reset();
        // The task outlives the service that made it and must still finish with an error rather
        // than wait for ever. It is moved because a QCoro task cannot be copied.
        const auto error = awaitError<RequestError>(std::move(pending), 2000);
        QCOMPARE(error.kind(), RequestError::Kind::Cancelled);
        QCOMPARE(findEntry(test::logSince(mark), u"ERR")->details(),
                 std::optional(u"Request cancelled"_s));
    }

    void baseUrlMovesLaterRequests()
    {
        // A second simulator with its own address. Request counts on both sides show that the call
        // went to the new frame and that the old one received nothing.
        FrameSimulator other;
        QVERIFY(other.start());
        m_http->updateBaseUrl(other.baseUrl());
        QCOMPARE(m_http->baseUrl(), other.baseUrl());
        await(m_http->whistle());
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(m_frame->requests().isEmpty());
    }
};

} // namespace quillora

// Supplies main() with the application object that the sockets and timers need for their event
// loop. The .moc include after it is required because the Q_OBJECT class is defined in a source
// file, not in a header.
QTEST_MAIN(quillora::TestHttpService)
#include "tst_http_service.moc"
