// The texts of compatibility check findings: each kind's message with the arguments of its kind, and the
// severity names.
#include <gtest/gtest.h>

#include <memory>

#include "model/agents/agent.h"
#include "model/core/stringtable.h"
#include "model/tasks/checkresulttext.h"
#include "testsupport/assertcount.h"
#include "tevcmn/compatibilitycheck.h"

namespace {

// Tells how the expected text is made from the loaded message. NONE takes it as it is, FORMAT_ONLY
// formats it without arguments so that "%%" becomes '%', and EMPTY fills its placeholder with an
// empty text. AGENT puts in the name of the agent whose id is the object id. NAME_PARENT and
// ID_SCRIPT pass two arguments, in the order of their names.
enum EArgs { NONE, NAME, NAME_PARENT, EMPTY, AGENT, FORMAT_ONLY, ID, ID_SCRIPT };

// The kinds as the administration documents them: first and last kind, first message, one message for
// the whole range or one per kind.
const struct {
    // Within a row the message id rises with the kind: 2 to 4 use 63033 to 63035. With bOneId set
    // it stays put, so 79 and 80 both use 64639.
    int nFirst, nLast;
    UINT nFirstId;
    bool bOneId;
    EArgs eArgs;
} kKinds[] = {
    {1, 1, 63032, false, NAME},         {2, 4, 63033, false, NAME_PARENT},  {5, 6, 63039, false, NONE},
    {7, 8, 63041, false, NAME_PARENT},  {9, 9, 63043, false, NONE},         {10, 11, 63044, false, NAME},
    {12, 13, 63046, false, NONE},       {14, 14, 63048, false, NAME_PARENT}, {15, 16, 63049, false, NAME},
    {17, 19, 63054, false, NONE},       {20, 20, 63113, false, NAME},       {21, 21, 63819, false, NAME_PARENT},
    {22, 22, 63920, false, NAME_PARENT}, {23, 23, 64534, false, NAME_PARENT}, {24, 24, 64484, false, EMPTY},
    {25, 26, 63018, false, NAME_PARENT}, {27, 27, 63020, false, AGENT},      {28, 28, 64535, false, FORMAT_ONLY},
    {29, 50, 64536, false, NAME},       {51, 53, 64558, false, ID},         {54, 54, 64561, false, ID_SCRIPT},
    {55, 75, 64562, false, ID},         {76, 77, 64583, false, NAME},       {78, 78, 64638, false, NAME},
    {79, 80, 64639, true, NAME},        {81, 81, 64737, false, NAME},
};

// The object name ends in '%' to show that an argument is not read as a format again. The default
// object id is that of the live agent, so the kind that looks up an agent finds one.
CQuestionnaireCompatibilityCheckResult Finding(int nType, LONG nObjectId = 3107)
{
    return CQuestionnaireCompatibilityCheckResult(nType, 3, u"Q12 100%", u"Region", nObjectId, u"Syntax error at 4");
}

class CheckResultTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddAgent(3107, u"Ann Miller", false);
        AddAgent(3108, u"Bob Stone", true);
    }
    // The agents sit in a static registry that outlives the fixture, and the next SetUp adds the
    // same ids again.
    void TearDown() override { CAgent::EraseAll(); }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves this function but not
    // SetUp.
    static void AddAgent(LONG nId, const CString& strName, bool bDeleted)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetName(strName);
        pAgent->SetDeleted(bDeleted);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
};

}  // namespace

