// The start-up splash window as the loading code sees it: a list of progress lines. There is no screen in
// the server run modes; the GUI run mode provides a window behind this interface.
#pragma once

#include "platform/cstring.h"

class CSplashWindow {
public:
    virtual ~CSplashWindow() = default;
    // bReplace: the line takes the place of the previous replaceable line.
    virtual void AddText(const CString& strText, bool bReplace) = 0;
};
