#pragma once

// What every fuzz target provides, and what they share. A target is built twice: with libFuzzer
// (scripts/fuzz, clang, sanitizers), and in the normal build with replay_main.cpp, which runs
// it once on every file of its seed folders so that the test command covers it.
//
// A target catches the errors its reader documents (quillora::Error and its kinds); anything
// else that escapes, any sanitizer finding and any broken invariant (check()) is a finding.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace quillora::fuzz {

/// The application object the readers need (settings, plugins, the event loop), made once.
void ensureApplication(int *argc, char ***argv);

/// The input as bytes, without a copy; valid during the call.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// Stops the run with `what` when an invariant does not hold: libFuzzer keeps the input.
inline void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace quillora::fuzz
