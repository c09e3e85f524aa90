#pragma once

namespace quillora {

struct AppEnvironment;
class MessageBar;
class Navigator;
class PendingPictures;
class ProviderRegistry;

/// What every screen reaches: the state holders, the navigator, the window's message bar, what
/// the application knows of the computer it runs on, and the pictures waiting for a frame.
struct AppContext
{
    ProviderRegistry &registry;
    Navigator &navigator;
    MessageBar &messageBar;
    const AppEnvironment &environment;
    PendingPictures &pendingPictures;
};

} // namespace quillora
