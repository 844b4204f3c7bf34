// The surveys of a face-to-face interviewer: the survey list with each survey's revision, checksum,
// resources, a free interview seed and the interviewer's quota, the quotas survey by survey, the
// interview counts and the keep-incompletes flags. The list and the quotas need the surveys loaded:
// their requests ask the surveys to load and are answered once the last survey has answered.
#include <algorithm>
#include <exception>
#include <mutex>

#include "infra/log/applog.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/stringtable.h"
#include "model/groups/capigroup.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "server/base/serverservices.h"
#include "server/base/qelmessages.h"
#include "server/sockets/capiquotarequests.h"
#include "server/sockets/capisocket.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"

namespace {

constexpr int QUOTA_ALLOCATION_FEXA = 1;

// The registry is asked first, so ICapiSurveys gets no question about a survey that does not
// exist.
bool IsLoadedSurvey(LONG nSurveyId)
{
    return CSurveyTask::GetObject(nSurveyId) && ICapiSurveys::Get().IsLoaded(nSurveyId);
}

// Asks every survey to load and post the message; a survey that cannot be asked counts as answered. True
// when the last answer was already counted here.
bool RequestReady(const std::vector<LONG>& arrSurveyIds, LONG nAgentId, UINT nMessage, const CCapiRequestCounter& pCounter)
{
    bool bDone = false;
    for (LONG nSurveyId : arrSurveyIds) {
        auto pRecord = std::make_unique<CCapiReadyRequest>();
        pRecord->nSurveyId = nSurveyId;
        pRecord->nAgentId = nAgentId;
        pRecord->pCounter = pCounter;
        if (CSurveyTask::GetObject(nSurveyId) &&
            ICapiSurveys::Get().SetReady(nSurveyId, nMessage, reinterpret_cast<LPARAM>(pRecord.get()))) {
            // From a successful SetReady on, the record belongs to the receiver of the message,
            // which may already have used it on another thread. So the pointer is given up here
            // without touching the record; on failure the unique_ptr deletes it.
            pRecord.release();
            continue;
        }
        // fetch_sub returns the value before the subtraction, so 1 means the counter has just
        // reached zero. With three surveys of which one is refused after the other two have
        // answered, the refusal sees 1 and the caller must reply.
        if (pCounter->fetch_sub(1) == 1) bDone = true;
    }
    return bDone;
}

}  // namespace

// Leaves out deleted surveys. A survey shared by two of the agent's groups appears twice, which
// callers that count or load surveys have to allow for.
std::vector<LONG> CCapiSocket::GetAgentSurveyIds() const
{
    std::vector<LONG> arrIds;
    // The id can change from another thread, so it is read once and the whole list is built for
    // one agent.
    const LONG nAgentId = GetAgentId();
    CLFObjectLoop<CCapiGroup> loop(CCapiGroup::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CCapiGroup> pGroup = loop.GetNext();
        if (pGroup && pGroup->IsMemberActive(nAgentId) && CSurveyTask::ExistsNotDeleted(pGroup->GetSurveyId()))
            arrIds.push_back(pGroup->GetSurveyId());
    }
    return arrIds;
}

// Goes through the CAPI groups afresh on each call, so a membership that has ended takes effect
// with the next request. A refusal is logged here, and callers need not log it again.
bool CCapiSocket::IsAgentSurvey(LONG nSurveyId) const
{
    const std::vector<LONG> arrIds = GetAgentSurveyIds();
    if (std::find(arrIds.begin(), arrIds.end(), nSurveyId) != arrIds.end()) return true;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Face-to-face agent %ld asked for survey %ld of none of its groups: refused", GetAgentId(), nSurveyId);
    return false;
}

// Looks at no membership and no agent: with several groups on one survey the registry's order
// decides which id is found.
LONG CCapiSocket::FindCapiGroupOfSurvey(LONG nSurveyId)
{
    CLFObjectLoop<CCapiGroup> loop(CCapiGroup::GetRegistry(), false);
    while (loop.HasNext()) {
        const std::shared_ptr<const CCapiGroup> pGroup = loop.GetNext();
        if (pGroup && pGroup->GetSurveyId() == nSurveyId) return pGroup->GetId();
    }
    return -1;
}

// The text is empty for an unknown survey, for one without a quota and for a quota that cannot be
// written. The headers and the survey list then leave the Quota property out.
CString CCapiSocket::GetQuotaXml(LONG nSurveyId)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return CString();
    CString strXml;
    {
        // Covers both fetching the quota and writing it as XML, so that it is not changed halfway
        // through the text.
        CReadLockGuard lock(pSurvey->GetQuotaLock());
        const std::shared_ptr<CQuota> pQuota = pSurvey->GetQuota();
        // A failed ToXML may have left part of the text behind, which must not reach the client.
        if (pQuota && !pQuota->ToXML(strXml, QUOTA_ALLOCATION_FEXA, GetAgentId())) strXml.Empty();
    }
    return strXml;
}

