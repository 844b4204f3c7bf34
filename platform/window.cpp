/*
 * Forwards window calls to the installed window system, whose atomic pointer each call loads once,
 * so that the pointer it tested is the one it uses.
 */
#include "platform/window.h"

#include <atomic>

#include "platform/lasterror.h"

namespace {
std::atomic<IWindowSystem*> s_pWindowSystem{nullptr};
}  // namespace

void SetWindowSystem(IWindowSystem* pSystem)
{
    s_pWindowSystem.store(pSystem);
}

BOOL IsWindow(HWND hWnd)
{
    IWindowSystem* pSystem = s_pWindowSystem.load();
    return hWnd != nullptr && pSystem != nullptr && pSystem->IsWindow(hWnd);
}

BOOL PostMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    IWindowSystem* pSystem = s_pWindowSystem.load();
    if (pSystem == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // With a system installed, the result is passed on as it is and no error is set here.
    return pSystem->PostMessage(hWnd, nMsg, wParam, lParam);
}

BOOL SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    IWindowSystem* pSystem = s_pWindowSystem.load();
    LRESULT lResult = 0;
    if (hWnd == nullptr || pSystem == nullptr || !pSystem->SendMessage(hWnd, nMsg, wParam, lParam, lResult)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // On failure the caller's *pResult keeps its old value.
    if (pResult) *pResult = lResult;
    return TRUE;
}
