#pragma once

#include <QString>

namespace quillora::diagnostic_report {

/// `text` with the value of every WiFi password member written out as JSON ("pwd", "password",
/// "passphrase", "psk") replaced by six asterisks. The BLE log already logs a masked copy of the
/// WiFi command; this second pass keeps a report free of one that reached a log another way (a
/// frame echoing a command, a failure quoting a body).
QString redactSecrets(QString text);

/// The text "Report a problem" copies: a header naming the application, its version and build,
/// Qt and the system, then the application log, oldest entry first, redacted.
QString text(const QString &applicationName, const QString &version, const QString &build);

} // namespace quillora::diagnostic_report
