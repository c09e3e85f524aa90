/*
 * Checks the value records behind a picture being edited: its edit options, the batch's display
 * settings, the meaning read from stored file names, and the image item that carries bytes and
 * options together. The records are compared as plain values, so a test builds one with designated
 * initializers and reads back predicates, equality, hash or JSON. Table tests come in pairs, where
 * the slot ending in _data fills rows and the slot of the same name fetches one row per run. The
 * image item tests also touch the disk, through a temporary folder and an asynchronous load that
 * is waited for.
 */
#include "imaging/image_utils.h"
#include "models/display_settings.h"
#include "models/edit_options.h"
#include "models/image_item.h"
#include "utils/errors.h"

#include "task_helpers.h"
#include "test_files.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace quillora;

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test of its
// own: it is called first to fill the table for its namesake, so the two names must stay in step.
class TestImageRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editOptionsPredicates_data();
    void editOptionsPredicates();
    void effectiveMapsKeepTableOrder();
    void editOptionsEquality();
    void editOptionsJson();
    void displaySettings();
    void landscapeNames_data();
    void landscapeNames();
    void pictureDescriptions_data();
    void pictureDescriptions();
    void imageItemLifecycle();
    void imageItemReadFailure();
};

// Most rows change a single field, so a wrong answer points at one predicate. The three bool
// columns are the expected hasTransform, hasAdjustments and hasFilter, in that order.
void TestImageRecords::editOptionsPredicates_data()
{
    QTest::addColumn<EditOptions>("options");
    QTest::addColumn<bool>("transform");
    QTest::addColumn<bool>("adjustments");
    QTest::addColumn<bool>("filter");

    QTest::newRow("default") << EditOptions{} << false << false << false;
    // A difference of 1e-7 has to count as a transform, so a comparison with a coarser tolerance
    // fails here.
    QTest::newRow("scale a hair above 1")
        << EditOptions{.scale = 1.0000001} << true << false << false;
    QTest::newRow("offset y only") << EditOptions{.offset = {0, 0.5}} << true << false << false;
    QTest::newRow("rotation -90") << EditOptions{.rotation = -90} << true << false << false;
    QTest::newRow("vertical flip") << EditOptions{.verticalFlip = true} << true << false << false;
    // The key is present but its value is neutral: having an entry is not enough to be an
    // adjustment.
    QTest::newRow("contrast 0") << EditOptions{.adjustments = {{u"contrast"_s, 0.0}}} << false
                                << false << false;
    QTest::newRow("hue -3") << EditOptions{.adjustments = {{u"hue"_s, -3}}} << false << true
                            << false;
    // NaN is unequal to 0 but neither above nor below it. A test written as "not equal to 0"
    // reports a change, one written as "greater or less than 0" would miss it.
    QTest::newRow("NaN counts as a change")
        << EditOptions{.adjustments = {{u"hue"_s, std::numeric_limits<double>::quiet_NaN()}}}
        << false << true << false;
    QTest::newRow("sepia") << EditOptions{.selectedFilter = u"sepia"_s} << false << false << true;
    // A strength is stored for warm while no filter is selected, so hasFilter and with it
    // hasChanges stay false.
    QTest::newRow("strength alone is no filter")
        << EditOptions{.filterIntensities = {{u"warm"_s, 20}}} << false << false << false;
}

void TestImageRecords::editOptionsPredicates()
{
    QFETCH(EditOptions, options);
    QFETCH(bool, transform);
    QFETCH(bool, adjustments);
    QFETCH(bool, filter);
    QCOMPARE(options.hasTransform(), transform);
    QCOMPARE(options.hasAdjustments(), adjustments);
    QCOMPARE(options.hasFilter(), filter);
    // The summary must agree with its three parts. For "hue -3" that is false || true || false, so
    // true.
    QCOMPARE(options.hasChanges(), transform || adjustments || filter);
}

// The effective maps list the known names in a fixed order with default values, then put the
// options' own values over them. Here custom is given before hue, yet hue keeps its seventh place
// and the unknown custom is appended as the eighth.
void TestImageRecords::effectiveMapsKeepTableOrder()
{
    const EditOptions options{.adjustments = {{u"custom"_s, 4}, {u"hue"_s, 12}},
                              .filterIntensities = {{u"sepia"_s, 40}}};
    const NamedValues adjustments = options.effectiveAdjustments();
    QCOMPARE(adjustments.keys(),
             (QStringList{u"brightness"_s, u"contrast"_s, u"saturation"_s, u"exposure"_s,
                          u"highlights"_s, u"shadows"_s, u"hue"_s, u"custom"_s}));
    QCOMPARE(adjustments.value(u"hue", 0), 12.0);
    // The second argument is the fallback for a missing key. With -1 as fallback, a result of 0
    // proves that brightness is really in the map.
    QCOMPARE(adjustments.value(u"brightness", -1), 0.0);

    const NamedValues strengths = options.effectiveFilterIntensities();
    QCOMPARE(strengths.keys(),
             (QStringList{u"original"_s, u"warm"_s, u"cool"_s, u"vivid"_s, u"mono"_s, u"sepia"_s,
                          u"vintage"_s, u"fade"_s, u"chrome"_s, u"noir"_s}));
    QCOMPARE(strengths.value(u"sepia", 0), 40.0);
    QCOMPARE(strengths.value(u"original", -1), 0.0);
    // The defaults differ by filter: original starts at 0, noir at 100.
    QCOMPARE(strengths.value(u"noir", -1), 100.0);
}

