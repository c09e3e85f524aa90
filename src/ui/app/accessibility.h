#pragma once

namespace quillora::accessibility {

/// Teaches assistive technology about the application's own widgets: icon glyphs and the focus
/// ring are decoration and stay out of what a screen reader sees (an icon that means something
/// on its own is given an accessible name and is then read as a named graphic). Safe to call
/// more than once.
void install();

} // namespace quillora::accessibility
