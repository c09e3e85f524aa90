/*
 * Reads the update service's JSON answer into plain texts and compares dotted version texts number
 * by number.
 */
#include "update_info.h"

#include "utils/errors.h"
#include "utils/json.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace quillora {

UpdateInfo UpdateInfo::fromJson(const QJsonObject &json, const QString &defaultUrl)
{
    // Without "latest" an empty object stands in, so the texts below become "" and jumpUrl becomes
    // `defaultUrl`.
    const QJsonObject latest = json::optionalObject(json, u"latest").value_or(QJsonObject());

    UpdateInfo info;
    info.version = json::optionalString(latest, u"version").value_or(QString());
    info.updateInfo = json::optionalString(latest, u"update_info").value_or(QString());
    info.extraLogs = json::optionalString(latest, u"extra_logs").value_or(QString());
    const QString jumpUrl = json::optionalString(latest, u"jump_url").value_or(QString());
    // An empty "jump_url" counts as a missing one.
    info.jumpUrl = jumpUrl.isEmpty() ? defaultUrl : jumpUrl;
    return info;
}

int compareVersions(QStringView a, QStringView b)
{
    const auto parts = [](QStringView text) {
        QList<qint64> numbers;
        for (QStringView part : text.split(u'.')) {
            bool ok = false;
            const qint64 n = part.toLongLong(&ok);
            // A suffix spoils its whole part: "1.2.3-beta" gives 1, 2, 0.
            numbers.append(ok ? n : 0);
        }
        return numbers;
    };
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(b);
    for (qsizetype i = 0; i < 3; ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0"; "1.10" beats "1.9" because 10 > 9.
        const qint64 l = i < left.size() ? left.at(i) : 0;
        const qint64 r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}

} // namespace quillora
