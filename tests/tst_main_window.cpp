/*
 * Checks how the main window appears and where it is placed, against real windows and the settings
 * store. Shown through prepareAndShow(), it must come up in the normal state, and resizing must
 * stop at its minimum size. A static placement function is tried with made-up screens, so no
 * second monitor is needed. The last test closes one window and opens another, with the saved
 * geometry in QSettings as the only link between them.
 */
#include "app/main_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comesUpNormalWithTitleAndMinimumSize_data();
    void comesUpNormalWithTitleAndMinimumSize();
    void placement_data();
    void placement();
    void remembersSizeAndPlace();
};

void TestMainWindow::comesUpNormalWithTitleAndMinimumSize_data()
{
    QTest::addColumn<Qt::WindowState>("restored");
    QTest::newRow("normal") << Qt::WindowNoState;
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("minimised") << Qt::WindowMinimized;
    QTest::newRow("full screen") << Qt::WindowFullScreen;
}

void TestMainWindow::comesUpNormalWithTitleAndMinimumSize()
{
    QFETCH(Qt::WindowState, restored);
    MainWindow window;
    window.setWindowState(restored);
    window.prepareAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"QUILLORA"_s);
    // The mask leaves out Qt::WindowActive, which may be set on a window that has just been shown.
    QCOMPARE(window.windowState() &
                 (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen),
             Qt::WindowStates());
    // Well below the minimum on both sides, so the window itself has to hold the limit.
    window.resize(100, 100);
    QVERIFY(window.width() >= 500);
    QVERIFY(window.height() >= 400);
}

// An empty expected rectangle means there is no place to restore. Centring 900x700 on 1920x1080
// gives x = (1920 - 900) / 2 = 510 and y = (1080 - 700) / 2 = 190.
void TestMainWindow::placement_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("nothing saved") << QRect() << QList<QRect>{left} << QRect();
    QTest::newRow("on the screen")
        << QRect(100, 80, 900, 700) << QList<QRect>{left} << QRect(100, 80, 900, 700);
    QTest::newRow("on the second screen")
        << QRect(2000, 50, 900, 700) << QList<QRect>{left, right} << QRect(2000, 50, 900, 700);
    // The second screen is gone: the window comes back centred on the one there is.
    QTest::newRow("screen gone") << QRect(2000, 50, 900, 700) << QList<QRect>{left}
                                 << QRect(510, 190, 900, 700);
    // Only a corner of the title bar would show: too little to grab.
    QTest::newRow("title bar off screen")
        << QRect(1880, -20, 900, 700) << QList<QRect>{left} << QRect(510, 190, 900, 700);
    // Saved on a larger screen than any left: no larger than the screen.
    QTest::newRow("larger than the screen")
        << QRect(3000, 0, 2500, 1400) << QList<QRect>{left} << QRect(0, 0, 1920, 1080);
}

void TestMainWindow::placement()
{
    QFETCH(QRect, saved);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    QCOMPARE(MainWindow::placement(saved, screens), expected);
}

void TestMainWindow::remembersSizeAndPlace()
{
    // A geometry left by an earlier run would decide where the first window opens.
    QSettings().remove(QString(MainWindow::geometryKey));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect chosen(screen.left() + 40, screen.top() + 60, 640,
                       520); // above the smallest window
    {
        // The inner scope destroys the first window before the setting is read and the second
        // window is built.
        MainWindow window;
        window.prepareAndShow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(chosen);
        QTRY_COMPARE(window.geometry(), chosen);
        window.close();
    }
    QCOMPARE(QSettings().value(QString(MainWindow::geometryKey)).toRect(), chosen);
    MainWindow again;
    again.prepareAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), chosen);
    QSettings().remove(QString(MainWindow::geometryKey));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
