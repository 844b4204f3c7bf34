// The task operations on files and on the messages the local user sees about them: the working copy's
// path, the background edit, and the results of exports, imports and package imports.
#include <sys/stat.h>

#include <algorithm>

#include "infra/util/utilities.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/surveysynchroniseresult.h"
#include "model/tasks/taskbase.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

namespace {

// Task dialog limits of the main instruction and the content (terminators not counted).
constexpr int kDialogInstructionChars = 255;
constexpr int kDialogContentChars = 1023;
constexpr int kShowFileLink = 101;
constexpr int kCloseLink = 102;

// The file name of a path, whichever separator it was written with.
CString EditFileName(const CString& strPath)
{
    const int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    return strPath.Mid(nSlash + 1);
}

CString WithExtension(const CString& strName, const CString& strExtension)
{
    const int nDot = strName.ReverseFind(u'.');
    return (nDot < 0 ? strName : strName.Left(nDot)) + strExtension;
}

// Runs on the editing thread: the main thread takes the record over.
void PostEditEnded(void* pContext, bool bChanged)
{
    auto* pRecord = static_cast<CTaskEditRecord*>(pContext);
    if (!PostToMainThread(WM_TASK_FILE_EDITED, reinterpret_cast<WPARAM>(pRecord), bChanged ? TRUE : FALSE))
        delete pRecord;
}

}  // namespace

bool CTaskBase::UpdateFromFileInteractive(const CString& /*strPath*/, bool /*bDeleteFile*/) const
{
    ASSERT(!"CTaskBase::UpdateFromFileInteractive: the server's task classes update tasks from files");
    return false;
}

bool CTaskBase::PrepareEditCopyPath(CString& strPath) const
{
    CQxSharedApp* pApp = GetSharedApp();
    if (!pApp)
        return false;
    CString strName = EditFileName(GetPath());
    if (IsSurveyTask())
        strName = WithExtension(strName, u".qex");
    else if (IsVBScriptTask())
        strName = WithExtension(strName, u".sqx");
    const CString strGuid = CUtilities::CreateGuidString();
    if (strGuid.IsEmpty())
        return false;
    const CString strFolder = pApp->GetTempFolder() + strGuid;
    const CString strCopyPath = strFolder + u"/" + strName;
    // The paths were built in buffers of the Windows path limit; longer ones are refused.
    if (strCopyPath.GetLength() >= CUtilities::MAX_PATH_CHARS || mkdir(strFolder.ToUtf8().c_str(), 0700) != 0)
        return false;
    pApp->AddTempFolder(strFolder);
    strPath = strCopyPath;
    return true;
}

void CTaskBase::EditFileInBackground(const CString& strPath, bool bDeleteAfterUse, bool bOfferAlways) const
{
    CQxSharedApp* pApp = GetSharedApp();
    if (!pApp)
        return;
    auto* pRecord = new CTaskEditRecord{GetId(), strPath, bDeleteAfterUse, bOfferAlways};
    // Only copies this process wrote are opened: the editor runs whatever the file's kind calls for.
    const CString& strTemp = pApp->GetTempFolder();
    const bool bOwnFile = strPath.GetLength() > strTemp.GetLength() && strPath.Left(strTemp.GetLength()) == strTemp &&
                          strPath.Find(u"/../") < 0;
    if (!bOwnFile) {
        pApp->LogSharedError(u"The file %s of task %s (ID %ld) is not a working copy and is not opened", strPath, GetName(),
                             GetId());
        // The main thread still releases the task; the file is not this process's to delete.
        pRecord->m_bDeleteAfterUse = false;
        pRecord->m_bOfferAlways = false;
        PostEditEnded(pRecord, false);
        return;
    }
    if (!CUtilities::EditFileOnThread(strPath, &PostEditEnded, pRecord)) {
        pApp->LogSharedError(u"The file %s of task %s (ID %ld) cannot be edited: no thread", strPath, GetName(), GetId());
        PostEditEnded(pRecord, false);
    }
}

bool CTaskBase::ShowSupervisorExportDialog(const COleDateTime& odtExportUtc) const
{
    CQxSharedApp* pApp = GetSharedApp();
    if (!pApp)
        return true;
    CQxSharedApp::CTaskDialog dialog;
    dialog.strTitle = u"Supervisor Export";
    dialog.strMainInstruction = LoadStringText(64351).Left(kDialogInstructionChars);
    CString strContent;
    strContent.Format(LoadStringText(64352), GetName(),
                      CTimeTools::Format(CTimeTools::DateTimeUTCToLocal(odtExportUtc),
                                         CTimeTools::df_date | CTimeTools::df_time));
    dialog.strContent = strContent.Left(kDialogContentChars);
    dialog.nIcon = MB_ICONINFORMATION;
    dialog.bCommandLinks = true;
    dialog.vecButtons = {{kShowFileLink, LoadStringText(64353)}, {kCloseLink, LoadStringText(64354)}};
    int nButton = 0;
    const int nStatus = pApp->ShowTaskDialog(dialog, nButton);
    if (nStatus != 0) {
        ASSERT(!"CTaskBase::ShowSupervisorExportDialog: the dialog could not be shown");
        return true;
    }
    switch (nButton) {
    case kShowFileLink: return false;
    case kCloseLink:
    case IDCANCEL:
    case IDCLOSE: return true;
    default:
        ASSERT(!"CTaskBase::ShowSupervisorExportDialog: an answer the dialog does not offer");
        return true;
    }
}

void CTaskBase::ShowExportResult(const CSurveySynchroniseResult& result) const
{
    if (result.GetResultCode() == CSurveySynchroniseResult::RESULT_SUCCESS) {
        HandleSupervisorExportFile(result.GetOutputText(), result.GetRecordCount());
        return;
    }
    CString strText;
    result.GetMessageText(strText, true);
    if (CQxSharedApp* pApp = GetSharedApp())
        pApp->ShowMessageBox(strText, MB_OK | MB_ICONERROR);
}

void CTaskBase::ShowImportResult(const CSurveySynchroniseResult& result) const
{
    if (result.GetIntFlag())
        return;
    CString strText;
    result.GetMessageText(strText, false);
    const bool bFailed = result.GetResultCode() != CSurveySynchroniseResult::RESULT_SUCCESS;
    if (CQxSharedApp* pApp = GetSharedApp())
        pApp->ShowMessageBox(strText, MB_OK | (bFailed ? MB_ICONERROR : MB_ICONINFORMATION));
}

void ShowPackageImportResult(const CString& strPackageName, bool bSuccess, const CString& strError)
{
    CQxSharedApp* pApp = GetSharedApp();
    if (!pApp)
        return;
    CString strText;
    if (bSuccess)
        strText.Format(u"Package '%s' has been successfully imported.", strPackageName);
    else
        strText.Format(u"An error has occurred while importing package '%s'.\nError: %s", strPackageName, strError);
    pApp->ShowCaptionedMessageBox(strText, u"Package Import Result", MB_OK | (bSuccess ? MB_ICONINFORMATION : MB_ICONERROR));
}
