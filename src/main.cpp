#include "app/instance_channel.h"
#include "app/quillora_app.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "sim/demo_fleet.h"
#include "sim/update_info_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

/// Whether the command line only asks for the version or the help, which need no display.
bool onlyAsksForText(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-v", "--version", "-h", "--help", "--help-all", "-?"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

void describe(QCommandLineParser &parser, const QCommandLineOption &demo,
              const QCommandLineOption &demoLink)
{
    QCoreApplication::setApplicationName(u"Quillora"_s);
    QCoreApplication::setOrganizationName(u"Quillora"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));
    parser.setApplicationDescription(u"Companion for the Quillora Panora e-ink frame"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(demo);
    parser.addOption(demoLink);
    parser.addPositionalArgument(u"files"_s, u"Pictures to send to a frame."_s, u"[FILE…]"_s);
}

/// The files of the command line as absolute paths (the application that takes them may run in
/// another folder); "file:" addresses, as some desktops pass them, become paths.
QStringList absoluteFiles(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        files.append(QFileInfo(path).absoluteFilePath());
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QCommandLineParser parser;
    const QCommandLineOption demo(u"demo"_s,
                                  u"Try the application with three simulated frames instead of "
                                  u"the computer's Bluetooth."_s);
    const QCommandLineOption demoLink(
        u"demo-link"_s,
        u"With --demo: the frame on WiFi sits behind a slow link ('slow': 150 KB/s, 80 ms), to "
        u"watch progress, limits and cancelling at work."_s,
        u"PROFILE"_s);
    if (onlyAsksForText(argc, argv)) {
        // "quillora --version" answers in a terminal without a display, as a package check does.
        QCoreApplication text(argc, argv);
        describe(parser, demo, demoLink);
        parser.process(text); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    describe(parser, demo, demoLink);
    parser.process(app);
    if (parser.isSet(demoLink) && (!parser.isSet(demo) || parser.value(demoLink) != u"slow")) {
        std::fputs("--demo-link takes 'slow', together with --demo\n", stderr);
        return 2;
    }
    QApplication::setDesktopFileName(u"example.quillora.Quillora"_s);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/quillora-%1.png"_s.arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // One application per user session: a second launch hands its files to the first and ends.
    const QStringList files = absoluteFiles(parser.positionalArguments());
    const QString channelName = quillora::InstanceChannel::defaultName(parser.isSet(demo));
    if (quillora::InstanceChannel::handOver(channelName, files))
        return 0;
    quillora::InstanceChannel channel;
    if (!channel.listen(channelName))
        qWarning("Cannot listen for later launches (%s): each opens a window of its own",
                 qPrintable(channel.errorString()));

    quillora::ProviderRegistry registry;
    quillora::AppEnvironment environment = quillora::AppEnvironment::fromPlatform();
    std::unique_ptr<quillora::sim::DemoFleet> fleet;
    std::unique_ptr<quillora::sim::UpdateInfoServer> updates;
    const bool slowLink = parser.isSet(demoLink);
    if (parser.isSet(demo)) {
        // The update checks ask a service of the demo's own, never the vendor's; the user's
        // settings are left alone.
        updates = std::make_unique<quillora::sim::UpdateInfoServer>();
        if (!updates->start())
            qWarning("demo: the simulated update service cannot listen; no update notices");
        quillora::sim::DemoFleet::publishUpdates(*updates, environment.version);
        environment.updateServiceHost = updates->baseUrl();
        // The simulated frames live as long as the central they are in range of.
        quillora::sim::DemoFleet::provideBluetooth(
            registry, fleet, [slowLink](quillora::sim::DemoFleet &demo) {
                if (slowLink)
                    demo.livingRoom().rest().setLinkProfile(quillora::sim::LinkProfile::slow());
            });
    }

    quillora::QuilloraApp root(registry, std::move(environment));
    root.start();
    root.takeFiles(files);
    root.acceptLaunches(channel);
    const int status = QApplication::exec();
    return status;
}
