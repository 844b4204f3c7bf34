// The application's side of the coding-interview requests: the requester's action source, the local
// source of the preparation passes, the main thread and one worker thread per request.
#include <ctime>
#include <functional>
#include <memory>
#include <random>

#include "model/core/qxsharedapp.h"
#include "platform/winthread.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/groups/codingrequests.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// Takes over the heap-allocated function from StartWorker and deletes it when the thread ends.
UINT CodingRequestThread(LPVOID pParam)
{
    const std::unique_ptr<std::function<void()>> pWorker(static_cast<std::function<void()>*>(pParam));
    SetOsThreadName("coding request");
    (*pWorker)();
    return 0;
}

class CApplicationCodingHost : public ICodingRequestHost {
public:
    bool FindRequester(int nSourceId, LONG& nCoderSessionId) override
    {
        const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
        if (!pSource)
            return false;
        // A requester without an API session is still found but gets 0, so callers must go by the
        // return value, not by the id.
        nCoderSessionId = pSource->GetSessionType() == CSupervisorActionSource::SOURCE_API ? pSource->GetSessionId() : 0;
        return true;
    }
    int GetLocalSourceId() override
    {
        const ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
        // Without an action log the id is -1.
        return pLog ? pLog->GetLocalSupervisorSessionId() : -1;
    }
    bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        return ::PostToMainThread(nMessage, wParam, lParam) != FALSE;
    }
    bool StartWorker(std::function<void()> fnWorker) override
    {
        // This pointer keeps ownership until the thread has started, so a failed start frees the
        // function here.
        auto pWorker = std::make_unique<std::function<void()>>(std::move(fnWorker));
        if (!AfxBeginThread(CodingRequestThread, pWorker.get()))
            return false;
        // The thread owns the function now and may already have deleted it; release only forgets
        // the pointer and does not touch the object.
        pWorker.release();
        return true;
    }
    std::function<int()> NewRandom15() override
    {
        // Shared, so that copies of the returned function continue one sequence; there is no lock,
        // so they belong on one thread.
        auto pGenerator = std::make_shared<std::minstd_rand>(static_cast<unsigned>(std::time(nullptr)));
        // The remainder keeps draws within 0 to 32767, as ShuffleCandidates expects: 40000 becomes
        // 7232.
        return [pGenerator] { return static_cast<int>((*pGenerator)() % 32768); };
    }
};

}  // namespace

ICodingRequestHost& CCodingGroupRuntime::ApplicationHost()
{
    static CApplicationCodingHost host;
    return host;
}

bool CCodingGroupRuntime::RequestInterviews(LONG nGroupId, int nSourceId, LONG nValue, LONG nRequestId)
{
    // Without a survey source the request is refused before m_pSurveys is dereferenced.
    return m_pSurveys &&
           codinggroups::GetInterviews(nGroupId, nSourceId, static_cast<int>(nValue), nRequestId, *m_pSurveys, m_host);
}
