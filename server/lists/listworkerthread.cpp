// The least of a list's worker thread: its initialisation verifies the list's tables and collects the
// calls a previous run left open, and it writes a contact's in-call mark. Everything it writes goes in
// post order through its own list-database connection.
#include "db/ado/adox.h"
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/lists/listcallresult.h"
#include "platform/debug.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"

using namespace listmessages;

CContactListDbThread::CContactListDbThread(LONG nListId, UINT nFirstMsg, UINT nLastMsg, UINT nInitialMsg)
    : CContactListThreadBase(nFirstMsg, nLastMsg, nInitialMsg), m_nListId(nListId), m_nDbListId(nListId), m_db(nListId)
{
    // The list's state owns the object and deletes it after the thread has ended.
    m_bAutoDelete = FALSE;
}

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
    SetReady(false);
    return CContactListThreadBase::ExitInstance();
}

CContactListThread::CContactListThread(LONG nListId)
    : CContactListDbThread(nListId, WM_LIST_START, CContactListState::WM_LIST_LAST, WM_LIST_INIT)
{
}

CContactListThread::~CContactListThread() = default;

void CContactListThread::GetThreadName()
{
    m_strName.Format(u"List thread (ID %ld)", m_nListId.load());
}

BOOL CContactListThread::InitInstance()
{
    // The start-up runs the initialisation with what was asked of the stopped worker.
    const SStartParameters parameters = GetStartParameters();
    return InitThread(WM_LIST_INIT, parameters.RecalculationBits(), parameters.FilteredFlag());
}

BOOL CContactListThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg < m_nFirstMsg || nMsg > m_nLastMsg) return CContactListDbThread::OnThreadMessage(nMsg, wParam, lParam);
    SyncListId();
    switch (nMsg) {
    case WM_LIST_START:
    case WM_LIST_RELOAD_TIMERS:  // the worker arms no timers yet
        break;
    case WM_LIST_INIT:
        OnInit();
        break;
    case WM_LIST_CONTACT_IN_CALL:
        OnContactInCall(reinterpret_cast<CContactCell*>(wParam), lParam);
        break;
    case WM_LIST_WRITE_CALL:
        OnWriteCall(reinterpret_cast<CListWriteCallRecord*>(wParam));
        break;
    case WM_LIST_INTERVIEW_RESULT:
        OnInterviewResult(static_cast<LONG>(wParam), reinterpret_cast<CListInterviewResultRecord*>(lParam));
        break;
    case WM_LIST_REBUILD_TELEPHONY_INDEXES:
        m_db.RebuildIndexesForTelephony();
        break;
    default:
        if (CListOperationWorker::Handle(*this, nMsg, wParam, lParam)) break;
        TraceError(u"List thread (ID %ld): message %u is not handled", m_nListId.load(), nMsg);
        break;
    }
    return TRUE;
}

void CContactListThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_LIST_CONTACT_IN_CALL) delete reinterpret_cast<CContactCell*>(wParam);
    if (nMsg == WM_LIST_WRITE_CALL) delete reinterpret_cast<CListWriteCallRecord*>(wParam);
    if (nMsg == WM_LIST_INTERVIEW_RESULT) delete reinterpret_cast<CListInterviewResultRecord*>(lParam);
    CListOperationWorker::Free(nMsg, wParam, lParam);
}

void CContactListThread::OnInit()
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    pList->SetTableVerificationStatus(CContactListState::TABLES_VERIFYING);
    bool bVerified = false;
    m_db.Initialize(false, false);
    try {
        if (const auto pConnection = m_db.GetConnection(u"CContactListThread::OnInit")) {
            auto pCatalog = std::make_shared<adox::Catalog>();
            pCatalog->PutActiveConnection(pConnection);
            bool bDerivedAdded = false, bCategoriesChanged = false, bLastResultChanged = false;
            bVerified = m_db.VerifyCreateListTable(pCatalog, pConnection, false, bDerivedAdded, bCategoriesChanged) &&
                        m_db.VerifyCreateCallTable(pCatalog, pConnection, false) &&
                        m_db.VerifyCreateEmailTable(pCatalog, pConnection, false, bLastResultChanged);
            pCatalog->PutActiveConnection(nullptr);
        }
    } catch (...) {
        m_db.ReportCaughtError(u"CContactListThread::OnInit");
        bVerified = false;
    }
    pList->SetTableVerificationStatus(bVerified ? CContactListState::TABLES_VERIFIED : CContactListState::TABLES_FAILED);
    m_db.Initialize(true, false);
    std::vector<CSmartPtr<CContact>> arrLost;
    if (m_db.GetContactsInCall(arrLost)) {
        for (CSmartPtr<CContact>& pContact : arrLost) pContact->SetListId(pList->GetId());
        pList->SetLostCalls(arrLost);
    }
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
    if (pList && !pList->IsBroadcastContact(contact.GetId())) pList->EndContactSelection(contact, bInCall, bUpdateCounts, false);
}
