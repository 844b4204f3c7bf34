// A task's stored file, the skill minimums of survey tasks and the web-connection states of surveys in the
// configuration database. A task's file is kept in its [Surveys] row as a zip archive with the one entry
// "data".
#include <set>
#include <vector>

#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "model/tasks/surveytask.h"
#include "platform/memfile.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrysurvey.h"
#include "server/configdb/qrysurveysskillsminimum.h"
#include "server/configdb/qrysurveyswebconnection.h"

namespace {

// The message of a file error, as the log lines take it.
CString FileErrorMessage(const CFileException& e)
{
    return e.GetErrorMessage().Left(255);
}

}  // namespace

// ---- Task files -----------------------------------------------------------------------------------------

bool CQelDbODBC::GetTaskFile(LONG nTaskId, CMemFile& file)
{
    try {
        // The flag is true here and in SaveTaskFile, the two methods that touch m_ZippedQexFile;
        // the methods that load and save whole tasks pass false.
        CQrySurvey rs(&m_database, true);
        rs.FilterBySurveyID(nTaskId);
        rs.Open();
        // A missing row and a NULL file both give false without a log line. LoadStoredVxScript
        // takes that false as the sign to read the script from its path instead.
        if (rs.IsEOF() || rs.IsFieldNull(&rs.m_ZippedQexFile)) {
            rs.Close();
            return false;
        }
        const std::vector<BYTE>& arrStored = rs.m_ZippedQexFile.m_hData;
        // The smaller of the recorded length and the bytes really held, so that the unzip never
        // reads past the vector: 500 recorded with 480 held gives 480.
        const size_t nStored = std::min(rs.m_ZippedQexFile.m_dwDataLength, arrStored.size());
        BYTE* pBuffer = const_cast<BYTE*>(arrStored.data());
        DWORD dwLength = static_cast<DWORD>(nStored);
        // An empty file, or one whose size does not fit a DWORD, never reaches UnzipBuffer. On
        // success pBuffer no longer points into the record but at a new array that belongs to this
        // method; on failure there is nothing to free.
        const bool bUnzipped = nStored > 0 && nStored <= 0xFFFFFFFFu && CUtilities::UnzipBuffer(pBuffer, dwLength, false, false);
        std::vector<BYTE> arrFile;
        if (bUnzipped) {
            // The bytes are copied out before the array from UnzipBuffer is released.
            arrFile.assign(pBuffer, pBuffer + dwLength);
            delete[] pBuffer;
        }
        rs.Close();
        // The caller's file is changed only on success; after false it still holds what it held
        // before.
        if (bUnzipped) file.SetData(std::move(arrFile));
        return bUnzipped;
    } catch (const CDBException& e) {
        LogDbException(e, CString(u"QelDbODBC"));
    } catch (const CFileException& e) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error while retrieving zipped qex file fom database for task %ld: %s", nTaskId, FileErrorMessage(e));
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(u"QelDbODBC"));
    }
    return false;
}

bool CQelDbODBC::SaveTaskFile(LONG nTaskId, CMemFile& file)
{
    const CString strOperation = QelDbOperationName(u"SaveTaskFile");
    try {
        CQrySurvey rs(&m_database, true);
        rs.FilterBySurveyID(nTaskId);
        // The file goes into an existing row and no row is added here, so the task has to be saved
        // first. SaveTask keeps that order for new script tasks.
        if (!OpenWhenRowArrives(rs)) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"Error while saving qex file in database: Survey with ID %d not found.", nTaskId);
            return false;
        }
        std::vector<BYTE> arrData = file.GetData();
        BYTE* pBuffer = arrData.data();
        DWORD dwLength = static_cast<DWORD>(arrData.size());
        // The size is tested first, so a file too long for a DWORD is never zipped. Zipping also
        // comes before Edit, so a failure here leaves the archive already stored as it was.
        if (arrData.size() > 0xFFFFFFFFu || !CUtilities::ZipBuffer(pBuffer, dwLength, false, false)) {
            rs.Close();
            return false;
        }
        rs.Edit();
        // From here pBuffer is the array that ZipBuffer made, not arrData's memory. It is copied
        // into the field and then released with delete[].
        rs.m_ZippedQexFile.m_hData.assign(pBuffer, pBuffer + dwLength);
        rs.m_ZippedQexFile.m_dwDataLength = dwLength;
        delete[] pBuffer;
        // The bytes were put straight into the field's buffer. As with long binary fields in MFC,
        // the field is therefore marked dirty and not NULL by hand, so that Update writes it.
        rs.SetFieldDirty(&rs.m_ZippedQexFile);
        rs.SetFieldNull(&rs.m_ZippedQexFile, FALSE);
        rs.Update();
        rs.Close();
        return true;
    } catch (const CFileException& e) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error while saving qex file to database for survey %ld: %s", nTaskId, FileErrorMessage(e));
    } catch (...) {
        LogCaughtError(strOperation);
    }
    return false;
}

// ---- Survey skill minimums ------------------------------------------------------------------------------

