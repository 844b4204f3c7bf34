/*
 * Keeps one shared, immutable settings object behind a mutex; the setter swaps in a new one, so a
 * reader's snapshot never changes.
 */
#include "infra/sockets/socketsettings.h"

#include <mutex>

namespace {
std::mutex g_mtxSettings;
std::shared_ptr<const CSocketSettings>& Current()
{
    static std::shared_ptr<const CSocketSettings> s_pSettings = std::make_shared<const CSocketSettings>();
    return s_pSettings;
}
}  // namespace

std::shared_ptr<const CSocketSettings> GetSocketSettings()
{
    std::lock_guard lock(g_mtxSettings);
    return Current();
}

void SetSocketSettings(const CSocketSettings& settings)
{
    // Copied before locking, so the lock covers just the pointer swap.
    auto pNew = std::make_shared<const CSocketSettings>(settings);
    std::lock_guard lock(g_mtxSettings);
    Current() = std::move(pNew);
}
