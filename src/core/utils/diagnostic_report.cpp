#include "diagnostic_report.h"

#include "utils/logger.h"

#include <QRegularExpression>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace quillora::diagnostic_report {

QString redactSecrets(QString text)
{
    // A JSON string member, escaped quotes inside the value included. When the JSON sits inside
    // another JSON string its quotes are escaped: the key's opening quote tells which, and the
    // value ends at a quote written the same way.
    static const QRegularExpression secret(
        uR"re(((\\?)"(?:pwd|password|passphrase|psk)\2"\s*:\s*\2")(?:[^"\\]|\\.)*?(\2"))re"_s,
        QRegularExpression::CaseInsensitiveOption);
    text.replace(secret, u"\\1******\\3"_s);
    return text;
}

QString text(const QString &applicationName, const QString &version, const QString &build)
{
    QString report;
    report += u"%1 %2 (build %3)\n"_s.arg(applicationName, version, build);
    report +=
        u"Qt %1, %2, %3\n"_s.arg(QString::fromLatin1(qVersion()), QSysInfo::prettyProductName(),
                                 QSysInfo::currentCpuArchitecture());
    report += u"\n"_s;
    for (const LogEntry &entry : Logger::entries())
        report += entry.toString() + u'\n';
    return redactSecrets(report);
}

} // namespace quillora::diagnostic_report
