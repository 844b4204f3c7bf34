/*
 * Translates the numbered search parameters of a call search into value kinds, names and SQL
 * column expressions. One table drives all of it: FindParam looks up a parameter's row, and the
 * static getters and GetDBColumn read from that row. While building a column, GetDBColumn also
 * records in the shared CFindCallOptions which tables the condition touches and which annotation
 * alias is current, so the order in which conditions are translated affects the result. The nested
 * condition supplies the factories that keep a search tree made of these call-specific classes.
 */
#include "model/contacts/findcallconditions.h"

#include "db/dialect.h"
#include "platform/debug.h"

namespace {

// The statistics table a parameter's column belongs to; each but the annotations has one fixed alias.
enum EFindCallTable { tableCalls, tableAgents, tableInboundGroups, tableOutboundGroups, tableQuotaTokens, tableRecordings,
                      tableAnnotations };

// Rows are found by position, not by a stored number, so row n must describe parameter n:
// inserting a row in the middle would shift the meaning of every later parameter. A null column
// name marks an expression that GetDBColumn has to build itself.
struct SFindCallParam {
    EFindCallTable eTable;
    const char16_t* pszColumn;  // as the statistics schema spells it; parameters 34 and 40 are expressions
    int nValueKind;
    const char16_t* pszName;  // the flat form's name; none for the annotations
};

// clang-format off
constexpr SFindCallParam s_params[CFindCallCondition::PARAM_LAST] = {
    /*  1 */ {tableCalls, u"CallID", FIND_VALUE_NUMBER, u"callId"},
    /*  2 */ {tableCalls, u"StartTimeUTC", FIND_VALUE_DATETIME, u"callStartTime"},
    /*  3 */ {tableCalls, u"Total_Time", FIND_VALUE_NUMBER, u"callLength"},
    /*  4 */ {tableAgents, u"AgentID", FIND_VALUE_ID_LIST, u"callAgent"},
    /*  5 */ {tableCalls, u"ListID", FIND_VALUE_ID_LIST, u"callList"},
    /*  6 */ {tableCalls, u"TaskID", FIND_VALUE_ID_LIST, u"callTask"},
    /*  7 */ {tableCalls, u"Inbound", FIND_VALUE_ID_LIST, u"callInbound"},
    /*  8 */ {tableInboundGroups, u"InboundGroupID", FIND_VALUE_ID_LIST, u"callInboundGroup"},
    /*  9 */ {tableOutboundGroups, u"OutboundGroupID", FIND_VALUE_ID_LIST, u"callOutboundGroup"},
    /* 10 */ {tableCalls, u"DID", FIND_VALUE_TEXT, u"callDID"},
    /* 11 */ {tableCalls, u"CLI", FIND_VALUE_TEXT, u"callCLI"},
    /* 12 */ {tableCalls, u"DisconnectCause", FIND_VALUE_NUMBER, u"callDiscCause"},
    /* 13 */ {tableCalls, u"TaskResult", FIND_VALUE_NUMBER, u"callResult"},
    /* 14 */ {tableCalls, u"TaskSubResult", FIND_VALUE_NUMBER, u"callSubResult"},
    /* 15 */ {tableCalls, u"Total_Scenario_Time", FIND_VALUE_NUMBER, u"callScenarioTime"},
    /* 16 */ {tableCalls, u"Total_Queue_Time", FIND_VALUE_NUMBER, u"callQueueTime"},
    /* 17 */ {tableCalls, u"Total_Ringing_Time", FIND_VALUE_NUMBER, u"callRingingTime"},
    /* 18 */ {tableCalls, u"Total_Speaking_Time", FIND_VALUE_NUMBER, u"callSpeakingTime"},
    /* 19 */ {tableCalls, u"Total_Clerical_Time", FIND_VALUE_NUMBER, u"callClericalTime"},
    /* 20 */ {tableCalls, u"Total_Processing_Time", FIND_VALUE_NUMBER, u"callProcessingTime"},
    /* 21 */ {tableCalls, u"Total_On_Hold_Time", FIND_VALUE_NUMBER, u"callOnHoldTime"},
    /* 22 */ {tableQuotaTokens, u"QuotaToken", FIND_VALUE_ID_LIST, u"qelQuotaTokens"},
    /* 23 */ {tableRecordings, u"MessageFile", FIND_VALUE_TEXT, u"callRecordingFile"},
    /* 24 */ {tableAnnotations, u"Name", FIND_VALUE_TEXT, nullptr},
    /* 25 */ {tableAnnotations, u"Description", FIND_VALUE_TEXT, nullptr},
    /* 26 */ {tableAnnotations, u"Deleted", FIND_VALUE_NUMBER, nullptr},
    /* 27 */ {tableAnnotations, u"Source", FIND_VALUE_NUMBER, nullptr},
    /* 28 */ {tableAnnotations, u"Type", FIND_VALUE_NUMBER, nullptr},
    /* 29 */ {tableAnnotations, u"AgentIdCreator", FIND_VALUE_ID_LIST, nullptr},
    /* 30 */ {tableAnnotations, u"AgentIdModifier", FIND_VALUE_ID_LIST, nullptr},
    /* 31 */ {tableAnnotations, u"ChannelId", FIND_VALUE_NUMBER, nullptr},
    /* 32 */ {tableAnnotations, u"StartTimeUTC", FIND_VALUE_DATETIME, nullptr},
    /* 33 */ {tableAnnotations, u"EndTimeUTC", FIND_VALUE_DATETIME, nullptr},
    /* 34 */ {tableAnnotations, nullptr, FIND_VALUE_NUMBER, nullptr},  // length in seconds, 0 without both times
    /* 35 */ {tableAnnotations, u"KeywordGroupId", FIND_VALUE_ID_LIST, nullptr},
    /* 36 */ {tableAnnotations, u"IsProcessed", FIND_VALUE_NUMBER, nullptr},
    /* 37 */ {tableAnnotations, u"OccurenceType", FIND_VALUE_NUMBER, nullptr},
    /* 38 */ {tableAnnotations, u"ExcludedByWorkflow", FIND_VALUE_NUMBER, nullptr},
    /* 39 */ {tableAnnotations, u"Value", FIND_VALUE_NUMBER, nullptr},
    /* 40 */ {tableCalls, nullptr, FIND_VALUE_DATETIME, u"callEndTime"},  // start plus length
    /* 41 */ {tableCalls, u"ExternalCallID", FIND_VALUE_TEXT, u"callExternalCallId"},
};
// clang-format on

const SFindCallParam* FindParam(LONG nParam)
{
    // Numbers start at 1 and the array at 0, so parameter 22 reads s_params[21], the quota token
    // row. The range check comes first because the number may be one that has no row; callers must
    // handle the null.
    if (nParam < CFindCallCondition::PARAM_FIRST || nParam > CFindCallCondition::PARAM_LAST)
        return nullptr;
    return &s_params[nParam - 1];
}

}  // namespace

