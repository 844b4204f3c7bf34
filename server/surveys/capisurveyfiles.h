// CCapiSurveyFiles: what face-to-face clients need of surveys, served from each survey's folder until the
// survey engine exists. A survey is always ready; its data image is the bytes of the survey task's file;
// its resources are the files "Resources/<id>/<file name>" of its folder (one file per numbered folder);
// uploaded interviews are stored as "Interviews/<interview id>.int" with a property-list note
// "<interview id>.txt" of the agent, the completed flag and the time received (docs/formats.md); only the
// agent of a stored interview may send it again. The
// survey's folder is its working directory, else the folder of its file.
#pragma once

#include <map>
#include <mutex>

#include "server/sockets/capisurveys.h"

class CCapiSurveyFiles : public ICapiSurveys {
public:
    bool IsLoaded(LONG nSurveyId) override;
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override;
    void GetRevision(LONG nSurveyId, LONG& nRevisionId, COleDateTime& odtRevisionDate) override;
    LONG GetAvailableSeedForCapi(LONG nSurveyId, LONG nAgentId) override;
    bool WriteTaskData(LONG nSurveyId, std::vector<BYTE>& arrImage, DWORD& dwChecksum) override;
    bool GetTaskDataChecksum(LONG nSurveyId, DWORD& dwChecksum) override;
    bool GetResourceChecksums(LONG nSurveyId, CString& strText) override;
    bool GetResourceFile(LONG nSurveyId, LONG nResourceId, std::vector<BYTE>& arrData, CString& strPath) override;
    bool WriteInterviewFromMemory(LONG nSurveyId, LONG nInterviewId, std::vector<BYTE>& arrData, LONG nAgentId,
                                  bool bCompleted) override;
    LONG GetInterviewsForAgent(LONG nSurveyId, LONG nAgentId) override;
    bool PostCapiQuotaRequest(LONG nSurveyId, LONG nAgentId, const CCapiRequestCounter& pCounter) override;

    // The survey's folder and its data image's path; empty when the survey has neither.
    static CString GetSurveyFolder(LONG nSurveyId);
    static CString GetImagePath(LONG nSurveyId);

private:
    std::mutex m_mtxSeeds;
    std::map<LONG, LONG> m_mapNextSeed;  // by survey
    std::mutex m_mtxInterviews;  // one upload of a survey at a time
};
