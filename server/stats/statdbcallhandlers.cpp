#include "server/stats/statdbthread.h"

#include "server/stats/statmessages.h"

bool CStatDBThread::HandleCallStatMessage(UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return false;
}
