// Coding commands sent back by a coding client, applied to the survey data survey by survey and recorded
// as coding operations. The survey side (readiness, writing one answer) and the statistics writer are
// reached through ICodingCommandServices, which the application serves.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CCodingCommand;
class CCodingGroup;

using CCodingCommandArray = std::vector<std::unique_ptr<CCodingCommand>>;

class ICodingCommandServices {
public:
    virtual ~ICodingCommandServices() = default;
    // Loads the survey when it is not; false when it cannot be made ready.
    virtual bool MakeSurveyReady(LONG nSurveyId) = 0;
    // Writes the command's value into its interview. On success strBefore holds the previous value; on
    // failure nError: 0 question not in the questionnaire, 1 data type does not fit, 2 loop count differs,
    // 3 the survey data could not be written.
    virtual bool WriteCodingCommand(LONG nSurveyId, const CCodingCommand& command, CString& strBefore, int& nError) = 0;
    // Hands the applied command to the statistics writer, which owns it from then on.
    virtual void PostCodingOperation(LONG nSessionApiId, std::unique_ptr<CCodingCommand> pCommand) = 0;
    virtual void LogError(const CString& strText) = 0;
    virtual COleDateTime GetCurrentTimeUTC() = 0;
};

namespace codinggroups {

// Applies the group's own survey first, then the other surveys in the order of their first command in
// what remains. False when a survey named is missing, deleted or not ready; the commands not processed
// then stay in arrCommands. nError keeps the code of the last failing command (the caller sets it to 0).
bool ProcessCodingCommands(const CCodingGroup& group, CCodingCommandArray& arrCommands, LONG nSessionApiId,
                           int& nError, ICodingCommandServices& services);

}  // namespace codinggroups