TEST_F(CheckResultTextTest, EveryKindUsesItsMessageWithItsArguments)
{
    int nKinds = 0;
    for (const auto& k : kKinds) {
        for (int nType = k.nFirst; nType <= k.nLast; ++nType, ++nKinds) {
            // For example, kind 31 lies in the row from 29 and gives 64536 + 2 = 64538.
            const UINT nId = k.nFirstId + (k.bOneId ? 0 : static_cast<UINT>(nType - k.nFirst));
            const CString strMessage = LoadStringText(nId);
            // An id without a text stops the test, as an empty message would make the comparison
            // below meaningless.
            ASSERT_FALSE(strMessage.IsEmpty()) << "no text " << nId << " for kind " << nType;
            const CQuestionnaireCompatibilityCheckResult result = Finding(nType);
            CString strExpected;
            switch (k.eArgs) {
            case NONE: strExpected = strMessage; break;
            case NAME: strExpected.Format(strMessage, result.GetObjectName()); break;
            case NAME_PARENT: strExpected.Format(strMessage, result.GetObjectName(), result.GetParentName()); break;
            case EMPTY: strExpected.Format(strMessage, CString()); break;
            case AGENT: strExpected.Format(strMessage, CString(u"Ann Miller")); break;
            case FORMAT_ONLY: strExpected.Format(strMessage); break;
            case ID: strExpected.Format(strMessage, LONG{3107}); break;
            case ID_SCRIPT: strExpected.Format(strMessage, LONG{3107}, CString(u"Syntax error at 4")); break;
            }
            EXPECT_EQ(strExpected, GetCheckResultText(result)) << nType;
            // Whatever stands in a message's placeholders is filled in, and a '%' of a name stays as it is.
            EXPECT_EQ(-1, GetCheckResultText(result).Find(u"%s")) << nType;
            EXPECT_EQ(-1, GetCheckResultText(result).Find(u"%ld")) << nType;
        }
    }
    // The rows are to cover kinds 1 to 81; a row missing from the table would otherwise go
    // unnoticed.
    EXPECT_EQ(81, nKinds);
}

TEST_F(CheckResultTextTest, KindsAtTheEdgesOfTheirRanges)
{
    // The ids are written out here and not computed from the table, so a shifted row cannot hide
    // itself. Kind 75 ends the range from 55: 64562 + 20 = 64582.
    CString str64536, str64582, str64639;
    str64536.Format(LoadStringText(64536), CString(u"Q12 100%"));
    str64582.Format(LoadStringText(64582), LONG{3107});
    str64639.Format(LoadStringText(64639), CString(u"Q12 100%"));
    EXPECT_EQ(str64536, GetCheckResultText(Finding(29)));
    EXPECT_EQ(str64582, GetCheckResultText(Finding(75)));
    EXPECT_EQ(str64639, GetCheckResultText(Finding(79)));
    EXPECT_EQ(str64639, GetCheckResultText(Finding(80)));
    // Kind 28 is a format: its "%%" becomes one '%'; kind 5 is used as loaded.
    EXPECT_NE(-1, GetCheckResultText(Finding(28)).Find(u"100% "));
    EXPECT_EQ(-1, GetCheckResultText(Finding(28)).Find(u"%%"));
}

TEST_F(CheckResultTextTest, UnknownKindsHaveNoText)
{
    // 0 and 82 lie directly beside the valid range 1 to 81.
    for (int nType : {0, 82, -1, 1000}) {
        // Created anew in each pass, so the count checked below belongs to one kind alone.
        CScopedAssertCount asserts;
        EXPECT_TRUE(GetCheckResultText(Finding(nType)).IsEmpty()) << nType;
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load()) << nType;
    }
}

TEST_F(CheckResultTextTest, QuotaLockNamesTheAgentOfTheObjectId)
{
    CString strLive, strGone;
    strLive.Format(LoadStringText(63020), CString(u"Ann Miller"));
    strGone.Format(LoadStringText(63020), CString());
    EXPECT_EQ(strLive, GetCheckResultText(Finding(27, 3107)));
    // The agent is still registered, but its deleted flag makes the lookup treat it like the
    // unknown id 99: the message stays and the name in it is empty.
    EXPECT_EQ(strGone, GetCheckResultText(Finding(27, 3108)));  // deleted
    EXPECT_EQ(strGone, GetCheckResultText(Finding(27, 99)));    // never there
}

TEST(CheckResultSeverityName, NamesOfTheFourSeverities)
{
    const struct {
        int nSeverity;
        const char16_t* pszName;
    } cases[] = {{1, u"Low"},     {2, u"Medium"},  {3, u"High"},    {4, u"Critical"},
                 {0, u"Unknown"}, {5, u"Unknown"}, {-1, u"Unknown"}};
    for (const auto& c : cases) {
        // The kind stays 1 throughout, so the severity alone decides the name. Numbers on either
        // side of 1 to 4 give "Unknown".
        const CQuestionnaireCompatibilityCheckResult result(1, c.nSeverity, u"Q1", u"");
        EXPECT_EQ(CString(c.pszName), GetCheckResultSeverityName(result)) << c.nSeverity;
    }
}
