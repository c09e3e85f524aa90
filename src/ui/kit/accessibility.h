#pragma once

class QWidget;

namespace quillora::accessibility {

/// Teaches assistive technology about the application's own widgets: icon glyphs and the focus
/// ring are decoration and stay out of what a screen reader sees (an icon that means something
/// on its own is given an accessible name and is then read as a named graphic). Safe to call
/// more than once.
void install();

/// A widget with this property set to true is a mouse-only duplicate of a control the keyboard
/// and screen readers reach directly (the arrows above and below a spin box): screen readers
/// pass it by, and it is off the Tab chain.
inline constexpr char mouseOnlyProperty[] = "quillora_mouseOnly";

/// Drops what assistive technology was told about `widget` so far, for a widget whose kind
/// changed after it was made (a row that turned out to only show): the next question about it
/// gets an answer made afresh.
void refresh(QWidget *widget);

} // namespace quillora::accessibility
