/*
 * Applies a batch of coding commands one survey at a time. ProcessCodingCommands runs a round for
 * the group's own survey, sets the commands of other surveys aside and repeats with these until
 * none is left. PrepareSurvey must succeed before a round, and ApplyCommand uses up one command. A
 * command that fails is logged and the round goes on, while a survey that cannot be prepared ends
 * the whole run.
 */
#include "server/groups/codingcommands.h"

#include "model/groups/codingcommand.h"
#include "model/groups/codinggroup.h"
#include "model/tasks/surveytask.h"

namespace codinggroups {
namespace {

// Checks that the survey exists before asking for it to be made ready, so a missing or deleted one
// is never passed to MakeSurveyReady.
bool PrepareSurvey(LONG nSurveyId, ICodingCommandServices& services)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    CString strText;
    if (!pSurvey || pSurvey->IsDeleted()) {
        strText.Format(u"Problem when processing coding command for survey %ld: Survey doesn't exist.", nSurveyId);
        services.LogError(strText);
        return false;
    }
    if (!services.MakeSurveyReady(nSurveyId)) {
        strText.Format(u"Problem when processing coding command for survey %ld: Survey not ready.", nSurveyId);
        services.LogError(strText);
        return false;
    }
    return true;
}

// Owns the command: a written one moves on to PostCodingOperation, a failed one is destroyed on
// return.
void ApplyCommand(const CCodingGroup& group, LONG nSurveyId, std::unique_ptr<CCodingCommand> pCommand,
                  LONG nSessionApiId, int& nError, ICodingCommandServices& services)
{
    pCommand->SetGroupId(group.GetId());
    pCommand->SetTime(services.GetCurrentTimeUTC());
    // The cached XML and the examined mark must go before the data change.
    group.InterviewChanged(pCommand->GetInterviewId());
    CString strBefore;
    int nCommandError = 0;
    if (services.WriteCodingCommand(nSurveyId, *pCommand, strBefore, nCommandError)) {
        // Must be set before the move in the next statement, which empties pCommand.
        pCommand->SetDataBefore(strBefore);
        services.PostCodingOperation(nSessionApiId, std::move(pCommand));
        return;
    }
    // Written on failure only, so a later success does not wipe out an earlier code.
    nError = nCommandError;
    CString strText;
    strText.Format(u"Problem when processing coding command for survey %ld, interview %ld, question %ld: Error %d",
                   nSurveyId, pCommand->GetInterviewId(), pCommand->GetQuestionId(), nCommandError);
    services.LogError(strText);
}

}  // namespace

bool ProcessCodingCommands(const CCodingGroup& group, CCodingCommandArray& arrCommands, LONG nSessionApiId,
                           int& nError, ICodingCommandServices& services)
{
    const LONG nGroupSurveyId = group.GetSurveyId();
    if (!PrepareSurvey(nGroupSurveyId, services))
        return false;
    CCodingCommandArray arrDeferred;
    for (auto& pCommand : arrCommands) {
        // Survey 0 stands for the group's own survey and is filled in before the comparison below.
        if (pCommand->GetSurveyId() == 0)
            pCommand->SetSurveyId(nGroupSurveyId);
        if (pCommand->GetSurveyId() == nGroupSurveyId)
            ApplyCommand(group, nGroupSurveyId, std::move(pCommand), nSessionApiId, nError, services);
        else
            arrDeferred.push_back(std::move(pCommand));
    }
    // After the loop the array holds only moved-from null pointers.
    arrCommands.clear();

    // With group survey 5 and commands for 5, 8, 9, 8, the first round applies 5, the next both
    // 8s, the last 9. The front command always matches its round's survey, so the array shrinks
    // each time and the loop ends.
    while (!arrDeferred.empty()) {
        arrCommands = std::move(arrDeferred);
        arrDeferred.clear();
        const LONG nSurveyId = arrCommands.front()->GetSurveyId();
        // The remaining commands are already back in arrCommands, where the caller finds them on
        // false.
        if (!PrepareSurvey(nSurveyId, services))
            return false;
        for (auto& pCommand : arrCommands) {
            if (pCommand->GetSurveyId() == nSurveyId)
                ApplyCommand(group, nSurveyId, std::move(pCommand), nSessionApiId, nError, services);
            else
                arrDeferred.push_back(std::move(pCommand));
        }
        arrCommands.clear();
    }
    return true;
}

}  // namespace codinggroups
