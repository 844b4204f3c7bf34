// Window handles and window messages. The server has no windows: GUI code that registers a window for
// messages hands over its handle, and posting to it goes through the window system that the GUI run
// mode installs. Without one no handle names a window, so nothing is posted and nothing needs a display.
#pragma once

#include "platform/types.h"

typedef struct HWND__* HWND;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    virtual BOOL IsWindow(HWND hWnd) = 0;
    // Queues the message for the window's thread; never waits for the window.
    virtual BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;
    // Hands the message to the window and returns once it was handled, with the window's result; FALSE
    // when the system has no such window (or sends nothing, as by default).
    virtual BOOL SendMessage(HWND /*hWnd*/, UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*lResult*/) { return FALSE; }
};

// Installs the window system (null: none); the caller keeps it alive while installed.
void SetWindowSystem(IWindowSystem* pSystem);

BOOL IsWindow(HWND hWnd);
// FALSE with ERROR_INVALID_WINDOW_HANDLE when no window system knows the handle.
BOOL PostMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// Synchronous: FALSE with ERROR_INVALID_WINDOW_HANDLE when no window took the message, so that a sender
// whose payload the window was to take over knows to free it itself.
BOOL SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult = nullptr);

// A rectangle in window coordinates: right and bottom lie just outside it.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
