// The update-information service's answer (GET "/apps/firmware/updateInfo" and
// "/apps/desktop/updateInfo"): a server on the internet, or whatever answers in its place.

#include "fuzz_target.h"

#include "models/update_info.h"
#include "utils/errors.h"
#include "utils/json.h"

using namespace quillora;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

// Only Error is caught here, for an answer that cannot be read. A failed check aborts the process,
// so the catch cannot hide it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString defaultPage = u"https://support.example/download"_s;
    try {
        const QJsonObject answer = json::parseObject(fuzz::bytesOf(data, size));
        const UpdateInfo info = UpdateInfo::fromJson(answer, defaultPage);
        fuzz::check(!info.jumpUrl.isEmpty(), "there is always a download page");
        const int newer = compareVersions(info.version, u"1.2.3"_s);
        // The results must mirror each other exactly, not just in sign: if one order gives 1, the
        // other must give -1, and equal versions give 0 both ways.
        fuzz::check(newer == -compareVersions(u"1.2.3"_s, info.version),
                    "comparing versions is antisymmetric");
        fuzz::check(compareVersions(info.version, info.version) == 0, "a version equals itself");
    } catch (const Error &) {
    }
    return 0;
}
