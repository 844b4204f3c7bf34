// The texts of compatibility check findings, as the survey and script task states and the survey update
// report them: a severity name and a description made from the message of the finding's kind.
#pragma once

#include "platform/cstring.h"

class CQuestionnaireCompatibilityCheckResult;

// "Low", "Medium", "High", "Critical"; "Unknown" for any other severity.
CString GetCheckResultSeverityName(const CQuestionnaireCompatibilityCheckResult& result);
// Empty for a kind that has no message (a fault).
CString GetCheckResultText(const CQuestionnaireCompatibilityCheckResult& result);
