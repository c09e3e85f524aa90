/*
 * Drives the application's outer frame through real widgets and synthetic mouse and key events:
 * theme choice and repainting, overlay dialogs, the screen stack and the message bar. Coroutine
 * calls are started detached or held as tasks, then observed through local variables that the
 * coroutine fills in, so a test can check both that something is still pending and that it later
 * finishes. A plain compare right after a call demands an immediate effect, while the QTRY forms
 * run the event loop until a delayed one arrives. Stored settings are wiped before every test, but
 * the current look is process-wide and carries over from one test to the next.
 */
#include "app/main_window.h"
#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/quillora_app.h"
#include "kit/common_app_bar.h"
#include "kit/overlay_dialog.h"
#include "kit/toggle_switch.h"
#include "providers/provider_registry.h"
#include "providers/theme_provider.h"
#include "screens/settings/appearance_dialog.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/system_appearance.h"

#include "task_helpers.h"
#include "utils/async.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// A screen that records whether it may be popped and what happened when it refused.
class GuardedPage final : public QWidget, public PopGuard
{
public:
    // Starts out refusing, so the first back action has to reach onPopRefused(); the test flips it
    // to let the second one through.
    bool allow = false;
    int refused = 0;
    bool allowsPop() const override { return allow; }
    void onPopRefused() override { ++refused; }
};

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

public:
    // Public because DialogHost, which stands outside the class, uses these values as button
    // identifiers.
    enum class Answer { Cancel, Apply, Save };
    // Registers the key names with the meta-object system, which is what lets a value such as
    // Answer::Save be turned into text.
    Q_ENUM(Answer)

private Q_SLOTS:
    void initTestCase();
    void init();

    void themePreferenceOnStart_data();
    void themePreferenceOnStart();
    void choosingDarkStoresThenAnnounces();
    void appFollowsChoiceAndSystem();
    void lookChangeFadesOnAShownWindow();
    void switchColoursFollowTheTheme();
    void appearanceDialogSelectsAndStays();
    void tallDialogScrollsInASmallWindow();
    void dialogKeysBusyAndSubmissions();
    void dialogsCloseWithTheirScreen();
    void backButtonClosesADialogOnce();

    void routesCarryArgumentsAndResults();
    void replaceAndRemoveAll();
    void backActionAsksTheScreen();
    void appBarBackFollowsTheStack();
    void messageBarShowsLatestThenHides();
};

void TestShell::initTestCase()
{
    // A default-constructed QSettings finds its store through these two names, so they must be set
    // before the first QSettings(). Names of the test's own also keep init() from clearing
    // anyone's real preferences.
    QApplication::setOrganizationName(u"QuilloraTest"_s);
    QApplication::setApplicationName(u"tst_shell"_s);
}

// Runs before each test function and again before each data row, so a "dark_mode" value stored by
// one case can't become the starting choice of the next.
void TestShell::init()
{
    QSettings().clear();
}

void TestShell::themePreferenceOnStart_data()
{
    // An invalid QVariant stands for "nothing stored"; the other rows are written to the settings
    // as they are.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<AppThemeMode>("expected");
    // How often changed() fires during the load. It separates an absent value, which announces
    // System once, from an unusable one, which leaves System in place silently.
    QTest::addColumn<int>("announcements");
    QTest::newRow("absent") << QVariant() << AppThemeMode::System << 1;
    QTest::newRow("dark") << QVariant(2) << AppThemeMode::Dark << 1;
    QTest::newRow("light") << QVariant(1) << AppThemeMode::Light << 1;
    QTest::newRow("out of range") << QVariant(7) << AppThemeMode::System << 0;
    QTest::newRow("negative") << QVariant(-1) << AppThemeMode::System << 0;
    // Text is refused even though it names a real mode: the stored form is the number, 2 for dark.
    QTest::newRow("not a number") << QVariant(u"dark"_s) << AppThemeMode::System << 0;
}

