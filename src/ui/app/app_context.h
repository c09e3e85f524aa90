#pragma once

namespace quillora {

struct AppEnvironment;
class MessageBar;
class Navigator;
class ProviderRegistry;
class ThumbnailService;

/// What every screen reaches: the state holders, the navigator, the window's message bar, the
/// window's pictures and what the application knows of the computer it runs on.
struct AppContext
{
    ProviderRegistry &registry;
    Navigator &navigator;
    MessageBar &messageBar;
    const AppEnvironment &environment;
    /// Every picture a screen draws comes from here (one decoder, one cache for the window).
    ThumbnailService &thumbnails;
};

} // namespace quillora