bool CQelDbODBC::GetSurveySkillsMinimum(CSurveyTask& survey)
{
    try {
        CQrySurveysSkillsMinimum rs(&m_database);
        // The grouping below compares a row only with the last requirement made, so rows of the
        // same question and response must arrive next to each other.
        rs.m_strSort = u"[QuestionCode],[QuestionResponse]";
        rs.FilterBySurveyId(survey.GetId());
        CSurveySkillMinimumArray arrRequirements;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A new requirement starts when the question or the response changes. Rows with the
            // pairs 5/1, 5/1 and 5/2 give two requirements, the first with two minimums.
            if (arrRequirements.empty() || arrRequirements.back().GetCodeQuestion() != rs.m_QuestionCode ||
                arrRequirements.back().GetCodeResponse() != rs.m_QuestionResponse)
                arrRequirements.emplace_back(rs.m_QuestionCode, rs.m_QuestionResponse);
            // The row's own key is the map key; SetSurveySkillsMinimum uses it later to find the
            // row again.
            arrRequirements.back().GetSkillMinimums()[rs.m_SkillMinimumId] = {rs.m_SkillId, rs.m_SkillMinimum};
        }
        rs.Close();
        // Tested before the move below empties the array. False means no rows as well as a failed
        // read, and UpdateTaskFromQry then turns to the text in the [Surveys] row.
        const bool bRead = !arrRequirements.empty();
        survey.SetSkillMinimums(std::move(arrRequirements));
        return bRead;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetSurveySkillsMinimum"));
        return false;
    }
}

void CQelDbODBC::SetSurveySkillsMinimum(CSurveyTask& survey)
{
    if (!CheckConnection()) return;
    // The rows are rewritten in one transaction: a failure keeps the stored minimums as they were. The new
    // keys are taken over only when it is kept, so that the survey never names a row that is not there.
    CSurveySkillMinimumArray arrRequirements = survey.GetSkillMinimums();
    try {
        RunInTransaction(m_database, [&] {
            CQrySurveysSkillsMinimum rs(&m_database);
            CString strKept;
            for (CSurveySkillMinimum& requirement : arrRequirements) {
                CSurveySkillMinimum::CSkillMinimumMap mapRekeyed;
                for (const auto& [nKey, minimum] : requirement.GetSkillMinimums()) {
                    rs.FilterBySkillMinimumId(nKey);
                    // A key of zero or below has no row yet. A positive key whose row has gone is
                    // added again and gets a new key.
                    const bool bNew = nKey <= 0 || rs.IsEOF();
                    if (bNew)
                        rs.AddNew();
                    else
                        rs.Edit();
                    rs.m_SurveyId = survey.GetId();
                    rs.m_QuestionCode = requirement.GetCodeQuestion();
                    rs.m_QuestionResponse = requirement.GetCodeResponse();
                    rs.m_SkillId = minimum.m_nSkillId;
                    rs.m_SkillMinimum = minimum.m_nMinimumValue;
                    rs.Update();
                    if (bNew) rs.MoveLast();
                    // Each key is put behind a comma, so 12 and 15 give ",12,15"; Mid(1) below
                    // drops the first comma.
                    strKept.AppendFormat(u",%ld", rs.m_SkillMinimumId);
                    // Collected in a second map, because the loop is still walking the first and
                    // the key may have changed.
                    mapRekeyed[rs.m_SkillMinimumId] = minimum;
                }
                requirement.GetSkillMinimums() = std::move(mapRekeyed);
            }
            rs.Close();
            CString strDelete;
            strDelete.Format(u"DELETE FROM [SurveysSkillsMinimum] WHERE [SurveyId]=%ld", survey.GetId());
            // The survey's rows that were not written above are removed. With nothing kept the
            // condition is left out and all rows of the survey go, since an empty IN list is not
            // valid SQL.
            if (!strKept.IsEmpty()) strDelete.AppendFormat(u" AND NOT [SkillMinimumId] IN (%s)", strKept.Mid(1));
            m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strDelete));
        });
        survey.SetSkillMinimums(std::move(arrRequirements));
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SetSurveySkillsMinimum"));
    }
}

// ---- Web-connection states ------------------------------------------------------------------------------

bool CQelDbODBC::UpdateSurveyWebConnectionStatus(LONG nWebConnectionId, LONG nSurveyId, const CString& strExternalName,
                                                 bool bOnline)
{
    try {
        CQrySurveysWebConnection rs(&m_database);
        rs.m_strFilter.Format(u"[SurveyId] = %ld AND [WebConnectionID] = %ld", nSurveyId, nWebConnectionId);
        rs.Open();
        // An empty external name asks for the state's removal. It succeeds even when there is no
        // row, so the call can be repeated.
        if (strExternalName.IsEmpty()) {
            if (!rs.IsEOF()) rs.Delete();
            rs.Close();
            return true;
        }
        // The filter names both survey and connection, so a repeated call for the same pair edits
        // the row found instead of adding another.
        if (rs.IsEOF())
            rs.AddNew();
        else
            rs.Edit();
        rs.m_SurveyID = nSurveyId;
        rs.m_WebConnectionID = nWebConnectionId;
        rs.m_ExternalName = strExternalName;
        rs.m_IsOnline = bOnline ? TRUE : FALSE;
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"UpdateSurveyWebConnectionStatus"));
        return false;
    }
}
