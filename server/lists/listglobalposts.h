// The lists' global thread, for the requests of one list that concern every list of a survey.
#pragma once

#include "platform/types.h"

class IListGlobalPosts {
public:
    // The thread is started again when it ended after its idle time; FALSE when nothing runs it or the
    // post failed.
    virtual BOOL PostToContactListGlobalThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IListGlobalPosts() = default;
};
