// Services the client-facing code calls directly: interviewers' stereo recordings, API authentication
// tokens and the administration window's workspaces, each kept in step between the configuration database, the registry and the record
// of supervisor actions.
#include <filesystem>
#include <memory>

#include "infra/util/utilities.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/registry/lfobjectedit.h"
#include "model/reports/workspace.h"
#include "model/rights/authenticationtoken.h"
#include "model/rights/module.h"
#include "model/tasks/task.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/agents/agentmessages.h"
#include "server/base/wavfile.h"
#include "server/configdb/qeldb.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/apisessions.h"

namespace {

// The kinds of entry SaveAuthenticationToken leaves in the record of supervisor actions. A deleted
// token counts as deleted first; otherwise it counts as created or changed by whether the registry
// already held it.
constexpr LONG ACTION_TOKEN_CREATED = 108;
constexpr LONG ACTION_TOKEN_DELETED = 109;
constexpr LONG ACTION_TOKEN_CHANGED = 110;
// Key resolution tells a token from a session key by this prefix.
constexpr const char16_t* TOKEN_PREFIX = u"A-";

// The client names the file: a name that reaches beyond the folder is refused.
bool IsPlainFileName(const CString& strFileName)
{
    // Without a separator only "." and ".." could still name a folder, so "a..wav" passes while
    // "../a.wav" does not.
    return !strFileName.IsEmpty() && strFileName.Find(u'/') < 0 && strFileName.Find(u'\\') < 0 && strFileName != u"." &&
           strFileName != u"..";
}

}  // namespace

bool CQelApp::AddTaskStereoRecord(const CTask& task, LONG nAgentId, const CString& strFileName, const BYTE* pData, LONG nBytes)
{
    return task.AddStereoRecord(nAgentId, strFileName, pData, static_cast<int>(nBytes));
}

// Checks the folder, then the name, then writes the file and last registers it; each failure is
// logged and returns false before the recording is registered.
bool CQelApp::SaveAgentStereoRecording(LONG nAgentId, LONG nCallId, const CString& strExtra, const COleDateTime& odtTime,
                                       const CString& strFileName, const BYTE* pData, LONG nBytes, LONG nValue)
{
    CString strFolder = CSettings::GetClientRecordingsPath();
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    if (strFolder.IsEmpty() || !std::filesystem::is_directory(strFolder.ToUtf8(), error)) {
        LogDebug(2, u"INFO - Trying to save stereo recording but the recording path in qel settings is not valid...");
        return false;
    }
    // The path is made by plain joining: without the slash "/rec" and "a.wav" would become
    // "/reca.wav".
    if (strFolder.Right(1) != u"/")
        strFolder += u"/";
    if (!IsPlainFileName(strFileName)) {
        LogError(u"%s: %s%s error %s", u"CQelApp::SaveAgentStereoRecording", strFolder.GetString(),
                 strFileName.GetString(), u"not a plain file name");
        return false;
    }
    const CString strPath = strFolder + strFileName;
    try {
        CWavFile received(strFileName);
        // The bytes are parsed in memory first, so an exception here leaves before the target
        // file's object is made. A negative length counts as zero.
        received.ReadImage(pData, nBytes > 0 ? static_cast<size_t>(nBytes) : 0);
        CWavFile file(strPath);
        file.CopySoundData(received);
        file.Write();
    } catch (const CWavFileException& e) {
        LogError(u"%s: %s%s error %s", u"CQelApp::SaveAgentStereoRecording", strFolder.GetString(),
                 strFileName.GetString(), e.GetErrorMessage().GetString());
        return false;
    }
    // Reached only when no step above threw, so the entry points to a file that has been written.
    RegisterRecording(nCallId, nAgentId, strPath, odtTime, 0, 0, strExtra, 2, 1, nValue);
    return true;
}

