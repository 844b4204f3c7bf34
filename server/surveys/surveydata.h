// CSurveyData: a survey's interviews read into memory from its survey data, kept by the survey state
// while the survey is loaded: one small record per interview (ids, seed, GUID, agent, times, completion)
// and the index by interview id. The answers stay in the survey data.
#pragma once

#include <map>
#include <vector>

#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

class CDodeveSaisie;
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

    // ---- Changes (the caller holds "Survey Data" as writer) ----
    // bNewlyCompleted: the survey's sample grew by this interview.
    void EndInterview(LONG nCallId, LONG nInterviewId, const CDodeveSaisie& mask, bool bCompleted,
                      bool& bNewlyCompleted);
    void EndKeyIn(LONG nInterviewId, LONG nAgentId, const CDodeveSaisie& mask, bool bCompleted, bool& bNewlyCompleted);
    void AddInterview(const CDodeveSaisie& mask, LONG nInterviewId, LONG nAgentId);
    void UpdateInterview(const CDodeveSaisie& mask, LONG nInterviewId);
    void AddContactInInterview(LONG nCallId, LONG nInterviewId, LONG nAgentId, bool& bWasCompleted);
    void StartKeyIn(LONG nInterviewId, LONG nAgentId, LONG nCallId);
    void ReleaseCall(LONG nCallId);
    // The two behave the same.
    void ResetInterviewState(LONG nCallId, LONG nInterviewId);
    void RemoveInterview(LONG nCallId, LONG nInterviewId);
    // Links the call to a stored interview whose responses a script wrote.
    void SetCallOfInterview(LONG nCallId, LONG nInterviewId);
    // recordBefore: the record as it was. Neither changes the completed counter.
    bool SetCompleted(LONG nInterviewId, bool bCompleted, CSurveyDataInterview& recordBefore);
    bool MarkCompletedByGuid(const CGuid& guid, LONG& nInterviewId, bool& bWasNotCompleted);
    void DeleteInterview(LONG nInterviewId);

    // ---- Lookups (the caller holds "Survey Data"); records marked free are skipped ----
    // Ids of 0 or less are never found.
    bool GetInterview(LONG nInterviewId, CSurveyDataInterview& record) const;
    bool GetInterviewIdFromGuid(const CGuid& guid, LONG& nInterviewId) const;
    // False for the null GUID.
    bool FindByGuid(const CGuid& guid, LONG& nInterviewId, bool& bCompleted, COleDateTime& odtEndUTC) const;
    bool FindBySeedAndStartTime(LONG nSeed, const COleDateTime& odtStartUTC, LONG& nInterviewId, CGuid& guid,
                                bool& bCompleted, COleDateTime& odtEndUTC) const;
    LONG CountInterviewsOfAgent(LONG nAgentId) const;
    // The smallest seed strictly between the two; nHigh when there is none.
    LONG GetSmallestSeedBetween(LONG nLow, LONG nHigh) const;

private:
    LONG m_nSurveyId;
    std::vector<CSurveyDataInterview> m_arrSlots;
    std::map<LONG, size_t> m_mapInterviewIndex;
    LONG m_nCompletedCount = 0;
};
