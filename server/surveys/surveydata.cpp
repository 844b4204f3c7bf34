/*
 * Builds the in-memory interview records of one survey from a single bulk read. Load receives
 * parallel vectors, closes the connection, then makes one record per id and indexes its slot. The
 * completed counter it raises follows a wider rule than CountCompleted.
 */
#include "server/surveys/surveydata.h"

#include "infra/log/applog.h"
#include "model/contacts/contactcategory.h"
#include "model/tasks/surveytask.h"
#include "server/surveys/dbdata.h"

CSurveyData::CSurveyData(LONG nSurveyId) : m_nSurveyId(nSurveyId) {}

CSurveyData::~CSurveyData() = default;

bool CSurveyData::Load(const CQuestionnaire& /*questionnaire*/)
{
    if (!CSurveyTask::GetObject(m_nSurveyId)) return false;
    CDBData data(m_nSurveyId);
    if (!data.Open(true)) return false;
    std::vector<LONG> arrIds, arrLastResults, arrSeeds, arrAgentIds;
    std::vector<bool> arrCompleted;
    std::vector<CGuid> arrGuids;
    std::vector<COleDateTime> arrStarts, arrEnds;
    std::vector<CContactCategory> arrCategories;
    const bool bRead = data.FindInterviewIds(arrIds, arrCompleted, arrLastResults, arrSeeds, arrGuids, arrAgentIds, arrStarts,
                                             arrEnds, arrCategories);
    if (!bRead) {
        if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", data.GetLastError());
        data.Close();
        return false;
    }
    data.Close();
    for (size_t j = 0; j < arrIds.size(); ++j) {
        CSurveyDataInterview record;
        record.m_nInterviewId = arrIds[j];
        // The ids decide how many records there are; a shorter companion vector gives a default
        // instead of being read past its end.
        record.m_bCompleted = j < arrCompleted.size() && arrCompleted[j];
        record.m_nMainInterviewCode = j < arrLastResults.size() ? static_cast<SHORT>(arrLastResults[j]) : 0;
        record.m_nSeed = j < arrSeeds.size() ? arrSeeds[j] : -1;
        if (j < arrGuids.size()) record.m_guid = arrGuids[j];
        record.m_nAgentId = j < arrAgentIds.size() ? arrAgentIds[j] : -1;
        if (j < arrStarts.size()) record.m_odtStartUTC = arrStarts[j];
        if (j < arrEnds.size()) record.m_odtEndUTC = arrEnds[j];
        record.m_nCallId = 0;
        if (record.IsComplete()) ++m_nCompletedCount;
        // Taken before the push, so the size is the new record's position: 0 for the first.
        m_mapInterviewIndex[record.m_nInterviewId] = m_arrSlots.size();
        m_arrSlots.push_back(record);
    }
    return true;
}

// Goes by the flag alone: a record with code 1006 and the flag unset raises m_nCompletedCount in
// Load but is not counted here.
LONG CSurveyData::CountCompleted() const
{
    LONG nCount = 0;
    for (const CSurveyDataInterview& record : m_arrSlots)
        if (!record.m_bFree && record.m_bCompleted) ++nCount;
    return nCount;
}