// Equality ignores the order in which adjustments were added, but not which keys are there.
void TestImageRecords::editOptionsEquality()
{
    const EditOptions a{.adjustments = {{u"brightness"_s, 10}, {u"hue"_s, 5}}};
    const EditOptions b{.adjustments = {{u"hue"_s, 5}, {u"brightness"_s, 10}}};
    QVERIFY(a == b);
    // Equal values must hash alike, or a hash container would keep a and b as two keys. A hash
    // that depends on entry order breaks this.
    QCOMPARE(qHash(a), qHash(b));

    const EditOptions c{.adjustments = {{u"brightness"_s, 10}}};
    const EditOptions d{.adjustments = {{u"brightness"_s, 10}, {u"hue"_s, 0}}};
    // An explicit hue of 0 differs from no hue at all, although neither counts as an adjustment.
    QVERIFY(!(c == d));
    QVERIFY(!(EditOptions{.offset = {1, 0}} == EditOptions{}));
    QVERIFY(EditOptions{} == EditOptions{});
}

void TestImageRecords::editOptionsJson()
{
    const EditOptions options{.scale = 1.5,
                              .offset = {-3, 4.25},
                              .rotation = 90,
                              .horizontalFlip = true,
                              .adjustments = {{u"hue"_s, 5}, {u"brightness"_s, -10}},
                              .selectedFilter = u"warm"_s,
                              .filterIntensities = {{u"warm"_s, 60}}};
    // Comparing bytes pins the key order as well as the values. Adjustments stay as inserted, hue
    // before brightness, where a QJsonObject would sort them by name; whole numbers such as -3 are
    // written without a fraction.
    QCOMPARE(options.toJson().toJson(),
             QByteArray(R"({"scale":1.5,"offset":{"x":-3,"y":4.25},"rotation":90,)"
                        R"("horizontalFlip":true,"verticalFlip":false,)"
                        R"("adjustments":{"hue":5,"brightness":-10},"selectedFilter":"warm",)"
                        R"("filterIntensities":{"warm":60}})"));
}

void TestImageRecords::displaySettings()
{
    const DisplaySettings defaults;
    QCOMPARE(defaults.orientation, u"portrait"_s);
    QCOMPARE(defaults.fillMode, u"cover"_s);
    QCOMPARE(defaults.fillColor, u"#FFFFFF"_s);
    QVERIFY(defaults.copyWith() == defaults);

    // A field passed as nullopt keeps its old value, so fillMode is still cover while the other
    // two change.
    const DisplaySettings landscape = defaults.copyWith(u"landscape"_s, std::nullopt, u"#000000"_s);
    QVERIFY(landscape.isLandscape());
    QVERIFY(landscape.isCover());
    QCOMPARE(landscape.fillColor, u"#000000"_s);
    QVERIFY(!(landscape == defaults));
    // The match is case-sensitive: "Landscape" is not landscape.
    QVERIFY(!DisplaySettings{.orientation = u"Landscape"_s}.isLandscape());
    QVERIFY(!DisplaySettings{.fillMode = u"fill"_s}.isCover());
    QCOMPARE(landscape.toJson().toJson(),
             QByteArray(R"({"orientation":"landscape","fillMode":"cover","fillColor":"#000000"})"));
}

// A name is landscape when the two characters before its last dot are "_L", in upper case.
void TestImageRecords::landscapeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("landscape") << u"1718000000000_L.jpg"_s << true;
    QTest::newRow("contain landscape") << u"1718000000000_CONTAINFFFFFF_L.jpg"_s << true;
    QTest::newRow("portrait") << u"x_P.jpg"_s << false;
    QTest::newRow("lower case") << u"photo_l.jpg"_s << false;
    // With the dot at index 1 there is just one character before it, so looking two back must not
    // run past the start.
    QTest::newRow("dot at 1") << u"L.jpg"_s << false;
    // The shortest name that qualifies, with the marker at indexes 0 and 1.
    QTest::newRow("dot at 2") << u"_L.jpg"_s << true;
    QTest::newRow("no dot") << u"photo_L"_s << false;
    // The last dot is at index 5 and ".b" stands before it; the "_L" before the first dot does not
    // count.
    QTest::newRow("last dot counts") << u"a_L.b.jpg"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestImageRecords::landscapeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, landscape);
    QCOMPARE(isLandscapeImage(name), landscape);
}

