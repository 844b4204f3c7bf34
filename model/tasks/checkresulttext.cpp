/*
 * Turns a compatibility finding into text. GetCheckResultText looks up the finding's type in a
 * table of type ranges, derives the string id from the row, loads that string and formats it with
 * the arguments the row names. The table, the argument enum and the switch belong together: a new
 * type needs a row, and a new argument form needs a case.
 */
#include "model/tasks/checkresulttext.h"

#include <iterator>

#include "model/agents/agent.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/compatibilitycheck.h"

namespace {

// What a kind's message is formatted with.
enum class ECheckArgs {
    Loaded,            // the message as it stands
    Name,              // the object name
    NameParent,        // the object name, the parent name
    EmptyText,         // one empty text
    AgentName,         // the name of the agent whose Id the object id is
    // Unlike Loaded, the text still passes through Format, which turns a doubled percent sign into
    // a single one.
    FormatOnly,        // formatted without arguments
    Id,                // the object id
    IdScriptError,     // the object id, the script error
};

// One row covers an unbroken range of types, both ends included, that take the same arguments.
struct SCheckMessage {
    int nFirstType;
    int nLastType;
    UINT nFirstTextId;  // of the first kind; each further kind the next id, unless bOneText
    bool bOneText;
    ECheckArgs eArgs;
};

// Rows run in ascending order without gaps or overlaps from 1 to 81, so at most one row fits a
// type. A new row starts where the text ids jump or the arguments change: 16 gives 63050, but 17
// starts again at 63054.
constexpr SCheckMessage kCheckMessages[] = {
    {1, 1, 63032, false, ECheckArgs::Name},
    {2, 4, 63033, false, ECheckArgs::NameParent},
    {5, 6, 63039, false, ECheckArgs::Loaded},
    {7, 8, 63041, false, ECheckArgs::NameParent},
    {9, 9, 63043, false, ECheckArgs::Loaded},
    {10, 11, 63044, false, ECheckArgs::Name},
    {12, 13, 63046, false, ECheckArgs::Loaded},
    {14, 14, 63048, false, ECheckArgs::NameParent},
    {15, 16, 63049, false, ECheckArgs::Name},
    {17, 19, 63054, false, ECheckArgs::Loaded},
    {20, 20, 63113, false, ECheckArgs::Name},
    {21, 21, 63819, false, ECheckArgs::NameParent},
    {22, 22, 63920, false, ECheckArgs::NameParent},
    {23, 23, 64534, false, ECheckArgs::NameParent},
    {24, 24, 64484, false, ECheckArgs::EmptyText},
    {25, 26, 63018, false, ECheckArgs::NameParent},
    {27, 27, 63020, false, ECheckArgs::AgentName},
    {28, 28, 64535, false, ECheckArgs::FormatOnly},
    {29, 50, 64536, false, ECheckArgs::Name},
    {51, 53, 64558, false, ECheckArgs::Id},
    {54, 54, 64561, false, ECheckArgs::IdScriptError},
    {55, 75, 64562, false, ECheckArgs::Id},
    {76, 77, 64583, false, ECheckArgs::Name},
    {78, 78, 64638, false, ECheckArgs::Name},
    {79, 80, 64639, true, ECheckArgs::Name},
    {81, 81, 64737, false, ECheckArgs::Name},
};

}  // namespace

CString GetCheckResultSeverityName(const CQuestionnaireCompatibilityCheckResult& result)
{
    switch (result.GetCheckResultSeverity()) {
    case CQuestionnaireCompatibilityCheckResult::SEVERITY_LOW: return u"Low";
    case CQuestionnaireCompatibilityCheckResult::SEVERITY_MEDIUM: return u"Medium";
    case CQuestionnaireCompatibilityCheckResult::SEVERITY_HIGH: return u"High";
    case CQuestionnaireCompatibilityCheckResult::SEVERITY_CRITICAL: return u"Critical";
    default: return u"Unknown";
    }
}

CString GetCheckResultText(const CQuestionnaireCompatibilityCheckResult& result)
{
    const int nType = result.GetCheckResultType();
    const SCheckMessage* pMessage = std::begin(kCheckMessages);
    // Stops at the first row whose range holds the type, or at the end of the table.
    while (pMessage != std::end(kCheckMessages) && (nType < pMessage->nFirstType || nType > pMessage->nLastType))
        ++pMessage;
    if (pMessage == std::end(kCheckMessages)) {
        ASSERT(!"GetCheckResultText: a check result of no known kind");
        return CString();
    }
    // Type 18 lies in the row 17 to 19 with first id 63054, so it loads 63054 + 1 = 63055. Types
    // 79 and 80 share 64639, because bOneText drops the offset.
    const UINT nTextId = pMessage->nFirstTextId + (pMessage->bOneText ? 0 : static_cast<UINT>(nType - pMessage->nFirstType));
    const CString strMessage = LoadStringText(nTextId);
    CString strText;
    switch (pMessage->eArgs) {
    // Returned without Format, so percent signs in the text stay as they are.
    case ECheckArgs::Loaded: return strMessage;
    case ECheckArgs::Name: strText.Format(strMessage, result.GetObjectName()); break;
    case ECheckArgs::NameParent: strText.Format(strMessage, result.GetObjectName(), result.GetParentName()); break;
    case ECheckArgs::EmptyText: strText.Format(strMessage, CString()); break;
    // A deleted agent's name is empty.
    case ECheckArgs::AgentName: strText.Format(strMessage, CAgent::GetName(result.GetObjectId(), true)); break;
    case ECheckArgs::FormatOnly: strText.Format(strMessage); break;
    case ECheckArgs::Id: strText.Format(strMessage, result.GetObjectId()); break;
    case ECheckArgs::IdScriptError: strText.Format(strMessage, result.GetObjectId(), result.GetScriptError()); break;
    }
    return strText;
}
