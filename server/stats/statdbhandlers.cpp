#include "server/stats/statdbthread.h"

#include "server/stats/statmessages.h"

bool CStatDBThread::DispatchStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (HandleCallStatMessage(nMsg, wParam, lParam)) return true;
    return false;
}
