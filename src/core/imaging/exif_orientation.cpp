/*
 * Walks the JPEG's marker segments up to the picture data until it meets an Exif block, then scans
 * the first directory of the TIFF structure inside for the orientation entry. Lengths and offsets
 * are compared with the bytes at hand before they are followed, and data that does not fit ends
 * the search with 1.
 */
#include "exif_orientation.h"

#include <cstring>

namespace quillora::imaging {

int exifOrientation(const QByteArray &jpeg)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return 1;
    qsizetype pos = 2;
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const uchar marker = p[pos + 1];
        if (marker == 0xDA || marker == 0xD9) // the picture data: no metadata after it
            return 1;
        const qsizetype length = (p[pos + 2] << 8) | p[pos + 3];
        // The length counts its own two bytes but not the marker, so less than 2 is malformed.
        if (length < 2 || pos + 2 + length > n)
            return 1;
        const uchar *body = p + pos + 4;
        const qsizetype size = length - 2;
        // 14 is the 6-byte identifier plus the 8-byte TIFF header, which keeps u32(4) below in
        // range. An APP1 segment with another identifier is passed over.
        if (marker == 0xE1 && size >= 14 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            const uchar *tiff = body + 6;
            const qsizetype tiffSize = size - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            // Neither reader checks bounds; the caller must do so first.
            auto u16 = [&](qsizetype at) -> quint32 {
                return little ? quint32(tiff[at] | (tiff[at + 1] << 8))
                              : quint32((tiff[at] << 8) | tiff[at + 1]);
            };
            auto u32 = [&](qsizetype at) -> quint32 {
                return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
            };
            // Offsets are 32-bit and may point anywhere: bounds are checked in 64 bits.
            const quint64 ifd = u32(4);
            if (ifd + 2 > quint64(tiffSize))
                return 1;
            const quint32 entries = u16(qsizetype(ifd));
            for (quint32 i = 0; i < entries; ++i) {
                // A 2-byte count precedes the 12-byte entries: with the directory at 8, entry 2
                // starts at 34.
                const quint64 entry = ifd + 2 + 12 * quint64(i);
                if (entry + 12 > quint64(tiffSize))
                    return 1;
                // Type 3 is a 16-bit number, stored in the first two bytes of the value field at
                // offset 8.
                if (u16(qsizetype(entry)) == 0x0112 && u16(qsizetype(entry) + 2) == 3) {
                    const quint32 value = u16(qsizetype(entry) + 8);
                    return value >= 1 && value <= 8 ? int(value) : 1;
                }
            }
            return 1;
        }
        pos += 2 + length;
    }
    return 1;
}

} // namespace quillora::imaging
