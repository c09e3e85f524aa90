#include "fuzz_target.h"

#include "utils/logger.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace quillora::fuzz {

void ensureApplication(int *argc, char ***argv)
{
    if (QCoreApplication::instance())
        return;
    // Settings and caches of a fuzz run never reach the user's own.
    QCoreApplication::setOrganizationName(QStringLiteral("quillora-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora-fuzz"));
    // Millions of inputs: the readers' lines (and the application log's echo on standard
    // error) would drown the findings and cost more than the readers themselves.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    static int fallbackArgc = 1;
    static char name[] = "fuzz";
    static char *fallbackArgv[] = {name, nullptr};
    new QCoreApplication(argc ? *argc : fallbackArgc, argv ? *argv : fallbackArgv);
}

} // namespace quillora::fuzz
