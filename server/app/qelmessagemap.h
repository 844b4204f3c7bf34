// The application's message map: searched in order, the first entry of a message wins.
#pragma once

#include "platform/types.h"

class CQelApp;

enum EMessageMapKind { MessageMapEnd = 0, MessageMapThread = 1, MessageMapTimer = 2 };
struct CQelMessageMapEntry {
    UINT nMessage;
    UINT nCode;     // notification code (commands); 0 for thread messages
    UINT nId;       // first and last control id (commands); 0 for thread messages
    UINT nLastId;
    EMessageMapKind nKind;
    void (CQelApp::*pfnHandler)(WPARAM wParam, LPARAM lParam);
};
