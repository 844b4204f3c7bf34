// A list exported to a list file: the request recorded and handed to the list's worker, which writes the
// file in this process or, with general setting 512, through the contact-list tool in a helper process, and
// then tells the source (main-thread message 1131) or sets the caller's event.
#include <unistd.h>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/lists/contactlist.h"
#include "server/base/mainthreadfeeds.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/lists/lsthelper.h"

namespace {

// Both public routes end here and differ only in source id, path, event and data flag. The action
// is logged before the post, so the log also holds exports that no worker took.
BOOL PostExport(const CContactList& list, int nSourceId, bool bPathGiven, const CString& strPath, bool bDeleteAfterExport,
                const CSyncHandle& hEvent, bool bWithData)
{
    if (ISupervisorActionLog* pLog = ServerServices().pActionLog.load())
        pLog->LogSupervisorAction(nSourceId, listoperations::kObjectTypeList, list.GetId(), listoperations::kActionExport, CString());
    // Allocated raw because the pointer crosses to another thread inside a WPARAM; the worker's
    // ExportToLst puts it back into a unique_ptr.
    auto* pRequest = new listoperations::SExportRequest();
    pRequest->nSourceId = nSourceId;
    pRequest->bPathGiven = bPathGiven;
    pRequest->strPath = strPath;
    pRequest->bDeleteAfterExport = bDeleteAfterExport;
    pRequest->hEvent = hEvent;
    pRequest->bWithData = bWithData;
    // After a successful post the worker may already have deleted the request, so nothing below
    // may read it on that path.
    if (list.PostToListThread(listmessages::WM_LIST_EXPORT, reinterpret_cast<WPARAM>(pRequest), 0)) return TRUE;
    // Without threads nobody took the block.
    if (const auto pState = list.GetListState(); !pState || !pState->HasThreads()) delete pRequest;
    return FALSE;
}

// A name in the temporary folder that nothing holds: made, then deleted, so that the export creates it.
CString NewExportFileName()
{
    CQxSharedApp* pApp = GetSharedApp();
    // An empty name makes the worker skip the writing and report the export as failed.
    if (!pApp) return CString();
    const CString strPath = pApp->GetTempFileName(u"LST");
    if (!strPath.IsEmpty()) pApp->DeleteTempFile(strPath);
    return strPath;
}

}  // namespace

BOOL CContactList::ExportToLst(int nSourceId, bool bPathGiven, const CString& strPath, bool bDeleteAfterExport) const
{
    // The empty event handle selects the reply by main-thread message at the end of the worker's
    // ExportToLst.
    return PostExport(*this, nSourceId, bPathGiven, strPath, bDeleteAfterExport, CSyncHandle(), true);
}

BOOL CContactList::ExportToLst(const CString& strPath, bool bDeleteAfterExport) const
{
    const ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
    return ExportToLst(pLog ? pLog->GetLocalSupervisorSessionId() : 0, true, strPath, bDeleteAfterExport);
}

BOOL CContactList::ExportToLstAndWait(const CString& strPath, const CSyncHandle& hEvent, bool bWithData) const
{
    const ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
    // The waiting is the caller's: this returns once the request is posted. The delete flag is
    // false because it travels only in the main-thread record, which is not made when an event is
    // given.
    return PostExport(*this, pLog ? pLog->GetServerActionSourceId() : 0, true, strPath, false, hEvent, bWithData);
}

void CListOperationWorker::ExportToLst(CContactListThread& thread, SExportRequest* pRequest)
{
    const std::unique_ptr<SExportRequest> pOwned(pRequest);
    const LONG nListId = thread.m_nListId.load();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    // Set before the file is begun and cleared once writing has ended, whatever the result. A list
    // object that is gone only skips the flag; the export still runs by list id.
    if (pList) pList->SetContactsBeingExported(true);
    const CString strPath = pRequest->bPathGiven ? pRequest->strPath : NewExportFileName();
    bool bSuccess = false;
    if (!strPath.IsEmpty()) {
        if (lsthelper::UseHelperProcess()) {
            CString strResult;
            // The helper gets the list id and the path instead of this thread's database object;
            // the command word alone decides whether contact data is included.
            bSuccess = lsthelper::RunLstHelperProcess(pRequest->bWithData ? u"export" : u"export_nodata", nListId, strPath, strResult);
        } else {
            CString strError;
            bSuccess = thread.m_db.ExportDataToLST(strPath, pRequest->bWithData, &strError);
            if (!bSuccess && !strError.IsEmpty())
                if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"Export of list %ld to '%s' failed: %s", nListId, strPath, strError);
        }
    }
    if (pList) pList->SetContactsBeingExported(false);
    if (pRequest->hEvent) {
        // The event carries no result, so a failed export must leave no partial file, and the file
        // has to go before the waiting caller wakes.
        if (!bSuccess && !strPath.IsEmpty()) unlink(strPath.ToUtf8().c_str());
        SetEvent(pRequest->hEvent);
        return;
    }
    auto* pRecord = new CListExportRecord();
    pRecord->nListId = nListId;
    pRecord->bSuccess = bSuccess;
    pRecord->nSourceId = pRequest->nSourceId;
    // Without a given path the request's strPath was not used as the target; it goes back as text
    // beside the generated name.
    if (!pRequest->bPathGiven) pRecord->strText = pRequest->strPath;
    pRecord->strPath = strPath;
    pRecord->bDeleteAfterExport = pRequest->bDeleteAfterExport;
    // The main thread owns the record once the post succeeds; otherwise it is freed here.
    if (!PostToMainThread(listoperations::WM_MAIN_EXPORT_FINISHED, reinterpret_cast<WPARAM>(pRecord), 0)) delete pRecord;
}