void TestImageRecords::pictureDescriptions_data()
{
    // 1797524400000 is 17 Dec 2026, 16:20 UTC.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("utcOffset");     // seconds ahead of UTC of the local time
    QTest::addColumn<QString>("described"); // empty: named by its file name
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    QTest::newRow("contain, landscape") << u"1797524400000_CONTAIN000000_L.jpg"_s << british << 0
                                        << u"Picture sent 17 Dec 2026, 16:20, landscape"_s;
    QTest::newRow("cover, portrait") << u"1797524400000_P.jpg"_s << british << 0
                                     << u"Picture sent 17 Dec 2026, 16:20, portrait"_s;
    QTest::newRow("local time two hours ahead")
        << u"1797524400000_CONTAINFFFFFF_P.jpg"_s << british << 7200
        << u"Picture sent 17 Dec 2026, 18:20, portrait"_s;
    // Nine hours are 32400 seconds, so 16:20 UTC becomes 01:20 on the 18th: the date has to be
    // taken after the shift to local time.
    QTest::newRow("local date of the next day") << u"1797524400000_L.jpg"_s << british << 9 * 3600
                                                << u"Picture sent 18 Dec 2026, 01:20, landscape"_s;
    // The month follows the locale, while the words around it stay English.
    QTest::newRow("the locale's month names")
        << u"1797524400000_L.jpg"_s << QLocale(QLocale::French, QLocale::France) << 0
        << u"Picture sent 17 d\u00e9c. 2026, 16:20, landscape"_s;
    QTest::newRow("a picture sent in a batch, one millisecond on")
        << u"1797524400001_CONTAIN1A2B3C_L.jpg"_s << british << 0
        << u"Picture sent 17 Dec 2026, 16:20, landscape"_s;
    // The expected text stops at the minutes, so the locale's short time format cannot be used as
    // it is.
    QTest::newRow("a locale whose short time has seconds")
        << u"1797524400000_P.jpg"_s << QLocale::c() << 0
        << u"Picture sent 17 Dec 2026, 16:20, portrait"_s;
    QTest::newRow("a photo's own name") << u"IMG_0042.jpg"_s << british << 0 << QString();
    QTest::newRow("a name that only ends like one")
        << u"holiday_L.jpg"_s << british << 0 << QString();
    QTest::newRow("another extension") << u"1797524400000_L.png"_s << british << 0 << QString();
    QTest::newRow("lower-case colour")
        << u"1797524400000_CONTAINffffff_L.jpg"_s << british << 0 << QString();
    QTest::newRow("no orientation") << u"1797524400000.jpg"_s << british << 0 << QString();
    // The pattern fits, but the number is too large to be a date and has to be turned down.
    QTest::newRow("digits beyond any date")
        << u"9999999999999999999_L.jpg"_s << british << 0 << QString();
    QTest::newRow("empty") << QString() << british << 0 << QString();
}

void TestImageRecords::pictureDescriptions()
{
    QFETCH(QString, name);
    QFETCH(QLocale, locale);
    QFETCH(int, utcOffset);
    QFETCH(QString, described);
    // QTimeZone built from seconds is a fixed offset without daylight saving, so the results do
    // not depend on the machine's own zone.
    const std::optional<QString> description =
        pictureDescription(name, locale, QTimeZone(utcOffset));
    QCOMPARE(description.value_or(QString()), described);
    // Both functions must accept the same names: a sent time exists exactly when a description
    // does.
    QCOMPARE(pictureSentTime(name).has_value(), !described.isEmpty());
}

void TestImageRecords::imageItemLifecycle()
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, u"photo.jpg"_s, "original bytes");

    const ImageItem item = test::await(ImageItem::fromFile(path));
    QCOMPARE(item.bytes(), QByteArray("original bytes"));
    QCOMPARE(item.fileBytes(), item.bytes());
    QCOMPARE(item.file(), path);
    QVERIFY(!item.options().hasChanges());

    // copyWith replaces the current bytes and the options, but the item goes on carrying the
    // file's original bytes and path. That is what reset later returns to.
    const ImageItem edited = item.copyWith("edited jpeg", EditOptions{.rotation = 90});
    QCOMPARE(edited.bytes(), QByteArray("edited jpeg"));
    QCOMPARE(edited.fileBytes(), QByteArray("original bytes"));
    QVERIFY(edited.options().hasChanges());

    const ImageItem reset = edited.reset();
    QCOMPARE(reset.bytes(), QByteArray("original bytes"));
    QCOMPARE(reset.file(), path);
    QVERIFY(!reset.options().hasChanges());
}

void TestImageRecords::imageItemReadFailure()
{
    // The load fails inside the asynchronous task, and the Error has to reach whoever awaits it.
    QVERIFY_THROWS_EXCEPTION(Error, test::await(ImageItem::fromFile(u"/nonexistent/x.jpg"_s)));
}

// The guiless main creates a QCoreApplication, which is enough as long as no test here needs a
// widget.
QTEST_GUILESS_MAIN(TestImageRecords)
#include "tst_image_records.moc"
