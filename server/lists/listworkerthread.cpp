// A list's worker thread: its start-up verifies the list's tables, brings the categories and their counts up
// to date and collects the calls a previous run left open; its dispatch hands every message of the band to
// its handler. Everything it writes goes in post order through its own list-database connection.
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/lists/listcallresult.h"
#include "platform/debug.h"
#include "model/tasks/surveytask.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listcounts.h"
#include "server/lists/listquota.h"
#include "server/lists/listcallme.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/stats/statappointment.h"
#include "tevcmn/timetools.h"

CContactListDbThread::CContactListDbThread(LONG nListId, UINT nFirstMsg, UINT nLastMsg, UINT nInitialMsg)
    : CContactListThreadBase(nFirstMsg, nLastMsg, nInitialMsg), m_nListId(nListId), m_nDbListId(nListId),
      m_pDb(std::make_unique<CContactListDB>(nListId)), m_db(*m_pDb)
{
    // The list's state owns the object and deletes it after the thread has ended.
    m_bAutoDelete = FALSE;
}

CContactListDbThread::~CContactListDbThread() = default;

void CContactListDbThread::SetListId(LONG nListId)
{
    m_nListId.store(nListId);
    SetName(CString());
}

void CContactListDbThread::SyncListId()
{
    const LONG nListId = m_nListId.load();
    if (nListId == m_nDbListId) return;
    m_nDbListId = nListId;
    m_db.SetListId(nListId);
}

int CContactListDbThread::ExitInstance()
{
    m_db.ClearStatements();
    m_db.CloseConnections(true);
    return CContactListThreadBase::ExitInstance();
}

CContactListThread::CContactListThread(LONG nListId)
    : CContactListDbThread(nListId, listmessages::WM_LIST_START, listmessages::WM_LIST_LAST, listmessages::WM_LIST_INITIALIZE)
{
}

CContactListThread::~CContactListThread() = default;

void CContactListThread::GetThreadName()
{
    m_strName.Format(u"List thread (ID %ld)", m_nListId.load());
}

BOOL CContactListThread::InitInstance()
{
    // (No COM to initialise for the thread here.) The start-up runs with what was asked of the stopped worker.
    const SStartParameters parameters = GetStartParameters();
    const BOOL bResult = InitThread(listmessages::WM_LIST_INITIALIZE, parameters.RecalculationBits(), parameters.FilteredFlag());
    ReadTimerSettings();
    return bResult;
}

BOOL CContactListThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (nMsg < m_nFirstMsg || nMsg > m_nLastMsg) return CContactListDbThread::OnThreadMessage(nMsg, wParam, lParam);
    SyncListId();
    if (OnCategoryMessage(nMsg, wParam, lParam)) return TRUE;
    switch (nMsg) {
    case listmessages::WM_LIST_START:
        break;
    case listmessages::WM_LIST_RELOAD_TIMER_SETTINGS:
        ReadTimerSettings();
        break;
    case listmessages::WM_LIST_INITIALIZE:
        OnInit(wParam, lParam);
        break;
    case listmessages::WM_LIST_SET_CONTACT_IN_CALL:
        OnContactInCall(reinterpret_cast<CContactCell*>(wParam), lParam);
        break;
    case listmessages::WM_LIST_RUN_EVENT:
        OnListEvent(reinterpret_cast<CContactList::ListEventRecord*>(wParam));
        break;
    case listmessages::WM_LIST_INSERT_CONTACT:
        listcallme::InsertCallMeContact(m_db, reinterpret_cast<CCallMeRequest*>(wParam));
        break;
    case listmessages::WM_LIST_UPDATE_CONTACT:
        OnUpdateContact(reinterpret_cast<CContactCell*>(wParam));
        break;
    case listmessages::WM_LIST_EXPORT_CONTACT:
        OnExportContact(reinterpret_cast<CContactCell*>(wParam));
        break;
    case listmessages::WM_LIST_UPDATE_DYNAMIC_FIELDS:
        OnUpdateDynamicFields(reinterpret_cast<CContactCell*>(wParam));
        break;
    case listmessages::WM_LIST_RUN_CALL_EVENT:
        OnRunCallEvent(reinterpret_cast<CContactCell*>(wParam), reinterpret_cast<COleDateTime*>(lParam));
        break;
    case listmessages::WM_LIST_RUN_CONTACT_EVENT:
        OnRunContactEvent(reinterpret_cast<CContactCell*>(wParam));
        break;
    case listmessages::WM_LIST_WRITE_CALL:
        OnWriteCall(reinterpret_cast<CListWriteCallRecord*>(wParam));
        break;
    case listmessages::WM_LIST_INTERVIEW_RESULT:
        OnInterviewResult(static_cast<LONG>(wParam), reinterpret_cast<CListInterviewResultRecord*>(lParam));
        break;
    case listmessages::WM_LIST_REBUILD_TELEPHONY_INDEXES:
        m_db.RebuildIndexesForTelephony();
        break;
    default:
        if (CListOperationWorker::Handle(*this, nMsg, wParam, lParam)) break;
        if (CListContactActionWorker::Handle(*this, nMsg, wParam, lParam)) break;
        if (CListMaintenanceWorker::Handle(*this, nMsg, wParam, lParam)) break;
        TraceError(u"List thread (ID %ld): message %u is not handled", m_nListId.load(), nMsg);
        break;
    }
    return TRUE;
}

void CContactListThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == listmessages::WM_LIST_SET_CONTACT_IN_CALL) delete reinterpret_cast<CContactCell*>(wParam);
    if (nMsg == listmessages::WM_LIST_SET_CATEGORY_TIME_AVAILABLE) delete reinterpret_cast<CategoryTimeUpdate*>(wParam);
    if (nMsg == listmessages::WM_LIST_RUN_EVENT) delete reinterpret_cast<CContactList::ListEventRecord*>(wParam);
    if (nMsg == listmessages::WM_LIST_INSERT_CONTACT) delete reinterpret_cast<CCallMeRequest*>(wParam);
    if (nMsg == listmessages::WM_LIST_WRITE_CALL) delete reinterpret_cast<CListWriteCallRecord*>(wParam);
    if (nMsg == listmessages::WM_LIST_INTERVIEW_RESULT) delete reinterpret_cast<CListInterviewResultRecord*>(lParam);
    if (nMsg == listmessages::WM_LIST_QUOTA_CATEGORY_REACHED) delete reinterpret_cast<CContactCategory*>(wParam);
    if (FreeContactMessage(nMsg, wParam, lParam)) return;
    if (!CListOperationWorker::Free(nMsg, wParam, lParam) && !CListContactActionWorker::Free(nMsg, wParam, lParam))
        CListMaintenanceWorker::Free(nMsg, wParam, lParam);
}

void CContactListThread::ImportListData(const CContactList& list)
{
    list.SetContactsBeingImported(true);
    const std::unique_ptr<SImportRequest> pRequest = TakeImportRequest();
    const bool bWithData = !pRequest || pRequest->bWithData;
    if (pRequest)
        m_db.ImportData(pRequest->bWithData, pRequest->mapSurveyIds, pRequest->mapAgentIds);
    else
        m_db.ImportData(true, {}, {});
    // The calls an import with data brought rebuild its contacts' telephony state.
    if (!list.IsDoNotContactList() && bWithData) {
        m_db.UpdateShiftForCalls();
        m_db.UpdateListFromCalls();
    }
    // Appointments in the list's fields become the contacts' appointments, each one counted in the statistics.
    std::vector<std::shared_ptr<CStatAppointment>> arrAppointments;
    if (m_db.ImportAppointmentData({}, arrAppointments)) listmaintenance::SaveImportedAppointmentStatistics(std::move(arrAppointments));
    list.SetContactsBeingImported(false);
}

void CContactListThread::OnListEvent(CContactList::ListEventRecord* pRecord)
{
    const std::unique_ptr<CContactList::ListEventRecord> pOwned(pRecord);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    CContact contact;
    if (!m_db.GetContact(pRecord->nContactId, contact)) return;
    contact.SetListId(pList->GetId());
    pList->ExecuteListEvent(pRecord->nEventType, pRecord->pValues, contact,
                            pRecord->pTime ? *pRecord->pTime : CTimeTools::GetCurrentTimeUTC());
}

