// Where the statistics writer's answers leave for the connections of other areas: API connections and
// agents' consoles and interviewer clients. The application serves it (server/base/serverservices.h);
// each operation runs on the writer's thread and takes the connections' own locks.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

class CAnnotation;
class CSurveyFeedback;
class IApiSocket;
struct CPredictiveStat;

class IStatisticsAnswers {
public:
    // Null when the connection closed or no API connections exist.
    virtual std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) = 0;
    // "NEWSFB %ld %s\r" to every API connection.
    virtual void AnnounceSurveyFeedback(const CSurveyFeedback& feedback) = 0;
    // The agent's console takes the statistics over (moves them out); false without the agent or a console.
    virtual bool SendPredictiveStatsToAgent(LONG nAgentId,
                                            std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats) = 0;
    // "UPDANO" through the agent's interviewer client; false without the agent or a logged-on client.
    virtual bool SendAnnotationResultToAgent(LONG nAgentId, bool bSuccess, int nRequestId,
                                             const CAnnotation& annotation) = 0;

protected:
    ~IStatisticsAnswers() = default;
};