// Fails just for a survey missing from the registry. The results of the calls for resources,
// checksum and revision are not checked: what they leave unset goes out as empty text, 0 or a null
// date.
bool CCapiSocket::DescribeSurvey(LONG nSurveyId, CPropertyList& list)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return false;
    ICapiSurveys& surveys = ICapiSurveys::Get();
    CString strResources;
    surveys.GetResourceChecksums(nSurveyId, strResources);
    DWORD dwChecksum = 0;
    surveys.GetTaskDataChecksum(nSurveyId, dwChecksum);
    LONG nRevisionId = 0;
    COleDateTime odtRevision;
    odtRevision.SetStatus(COleDateTime::null);
    surveys.GetRevision(nSurveyId, nRevisionId, odtRevision);
    const LONG nGroupId = FindCapiGroupOfSurvey(nSurveyId);
    const LONG nSeed = surveys.GetAvailableSeedForCapi(nSurveyId, GetAgentId());
    const CString strQuota = GetQuotaXml(nSurveyId);

    list.SetProperty(u"GroupId", static_cast<int32_t>(nGroupId));
    list.SetProperty(u"SurveyId", static_cast<int32_t>(nSurveyId));
    list.SetProperty(u"ProgressionType", static_cast<int32_t>(pSurvey->GetProgressionType()));
    list.SetProperty(u"FileName", pSurvey->GetName());
    list.SetProperty(u"RevisionId", static_cast<int32_t>(nRevisionId));
    list.SetProperty(u"RevisionDate", odtRevision);
    list.SetProperty(u"Seed", static_cast<int32_t>(nSeed));
    list.SetProperty(u"Checksum", static_cast<uint32_t>(dwChecksum));
    list.SetProperty(u"Resources", strResources);
    if (!strQuota.IsEmpty()) list.SetProperty(u"Quota", strQuota);
    return true;
}

// Answers at once when nothing has to be loaded; otherwise the reply waits for the surveys without
// blocking this thread.
void CCapiSocket::ProcessCommandLSTSUR(CStringArray& /*arrArgs*/)
{
    // Each survey is taken once, however many groups share it, so the counter matches the requests
    // made. Ids 7, 9, 7, none of them loaded, give two requests and a counter of 2.
    std::vector<LONG> arrToLoad;
    for (LONG nSurveyId : GetAgentSurveyIds())
        if (CSurveyTask::GetObject(nSurveyId) && !ICapiSurveys::Get().IsLoaded(nSurveyId) &&
            std::find(arrToLoad.begin(), arrToLoad.end(), nSurveyId) == arrToLoad.end())
            arrToLoad.push_back(nSurveyId);
    if (arrToLoad.empty()) {
        SendSurveyList();
        return;
    }
    // Set to the full number before the first request goes out. Counted up along the way, it could
    // reach zero while surveys were still to be asked, and the list would go too early.
    auto pCounter = std::make_shared<std::atomic<LONG>>(static_cast<LONG>(arrToLoad.size()));
    // The list goes when the last survey has answered (main-thread message 1350).
    if (RequestReady(arrToLoad, GetAgentId(), WM_MAIN_CAPI_SURVEY_LIST, pCounter)) SendSurveyList();
}

// Runs from LSTSUR directly or after the loading, and builds the list from the groups as they are
// at that moment. A survey that did not load is missing from the list and does not hold it up.
void CCapiSocket::SendSurveyList()
{
    CString strText;
    for (LONG nSurveyId : GetAgentSurveyIds()) {
        if (!IsLoadedSurvey(nSurveyId)) continue;
        // The try lies inside the loop, so a survey that cannot be described costs its own entry
        // and not the list.
        try {
            CPropertyList list;
            if (!DescribeSurvey(nSurveyId, list)) continue;
            CString strList = list.GetString();
            strList.Trim();
            // The space goes in front of each entry, as the format has none after LSTSUR; an agent
            // without surveys gets a bare "LSTSUR\r".
            strText += u" " + EncodeParameter(strList);
        } catch (const std::exception&) {
            LogErrorId(IDS_CAPI_SURVEY_NOT_DESCRIBED, CSurveyTask::GetName(nSurveyId, false));
        }
    }
    SendFormatted(u"LSTSUR%s\r", strText);
}