void TestShell::themePreferenceOnStart()
{
    QFETCH(QVariant, stored);
    QFETCH(AppThemeMode, expected);
    QFETCH(int, announcements);
    if (stored.isValid())
        QSettings().setValue(u"dark_mode"_s, stored);

    ThemeProvider provider;
    QSignalSpy spy(&provider, &ThemeProvider::changed);
    // The spy is attached after the constructor has run and still has to catch the load's
    // announcement, so the load must not complete inside the constructor.
    QCOMPARE(provider.themeMode(), AppThemeMode::System); // before the load completes
    // A fixed wait, because three rows expect no signal at all and there is nothing to wait for in
    // them.
    QTest::qWait(50);
    QCOMPARE(provider.themeMode(), expected);
    QCOMPARE(spy.count(), announcements);
    // Loading must not write: an absent key stays absent, and an unusable value is left in the
    // store.
    QCOMPARE(QSettings().contains(u"dark_mode"_s), stored.isValid());
    // The prefix "AppThemeMode." is 13 characters long, so only the part before the mode's own
    // name is compared.
    QCOMPARE(toText(expected).left(13), u"AppThemeMode."_s);
}

// Checks the order inside setThemeMode(): the value is already in the settings when changed()
// fires, so a listener that reads them sees the new choice.
void TestShell::choosingDarkStoresThenAnnounces()
{
    {
        ThemeProvider provider;
        // Lets the start-up load finish first; its own announcement would otherwise be counted by
        // the spy below.
        QTest::qWait(20);
        QSignalSpy spy(&provider, &ThemeProvider::changed);
        bool storedWhenAnnounced = false;
        // The listener runs during the emission and reads the store at that very moment. Reading
        // it after the await would not show which of the two came first.
        connect(&provider, &ThemeProvider::changed, this,
                [&] { storedWhenAnnounced = QSettings().value(u"dark_mode"_s).toInt() == 2; });
        test::await(provider.setThemeMode(AppThemeMode::Dark));
        QCOMPARE(provider.themeMode(), AppThemeMode::Dark);
        QCOMPARE(spy.count(), 1);
        QVERIFY(storedWhenAnnounced);
        // Choosing the same option again stores and announces again, and nothing else changes.
        test::await(provider.setThemeMode(AppThemeMode::Dark));
        QCOMPARE(spy.count(), 2);
    }
    // The first provider has gone out of scope, so Dark can only come from the settings. The load
    // is asynchronous, hence the retrying compare.
    ThemeProvider restarted;
    QTRY_COMPARE(restarted.themeMode(), AppThemeMode::Dark);
}

void TestShell::appFollowsChoiceAndSystem()
{
    ProviderRegistry registry;
    QuilloraApp app(registry);
    // Pins the system's look, so the test does not depend on how the machine running it is set up.
    app.systemAppearance().setDark(false);
    QTest::qWait(20);
    QVERIFY(!AppTheme::current().isDark());

    // With the system choice, the operating system's switch changes the look, storing nothing.
    app.systemAppearance().setDark(true);
    QVERIFY(AppTheme::current().isDark());
    QVERIFY(!QSettings().contains(u"dark_mode"_s));
    // The application palette has to change along with AppTheme, as plain Qt widgets take their
    // colours from it.
    QCOMPARE(QApplication::palette().color(QPalette::Window), ThemeColors::dark().background);

    // The system is dark at this point, so a light result can only come from the user's choice.
    test::await(registry.get<ThemeProvider>().setThemeMode(AppThemeMode::Light));
    QVERIFY(!AppTheme::current().isDark());
    // Goes to light and back to dark because the system is already dark: setting the same value
    // again might not count as a change and would prove nothing.
    app.systemAppearance().setDark(false);
    app.systemAppearance().setDark(true); // the system no longer matters
    QVERIFY(!AppTheme::current().isDark());
}

