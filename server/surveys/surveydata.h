// CSurveyData: a survey's interviews read into memory from its survey data, kept by the survey state
// while the survey is loaded: one small record per interview (ids, seed, GUID, agent, times, completion)
// and the index by interview id. The answers stay in the survey data.
#pragma once

#include <map>
#include <vector>

#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

class CQuestionnaire;

class CSurveyDataInterview {
public:
    virtual ~CSurveyDataInterview() = default;

    // Completed, or a main interview code of 1006 or 1007.
    bool IsComplete() const { return m_bCompleted || m_nMainInterviewCode == 1006 || m_nMainInterviewCode == 1007; }

    bool m_bCompleted = false;
    SHORT m_nMainInterviewCode = 0;
    LONG m_nInterviewId = -1;
    LONG m_nCallId = -1;
    LONG m_nAgentId = -1;
    LONG m_nSeed = -1;
    CGuid m_guid;
    bool m_bBusy = false;
    bool m_bFree = false;
    COleDateTime m_odtStartUTC;
    COleDateTime m_odtEndUTC;
    LONG m_nStartUTCOffset = 0;
    LONG m_nEndUTCOffset = 0;
};

class CSurveyData {
public:
    explicit CSurveyData(LONG nSurveyId);
    virtual ~CSurveyData();
    CSurveyData(const CSurveyData&) = delete;
    CSurveyData& operator=(const CSurveyData&) = delete;

    LONG GetSurveyId() const { return m_nSurveyId; }
    // Reads the survey's interviews from its survey data; false (the store's error logged) on failure.
    // Used once on a new object.
    bool Load(const CQuestionnaire& questionnaire);
    // Live records whose completed flag is set.
    LONG CountCompleted() const;
    // The completed counter: records that count as complete.
    LONG GetCompletedCount() const { return m_nCompletedCount; }
    // The records read.
    size_t GetInterviewCount() const { return m_arrSlots.size(); }

private:
    LONG m_nSurveyId;
    std::vector<CSurveyDataInterview> m_arrSlots;
    std::map<LONG, size_t> m_mapInterviewIndex;
    LONG m_nCompletedCount = 0;
};
