#pragma once

namespace quillora {

struct AppEnvironment;
class MessageBar;
class Navigator;
class PendingPictures;
class ProviderRegistry;
class ThumbnailService;

/// What every screen reaches: the state holders, the navigator, the window's message bar, the
/// window's pictures, what the application knows of the computer it runs on, and the pictures
/// waiting for a frame.
struct AppContext
{
    ProviderRegistry &registry;
    Navigator &navigator;
    MessageBar &messageBar;
    const AppEnvironment &environment;
    PendingPictures &pendingPictures;
    /// Every picture a screen draws comes from here (one decoder, one cache for the window).
    ThumbnailService &thumbnails;
};

} // namespace quillora
