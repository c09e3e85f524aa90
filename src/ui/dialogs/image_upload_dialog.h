#pragma once

#include "app/app_context.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace quillora {

/// Opens the dialog that uploads a batch of pictures into `galleryName` of the connected frame,
/// starting with `initialFiles`, over the window of `owner` (it closes with its owner). Waits
/// until it is closed: true when an upload succeeded (`onUploaded` has then run), false when
/// the user closed it.
QCoro::Task<bool> showImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                        QStringList initialFiles,
                                        std::function<void()> onUploaded = {});

} // namespace quillora
