#include "image_upload_dialog.h"

namespace quillora {

QCoro::Task<bool> showImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                        QStringList initialFiles,
                                        std::function<void()> onUploaded)
{
    // Not built yet: nothing is uploaded.
    Q_UNUSED(context);
    Q_UNUSED(owner);
    Q_UNUSED(galleryName);
    Q_UNUSED(initialFiles);
    Q_UNUSED(onUploaded);
    co_return false;
}

} // namespace quillora
