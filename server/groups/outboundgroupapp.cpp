// The application's per-second watchdog and shut-down of the outbound groups' threads.
#include <memory>

#include "model/groups/outboundgroup.h"
#include "platform/clist.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"

namespace {

// Works on a list of shared pointers, so a group stays alive while fn runs on it even if it is
// deleted meanwhile.
template <class F>
void ForEachOutboundGroup(F fn)
{
    CList<std::shared_ptr<const COutboundGroup>> listGroups;
    COutboundGroup::GetObjects(listGroups, true);
    for (POSITION pos = listGroups.GetHeadPosition(); pos;) {
        // GetNext also moves pos on, so the loop has no step of its own.
        const std::shared_ptr<const COutboundGroup>& pGroup = listGroups.GetNext(pos);
        if (pGroup) fn(*pGroup);
    }
}

}  // namespace

void CQelApp::CheckOutboundGroupThreads()
{
    ForEachOutboundGroup([](const COutboundGroup& group) { outboundgroup::CheckThreadResponsive(group); });
}

void CQelApp::StopOutboundGroupThreads()
{
    // Only a running thread is stopped; a group without outbound state is passed over.
    ForEachOutboundGroup([](const COutboundGroup& group) {
        if (const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(group))
            if (pState->IsThreadRunning()) pState->StopThread();
    });
}
