// The frame's log answers: the body of GET "/log/list" (file names, as strings, records or
// anything else) and of GET "/log/config", read with the readers the log screens use.

#include "fuzz_target.h"

#include "utils/errors.h"
#include "utils/json.h"

#include <QJsonArray>
#include <QVariant>

using namespace quillora;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    try {
        for (const QJsonValue &entry : json::parseArray(body)) {
            QString name;
            if (entry.isString())
                name = entry.toString();
            else if (entry.isObject())
                name = entry.toObject().value(u"name").toVariant().toString();
            else
                name = QString::fromUtf8(json::encode(entry));
            // What the list shows is read back as the same JSON value.
            const QByteArray encoded = json::encode(entry);
            const QJsonArray again = json::parseArray('[' + encoded + ']');
            fuzz::check(again.size() == 1 && again.first() == entry, "an entry encodes as read");
        }
    } catch (const Error &) {
    }
    try {
        const QJsonObject config = json::parseObject(body);
        config.value(u"log_on").toBool(false);
        json::optionalBool(config, u"log_on");
        json::optionalInt(config, u"log_keep_days");
    } catch (const Error &) {
    }
    return 0;
}
