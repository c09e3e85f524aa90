#pragma once

#include "imaging/serial_image_loader.h"
#include "pictures/thumbnail_service.h"
#include "utils/errors.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillora {

/// The image view of every picture stored on the frame: asks the thumbnail service for its URL,
/// which takes it from the loader's cache or queues it with the SerialImageLoader; until the
/// bytes are there it shows a placeholder that tells waiting from downloading (with a progress
/// ring). The picture is drawn at the size it is shown, not at full size, and follows what the
/// service announces: nothing polls.
class SerialNetworkImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialNetworkImage)

public:
    /// Cover fills the box and crops the overflow (thumbnails); contain shows the whole picture.
    enum class Fit { Cover, Contain };
    /// A view for the placeholder (made a child of `parent`), or null for the default one.
    using PlaceholderBuilder =
        std::function<QWidget *(QWidget *parent, ImageLoadStatus, std::optional<double> progress)>;
    /// A view for the error look (made a child of `parent`), or null for the default icon.
    using ErrorBuilder = std::function<QWidget *(QWidget *parent, const Error &error)>;

    SerialNetworkImage(ThumbnailService &thumbnails, const QString &url, Fit fit = Fit::Cover,
                       QWidget *parent = nullptr);
    ~SerialNetworkImage() override;

    /// A different URL loads again (the old picture stays until the cache answers); the same
    /// URL changes nothing.
    void setUrl(const QString &url);
    /// Stops waiting for the picture: a load still under way changes nothing when it ends. For
    /// a screen that is closing, whose loads are cancelled while its widgets are torn down.
    void abandon();
    const QString &url() const { return m_url; }
    void setFit(Fit fit);
    /// Rounds the corners of everything the view paints (cards with rounded corners).
    void setCornerRadius(qreal radius);
    /// Radians, positive clockwise; the picture turns about its centre, its box stays.
    void setTurnAngle(double radians);
    double turnAngle() const { return m_turnAngle; }
    void setPlaceholderBuilder(PlaceholderBuilder builder);
    void setErrorBuilder(ErrorBuilder builder);

    ImageLoadStatus status() const { return m_status; }
    std::optional<double> progress() const { return m_progress; }
    /// The decoded picture being shown (null while none is).
    const QImage &shownImage() const { return m_image; }
    /// The view a builder made that is shown now, if any.
    QWidget *builtView() const { return m_built.data(); }

    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load();
    /// The service says something about this view's picture changed.
    void follow();
    /// Applies a new state and shows what it calls for.
    void render(ImageLoadStatus status, std::optional<double> progress);
    void rebuildView();
    /// Takes the drawing at the view's size from the service, asking for it when it is not made.
    void takeDrawing();
    QSize drawingSize() const;
    ThumbnailService::Fit serviceFit() const;
    /// The turn is a quarter one either way: the picture appears with its sides swapped.
    bool isQuarterTurned() const;

    ThumbnailService &m_thumbnails;
    QString m_url;
    Fit m_fit;
    double m_turnAngle = 0.0;
    qreal m_cornerRadius = 0.0;
    PlaceholderBuilder m_placeholderBuilder;
    ErrorBuilder m_errorBuilder;

    ImageLoadStatus m_status = ImageLoadStatus::Pending;
    std::optional<double> m_progress;
    QTimer m_spinTimer;
    int m_spin = 0;
    bool m_abandoned = false;
    bool m_fetching = false;

    QImage m_image; // the drawing on show; the previous picture's until the new one is drawn
    bool m_decodeFailed = false;
    QPointer<QWidget> m_built;
};

} // namespace quillora
