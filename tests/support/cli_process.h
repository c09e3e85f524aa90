#pragma once

// Runs the quillora-cli executable as a process while this test's event loop keeps turning, so a
// simulated frame living in the test answers it over loopback.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quillora::test {

/// What one run of the tool gave.
struct CliRun
{
    bool finished = false; ///< false: it was still running at the deadline and was killed
    int exitCode = -1;
    QString out{};
    QString err{};
    qint64 elapsedMs = 0;

    /// Both streams, for checks that no output holds something.
    QString everything() const { return out + err; }
};

/// Runs `program` with `arguments`, feeding `input` to its standard input (closed at once
/// either way), with `extraEnvironment` added to this process's environment.
inline CliRun runCli(const QString &program, const QStringList &arguments,
                     const QByteArray &input = {}, int timeoutMs = 60000,
                     const QProcessEnvironment &extraEnvironment = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : extraEnvironment.keys())
        environment.insert(key, extraEnvironment.value(key));
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();

    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);

    CliRun run;
    run.finished = process.state() == QProcess::NotRunning;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode =
        run.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace quillora::test
