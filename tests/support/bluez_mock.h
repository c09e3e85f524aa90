#pragma once

// A mocked BlueZ for tests of the real QtBluetooth backend: a private D-Bus daemon stands in for
// the system bus of this process and of every process it starts, python3-dbusmock's bluez5
// template plays bluetoothd on it, and support/bluez_frame_mock.py populates and queries it.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <signal.h>
#include <sys/prctl.h>

namespace quillora::test {

class BluezMock final
{
    Q_DISABLE_COPY_MOVE(BluezMock)

public:
    enum class Outcome {
        Started,
        NoDbus, ///< D-Bus cannot start on this machine: the tests that need it skip
        Failed, ///< the mock itself did not come up: a failure of the test set-up
    };

    static QString python()
    {
        return QStringLiteral("/usr/bin/python3");
    } // Debian's, with dbus-python

    BluezMock() = default;
    ~BluezMock() { stop(); }

    /// Starts the bus and the mock and waits until the mock owns org.bluez. `helper` is the path
    /// of bluez_frame_mock.py. On anything but Started, `why` says what went wrong.
    Outcome start(const QString &helper, QString *why)
    {
        m_helper = helper;
        if (m_helper.isEmpty() || !QFileInfo::exists(m_helper)) {
            *why = QStringLiteral("support/bluez_frame_mock.py not found");
            return Outcome::Failed;
        }
        if (!QFileInfo::exists(python())) {
            *why = QStringLiteral("Debian's /usr/bin/python3 is needed (scripts/setup)");
            return Outcome::Failed;
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed: D-Bus cannot start here");
            return Outcome::NoDbus;
        }
        // The daemon and the mock end with this process, even when it crashes.
        const auto endWithParent = [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
        m_bus.setChildProcessModifier(endWithParent);
        m_bus.setProgram(daemon);
        m_bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        m_bus.start();
        if (!m_bus.waitForStarted(10000) || !m_bus.waitForReadyRead(10000)) {
            *why = QStringLiteral("D-Bus cannot start here: ") +
                   QString::fromUtf8(m_bus.readAllStandardError());
            return Outcome::NoDbus;
        }
        const QByteArray address = m_bus.readLine().trimmed();
        if (address.isEmpty()) {
            *why = QStringLiteral("D-Bus cannot start here: the daemon printed no address");
            return Outcome::NoDbus;
        }
        // Inherited by the processes this one starts, the tool under test among them.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        // Qt chooses its LE backend from bluetoothd's version; the mock has none to read.
        qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");

        m_bluez.setProgram(python());
        m_bluez.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"),
                              QStringLiteral("--system"), QStringLiteral("--template"),
                              QStringLiteral("bluez5"), QStringLiteral("-l"), logPath()});
        m_bluez.setChildProcessModifier(endWithParent);
        m_bluez.start();
        if (!m_bluez.waitForStarted(10000)) {
            *why = QStringLiteral("python3-dbusmock did not start (scripts/setup)");
            return Outcome::Failed;
        }
        if (run({QStringLiteral("wait")}) != QStringList()) {
            *why = QStringLiteral("the mocked BlueZ did not appear on the bus");
            return Outcome::Failed;
        }
        return Outcome::Started;
    }

    /// Runs bluez_frame_mock.py with `arguments`: its output lines, or {"<failed>"} (with a
    /// warning that shows why).
    QStringList run(const QStringList &arguments)
    {
        QProcess helper;
        helper.start(python(), QStringList{m_helper} + arguments);
        if (!helper.waitForFinished(30000) || helper.exitStatus() != QProcess::NormalExit ||
            helper.exitCode() != 0) {
            qWarning().noquote() << "mock" << arguments
                                 << "failed:" << QString::fromUtf8(helper.readAllStandardError());
            return {QStringLiteral("<failed>")};
        }
        return QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    /// The mock's own log: every call it received, with its arguments.
    QString logPath() const { return m_dir.filePath(QStringLiteral("bluez.log")); }

    void stop()
    {
        for (QProcess *process : {&m_bluez, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_bluez;
    QString m_helper;
};

} // namespace quillora::test
