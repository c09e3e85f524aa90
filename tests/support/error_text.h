#pragma once

#include "utils/errors.h"

#include <QString>

#include <functional>

namespace quillora::test {

/// The message of the Error that `call` throws, or "(no error)".
inline QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace quillora::test
