// The interviewer's groups and its local copy of a task: the outbound group it works in and the move to
// another, the inbound groups it serves, a task's data block with its resource list, the task's resource
// files, and for a survey its quota trees and semi-open answer list.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "infra/log/applog.h"
#include "infra/threads/readerwriterlock.h"
#include "model/agents/agent.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/base/mainthreadfeeds.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/catitaskdata.h"
#include "server/sockets/clientcodes.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"

namespace {

// Null means that no other source is installed and GetTaskData falls back to its built-in one.
// Nothing here deletes the object behind the pointer, so whoever installs it must keep it alive
// while commands can still use it.
std::atomic<ICatiTaskData*> s_pTaskData{nullptr};

ICatiTaskData* GetTaskData()
{
    // A function-local static is built at the first call and only once, even if several threads
    // arrive together. Because of this fallback the method never returns null.
    static CSurveyFilesTaskData s_surveyFiles;
    ICatiTaskData* pInstalled = s_pTaskData.load();
    return pInstalled ? pInstalled : &s_surveyFiles;
}

constexpr SHORT QUOTA_TREE = 1;
constexpr SHORT QUOTA_CATEGORY_DEFINITION = -1;

// The format must take the method name, a long and the task name, in this order. The method name
// is fixed to the TSKRES command, so another command needs its own call.
void LogTaskError(LPCTSTR pszFormat, LONG nId, const CString& strTaskName)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogError(pszFormat, u"CCatiSocket::ProcessCommandTSKRES", nId, strTaskName);
}

}  // namespace

// Null brings the built-in source back. A command that is already running goes on with the pointer
// it loaded before, so the old object must outlive such commands.
void CCatiSocket::SetTaskData(ICatiTaskData* pTaskData)
{
    s_pTaskData.store(pTaskData);
}

void CCatiSocket::ProcessCommandJOIOGR(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests()) pRequests->JoinOutboundGroup(GetActionSourceId(), CStaticTools::ToLong(arrArgs[0]));
}

void CCatiSocket::ProcessCommandLSTMOG(CStringArray& /*arrArgs*/)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    // A missing agent, a missing group and a deleted group end alike: the client gets an empty
    // name between the quotes, not silence.
    const std::shared_ptr<const COutboundGroup> pGroup =
        pAgent ? COutboundGroup::GetObject(pAgent->GetOutboundGroupId()) : nullptr;
    // The name goes out as it is, between quotes.
    SendFormatted(u"LSTMOG \"%s\"\r", pGroup && !pGroup->IsDeleted() ? pGroup->GetName() : CString());
}

void CCatiSocket::ProcessCommandLSTMIG(CStringArray& /*arrArgs*/)
{
    const LONG nAgentId = GetAgentId();
    // Without an agent there are no memberships to test, but the client still gets its answer, the
    // bare word without a list.
    if (nAgentId < 1) {
        SendFormatted(u"LSTMIG\r");
        return;
    }
    CPropertyList list;
    // The counter rises for listed groups only, so the keys have no gaps: if the first and third
    // of three groups have the agent active, they go out as Group0 and Group1.
    int nCount = 0;
    CInboundGroup::Loop groups(false);
    while (groups.HasNext()) {
        const std::shared_ptr<const CInboundGroup> pGroup = groups.GetNext();
        if (!pGroup || !pGroup->IsMemberActive(nAgentId)) continue;
        CString strKey;
        strKey.Format(u"Group%d", nCount++);
        list.SetProperty(strKey, pGroup->GetName());
    }
    // The list's text as it is, not encoded.
    SendFormatted(u"LSTMIG %s\r", list.GetString());
}

void CCatiSocket::ProcessCommandREQTSK(CStringArray& arrArgs)
{
    SendTask(CStaticTools::ToLong(arrArgs[0]));
}

