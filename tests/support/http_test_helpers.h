#pragma once

#include "task_helpers.h"
#include "test_files.h"

#include "utils/logger.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <exception>
#include <optional>
#include <vector>

namespace quillora::test {

/// Runs `task` and returns the error of type E it failed with; fails the test (by throwing)
/// when it succeeds or fails with another type.
template <typename E, typename T> E awaitError(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (const E &error) {
        return error;
    }
    throw std::runtime_error("the task succeeded where a failure was expected");
}

/// A port on 127.0.0.1 where nothing listens.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

/// A place in the application log: the entry that was last when it was taken.
using LogMark = const LogEntry *;

inline LogMark logMark()
{
    const auto &entries = Logger::entries();
    return entries.empty() ? nullptr : &entries.back();
}

/// The application-log entries made after `mark`. (The log keeps 1000 entries, so a count
/// would drift; an entry's address stays put while it is kept.)
inline std::vector<LogEntry> logSince(LogMark mark)
{
    const auto &entries = Logger::entries();
    auto it = entries.end();
    while (it != entries.begin() && &*std::prev(it) != mark)
        --it;
    return std::vector<LogEntry>(it, entries.end());
}

} // namespace quillora::test