// CopyFrom takes over the shared part of the condition; the action belongs to this class and is
// copied separately.
CFindCallCondition& CFindCallCondition::operator=(const CFindCallCondition& other)
{
    if (this == &other)
        return *this;
    CopyFrom(other);
    m_nAction = other.m_nAction;
    return *this;
}

// A null pointer or an object of another class fails the cast and compares as unequal. The action
// counts too, so two conditions that test the same thing but differ in action are not equal.
bool CFindCallCondition::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* pCondition = dynamic_cast<const CFindCallCondition*>(pOther);
    return pCondition && IsEqualTo(*pCondition) && m_nAction == pCondition->m_nAction;
}

void CFindCallCondition::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CFindInStatsCondition::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Action", m_nAction);
}

// An unknown parameter asserts in a debug build and otherwise yields 0.
int CFindCallCondition::GetParamValueKind(LONG nParam)
{
    const SFindCallParam* pParam = FindParam(nParam);
    ASSERT(pParam);
    return pParam ? pParam->nValueKind : 0;
}

// Annotation parameters have no flat name, so asking for one asserts in a debug build and
// otherwise gives an empty string, just like an unknown number.
CString CFindCallCondition::GetParamNameText(LONG nParam)
{
    const SFindCallParam* pParam = FindParam(nParam);
    ASSERT(pParam && pParam->pszName);
    return pParam && pParam->pszName ? CString(pParam->pszName) : CString();
}

CString CFindCallCondition::GetParamName() const { return GetParamNameText(m_nParam); }

int CFindCallCondition::GetValueKind(const CFindInStatsOption& /*options*/) const
{
    return GetParamValueKind(m_nParam);
}

