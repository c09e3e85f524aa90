#pragma once

#include <QObject>

namespace quillora {

/// Whether the operating system asks for a dark look, and when that changes. The only place
/// that knows how each platform says so.
class SystemAppearance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAppearance)

public:
    explicit SystemAppearance(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    /// Takes a new reading (the platform announced a theme change, or a test switches it).
    void setDark(bool dark);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool readPlatform();

    bool m_dark = false;
};

} // namespace quillora
