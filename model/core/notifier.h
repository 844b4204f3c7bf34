// CNotifier<T>: windows of the administration GUI that show an object register here for its changes,
// and code on any thread that changed an object calls Notify; every matching window that still exists
// gets the message posted to its queue. The poster never waits for a window. Each kind T has its own
// registry, for the whole life of the process.
//
// A registration is for one object id, or -1 for every object of the kind, and for one message, or 0
// for every message. Notify for id -1 reaches only the registrations for -1. Without a GUI there are
// no windows (platform/window.h), so nothing is posted.
#pragma once

#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "platform/debug.h"
#include "platform/types.h"
#include "platform/window.h"

// The messages in use, posted with the object's id as registration key.
enum ENotifierMessage : UINT {
    NOTIFY_LIST_DISPLAY_REFRESHED = 1568,  // contact list; wParam: list id
    NOTIFY_LIST_SUPERVISORS_INFORMED = 1569,  // contact list; wParam: list id
    NOTIFY_LIST_UPDATED = 1570,            // contact list; wParam: list id
    NOTIFY_TASK_UPDATED = 1579,            // task; wParam: task id
    NOTIFY_CALL_RESULT_TEMPLATE_UPDATED = 1580,  // call-result template; wParam: template id
    NOTIFY_TASK_LISTS_CHANGED = 1581,      // task; wParam: the list id, or the task id
    NOTIFY_GROUP_TASK_CHANGED = 1599,      // outbound group; wParam: 0
    NOTIFY_GROUP_LISTS_CHANGED = 1600,     // outbound group; wParam: group id
    NOTIFY_WEB_CONNECTION_STATE = 1690,    // web connection; wParam: connection id
};

struct CNotifierWindow {
    HWND hWnd = nullptr;
    UINT nMessage = 0;  // 0: every message

    bool operator==(const CNotifierWindow& other) const = default;
};

// One kind's registry: object id (-1: every object) to its registrations in registration order.
class CMapNotifierWindows {
public:
    void Register(LONG nId, HWND hWnd, UINT nMessage)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A registration made twice is kept twice: the window then gets each message twice.
        m_map[nId].push_back({hWnd, nMessage});
    }
    void Unregister(LONG nId, HWND hWnd, UINT nMessage)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(nId);
        if (it == m_map.end())
            return;
        for (auto pos = it->second.begin(); pos != it->second.end(); ++pos) {
            if (*pos == CNotifierWindow{hWnd, nMessage}) {
                it->second.erase(pos);
                return;
            }
        }
    }
    void Notify(LONG nId, UINT nMessage, WPARAM wParam, LPARAM lParam)
    {
        // Window messages of the application start at WM_USER.
        ASSERT(nMessage >= 1024);
        // The window system is asked outside the lock, so it may register or unregister meanwhile.
        std::vector<HWND> arrTargets;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& [nKey, listWindows] : m_map) {
                if (nKey != nId && nKey != -1)
                    continue;
                for (const CNotifierWindow& window : listWindows) {
                    if (window.nMessage == 0 || window.nMessage == nMessage)
                        arrTargets.push_back(window.hWnd);
                }
            }
        }
        for (HWND hWnd : arrTargets) {
            if (IsWindow(hWnd))
                PostMessageW(hWnd, nMessage, wParam, lParam);
        }
    }

private:
    std::mutex m_mutex;  // registration, removal and the walk of Notify run one at a time
    std::map<LONG, std::list<CNotifierWindow>> m_map;
};

template <class T>
class CNotifier {
public:
    virtual ~CNotifier() = default;

    static void RegisterWindow(LONG nId, HWND hWnd, UINT nMessage) { Registry().Register(nId, hWnd, nMessage); }
    static void UnregisterWindow(LONG nId, HWND hWnd, UINT nMessage) { Registry().Unregister(nId, hWnd, nMessage); }
    static void Notify(LONG nId, UINT nMessage, WPARAM wParam, LPARAM lParam)
    {
        Registry().Notify(nId, nMessage, wParam, lParam);
    }

private:
    static CMapNotifierWindows& Registry()
    {
        static CMapNotifierWindows s_map;
        return s_map;
    }
};
