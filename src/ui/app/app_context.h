#pragma once

namespace quillora {

struct AppEnvironment;
class MessageBar;
class Navigator;
class ProviderRegistry;

/// What every screen reaches: the state holders, the navigator, the window's message bar and
/// what the application knows of the computer it runs on.
struct AppContext
{
    ProviderRegistry &registry;
    Navigator &navigator;
    MessageBar &messageBar;
    const AppEnvironment &environment;
};

} // namespace quillora