void CCatiSocket::SendTask(LONG nTaskId)
{
    {
        // The id is noted before the task is looked up, so it stays in the set even when one of
        // the early returns below sends nothing. The inner block gives the mutex back before the
        // data is written and sent.
        std::unique_lock lock(m_mtxSentTasks);
        m_setSentTasks.insert(nTaskId);
    }
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    ICatiTaskData* pTaskData = GetTaskData();
    if (!pTask || !pTaskData) return;
    std::vector<BYTE> arrData;
    DWORD dwChecksum = 0;
    if (!pTaskData->WriteTaskData(nTaskId, arrData, dwChecksum)) return;
    CString strResources;
    // A failure here does not stop the task: it goes out with an empty resource list.
    if (!pTaskData->GetResourceChecksums(nTaskId, strResources)) strResources.Empty();
    CString strLine;
    // The third number is the length of the block that follows the line. It must match the length
    // given to SendLineAndBytes, or the client would lose the border between the block and the
    // next line.
    strLine.Format(u"UPDTSK %ld %d %lu %lu %s\r", nTaskId, pTask->GetTaskKind(), static_cast<unsigned long>(arrData.size()),
                   static_cast<unsigned long>(dwChecksum), EncodeParameter(strResources));
    SendLineAndBytes(strLine, arrData.data(), static_cast<int>(arrData.size()));
    if (!pTask->IsSurveyTask()) return;
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
    if (!pSurveys) return;
    // A loaded survey can hand out its quotas at once. Otherwise a record describing the requester
    // is left with the load request, and this method ends without sending quotas.
    if (pSurveys->IsLoaded(nTaskId)) {
        SendTaskQuotas(nTaskId);
        return;
    }
    // The quotas follow once the survey has loaded, through the main thread's survey-model message.
    auto pRecord = std::make_unique<CSurveyModelRecord>();
    pRecord->nRequesterKind = CSurveyModelRecord::REQUESTER_INTERVIEWER;
    pRecord->nRequester = static_cast<int>(GetAgentId());
    pRecord->nSurveyId = static_cast<int>(nTaskId);
    pRecord->bFlag = true;
    // Once SetReady accepts, the record travels as a raw pointer in the message and must outlive
    // this method, so the unique_ptr gives it up. On refusal the unique_ptr still owns the record
    // and deletes it.
    if (pSurveys->SetReady(nTaskId, WM_MAIN_SEND_SURVEY_MODEL, reinterpret_cast<LPARAM>(pRecord.get())))
        pRecord.release();
}

void CCatiSocket::SendTaskQuotas(LONG nTaskId)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
    if (!pSurvey) return;
    const std::shared_ptr<CQuota> pQuota = pSurvey->GetQuota();
    if (!pQuota) return;
    ICatiTaskData* pTaskData = GetTaskData();
    const CString strSemiOpen = pTaskData ? pTaskData->GetSemiOpenList(nTaskId) : CString();
    std::vector<BYTE> arrTree;
    std::vector<BYTE> arrCategories;
    {
        CReaderWriterLock& lock = pSurvey->GetQuotaLock();
        const bool bLocked = lock.AcquireReaderLock(static_cast<DWORD>(CSettings::GetObjectLockTimeout()));
        // The tree is copied into a local buffer, so that the sending below does not happen inside
        // the locked block.
        pQuota->GetUpdateTree(arrTree);
        if (bLocked) lock.ReleaseReaderLock();
    }
    if (!pTaskData || !pTaskData->GetCategoryDefinitionData(nTaskId, arrCategories)) arrCategories.clear();
    // An empty tree or category block is left out, while the semi-open list at the end is sent
    // even if it is empty.
    if (!arrTree.empty())
        SendQuotaUpdate(nTaskId, QUOTA_TREE, arrTree.data(), static_cast<UINT>(arrTree.size()), nullptr, 0);
    if (!arrCategories.empty())
        SendQuotaUpdate(nTaskId, QUOTA_CATEGORY_DEFINITION, arrCategories.data(),
                        static_cast<UINT>(arrCategories.size()), nullptr, 0);
    SendSemiOpenList(nTaskId, strSemiOpen);
}

void CCatiSocket::ProcessCommandTSKRES(CStringArray& arrArgs)
{
    if (arrArgs.GetSize() == 0) {
        SendFormatted(u"TSKRES\r");
        return;
    }
    const LONG nTaskId = CStaticTools::ToLong(arrArgs[0]);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] Trying to get a task with wrong ID (%d) !!!", u"CCatiSocket::ProcessCommandTSKRES",
                           static_cast<int>(nTaskId));
        return;
    }
    const LONG nApplicationId = clientcodes::ApplicationIdOf(*pTask);
    ICatiTaskData* pTaskData = GetTaskData();
    CLongArray arrIds;
    CStaticTools::ReadStringSeparatorArrayLong(arrArgs[1], u';', arrIds);
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) {
        const LONG nResourceId = arrIds[i];
        std::vector<BYTE> arrData;
        // A resource that fails or is empty is logged and skipped, so one bad id does not cost the
        // client the others.
        if (!pTaskData || !pTaskData->WriteResource(nTaskId, nResourceId, arrData) || arrData.empty()) {
            LogTaskError(u"[%s] Trying to get resource with ID %ld from task %s failed!!!", nResourceId, pTask->GetName());
            continue;
        }
        DWORD dwChecksum = 0;
        if (!pTaskData->GetResourceChecksum(nTaskId, nResourceId, dwChecksum)) {
            LogTaskError(u"[%s] Checksum for resource with ID %ld from task %s failed!!!", nResourceId, pTask->GetName());
            continue;
        }
        CString strLine;
        strLine.Format(u"TSKRES %ld %ld %ld %ld %u\r", nApplicationId, nTaskId, nResourceId,
                       static_cast<LONG>(arrData.size()), static_cast<unsigned>(dwChecksum));
        SendLineAndBytes(strLine, arrData.data(), static_cast<int>(arrData.size()));
    }
    // The line with just two numbers closes the answer, also when no resource could be sent. For
    // "12;15" with 15 failing, the client gets one five-number line with the bytes of 12 and then
    // this one.
    SendFormatted(u"TSKRES %ld %ld\r", nApplicationId, nTaskId);
}