void TestShell::lookChangeFadesOnAShownWindow()
{
    ProviderRegistry registry;
    QuilloraApp app(registry);
    app.systemAppearance().setDark(false);
    app.start();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    // Looks the label up anew on every call instead of keeping a pointer, since the label is
    // destroyed when the fade ends.
    const auto still = [&] { return app.window().findChild<QLabel *>(u"themeCrossFade"_s); };
    QVERIFY(!still());

    // The old look lies over the window, lets clicks through and is gone after the fade.
    app.systemAppearance().setDark(true);
    QVERIFY(AppTheme::current().isDark());
    QVERIFY(still());
    QVERIFY(still()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(still()->size(), app.window().size());
    QTRY_VERIFY_WITH_TIMEOUT(!still(), 2000);
}

// Applies themes directly, without an app or a provider, to show that an existing widget answers
// with the colours of whichever look is current.
void TestShell::switchColoursFollowTheTheme()
{
    ToggleSwitch toggle;
    toggle.setChecked(true);
    AppTheme::apply(AppTheme::darkTheme());
    QCOMPARE(toggle.thumbColor(), QColor(Qt::black));
    QCOMPARE(toggle.trackColor(), QColor(Qt::white));
    AppTheme::apply(AppTheme::lightTheme());
    QCOMPARE(toggle.thumbColor(), QColor(Qt::white));
    QCOMPARE(toggle.trackColor(), QColor(Qt::black));
    toggle.setChecked(false);
    QCOMPARE(toggle.thumbColor(), ThemeColors::light().textTertiary);
    QCOMPARE(toggle.trackColor(), ThemeColors::light().border);

    // Icons that take a role of the look change colour with it.
    IconLabel icon(icons::edit);
    // Takes a pointer to a member of ThemeColors, not a colour, so the icon can read the same role
    // from the light set and from the dark one.
    icon.followColor(&ThemeColors::textTertiary);
    QCOMPARE(icon.color(), ThemeColors::light().textTertiary);
    AppTheme::apply(AppTheme::darkTheme());
    QCOMPARE(icon.color(), ThemeColors::dark().textTertiary);
    // The look outlives this test and init() resets only the settings, so light is put back by
    // hand.
    AppTheme::apply(AppTheme::lightTheme());
}

void TestShell::appearanceDialogSelectsAndStays()
{
    ProviderRegistry registry;
    QuilloraApp app(registry);
    app.window().resize(800, 600);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    ThemeProvider &theme = registry.get<ThemeProvider>();
    QTest::qWait(20);

    // The dialog destroys itself once closed. The QPointer turns null at that moment, which is how
    // the end of this test sees it gone.
    QPointer<AppearanceDialog> dialog = new AppearanceDialog(&app.window(), theme);
    dialog->show();
    QCOMPARE(dialog->title(), u"Appearance"_s);
    QCOMPARE(dialog->options().size(), 3);
    // With nothing stored the choice is System, so the first option is marked; the third one,
    // clicked below, is Dark.
    QVERIFY(dialog->options().at(0)->property("selected").toBool());

    QTest::mouseClick(dialog->options().at(2), Qt::LeftButton);
    QTRY_COMPARE(theme.themeMode(), AppThemeMode::Dark);
    QTRY_VERIFY(dialog->options().at(2)->property("selected").toBool());
    QVERIFY(!dialog->options().at(0)->property("selected").toBool());
    QVERIFY(dialog->isVisible()); // stays open
    QVERIFY(AppTheme::current().isDark());
    QCOMPARE(QSettings().value(u"dark_mode"_s).toInt(), 2);

    // A tap outside the panel closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // The window was made 800 by 600 so that the point (5, 5) lies on the dialog's surround and
    // not on its panel.
    QTRY_VERIFY(!dialog);
}

void TestShell::tallDialogScrollsInASmallWindow()
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *dialog = new OverlayDialog(&window);
    dialog->setTitle(u"Tall"_s);
    auto *tall = new QWidget;
    // Twice the height of the 400-pixel window, so the content cannot fit and has to scroll.
    tall->setFixedHeight(800);
    dialog->contentLayout()->addWidget(tall);
    QPushButton *ok = dialog->addButton(u"OK"_s, 0, OverlayDialog::ButtonRole::Primary,
                                        OverlayDialog::ButtonAction::Closes, u"ok"_s);
    dialog->show();
    QTest::qWait(50);

    // Title and buttons stay inside the window; the content scrolls between them.
    const QRect panel = dialog->panel()->geometry();
    // QRect::bottom() is top + height - 1, so a panel filling all 400 pixels would end at 399 and
    // still pass the strict comparison.
    QVERIFY(panel.top() >= 0 && panel.bottom() < window.height());
    // Maps the button's corner into the dialog's coordinates, because its own rect() starts at its
    // own origin and can't be compared with the panel.
    QVERIFY(panel.contains(ok->mapTo(dialog, ok->rect().bottomRight())));
    auto *content = dialog->findChild<QScrollArea *>(u"dialogContent"_s);
    QVERIFY(content);
    // A scroll bar's maximum is above zero only when the content is taller than the viewport.
    QVERIFY(content->verticalScrollBar()->maximum() > 0);
    dialog->closeWith(0);
}

namespace {

/// A window with a screen in it and a button on the screen that opens dialogs.
struct DialogHost
{
    DialogHost()
    {
        window.resize(600, 500);
        auto *layout = new QVBoxLayout(&window);
        screen = new QWidget(&window);
        opener = new QPushButton(u"Open"_s, screen);
        layout->addWidget(screen);
        window.show();
    }