// Each entry of the id list, repeated ones included, has one count in the counter. A loaded survey
// is sent the quota request directly, another is first asked to load, and one that can do neither
// is counted down here.
void CCapiSocket::ProcessCommandLSTQTA(CStringArray& /*arrArgs*/)
{
    const std::vector<LONG> arrSurveyIds = GetAgentSurveyIds();
    if (arrSurveyIds.empty()) {
        SendFormatted(u"LSTQTA\r");
        return;
    }
    ICapiQuotaRequests* pQuota = ServerServices().pCapiQuota.load();
    const LONG nAgentId = GetAgentId();
    auto pCounter = std::make_shared<std::atomic<LONG>>(static_cast<LONG>(arrSurveyIds.size()));
    for (LONG nSurveyId : arrSurveyIds) {
        bool bAsked = false;
        if (CSurveyTask::GetObject(nSurveyId)) {
            if (ICapiSurveys::Get().IsLoaded(nSurveyId)) {
                bAsked = ICapiSurveys::Get().PostCapiQuotaRequest(nSurveyId, nAgentId, pCounter);
            } else {
                // Ownership goes as in RequestReady: the record is let go when SetReady accepts it
                // and deleted when it does not.
                auto pRecord = std::make_unique<CCapiReadyRequest>();
                pRecord->nSurveyId = nSurveyId;
                pRecord->nAgentId = nAgentId;
                pRecord->pCounter = pCounter;
                bAsked = ICapiSurveys::Get().SetReady(nSurveyId, WM_MAIN_LIST_QUOTA_BROADCAST,
                                                      reinterpret_cast<LPARAM>(pRecord.get()));
                if (bAsked) pRecord.release();
            }
        }
        // A survey that cannot answer still counts, so that the exchange ends.
        if (!bAsked && pQuota) pQuota->CountDownCapiQuotaRequest(nAgentId, pCounter);
    }
}

// An unloaded survey gets no line. A loaded one without a quota gets its SURQTA line with an empty
// second parameter, unlike the survey headers, which leave the quota out.
void CCapiSocket::SendSurveyQuota(LONG nSurveyId)
{
    if (!IsLoadedSurvey(nSurveyId)) return;
    SendFormatted(u"SURQTA %ld %s\r", nSurveyId, EncodeParameter(GetQuotaXml(nSurveyId)));
}

// Does not load anything: a survey that is not loaded is reported with 0 interviews. An agent
// without surveys gets no answer at all.
void CCapiSocket::ProcessCommandINTVWC(CStringArray& /*arrArgs*/)
{
    const std::vector<LONG> arrSurveyIds = GetAgentSurveyIds();
    if (arrSurveyIds.empty()) return;
    try {
        CString strText;
        for (LONG nSurveyId : arrSurveyIds) {
            if (!CSurveyTask::GetObject(nSurveyId)) continue;
            const LONG nCount = ICapiSurveys::Get().IsLoaded(nSurveyId)
                                    ? ICapiSurveys::Get().GetInterviewsForAgent(nSurveyId, GetAgentId())
                                    : 0;
            CString strEntry;
            // Each entry ends in a space, giving for example "7:12 9:0 ". The text is complete
            // before anything is sent, so an exception on the way means no line, not half of one.
            strEntry.Format(u"%ld:%ld ", nSurveyId, nCount);
            strText += strEntry;
        }
        SendFormatted(u"INTVWC %s\r", strText);
    } catch (const std::exception&) {
        if (CAppLog* pLog = GetAppLog()) pLog->ReportCaughtError(__FILE__, __LINE__);
    }
}

// Sorts the requested surveys into two lists. For "7;9" with only 7 keeping its incompletes, the
// first parameter is "7;" and the second "9;".
void CCapiSocket::ProcessCommandSURINC(CStringArray& arrArgs)
{
    CLongArray arrIds;
    CStaticTools::ReadStringSeparatorArrayLong(arrArgs.GetSize() > 0 ? arrArgs[0] : CString(), u';', arrIds);
    CString strKept, strNotKept;
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(arrIds[i]);
        // Unknown surveys and those of other agents appear in neither list, so the client can tell
        // them from surveys whose flag is off.
        if (!pSurvey || !IsAgentSurvey(arrIds[i])) continue;
        CString strEntry;
        strEntry.Format(u"%ld;", arrIds[i]);
        (pSurvey->IsKeepIncompletes() ? strKept : strNotKept) += strEntry;
    }
    SendFormatted(u"SURINC %s %s\r", EncodeParameter(strKept), EncodeParameter(strNotKept));
}
