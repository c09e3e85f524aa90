#pragma once

#include "app/app_context.h"
#include "app/unsaved_work_guard.h"
#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quillora {

class EditCanvas;
class EditSession;
class RowButton;

/// What the editor is opened with.
struct EditRequest
{
    /// The picture file as read from disk.
    QByteArray imageBytes;
    DisplaySettings displaySettings;
    EditOptions initialOptions;
    /// The panel's sides as the frame reports them.
    int deviceWidth = 0;
    int deviceHeight = 0;
};

/// What "Done" gives back: the framed picture as a JPEG, with the edits and display settings
/// that made it.
struct EditResult
{
    QByteArray bytes;
    EditOptions options;
    DisplaySettings displaySettings;
};

/// The image editor: the picture in a frame of the panel's proportions, with pan and zoom, turns
/// and mirrors, colour filters and adjustments, orientation, fit and margin colour, undo and
/// redo and "Hold to Compare". "Done" renders the framed picture from the file itself (off the
/// window's thread) and closes the screen with it; the close button closes it with nothing.
class ImageEditPage final : public QWidget, public UnsavedWorkGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageEditPage)

public:
    ImageEditPage(AppContext &context, EditRequest request, QWidget *parent = nullptr);
    ~ImageEditPage() override;

    /// Opens the editor on top of the window's screens and waits until it closes: the result
    /// of "Done", or none when it was cancelled.
    static QCoro::Task<std::optional<EditResult>> open(AppContext &context, EditRequest request);

    EditSession &session() const { return *m_session; }
    EditCanvas *canvas() const { return m_canvas; }
    /// Presses "Done" as the button does; the screen closes when the picture is ready.
    void done();
    /// Presses "Cancel" as the button does: after edits, "Discard changes?" is asked first.
    void cancel();

    // UnsavedWorkGuard: back and Escape are Cancel.
    bool hasUnsavedWork() const override;
    QString discardedWork() const override;

private:
    QWidget *buildTopBar();
    QWidget *buildBottomBar();
    QWidget *buildSidePanel();
    QWidget *buildAdjustPanel();
    QWidget *buildFilterPanel();
    QWidget *buildTransformPanel();
    QCoro::Task<> renderAndClose();
    QCoro::Task<> loadFilterTiles();
    void render();

    AppContext &m_context;
    EditRequest m_request;
    EditSession *m_session;
    EditCanvas *m_canvas = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_redo = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_swatches = nullptr;
    QList<QPushButton *> m_tabs;
    QStackedWidget *m_panels = nullptr;
    QVBoxLayout *m_adjustRows = nullptr;
    QSlider *m_adjustSlider = nullptr;
    QList<QAbstractButton *> m_filterTiles;
    QWidget *m_intensity = nullptr;
    QSlider *m_intensitySlider = nullptr;
    QSlider *m_rotationSlider = nullptr;
    QLabel *m_rotationText = nullptr;
    QPushButton *m_flipHorizontal = nullptr;
    QPushButton *m_flipVertical = nullptr;
    QList<QPushButton *> m_settingButtons;
    bool m_rendering = false;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::EditResult)
