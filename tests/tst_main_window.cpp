#include "app/main_window.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comesUpNormalWithTitleAndMinimumSize_data();
    void comesUpNormalWithTitleAndMinimumSize();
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
    QCOMPARE(window.windowState() &
                 (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen),
             Qt::WindowStates());
    window.resize(100, 100);
    QVERIFY(window.width() >= 500);
    QVERIFY(window.height() >= 400);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
