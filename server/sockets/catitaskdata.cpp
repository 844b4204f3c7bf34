// The interviewer client's task data until the survey and task engines install their own: a survey's data
// image and resources from the survey files' store the face-to-face clients are served from (its image
// checked with a CRC-32 here, as the interviewer client checks it); other tasks have none.
#include "server/sockets/catitaskdata.h"

#include "model/tasks/surveytask.h"
#include "server/sockets/capisurveys.h"
#include "tevcmn/crc32.h"
#include "tevcmn/statictools.h"

namespace {

bool IsSurvey(LONG nTaskId) { return CSurveyTask::GetObject(nTaskId) != nullptr; }

}  // namespace

bool CSurveyFilesTaskData::WriteTaskData(LONG nTaskId, std::vector<BYTE>& arrData, DWORD& dwChecksum)
{
    DWORD dwStoreChecksum = 0;
    if (!IsSurvey(nTaskId) || !ICapiSurveys::Get().WriteTaskData(nTaskId, arrData, dwStoreChecksum)) return false;
    dwChecksum = CCrc32::CalcCrc32(arrData.data(), arrData.size());
    return true;
}

bool CSurveyFilesTaskData::GetResourceChecksums(LONG nTaskId, CString& strText)
{
    return IsSurvey(nTaskId) && ICapiSurveys::Get().GetResourceChecksums(nTaskId, strText);
}

bool CSurveyFilesTaskData::WriteResource(LONG nTaskId, LONG nResourceId, std::vector<BYTE>& arrData)
{
    CString strPath;
    return IsSurvey(nTaskId) && ICapiSurveys::Get().GetResourceFile(nTaskId, nResourceId, arrData, strPath);
}

bool CSurveyFilesTaskData::GetResourceChecksum(LONG nTaskId, LONG nResourceId, DWORD& dwChecksum)
{
    // The same checksum as the task's resource list gives the client.
    CString strText;
    if (!GetResourceChecksums(nTaskId, strText)) return false;
    CStringArray arrEntries;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        const int nColon = arrEntries[i].Find(u':');
        if (nColon < 0 || CStaticTools::ToLong(arrEntries[i].Left(nColon)) != nResourceId) continue;
        dwChecksum = CStaticTools::ToDWORD(arrEntries[i].Mid(nColon + 1));
        return true;
    }
    return false;
}
