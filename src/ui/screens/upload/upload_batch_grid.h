#pragma once

#include <QListView>

#include <functional>
#include <optional>

class QToolButton;

namespace quillora {

class ImageUploadSession;
class ThumbnailService;

/// The grid of a batch upload: one card per picture of the session, drawn as the frame will lay
/// the picture out (cover or contain, on white or black) from the thumbnail service's drawings,
/// with its edit, reset (only once edited) and remove buttons. The buttons act with the mouse on
/// any card; the current card's are also real buttons, reached by Tab and named for screen readers
/// ("Edit photo.jpg" …). On the grid, Enter edits the current picture, R resets it and Delete (or
/// Backspace) removes it. The grid keeps a current picture while it has any.
class UploadBatchGrid final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadBatchGrid)

public:
    enum class Action { Edit, Reset, Remove };

    /// `act` runs an action the user asked for on the picture with that id.
    UploadBatchGrid(ImageUploadSession &session, ThumbnailService &thumbnails,
                    std::function<void(quint64, Action)> act, QWidget *parent = nullptr);
    ~UploadBatchGrid() override;

    /// Cells as wide as the grid allows, at most `maxCellWidth` wide, `spacing` apart, of
    /// `aspectRatio` (width over height); they follow the grid's width from then on.
    void fitCells(int maxCellWidth, double aspectRatio, int spacing);
    QSize cellSize() const;

    /// The id of the current picture, if any.
    std::optional<quint64> currentId() const;
    /// Selects the picture with `id` and takes the keyboard focus.
    void focusPicture(quint64 id);
    /// The buttons of the current card (they follow the current picture).
    QToolButton *editButton() const;
    QToolButton *resetButton() const;
    QToolButton *removeButton() const;
    /// The grid or one of the current card's buttons has the keyboard focus.
    bool holdsFocus() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Model;
    class Thumbnails;
    class Delegate;
    class CardButtons;

    void refit();
    void followCurrentCard();
    void actOnCurrent(Action action);

    ImageUploadSession &m_session;
    std::function<void(quint64, Action)> m_act;
    Model *m_model;
    Thumbnails *m_thumbnails;
    Delegate *m_delegate;
    CardButtons *m_buttons = nullptr;
    int m_maxCellWidth = 150;
    double m_aspectRatio = 0.75;
    int m_spacing = 12;
};

} // namespace quillora
