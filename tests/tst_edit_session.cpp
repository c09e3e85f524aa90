// The image editor's state: what each control does to the edits, and the undo history.

#include "session/edit_session.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

class TestEditSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsFromTheGivenEdits();
    void historyHoldsFiftyAndDropsTheOldest();
    void aChangeAfterUndoDropsTheRedo();
    void whatMakesAnEntry();
    void compareShowsTheOpeningEdits();
    void panAndZoomOnlyWhileInteracting();
    void displaySettingsAreNotHistory();
};

void TestEditSession::startsFromTheGivenEdits()
{
    EditOptions initial;
    initial.rotation = 90;
    initial.adjustments.insert(u"hue"_s, 12);
    initial.selectedFilter = u"sepia"_s;
    initial.filterIntensities.insert(u"sepia"_s, 40);
    EditSession session(initial, DisplaySettings{.orientation = u"landscape"_s});
    QCOMPARE(session.historySize(), 1);
    QCOMPARE(session.historyIndex(), 0);
    QVERIFY(!session.canUndo() && !session.canRedo());
    // All seven adjustments in display order, the given ones filled in.
    QCOMPARE(session.adjustments().keys(), EditOptions::adjustmentNames());
    QCOMPARE(session.adjustments().value(u"hue"), 12.0);
    QCOMPARE(session.selectedFilterIntensity(), 40.0);
    QCOMPARE(session.currentOptions().effectiveFilterIntensities(),
             initial.effectiveFilterIntensities());
    QCOMPARE(session.selectedAdjustment(), u"brightness"_s);
    QCOMPARE(session.selectedTab(), EditSession::Tab::Adjust);
    QVERIFY(session.displaySettings().isLandscape());
}

void TestEditSession::historyHoldsFiftyAndDropsTheOldest()
{
    EditSession session({}, {});
    for (int i = 1; i <= 49; ++i)
        session.rotateBy(1);
    QCOMPARE(session.historySize(), 50); // the opening state and 49 changes
    QCOMPARE(session.historyIndex(), 49);
    session.rotateBy(1); // the 50th change drops the opening state
    QCOMPARE(session.historySize(), 50);
    QCOMPARE(session.historyIndex(), 49);
    while (session.canUndo())
        session.undo();
    QCOMPARE(session.rotation(), 1.0); // the opening 0 is out of reach
    session.redo();
    QCOMPARE(session.rotation(), 2.0);
}

void TestEditSession::aChangeAfterUndoDropsTheRedo()
{
    EditSession session({}, {});
    session.rotateBy(90);
    session.flipHorizontal();
    session.flipVertical();
    session.undo();
    session.undo();
    QCOMPARE(session.rotation(), 90.0);
    QVERIFY(!session.horizontalFlip());
    QVERIFY(session.canRedo());
    session.rotateBy(90);
    QVERIFY(!session.canRedo());
    QCOMPARE(session.historySize(), 3);
    QCOMPARE(session.rotation(), 180.0);
    session.undo();
    QCOMPARE(session.rotation(), 90.0);
}

void TestEditSession::whatMakesAnEntry()
{
    EditSession session({}, {});
    const auto entries = [&] { return session.historySize(); };

    // Adjustments: choosing a row is not an edit; the selected row's click sets it back to 0.
    session.clickAdjustment(u"contrast"_s);
    QCOMPARE(entries(), 1);
    session.setAdjustmentValue(30);
    session.setAdjustmentValue(60);
    QCOMPARE(entries(), 1); // the slider moving
    session.adjustmentReleased();
    QCOMPARE(entries(), 2);
    QCOMPARE(session.adjustments().value(u"contrast"), 60.0);
    session.clickAdjustment(u"contrast"_s);
    QCOMPARE(session.adjustments().value(u"contrast"), 0.0);
    QCOMPARE(entries(), 3);

    // Filters: choosing a tile is an edit; the selected tile's click restores its strength.
    session.clickFilter(u"warm"_s);
    QCOMPARE(entries(), 4);
    session.setFilterIntensity(35);
    session.intensityReleased();
    QCOMPARE(session.selectedFilterIntensity(), 35.0);
    session.clickFilter(u"warm"_s);
    QCOMPARE(session.selectedFilterIntensity(), 100.0);
    session.clickFilter(u"original"_s);
    session.clickFilter(u"original"_s);
    QCOMPARE(session.selectedFilterIntensity(), 0.0);
    QCOMPARE(entries(), 8);

    // Transform: three right turns make 270; "Reset" keeps the turn and the mirrors.
    session.rotateBy(90);
    session.rotateBy(90);
    session.rotateBy(90);
    QCOMPARE(session.rotation(), 270.0);
    session.flipVertical();
    session.beginInteraction();
    session.setViewTransform(2.0, {10, 20});
    session.endInteraction();
    session.resetView();
    QCOMPARE(session.scale(), 1.0);
    QCOMPARE(session.offset(), QPointF());
    QCOMPARE(session.rotation(), 270.0);
    QVERIFY(session.verticalFlip());
    QCOMPARE(entries(), 14);
    session.setRotation(-45);
    QCOMPARE(entries(), 14);
    session.rotationReleased();
    QCOMPARE(entries(), 15);
}

void TestEditSession::compareShowsTheOpeningEdits()
{
    EditOptions initial;
    initial.selectedFilter = u"noir"_s;
    EditSession session(initial, {});
    session.clickFilter(u"vivid"_s);
    session.rotateBy(-90);
    const qsizetype entries = session.historySize();
    session.beginCompare();
    QVERIFY(session.isComparing());
    QCOMPARE(session.selectedFilter(), u"noir"_s);
    QCOMPARE(session.rotation(), 0.0);
    session.endCompare();
    QCOMPARE(session.selectedFilter(), u"vivid"_s);
    QCOMPARE(session.rotation(), -90.0);
    QCOMPARE(session.historySize(), entries);
    QVERIFY(session.canUndo() && !session.canRedo());
}

void TestEditSession::panAndZoomOnlyWhileInteracting()
{
    EditSession session({}, {});
    session.setViewTransform(3, {5, 5}); // not the user's: ignored
    QCOMPARE(session.scale(), 1.0);
    session.beginInteraction();
    session.setViewTransform(9, {5, 5});
    QCOMPARE(session.scale(), 5.0); // zoom stays within 0.5…5
    session.setViewTransform(0.1, {-7, 3});
    QCOMPARE(session.scale(), 0.5);
    QCOMPARE(session.offset(), QPointF(-7, 3));
    session.endInteraction();
    QCOMPARE(session.historySize(), 2);
    // A click without movement is an entry as well; a release with nothing going on is not.
    session.beginInteraction();
    session.endInteraction();
    session.endInteraction();
    QCOMPARE(session.historySize(), 3);
}

void TestEditSession::displaySettingsAreNotHistory()
{
    EditSession session({}, {});
    session.setOrientation(u"landscape"_s);
    session.setFillMode(u"contain"_s);
    session.setFillColor(u"#000000"_s);
    QCOMPARE(session.historySize(), 1);
    QCOMPARE(session.displaySettings(),
             (DisplaySettings{u"landscape"_s, u"contain"_s, u"#000000"_s}));
    // "Cover" keeps the chosen colour.
    session.setFillMode(u"cover"_s);
    QCOMPARE(session.displaySettings().fillColor, u"#000000"_s);
}

QTEST_MAIN(TestEditSession)
#include "tst_edit_session.moc"
