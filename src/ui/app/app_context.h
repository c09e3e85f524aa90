#pragma once

namespace quillora {

class MessageBar;
class Navigator;
class ProviderRegistry;

/// What every screen reaches: the state holders, the navigator and the window's message bar.
struct AppContext
{
    ProviderRegistry &registry;
    Navigator &navigator;
    MessageBar &messageBar;
};

} // namespace quillora