// Checks the request, saves to the database, then updates the registry, the action record and the
// API connections, in that order. On failure nError holds the reason and none of the later steps
// has run.
bool CQelApp::SaveAuthenticationToken(int nSourceId, const CAuthenticationToken* pToken, int& nError)
{
    if (!FindSupervisorActionSource(nSourceId) || !pToken) {
        nError = SAVEERROR_101;
        return false;
    }
    // Works on a copy, which later goes into the registry: the text generated for a new token is
    // set there and not in the caller's object.
    auto pGiven = std::make_shared<CAuthenticationToken>(*pToken);
    // Whether the registry knows the token text decides between a change and a new token.
    std::shared_ptr<const CAuthenticationToken> pStored = CAuthenticationToken::FindToken(pGiven->GetToken());
    if (pStored) {
        // Who a token is for and since when it exists never change.
        if (pStored->IsDeleted() || pStored->GetCreationTime() != pGiven->GetCreationTime() ||
            pStored->GetUserId() != pGiven->GetUserId() || pStored->GetModuleId() != pGiven->GetModuleId()) {
            nError = SAVEERROR_115;
            return false;
        }
    } else {
        // A new token needs an existing agent and an existing module.
        if (!CAgent::GetObject(pGiven->GetUserId(), false) || !CModule::GetObject(pGiven->GetModuleId(), false)) {
            nError = SAVEERROR_114;
            return false;
        }
        // Replaces whatever text the caller gave, so a client cannot choose the text of a new
        // token.
        pGiven->SetToken(CString(TOKEN_PREFIX) + CUtilities::CreateGuidString());
    }
    std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    // The database comes first: if it refuses, the registry still matches what is stored.
    if (!pDb || !pDb->SaveAuthenticationToken(*pGiven)) {
        nError = SAVEERROR_106;
        return false;
    }
    CString strText;
    LONG nAction = ACTION_TOKEN_CHANGED;
    if (pGiven->IsDeleted()) {
        // Where there is an earlier state the record gets only the difference from it, otherwise
        // the whole object.
        strText = pStored ? CXmlSerializable::WriteDeltaXml(pGiven.get(), pStored.get())
                          : CXmlSerializable::ObjectToXml(pGiven.get());
        CAuthenticationToken::RemoveToken(pGiven->GetToken());
        nAction = ACTION_TOKEN_DELETED;
    } else if (!pStored) {
        strText = CXmlSerializable::ObjectToXml(pGiven.get());
        CAuthenticationToken::AddToken(pGiven);
        nAction = ACTION_TOKEN_CREATED;
    } else {
        strText = CXmlSerializable::WriteDeltaXml(pGiven.get(), pStored.get());
        CAuthenticationToken::AddToken(pGiven);
    }
    // Filed under the agent the token is for, not under the token itself.
    LogSupervisorAction(nSourceId, static_cast<SHORT>(EObjectType::Agent), pGiven->GetUserId(), nAction, strText);
    NotifyApiSocketsTokenChange(*pGiven);
    nError = SAVEERROR_NONE;
    return true;
}

void CQelApp::NotifyApiSocketsTokenChange(const CAuthenticationToken& token)
{
    // A deleted token goes out with an empty text in place of its XML; the token text sent beside
    // it tells which one is meant.
    const CString strXml = token.IsDeleted() ? CString() : CXmlSerializable::ObjectToXml(&token);
    for (const auto& pConnection : GetApiSockets())
        if (pConnection) pConnection->SendTokenChange(token.GetToken(), strXml);
}

void CQelApp::SaveWorkspaceAsServer(std::shared_ptr<CWorkspace> pWorkspace)
{
    // The save runs under the local supervisor session, as no client asked for it. The caller
    // gives up its pointer and is not told the result.
    int nSaveError = SAVEERROR_NONE;
    UpdateKindObject(GetLocalSupervisorSessionId(), std::move(pWorkspace), nSaveError, 0);
}

void CQelApp::DeleteWorkspace(LONG nWorkspaceId)
{
    std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    // If the database does not delete it, the registry keeps the workspace and supervisors are
    // told nothing.
    if (!pDb || !pDb->DeleteWorkspace(nWorkspaceId))
        return;
    CLFObjectEdit<CWorkspace> edit(CWorkspace::GetObject(nWorkspaceId, false));
    if (edit.HasObject()) {
        // The mark is set anew before each try, and the loop ends only when Save succeeds.
        do {
            edit->SetDeleted(true);
        } while (!edit.Save(true));
    }
    // Sent even when the registry did not hold the workspace, since it is gone from the database
    // by now.
    SendWorkspaceUpdateToSupervisors(GetCurrentSupervisorId(), nWorkspaceId);
}
