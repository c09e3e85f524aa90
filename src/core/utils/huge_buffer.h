#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <memory>

namespace quillora {

/// A block of memory of its own for a large buffer, mapped with huge pages where the system
/// allows them (Linux, a block of hugePageBytes or more, rounded up to whole huge pages). On a
/// virtual machine, touching thousands of fresh small pages, or copying a file into them, can cost
/// more than decoding a picture from them; a few huge pages cost next to nothing. Small blocks and
/// other systems use the heap. The pages are touched only when written: an unused tail costs no
/// memory.
class HugeBuffer
{
public:
    static constexpr size_t hugePageBytes = size_t(2) << 20;
    /// The smallest block mapped rather than taken from the heap: below a huge page, but large
    /// enough that its fresh small pages would cost more than the memory a huge page wastes.
    static constexpr size_t mappedBytes = size_t(1) << 20;

    HugeBuffer() = default;
    /// `size` bytes, uninitialised; null() when there is no memory for them.
    explicit HugeBuffer(size_t size);
    ~HugeBuffer();
    HugeBuffer(HugeBuffer &&other) noexcept;
    HugeBuffer &operator=(HugeBuffer &&other) noexcept;
    HugeBuffer(const HugeBuffer &) = delete;
    HugeBuffer &operator=(const HugeBuffer &) = delete;

    bool isNull() const { return m_data == nullptr; }
    /// Mapped with huge pages asked for (else from the heap).
    bool isMapped() const { return m_mapping != nullptr; }
    unsigned char *data() const { return m_data; }
    size_t size() const { return m_size; }

    /// Gives the memory to the caller: `release(data)` must be called with it once it is no
    /// longer needed. Null (and nothing to release) for an empty buffer.
    using Releaser = void (*)(void *token);
    void *take(Releaser *release);

private:
    void free();

    unsigned char *m_data = nullptr;
    size_t m_size = 0;
    void *m_mapping = nullptr; ///< the whole mapping when mapped, else null (heap)
    size_t m_mappingLength = 0;
};

/// A file read whole into a HugeBuffer. bytes() is a view of it (QByteArray::fromRawData), valid
/// while this object lives: keep the object alive as long as any copy of the view is used.
class FileBytes
{
public:
    /// Reads the open `file` from where it is to its end: a regular file into a HugeBuffer of its
    /// size, anything else (a pipe, a terminal) through QIODevice::readAll(). `error` is set when
    /// the file could not be read; throws std::bad_alloc without memory.
    static std::shared_ptr<const FileBytes> readAll(QFile &file, QString *error);
    /// Bytes already in memory (standard input), held as they are.
    static std::shared_ptr<const FileBytes> holding(QByteArray bytes);

    QByteArray bytes() const { return m_view; }

private:
    HugeBuffer m_buffer;
    QByteArray m_owned; ///< what readAll() gave, for a file of unknown size
    QByteArray m_view;
};

} // namespace quillora
