# The one configuration target every library, executable and test links: language level,
# warnings and the strict Qt defines.
add_library(quillora_config INTERFACE)

target_compile_features(quillora_config INTERFACE cxx_std_20)

target_compile_options(quillora_config INTERFACE
    -Wall -Wextra -Wpedantic
    $<$<CXX_COMPILER_ID:GNU>:-Wno-interference-size>)

target_compile_definitions(quillora_config INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_JAVA_STYLE_ITERATORS
    QT_STRICT_ITERATORS
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    QUILLORA_VERSION="${PROJECT_VERSION}"
    QUILLORA_BUILD_NUMBER="${QUILLORA_BUILD_NUMBER}")

if(QUILLORA_SANITIZE)
    set(_quillora_sanitize_flags
        -fsanitize=address,undefined
        -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_compile_options(quillora_config INTERFACE ${_quillora_sanitize_flags})
    target_link_options(quillora_config INTERFACE ${_quillora_sanitize_flags})
    target_compile_definitions(quillora_config INTERFACE QUILLORA_SANITIZE)
endif()

# The fuzz build (scripts/fuzz): every file instrumented for libFuzzer's coverage, with ASan and
# UBSan. clang 14 cannot emit UBSan's function-type check for coroutines, so that one is left out.
if(QUILLORA_FUZZ)
    set(_quillora_fuzz_flags
        -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize=function
        -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_compile_options(quillora_config INTERFACE ${_quillora_fuzz_flags})
    target_link_options(quillora_config INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(quillora_config INTERFACE QUILLORA_SANITIZE)
endif()

# Precompiled headers: the Qt, QCoro and standard headers nearly every file of a library includes
# are parsed once per library instead of once per file (QUILLORA_PCH=OFF to compare).
option(QUILLORA_PCH "Precompile the common Qt and standard headers of each library" ON)
function(quillora_precompile_headers target)
    if(NOT QUILLORA_PCH)
        return()
    endif()
    set(_headers
        <QByteArray> <QString> <QStringList> <QList> <QHash> <QMap> <QObject> <QPointer>
        <QTimer> <QDebug> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QImage>
        <qcoro/qcorotask.h> <algorithm> <functional> <memory> <optional>)
    if("WIDGETS" IN_LIST ARGN)
        list(APPEND _headers
            <QAccessible> <QBoxLayout> <QEvent> <QKeyEvent> <QLabel> <QLineEdit> <QPainter>
            <QPushButton> <QScrollArea> <QWidget>)
    endif()
    target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
