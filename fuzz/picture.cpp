// Picture files from anywhere on disk through the optimizer: JPEG, PNG, GIF, WebP and whatever
// else Qt's readers take. The first byte picks the layout (portrait or landscape, cover or
// contain, and one of a few panels); the rest is the file.

#include "fuzz_target.h"

#include "imaging/image_processor.h"
#include "imaging/picture_decoder.h"
#include "models/display_settings.h"
#include "utils/errors.h"

#include <QImage>

using namespace quillora;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QSize panels[] = {{120, 160}, {160, 120}, {48, 64}, {7, 5}};
    const uint8_t layout = data[0];
    DisplaySettings settings;
    settings.orientation = (layout & 1) ? u"landscape"_s : u"portrait"_s;
    settings.fillMode = (layout & 2) ? u"contain"_s : u"cover"_s;
    settings.fillColor = u"#336699"_s;
    const QSize panel = panels[(layout >> 2) & 3];
    const QByteArray file = fuzz::bytesOf(data + 1, size - 1);
    try {
        const OptimizeResult result =
            ImageProcessor::optimizeImageNow(file, panel.width(), panel.height(), settings);
        // Whatever the file, what goes to the frame is a JPEG of exactly the panel's size.
        const QImage sent = QImage::fromData(result.bytes, "JPEG");
        fuzz::check(sent.size() == panel, "the frame gets a picture of its panel's size");
    } catch (const Error &) {
    }
    if (layout & 0x10) {
        // The editor's and the upload dialog's decode, upright and shrunk to what they show.
        try {
            const imaging::DecodedPicture decoded = imaging::decodePicture(file, QSize(64, 64));
            fuzz::check(!decoded.image.isNull(), "a decoded picture has pixels");
        } catch (const Error &) {
        }
    }
    return 0;
}
