// Recordings that interviewers' clients send for a task: appended to the WAV file of that name in the
// task's working folder, and the client told it is stored.
#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/tasks/task.h"
#include "server/agents/agentmessages.h"
#include "server/base/wavfile.h"

namespace {

// The client names the file: only a bare name may come, never a path out of the working folder.
bool IsBareRecordingName(const CString& strFileName)
{
    if (strFileName.IsEmpty() || strFileName == u"." || strFileName == u"..")
        return false;
    for (int i = 0; i < strFileName.GetLength(); ++i) {
        const char16_t ch = strFileName[i];
        if (ch == u'/' || ch == u'\\' || ch == 0)
            return false;
    }
    return true;
}

void LogRecordingError(const CString& strFolder, const CString& strFileName, const CString& strMessage)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(u"%s: %s%s error %s", u"CTask::AddStereoRecord", strFolder, strFileName, strMessage);
}

}  // namespace

bool CTask::AddStereoRecord(LONG nAgentId, const CString& strFileName, const BYTE* pData, int nLength) const
{
    CString strFolder = GetWorkingDirectory();
    if (!strFolder.IsEmpty() && strFolder.Right(1) != u"/")
        strFolder += u"/";
    // Without a working folder the name would land in the current directory.
    if (strFolder.IsEmpty() || !IsBareRecordingName(strFileName)) {
        LogRecordingError(strFolder, strFileName, u"the file name is not a plain file name in the task's folder");
        return false;
    }
    try {
        CWavFile received(strFolder + strFileName);
        received.ReadImage(pData, nLength > 0 ? static_cast<size_t>(nLength) : 0);
        CWavFile file(strFolder + strFileName);
        file.ReadFile();
        file.Append(received, 0, -1);
        file.Write();
    } catch (const CWavFileException& e) {
        LogRecordingError(strFolder, strFileName, e.GetErrorMessage());
        return false;
    }
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false))
        serveragent::SendRecordingStored(*pAgent, static_cast<int>(GetId()), strFileName);
    return true;
}
