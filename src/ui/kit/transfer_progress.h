#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillora {

/// How far a long transfer has come: a line of text ("Picture 3 of 10 · 42 %"), a determinate
/// progress bar and a Cancel button. The bar carries an accessible name in words and its value
/// (0…100), so a screen reader announces both; Cancel is an ordinary focusable button.
class TransferProgress final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferProgress)

public:
    /// `accessibleName` names the bar ("Upload progress").
    explicit TransferProgress(const QString &accessibleName, QWidget *parent = nullptr);
    ~TransferProgress() override;

    /// `ratio` in 0…1; `text` is what the line above the bar says.
    void setProgress(double ratio, const QString &text);
    /// Cancel greys out once pressed, until the next transfer starts.
    void reset();

    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString text() const;
    /// The bar's value, 0…100.
    int percent() const;

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_text;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

} // namespace quillora
