// The frame's device information: the body of GET "/deviceInfo", read into a record, merged
// into the record held, and shown as the text the user copies.

#include "fuzz_target.h"

#include "models/device_info_text.h"
#include "models/device_model.h"
#include "utils/errors.h"
#include "utils/json.h"

using namespace quillora;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonObject json;
    try {
        json = json::parseObject(fuzz::bytesOf(data, size));
    } catch (const Error &) {
        return 0;
    }
    const DeviceModel held(u"Panora"_s, u"00000000-0000-0000-0000-a4c1385e2f01"_s,
                           {.wifiIP = u"192.168.1.20"_s});
    try {
        const DeviceModel read = DeviceModel::fromJson(json);
        // What the record writes, it reads back the same.
        const QByteArray written = read.toJson().toJson();
        const DeviceModel again = DeviceModel::fromJson(json::parseObject(written));
        fuzz::check(again.toJson().toJson() == written, "device information round trip");
        deviceInfoText(read);
    } catch (const Error &) {
    }
    try {
        const DeviceModel merged = held.updateFromHttpResponse(json);
        deviceInfoText(merged);
    } catch (const Error &) {
    }
    return 0;
}