// Picks the alias from the parameter's table, marks that table as used, then builds the column
// from the two. The value text is left as it is. The call changes the options, so translating the
// same condition twice may advance the annotation alias twice if a new one is requested in
// between.
int CFindCallCondition::GetDBColumn(CString& strColumn, CString& /*strValue*/, CFindInStatsOption& options) const
{
    const SFindCallParam* pParam = FindParam(m_nParam);
    ASSERT(pParam);
    // Refusing here leaves both the column and the options untouched.
    if (!pParam)
        return FIND_IN_STATS_REFUSED_PARAM;
    // With options of another class the column is still built, but no table is marked as used and
    // annotations stay on alias 1.
    auto* pCall = dynamic_cast<CFindCallOptions*>(&options);
    ASSERT(pCall);
    const CDbDialect& dialect = options.GetDialect();

    CString strAlias;
    switch (pParam->eTable) {
    case tableCalls:
        strAlias = u"sc";
        if (pCall) pCall->m_bUsesCalls = true;
        break;
    case tableAgents:
        strAlias = u"sa";
        if (pCall) pCall->m_bUsesAgents = true;
        break;
    case tableInboundGroups:
        strAlias = u"sig";
        if (pCall) pCall->m_bUsesInboundGroups = true;
        break;
    case tableOutboundGroups:
        strAlias = u"sog";
        if (pCall) pCall->m_bUsesOutboundGroups = true;
        break;
    case tableQuotaTokens:
        strAlias = u"sqc";
        if (pCall) pCall->m_bUsesQuotaTokens = true;
        break;
    case tableRecordings:
        strAlias = u"src";
        if (pCall) pCall->m_bUsesRecordings = true;
        break;
    case tableAnnotations: {
        // One alias for every annotation column, unless an AND-with-aliases group asks for the next one.
        LONG nAlias = 1;
        if (pCall) {
            // The mark is only set here, never cleared, so one annotation condition inside a NOT
            // is enough to keep it for the whole search.
            if (pCall->m_bInNot) pCall->m_bAnnotationInNot = true;
            // The first annotation raises the count from 0 to 1 and gets san1; later ones share
            // san1 until a new alias is requested, which gives san2. Clearing the request at once
            // lets the following conditions stay on san2, so they test the same annotation row.
            if (pCall->m_nAnnotationAliases == 0 || pCall->m_bNewAnnotationAlias) {
                ++pCall->m_nAnnotationAliases;
                pCall->m_bNewAnnotationAlias = false;
            }
            nAlias = pCall->m_nAnnotationAliases;
        }
        strAlias.Format(u"san%ld", nAlias);
        break;
    }
    }

    // The alias is captured by reference and must be set before the first call. Only the column
    // name is quoted, not the alias.
    auto column = [&](const char16_t* pszName) { return strAlias + u"." + dialect.QuoteIdentifier(pszName); };
    // Only parameters 34 and 40 get past the first branch. For 34 a missing start or end makes the
    // difference NULL, which COALESCE turns into 0, so such a row meets a condition like "shorter
    // than 5". For 40 a call's end is its start plus Total_Time in seconds.
    if (pParam->pszColumn)
        strColumn = column(pParam->pszColumn);
    else if (pParam->eTable == tableAnnotations)
        strColumn = u"COALESCE(" + dialect.DateDiff(u"second", column(u"StartTimeUTC"), column(u"EndTimeUTC")) + u",0)";
    else
        strColumn = dialect.DateAdd(u"s", column(u"Total_Time"), column(u"StartTimeUTC"));
    return FIND_IN_STATS_OK;
}

// In the constructor body the object already has its final class, so virtual calls made while
// copying the children reach this class's factories; during the base constructor they would not.
CFindCallNestedCondition::CFindCallNestedCondition(const CFindCallNestedCondition& other)
    : CFindInStatsNestedCondition(other)
{
    CopyChildrenFrom(other);
}

// The operator is copied by name rather than through the base assignment, so a member added to the
// base needs a line here. The self check keeps the children from being replaced by themselves.
CFindCallNestedCondition& CFindCallNestedCondition::operator=(const CFindCallNestedCondition& other)
{
    if (this == &other)
        return *this;
    m_nOperator = other.m_nOperator;
    CopyChildrenFrom(other);
    return *this;
}

// Together with CreateNestedCondition this decides the classes of new child nodes, so that leaves
// resolve their columns through the call table above.
std::shared_ptr<CFindInStatsCondition> CFindCallNestedCondition::CreateCondition() const
{
    return std::make_shared<CFindCallCondition>();
}

std::shared_ptr<CFindInStatsNestedCondition> CFindCallNestedCondition::CreateNestedCondition() const
{
    return std::make_shared<CFindCallNestedCondition>();
}