    /// A dialog with a name field, "Cancel" (its way out), "Apply" (works while open) and
    /// "Save" (the default button).
    OverlayDialog *dialog()
    {
        // Opened from the button, not from the window: the button sits in the screen, and through
        // that chain the dialog belongs to the screen and goes when the screen goes.
        auto *d = new OverlayDialog(opener);
        d->setTitle(u"Name"_s);
        field = new QLineEdit;
        d->contentLayout()->addWidget(field);
        d->setEscapeButton(d->addButton(u"Cancel"_s, TestShell::Answer::Cancel));
        d->addButton(u"Apply"_s, TestShell::Answer::Apply, OverlayDialog::ButtonRole::Text,
                     OverlayDialog::ButtonAction::Submits);
        d->addButton(u"Save"_s, TestShell::Answer::Save, OverlayDialog::ButtonRole::Primary);
        return d;
    }

    QWidget window;
    QWidget *screen;
    QPushButton *opener;
    // Points at the field of the dialog made last; each call to dialog() replaces it.
    QLineEdit *field = nullptr;
};

} // namespace

void TestShell::dialogKeysBusyAndSubmissions()
{
    DialogHost host;
    // Focus and key events need an active window, not merely an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.opener->setFocus();

    // Enter presses the default button, from the text field that has the focus.
    std::optional<std::optional<Answer>> answer;
    // The outer optional stays empty until run() finishes; the inner one is the answer, with room
    // for none. The lambda's captures live in the lambda object, so `ask` has to outlive the
    // coroutines it starts, whereas `d` is copied into each of them and may be reassigned.
    const auto ask = [&](OverlayDialog *d) -> QCoro::Task<> { answer = co_await d->run<Answer>(); };
    OverlayDialog *d = host.dialog();
    startDetached(ask(d), u"ask"_s);
    // Checked without running the event loop: the task has run up to its first suspension, and by
    // then the dialog must be open with the focus in its field.
    QCOMPARE(QApplication::focusWidget(), host.field);
    QCOMPARE(d->button(Answer::Save)->objectName(), u"dialogButton_save"_s);
    QTest::keyClick(host.field, Qt::Key_Return);
    QTRY_VERIFY(answer);
    QCOMPARE(*answer, std::optional(Answer::Save));
    // The focus goes back to where it was.
    QCOMPARE(QApplication::focusWidget(), host.opener);

    // Escape presses the escape button; while busy it, the back action and a tap outside are
    // refused.
    answer.reset();
    d = host.dialog();
    startDetached(ask(d), u"ask"_s);
    d->setBusy(true);
    QVERIFY(!d->canDismiss());
    QTest::keyClick(host.field, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!d->dismiss());
    // Gives a wrongly accepted Escape or click time to show up as an answer before its absence is
    // checked.
    QTest::qWait(50);
    QVERIFY(!answer);
    QVERIFY(!d->button(Answer::Save)->isEnabled());
    // Busy disables buttons, and the focus must not leave the dialog through that: the Escape sent
    // after setBusy(false) goes to whichever widget has the focus.
    QVERIFY(d->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == d);
    d->setBusy(false);
    QVERIFY(d->button(Answer::Save)->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(answer);
    QCOMPARE(*answer, std::optional(Answer::Cancel));

    // A submitting button hands its result over and the dialog stays open, as long as the
    // owner keeps asking; closing ends the loop.
    QList<Answer> submitted;
    bool loopEnded = false;
    QPointer<OverlayDialog> working = host.dialog();
    const auto work = [&]() -> QCoro::Task<> {
        // The QPointer ends the loop if the dialog is already destroyed when the loop comes round;
        // an empty result ends it when the dialog closes during the wait.
        while (working) {
            const auto next = co_await working->nextSubmission<Answer>();
            if (!next)
                break;
            submitted.append(*next);
        }
        loopEnded = true;
    };
    startDetached(work(), u"work"_s);
    QTRY_VERIFY(working->isVisible());
    // Two clicks in a row with no wait between them; both must reach the loop, and neither may
    // close the dialog.
    QTest::mouseClick(working->button(Answer::Apply), Qt::LeftButton);
    QTest::mouseClick(working->button(Answer::Apply), Qt::LeftButton);
    QTRY_COMPARE(submitted, (QList<Answer>{Answer::Apply, Answer::Apply}));
    QVERIFY(working->isVisible());
    QTest::mouseClick(working->button(Answer::Save), Qt::LeftButton);
    QTRY_VERIFY(loopEnded);
    // Save was added without the Submits action, so it closes the dialog. The waiting loop gets an
    // empty result and the list still holds just the two Apply entries.
    QCOMPARE(submitted.size(), 2);
}

void TestShell::dialogsCloseWithTheirScreen()
{
    DialogHost host;
    QPointer<OverlayDialog> outer = host.dialog();
    outer->show();
    QPointer<OverlayDialog> inner = new OverlayDialog(outer); // a dialog opened by the dialog
    inner->show();
    QCOMPARE(OverlayDialog::openDialogs(&host.window).size(), 2);
    // The inner dialog has no direct tie to the screen; it is found through the outer dialog, then
    // the button, then the screen.
    QVERIFY(inner->belongsTo(host.screen));
    // The counter-example is a sibling of the screen: sharing a window is not enough to belong.
    // The window destroys this extra widget.
    QVERIFY(!outer->belongsTo(new QWidget(&host.window)));
    OverlayDialog::closeDialogsOf(host.screen);
    // Closed dialogs leave the open list at once, while the objects themselves are destroyed a
    // little later, hence the retry on the next line.
    QVERIFY(OverlayDialog::openDialogs(&host.window).isEmpty());
    QTRY_VERIFY(!outer && !inner);

    // A dialog whose owner is destroyed goes too.
    QPointer<OverlayDialog> orphan = host.dialog();
    orphan->show();
    // Takes the opener button with it, so neither host.screen nor host.opener may be used after
    // this.
    delete host.screen;
    QTRY_VERIFY(!orphan);
}

void TestShell::backButtonClosesADialogOnce()
{
    MainWindow window;
    auto *navigator = new Navigator(&window);
    window.setCentralWidget(navigator);
    window.setBackAction([navigator] { navigator->maybePop(); });
    navigator->addRoute(u"/a"_s, [](const QVariantMap &) { return new QWidget; });
    // Two screens are needed: with one, maybePop() would have nothing to remove and a click that
    // also reached the navigator would go unnoticed.
    startDetached(navigator->pushNamed(u"/a"_s), u"a"_s);
    startDetached(navigator->pushNamed(u"/a"_s), u"a"_s);
    window.resize(600, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The mouse's back button over a dialog that a tap outside would close: the dialog closes,
    // and only the dialog.
    QPointer<OverlayDialog> dialog = new OverlayDialog(navigator->currentPage());
    dialog->show();
    QTest::mouseClick(dialog, Qt::BackButton, {}, QPoint(2, 2));
    QTRY_VERIFY(!dialog);
    QCOMPARE(navigator->routeNames().size(), 2);
    // The same button with no dialog in the way does pop, which shows the back action was
    // connected all along.
    QTest::mouseClick(navigator->currentPage(), Qt::BackButton);
    QTRY_COMPARE(navigator->routeNames().size(), 1);
}

void TestShell::routesCarryArgumentsAndResults()
{
    Navigator navigator;
    QString receivedId;
    navigator.addRoute(u"/scan"_s, [](const QVariantMap &) { return new QWidget; });
    navigator.addRoute(u"/device"_s, [&](const QVariantMap &args) {
        receivedId = args.value(u"remoteId"_s).toString();
        return new QLabel(receivedId);
    });
    startDetached(navigator.pushNamed(u"/scan"_s), u"scan"_s);
    QVERIFY(!navigator.canPop());

    std::optional<QVariant> result;
    const QVariantMap arguments{{u"remoteId"_s, u"00000000-0000-0000-0000-aabbccddeeff"_s}};
    // Held in a named variable because the coroutine uses the lambda's captures after it suspends;
    // a temporary lambda would already be gone by then.
    auto opened = [&]() -> QCoro::Task<> {
        result = co_await navigator.pushNamed(u"/device"_s, arguments);
    };
    auto running = opened();
    // The route's factory ran during the push itself, with no event loop in between.
    QCOMPARE(receivedId, u"00000000-0000-0000-0000-aabbccddeeff"_s);
    QCOMPARE(navigator.currentRouteName(), u"/device"_s);
    QPointer<QWidget> device = navigator.currentPage();
    QVERIFY(!result);
    // The value travels as a QVariant to the coroutine that awaits the push of "/device", which is
    // resumed with 42.
    navigator.pop(42);
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->toInt(), 42);
    QTRY_VERIFY(!device); // a removed screen is destroyed
    QCOMPARE(navigator.routeNames(), QStringList{u"/scan"_s});
    // The exception has to leave pushNamed() itself. The returned task is not awaited here, so an
    // error kept inside it would go unseen.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, navigator.pushNamed(u"/nowhere"_s));
}

void TestShell::replaceAndRemoveAll()
{
    Navigator navigator;
    for (const QString &name : QStringList{u"/scan"_s, u"/device"_s, u"/settings"_s})
        navigator.addRoute(name, [](const QVariantMap &) { return new QWidget; });
    startDetached(navigator.pushNamed(u"/scan"_s), u"scan"_s);
    bool deviceClosed = false;
    auto watch = [&]() -> QCoro::Task<> {
        co_await navigator.pushNamed(u"/device"_s);
        deviceClosed = true;
    };
    auto running = watch();
    startDetached(navigator.pushNamed(u"/settings"_s), u"settings"_s);
    startDetached(navigator.pushReplacementNamed(u"/scan"_s), u"replace"_s);
    // Replacing swaps just the top entry, "/settings" for "/scan". The same route name may be on
    // the stack twice.
    QCOMPARE(navigator.routeNames(), (QStringList{u"/scan"_s, u"/device"_s, u"/scan"_s}));
    QVERIFY(!deviceClosed);
    startDetached(navigator.pushNamedAndRemoveAll(u"/scan"_s), u"reset"_s);
    QCOMPARE(navigator.routeNames(), QStringList{u"/scan"_s});
    // Being removed from the middle of the stack also completes the awaited push, so a caller is
    // not left waiting for a screen that no longer exists.
    QTRY_VERIFY(deviceClosed);
}

void TestShell::backActionAsksTheScreen()
{
    Navigator navigator;
    navigator.addRoute(u"/scan"_s, [](const QVariantMap &) { return new QWidget; });
    startDetached(navigator.pushNamed(u"/scan"_s), u"scan"_s);
    auto *guarded = new GuardedPage;
    startDetached(navigator.push(guarded, u"/device"_s), u"device"_s);
    navigator.maybePop();
    QCOMPARE(guarded->refused, 1);
    QCOMPARE(navigator.currentPage(), guarded);
    // The refused screen is still the same living object, so its answer can be changed and asked
    // for again.
    guarded->allow = true;
    navigator.maybePop();
    QCOMPARE(navigator.routeNames(), QStringList{u"/scan"_s});
    navigator.maybePop(); // the first screen stays
    QCOMPARE(navigator.routeNames(), QStringList{u"/scan"_s});
}

void TestShell::appBarBackFollowsTheStack()
{
    Navigator navigator;
    navigator.addRoute(u"/scan"_s, [](const QVariantMap &) { return new QWidget; });
    startDetached(navigator.pushNamed(u"/scan"_s), u"scan"_s);
    auto *page = new QWidget;
    // The bar is made while its page is not yet on the stack, so the back button must reflect the
    // stack as it is after the push.
    auto *bar = navigator.appBar(u"Send to Frame"_s, page);
    startDetached(navigator.push(page, u"/send_image"_s), u"send"_s);
    navigator.resize(600, 400);
    // isVisible() is true only when the ancestors are shown too, so the navigator has to be on
    // screen before the button is checked.
    navigator.show();
    auto *back = bar->findChild<QToolButton *>(u"appBarBack"_s);
    QVERIFY(back->isVisible());
    QCOMPARE(bar->title(), u"Send to Frame"_s);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(navigator.routeNames(), QStringList{u"/scan"_s});
}

void TestShell::messageBarShowsLatestThenHides()
{
    QWidget window;
    window.resize(600, 400);
    // Lives on the stack as a child of the window. Declared after it, the bar is destroyed first
    // and removes itself from the window's children, so it isn't deleted twice.
    MessageBar bar(&window);
    window.show();
    bar.showMessage(u"First"_s);
    bar.showMessage(u"Unable to connect. The device might be busy."_s, MessageBar::Tone::Red,
                    std::chrono::milliseconds(100));
    // The second message replaces the first at once instead of queueing behind it.
    QCOMPARE(bar.currentText(), u"Unable to connect. The device might be busy."_s);
    QCOMPARE(bar.currentTone(), MessageBar::Tone::Red);
    QVERIFY(bar.geometry().bottom() < window.height());
    QTRY_COMPARE(bar.currentText(), QString());
    // Hiding empties the current text but keeps the history, which also holds the message that was
    // replaced early.
    QCOMPARE(bar.history().size(), 2);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
