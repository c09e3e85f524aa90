/*
 * Provides large memory blocks and reads whole files into them. A HugeBuffer holds either an
 * anonymous mapping or a malloc block; m_mapping tells which, and free() and take() choose the
 * matching release by it. FileBytes reads into such a buffer when the file's size is known and
 * into a QByteArray otherwise, then points m_view at whichever holds the bytes.
 */
#include "huge_buffer.h"

#include <QFileInfo>

#include <cstdlib>
#include <new>
#include <utility>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quillora {

namespace {

constexpr size_t hugePage = HugeBuffer::hugePageBytes;

#ifdef Q_OS_LINUX
// munmap() needs a length as well as an address, so the token of a mapped block is this record,
// not the data pointer.
struct Mapping
{
    void *address;
    size_t length;
};

void unmap(void *token)
{
    auto *mapping = static_cast<Mapping *>(token);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}
#endif

void freeHeap(void *token)
{
    std::free(token);
}

} // namespace

HugeBuffer::HugeBuffer(size_t size)
{
    if (size == 0)
        return;
#ifdef Q_OS_LINUX
    if (size >= mappedBytes) {
        // Whole huge pages, starting on a huge-page boundary: one huge page more than needed is
        // mapped, and the huge pages are asked for over the rounded-up size.
        const size_t rounded = (size + hugePage - 1) & ~(hugePage - 1);
        // For 3 MiB, `rounded` is 4 MiB and `length` 6 MiB. mmap() promises only small-page
        // alignment; the spare 2 MiB let the start move up and still leave 4 MiB behind it.
        const size_t length = rounded + hugePage;
        void *memory =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            // Rounds up to a multiple of 0x200000: 0x7f0000101000 becomes 0x7f0000200000, and an
            // aligned address stays.
            auto *start = reinterpret_cast<unsigned char *>(
                (reinterpret_cast<quintptr>(memory) + hugePage - 1) & ~quintptr(hugePage - 1));
            ::madvise(start, rounded, MADV_HUGEPAGE);
            m_data = start;
            m_size = size;
            // The address mmap() returned is kept for munmap(), as m_data may lie further in.
            m_mapping = memory;
            m_mappingLength = length;
            return;
        }
    }
#endif
    // Also the way out when mmap() failed.
    m_data = static_cast<unsigned char *>(std::malloc(size));
    m_size = m_data ? size : 0;
}

HugeBuffer::~HugeBuffer()
{
    free();
}

HugeBuffer::HugeBuffer(HugeBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapping(std::exchange(other.m_mapping, nullptr))
    , m_mappingLength(std::exchange(other.m_mappingLength, 0))
{}

HugeBuffer &HugeBuffer::operator=(HugeBuffer &&other) noexcept
{
    // Without this test a self-move would free the block it is meant to keep.
    if (this != &other) {
        free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingLength = std::exchange(other.m_mappingLength, 0);
    }
    return *this;
}

void *HugeBuffer::take(Releaser *release)
{
    if (!m_data) {
        *release = nullptr;
        return nullptr;
    }
    void *token = nullptr;
#ifdef Q_OS_LINUX
    if (m_mapping) {
        token = new Mapping{m_mapping, m_mappingLength};
        *release = unmap;
    }
#endif
    if (!token) {
        token = m_data;
        *release = freeHeap;
    }
    m_data = nullptr;
    m_size = 0;
    m_mapping = nullptr;
    m_mappingLength = 0;
    return token;
}

void HugeBuffer::free()
{
#ifdef Q_OS_LINUX
    if (m_mapping) {
        ::munmap(m_mapping, m_mappingLength);
        m_mapping = nullptr;
        // m_data pointed into the mapping and must not reach std::free() below, which ignores
        // null.
        m_data = nullptr;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

std::shared_ptr<const FileBytes> FileBytes::holding(QByteArray bytes)
{
    auto result = std::make_shared<FileBytes>();
    result->m_owned = std::move(bytes);
    result->m_view = result->m_owned;
    return result;
}

std::shared_ptr<const FileBytes> FileBytes::readAll(QFile &file, QString *error)
{
    auto result = std::make_shared<FileBytes>();
    // Counts from the current position: a 100-byte file at position 40 gives 60.
    const qint64 size = file.isSequential() ? -1 : file.size() - file.pos();
    if (size <= 0) {
        // Size unknown (or an empty file, which may still be a special one that has data).
        result->m_owned = file.readAll();
        result->m_view = result->m_owned;
    } else {
        result->m_buffer = HugeBuffer(size_t(size));
        if (result->m_buffer.isNull())
            throw std::bad_alloc();
        auto *at = reinterpret_cast<char *>(result->m_buffer.data());
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(at + got, size - got);
            // The file shrank or failed; the view then covers just the `got` bytes.
            if (n <= 0)
                break;
            got += n;
        }
        // A file that grew while it was read: the rest as readAll() gives it.
        if (got == size && !file.atEnd()) {
            // This copies the buffer's bytes, so the buffer can be released right after.
            result->m_owned = QByteArray(at, got) + file.readAll();
            result->m_buffer = HugeBuffer();
            result->m_view = result->m_owned;
        } else {
            // The view copies nothing and has no guaranteed terminating zero.
            result->m_view = QByteArray::fromRawData(at, got);
        }
    }
    if (file.error() != QFileDevice::NoError && error)
        *error = file.errorString();
    return result;
}

} // namespace quillora
