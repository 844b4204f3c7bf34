// The survey data's changes and lookups that are not built yet: changes leave the records as they are and
// lookups find nothing.
#include "server/surveys/surveydata.h"

void CSurveyData::EndInterview(LONG /*nCallId*/, LONG /*nInterviewId*/, const CDodeveSaisie& /*mask*/,
                               bool /*bCompleted*/, bool& bNewlyCompleted)
{
    bNewlyCompleted = false;
}

void CSurveyData::EndKeyIn(LONG /*nInterviewId*/, LONG /*nAgentId*/, const CDodeveSaisie& /*mask*/, bool /*bCompleted*/,
                           bool& bNewlyCompleted)
{
    bNewlyCompleted = false;
}

void CSurveyData::AddInterview(const CDodeveSaisie& /*mask*/, LONG /*nInterviewId*/, LONG /*nAgentId*/) {}

void CSurveyData::UpdateInterview(const CDodeveSaisie& /*mask*/, LONG /*nInterviewId*/) {}

void CSurveyData::AddContactInInterview(LONG /*nCallId*/, LONG /*nInterviewId*/, LONG /*nAgentId*/, bool& bWasCompleted)
{
    bWasCompleted = false;
}

void CSurveyData::StartKeyIn(LONG /*nInterviewId*/, LONG /*nAgentId*/, LONG /*nCallId*/) {}

void CSurveyData::ReleaseCall(LONG /*nCallId*/) {}

void CSurveyData::ResetInterviewState(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyData::RemoveInterview(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyData::SetCallOfInterview(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

bool CSurveyData::SetCompleted(LONG /*nInterviewId*/, bool /*bCompleted*/, CSurveyDataInterview& /*recordBefore*/)
{
    return false;
}

bool CSurveyData::MarkCompletedByGuid(const CGuid& /*guid*/, LONG& /*nInterviewId*/, bool& /*bWasNotCompleted*/)
{
    return false;
}

void CSurveyData::DeleteInterview(LONG /*nInterviewId*/) {}

bool CSurveyData::GetInterview(LONG /*nInterviewId*/, CSurveyDataInterview& /*record*/) const
{
    return false;
}

bool CSurveyData::GetInterviewIdFromGuid(const CGuid& /*guid*/, LONG& /*nInterviewId*/) const
{
    return false;
}

bool CSurveyData::FindByGuid(const CGuid& /*guid*/, LONG& /*nInterviewId*/, bool& /*bCompleted*/,
                             COleDateTime& /*odtEndUTC*/) const
{
    return false;
}

bool CSurveyData::FindBySeedAndStartTime(LONG /*nSeed*/, const COleDateTime& /*odtStartUTC*/, LONG& /*nInterviewId*/,
                                         CGuid& /*guid*/, bool& /*bCompleted*/, COleDateTime& /*odtEndUTC*/) const
{
    return false;
}

LONG CSurveyData::CountInterviewsOfAgent(LONG /*nAgentId*/) const
{
    return 0;
}

LONG CSurveyData::GetSmallestSeedBetween(LONG /*nLow*/, LONG nHigh) const
{
    return nHigh;
}