void CContactListThread::OnInit(WPARAM nRecalculation, LPARAM /*nFiltered*/)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    bool bTableExisted = false;
    bool bCategoriesChanged = false;
    m_db.Initialize(false, false);
    // Sets the list's verification status, and asks for the views over the list's database.
    const bool bVerified = m_db.VerifyCreateTables(&bTableExisted, &bCategoriesChanged, false);
    m_db.Initialize(true, false);
    // The callback script is prepared anew at every start, so that a changed script or field set is seen.
    if (pList->HasCallbackScript()) {
        if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, u"Initialize thread - Parsing callback script");
        pList->CheckCallbackScript();
    }
    // A new list takes its contacts from its file or data source; its categories, or those of a category
    // column made anew, are computed; the others are counted as they are.
    if (bVerified && !bTableExisted) ImportListData(*pList);
    if (bVerified && (!bTableExisted || bCategoriesChanged)) nRecalculation |= 1 | 2 | 4 | 8;
    if (!pList->IsDoNotContactList()) {
        // Contacts written into the table since (an import, a list filled from outside) have no categories
        // yet; where every category is the empty one they get it.
        const LONG nTaskId = pList->GetEffectiveTaskId();
        const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId >= 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
        if (!pSurvey || listquota::QuotaCategoryLength(*pSurvey) == 0) listcounts::FillMissingCategories(m_db, false);
        if (!pSurvey || pSurvey->GetSkillMinimums().empty()) listcounts::FillMissingCategories(m_db, true);
        for (const bool bSkill : {false, true}) {
            const WPARAM nNoInterview = bSkill ? 4 : 1;
            const WPARAM nInterview = bSkill ? 8 : 2;
            if (nRecalculation & nNoInterview) OnUpdateCategoriesNoInterview(bSkill, false);
            if (nRecalculation & nInterview) OnUpdateCategoriesInterview(bSkill, false);
            if (!(nRecalculation & (nNoInterview | nInterview))) UpdateCategorySizes(bSkill);
        }
        if (!(nRecalculation & 2)) pList->ClearUnavailableCategories();
    }
    if (!pList->IsDoNotContactList()) CListMaintenanceWorker::UpdateTimeAvailableForNextCall(*this);
    // The calls a previous run left open are collected at the object's first start only.
    if (!IsInitialized()) {
        std::vector<CSmartPtr<CContact>> arrLost;
        if (m_db.GetContactsInCall(arrLost)) {
            for (CSmartPtr<CContact>& pContact : arrLost) pContact->SetListId(pList->GetId());
            pList->SetLostCalls(arrLost);
        }
    }
    if (!pList->IsDoNotContactList()) OnUpdateAvailableCounts(false, false);
    FinishInitialization();
}

void CContactListThread::OnContactInCall(CContactCell* pCell, LPARAM lFlags)
{
    const std::unique_ptr<CContactCell> pOwned(pCell);
    CContact& contact = **pCell;
    const bool bInCall = (lFlags & 1) != 0;
    const bool bUpdateCounts = (lFlags & 2) != 0;
    m_db.SetContactInCall(contact.GetId(), bInCall, !contact.IsBrief());
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    // A predictive contact keeps its place in the broadcast register while its call runs; leaving the
    // call releases it from there too, or it would never be selected again.
    if (bInCall && pList->IsBroadcastContact(contact.GetId())) return;
    pList->EndContactSelection(contact, bInCall, bUpdateCounts, true);
}

namespace {

CContactListState::CThreadPtr MakeThread(LONG nListId, bool bRequestThread)
{
    if (bRequestThread) return std::make_unique<CContactListRequestThread>(nListId);
    return std::make_unique<CContactListThread>(nListId);
}

}  // namespace

void listthreads::InstallThreadFactory()
{
    CContactListState::SetThreadFactory(&MakeThread);
}

bool listthreads::SendSharedBlock(const CContactList& list, UINT nMsg, CSharedRequestBlock* pBlock, int nSeconds)
{
    const DWORD dwResult = list.SendToRequestThread(nMsg, reinterpret_cast<WPARAM>(pBlock), 0, nSeconds);
    if (dwResult == CContactListState::SEND_TIMEOUT || dwResult == CContactListState::SEND_CANCELLED) pBlock->m_bAbandoned.store(true);
    // Without threads nothing ran, and the thread's share is the sender's to give up.
    const std::shared_ptr<CContactListState> pState = list.GetListState();
    if (!pState || !pState->HasThreads()) pBlock->Release();
    return dwResult == 0;
}
