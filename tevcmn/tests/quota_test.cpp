/*
 * Checks the quota tree: questions hold responses, responses hold nested questions or, in a group,
 * further responses, and tokens tie children to parents. Most tests start from one sample tree,
 * which holds the node kinds and values the others look for. From it they follow token assignment,
 * lookups, deep copies, the stored byte form with its refusals, the XML output, and the counting
 * and walking helpers. Nodes are handed over as unique pointers, so after adding one a test
 * reaches it again through its returned token or its position.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <vector>

#include "tevcmn/quota.h"

namespace {

// Makes a question that is not yet in a tree. Its token comes from AddQuestion, and the shortcut
// is built from the code, so code 11 reads Q11.
std::unique_ptr<CQuotaQuestion> Question(LONG nCode, LONG nType = 1)
{
    auto p = std::make_unique<CQuotaQuestion>();
    p->SetCodeQuestion(nCode);
    p->SetQuestionType(nType);
    p->SetQuestionShortcut(CString(u"Q") + CString::FromUtf8(std::to_string(nCode)));
    return p;
}

// Token 0 means that none is preset. Another value counts only when AddResponse is called with its
// last argument true.
std::unique_ptr<CQuotaResponse> Response(LONG nCode, int nToken = 0)
{
    auto p = std::make_unique<CQuotaResponse>();
    p->SetCodeResponse(nCode);
    p->SetToken(nToken);
    return p;
}

// The incomplete count is set one above the completed count, so mixing up the two shows: 3
// completed goes with 4 incomplete.
std::shared_ptr<CQuotaAllocation> Allocation(LONG nMinimum, float fMaximum, LONG nCompleted)
{
    auto p = std::make_shared<CQuotaAllocation>();
    p->SetMinimumTargetCount(nMinimum);
    p->SetMaximumTargetPercentage(fMaximum);
    p->SetCompletedCount(nCompleted);
    p->SetIncompletedCount(nCompleted + 1);
    return p;
}

// Every kind of node and value the stored form holds: a closed question with a plain response and a
// group of two, a numeric question, a question nested under a response, allocations (one entry without
// an allocation), percentages, odd texts and the nine counts.
CQuota SampleQuota()
{
    CQuota quota;
    quota.SetTreeRevisionNumber(7);
    quota.SetIncludeRunning(true);
    quota.SetShowQuotaInTevraClient(true);
    quota.SetSaveRunningCounts(false);
    quota.SetInterviewQuotaType(3);
    quota.SetDefaultAllowOverQuota(1);
    quota.SetMinimumTarget(100);
    quota.SetMaximumTargetPercentage(120.5f);
    quota.SetAvailableCount(-4);
    quota.SetRunningCount(2);
    quota.SetAllocationForFexaAgent(12, Allocation(5, 12.25f, 3));
    // An agent can be listed with no allocation behind it. Code that runs over the agents has to
    // expect this null entry.
    quota.SetAllocationForWebAgent(-3, nullptr);

    // Parent 0 is the root of the tree. The returned token is what the responses below are
    // attached to.
    const int nGender = quota.AddQuestion(0, Question(11));
    auto pMale = Response(1);
    pMale->SetResponseShortCaption(CString(u"male \u00e9\U0001F600"));
    pMale->SetMinimumTargetPercentage(40.5f);
    pMale->SetMaximumTargetCount(60);
    pMale->SetPriority(-2);
    pMale->SetAllowOverQuota(2);
    pMale->SetCompletedCount(17);
    pMale->SetReservedCount(1);
    pMale->SetAllocationForFexaAgent(5, Allocation(1, 2.5f, 0));
    // The node moves into the tree here and pMale is empty afterwards. Only the token in nMale
    // still leads to it.
    const int nMale = quota.AddResponse(nGender, std::move(pMale), false);
    auto pGroup = std::make_unique<CQuotaResponseGroup>();
    pGroup->SetName(CString(u"others"));
    const int nGroup = quota.AddResponse(nGender, std::move(pGroup), false);
    // The parent is the group's token, not the question's, which puts codes 2 and 3 one level
    // deeper.
    quota.AddResponse(nGroup, Response(2), false);
    quota.AddResponse(nGroup, Response(3), false);

    const int nAge = quota.AddQuestion(0, Question(12, QUOTA_QUESTION_TYPE_NUMERIC));
    auto pRange = std::make_unique<CQuotaResponseNumeric>();
    // The same code as the male response has. Codes repeat across questions, so only tokens
    // identify a node in the whole tree.
    pRange->SetCodeResponse(1);
    pRange->SetRangeMin(18.5);
    // Negative zero equals zero in a comparison but has another bit pattern. It shows whether the
    // stored form and the XML keep the sign.
    pRange->SetRangeMax(-0.0);
    pRange->SetMinimumTargetEmpty();
    quota.AddResponse(nAge, std::move(pRange), false);

    auto pNested = Question(13);
    pNested->SetQuestionImport(CString(u"[Region] = 1"));
    pNested->SetQuestionImportType(-5);
    pNested->SetQuestionClosedImportType(9);
    // Attached to the response instead of the root, so this question lies two levels below the
    // gender question's own level in the walk.
    const int nRegion = quota.AddQuestion(nMale, std::move(pNested));
    quota.AddResponse(nRegion, Response(4), false);
    return quota;
}

// The stored bytes of a tree. Tests compare them whole or damage them at chosen offsets.
std::vector<BYTE> Stored(const CQuota& quota)
{
    std::vector<BYTE> arr;
    quota.GetUpdateTree(arr);
    return arr;
}

TEST(Quota, TokensAreUniqueAndLookupsFindEveryNode)
{
    CQuota quota = SampleQuota();
    std::set<int> setTokens;
    std::set<LONG> setCodes;
    quota.GetAllQuestions(setCodes);
    EXPECT_EQ((std::set<LONG>{11, 12, 13}), setCodes);
    const CQuotaQuestion* pGender = quota.GetQuestion(0);
    ASSERT_NE(nullptr, pGender);
    EXPECT_EQ(pGender, quota.FindQuestion(pGender->GetToken()));
    // Questions and responses draw on one series of tokens, but each lookup answers only for its
    // own kind of node.
    EXPECT_EQ(nullptr, quota.FindResponse(pGender->GetToken()));
    const CQuotaResponse* pGroup = pGender->GetResponse(1);
    ASSERT_EQ(CQuotaResponse::Group, pGroup->GetKind());
    EXPECT_EQ(QUOTA_RESPONSE_GROUP_CODE, pGroup->GetCodeResponse());
    EXPECT_EQ(2, pGroup->GetResponseCount());
    // A response inside a group names the group as its parent, and only the group itself names the
    // question.
    EXPECT_EQ(pGroup->GetToken(), pGroup->GetResponse(0)->GetParentToken());
    EXPECT_EQ(pGender->GetToken(), pGroup->GetParentToken());
    const CQuotaResponse* pMale = pGender->GetResponse(0);
    ASSERT_EQ(1, pMale->GetQuestionCount());
    EXPECT_EQ(pMale->GetToken(), pMale->GetQuestion(0)->GetParentToken());
    EXPECT_EQ(pMale, quota.FindResponse(pMale->GetToken()));
    // No parent of that token: nothing is added.
    EXPECT_EQ(-1, quota.AddQuestion(999, Question(1)));
    EXPECT_EQ(-1, quota.AddResponse(999, Response(1), false));
    // The root takes questions only, so token 0 is a valid parent for AddQuestion but not for
    // AddResponse.
    EXPECT_EQ(-1, quota.AddResponse(0, Response(1), false));
    // A group does accept responses. The exact token does not matter here, so any positive one is
    // turned into 1 for the comparison.
    EXPECT_EQ(1, quota.AddResponse(pGroup->GetToken(), Response(1), false) > 0 ? 1 : 0);
    // Only the root's allocation for agent 12 counts, with its minimum of 5. Including the male
    // response's allocation for agent 5 would give 6.
    EXPECT_EQ(5, quota.GetAllocatedForFexaMinimumCount());
    // The one web agent has a null allocation, which adds nothing to the sum.
    EXPECT_EQ(0, quota.GetAllocatedForWebMaximumCount());
}

TEST(Quota, PresetResponseTokensAreKeptAndQuestionsGiveWay)
{
    CQuota quota;
    const int nQuestion = quota.AddQuestion(0, Question(1));
    // The rest of the test depends on this collision: the question must hold token 1 before a
    // response claims the same number.
    ASSERT_EQ(1, nQuestion);
    // The question holds token 1: the stored response token wins and the question moves.
    EXPECT_EQ(1, quota.AddResponse(nQuestion, Response(10, 1), true));
    // Fetched by position, because the token in nQuestion now belongs to the response.
    const CQuotaQuestion* pQuestion = quota.GetQuestion(0);
    EXPECT_NE(1, pQuestion->GetToken());
    EXPECT_EQ(pQuestion, quota.FindQuestion(pQuestion->GetToken()));
    // Moving the question to a new token must also update the parent token in its responses, or
    // they would point to a node that is no longer there.
    EXPECT_EQ(pQuestion->GetToken(), pQuestion->GetResponse(0)->GetParentToken());
    // A response token in use, or none preset, or no keeping: a new token.
    EXPECT_NE(1, quota.AddResponse(pQuestion->GetToken(), Response(11, 1), true));
    // Token 40 is free and keeping is asked for, so it stays, and numbering goes on above it.
    EXPECT_EQ(40, quota.AddResponse(pQuestion->GetToken(), Response(12, 40), true));
    // Token 35 is free as well, but keeping is off. The preset is dropped and the next number
    // after 40 is given.
    EXPECT_EQ(41, quota.AddResponse(pQuestion->GetToken(), Response(13, 35), false));
    // A preset token at the top of the range does not make the next token wrap round.
    EXPECT_EQ(INT_MAX, quota.AddResponse(pQuestion->GetToken(), Response(14, INT_MAX), true));
    // One above INT_MAX would overflow to a negative number. The next token has to be a positive
    // one that no response holds.
    const int nNext = quota.AddQuestion(0, Question(2));
    EXPECT_GT(nNext, 0);
    EXPECT_EQ(nullptr, quota.FindResponse(nNext));
}

TEST(Quota, CopiesAreDeepAndEqual)
{
    const CQuota quota = SampleQuota();
    CQuota copy(quota);
    EXPECT_TRUE(copy.IsEqual(quota));
    // The copy's allocations are its own.
    copy.GetAllocationForFexaAgent(12, false)->SetCompletedCount(99);
    EXPECT_FALSE(copy.IsEqual(quota));
    // The original still shows 3 after the copy's count became 99, so the two do not share the
    // allocation object.
    EXPECT_EQ(3, quota.GetAllocationForFexa().at(12)->GetCompletedCount());
    // Assignment replaces what the copy held, including the changed count, so both are equal
    // again.
    copy = quota;
    EXPECT_TRUE(copy.IsEqual(quota));
    // A token taken from the original finds the matching node in the copy, because copying keeps
    // the tokens.
    copy.FindResponse(quota.GetQuestion(0)->GetResponse(0)->GetToken())->SetPriority(5);
    EXPECT_FALSE(copy.IsEqual(quota));
}

TEST(QuotaStoredForm, RoundTripsExactlyAndStartsWithTheRevision)
{
    const CQuota quota = SampleQuota();
    const std::vector<BYTE> arr = Stored(quota);
    // The next check takes the first eight bytes and would run past the end of a shorter array.
    ASSERT_GE(arr.size(), 8u);
    // The tree revision 7 comes first as four bytes, low byte first, then the three letters and a
    // version byte of 1.
    EXPECT_EQ((std::vector<BYTE>{7, 0, 0, 0, 'Q', 'T', 'R', 1}), std::vector<BYTE>(arr.begin(), arr.begin() + 8));
    CQuota read;
    ASSERT_TRUE(read.ReadUpdateTree(arr.data(), arr.size()));
    EXPECT_TRUE(read.IsEqual(quota));
    // Equal trees are not enough here: writing the tree that was read must give the same bytes
    // again.
    EXPECT_EQ(arr, Stored(read));
    // The read tree goes on numbering above its highest token.
    const int nToken = read.AddQuestion(0, Question(99));
    // Looked up in the original, since the read tree now contains the new node. The original has
    // the same earlier tokens, so finding nothing proves the number was free.
    EXPECT_EQ(nullptr, quota.FindQuestion(nToken));
    EXPECT_EQ(nullptr, quota.FindResponse(nToken));

    CQuota empty;
    const std::vector<BYTE> arrEmpty = Stored(empty);
    // Reading replaces the whole tree. The target still holds the sample and question 99, and none
    // of it may remain.
    ASSERT_TRUE(read.ReadUpdateTree(arrEmpty.data(), arrEmpty.size()));
    EXPECT_TRUE(read.IsEqual(empty));
}

TEST(QuotaStoredForm, DamagedFormsAreRefusedAndLeaveTheTree)
{
    const std::vector<BYTE> arr = Stored(SampleQuota());
    const CQuota before = SampleQuota();
    // Each damaged form is read into a fresh sample tree. The read must fail and also leave that
    // tree equal to the untouched sample, so nothing may be taken over before the whole form has
    // been accepted.
    auto expectRefused = [&](const std::vector<BYTE>& arrBad, const char* pszWhat) {
        CQuota quota = SampleQuota();
        EXPECT_FALSE(quota.ReadUpdateTree(arrBad.data(), arrBad.size())) << pszWhat;
        EXPECT_TRUE(quota.IsEqual(before)) << pszWhat;
    };
    // Goes through each shorter length, from no bytes at all up to one byte less than the full
    // form.
    for (size_t n = 0; n < arr.size(); ++n)
        expectRefused(std::vector<BYTE>(arr.begin(), arr.begin() + static_cast<std::ptrdiff_t>(n)), "cut short");
    std::vector<BYTE> arrLonger = arr;
    arrLonger.push_back(0);
    expectRefused(arrLonger, "trailing byte");
    std::vector<BYTE> arrMagic = arr;
    // Byte 7 is the version after the four revision bytes and the three letters.
    arrMagic[7] = 2;
    expectRefused(arrMagic, "unknown version");

    // A count far beyond the data present: refused when the data runs out, with nothing set aside.
    CQuota empty;
    std::vector<BYTE> arrHuge = Stored(empty);
    // A tree without questions ends with its four-byte question count, so overwriting the last
    // four bytes turns 0 into 0xFFFFFFFF.
    for (int i = 0; i < 4; ++i) arrHuge[arrHuge.size() - 4 + static_cast<size_t>(i)] = 0xFF;
    expectRefused(arrHuge, "huge question count");

    // Two questions with the same token: the form of one question, its bytes appended once more.
    CQuota twice;
    twice.AddQuestion(0, Question(1));
    std::vector<BYTE> arrTwice = Stored(twice);
    // The bytes ahead of the questions are equally long in both forms, so the count's offset in
    // the empty form also fits the form with one question.
    const size_t nQuestionCountAt = Stored(empty).size() - 4;
    // Whatever follows the four count bytes is the single question.
    const std::vector<BYTE> arrQuestion(arrTwice.begin() + static_cast<std::ptrdiff_t>(nQuestionCountAt + 4), arrTwice.end());
    arrTwice.insert(arrTwice.end(), arrQuestion.begin(), arrQuestion.end());
    // Changes the low byte of the count from 1 to 2 to match the appended copy, so the repeated
    // token is the only thing wrong with the form.
    arrTwice[nQuestionCountAt] = 2;
    expectRefused(arrTwice, "duplicate token");
    arrTwice[arrTwice.size() - arrQuestion.size()] = 2;  // the second question's token
    CQuota two;
    // The counterpart to the refusal above: with only the second token changed from 1 to 2, the
    // same bytes are accepted.
    EXPECT_TRUE(two.ReadUpdateTree(arrTwice.data(), arrTwice.size()));
    EXPECT_EQ(2, two.GetQuestionCount());
}

TEST(QuotaStoredForm, NestingDeeperThanTheLimitIsRefused)
{
    // Each level is one question with one response, and the next question hangs under that
    // response. The first hangs under the root, token 0.
    auto chain = [](int nLevels) {
        CQuota quota;
        int nParent = 0;
        for (int i = 0; i < nLevels; ++i) {
            const int nQuestion = quota.AddQuestion(nParent, Question(i + 1));
            nParent = quota.AddResponse(nQuestion, Response(1), false);
        }
        return quota;
    };
    const std::vector<BYTE> arrOk = Stored(chain(32));
    CQuota read;
    EXPECT_TRUE(read.ReadUpdateTree(arrOk.data(), arrOk.size()));
    // Building and storing 33 levels works; it is reading that sets the limit at 32.
    const std::vector<BYTE> arrDeep = Stored(chain(33));
    EXPECT_FALSE(read.ReadUpdateTree(arrDeep.data(), arrDeep.size()));
}

}  // namespace

namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& strText, const std::string& strPart)
{
    size_t nCount = 0;
    for (size_t n = strText.find(strPart); n != std::string::npos; n = strText.find(strPart, n + 1)) ++nCount;
    return nCount;
}

TEST(QuotaXml, NodesWithTheirFiguresAndTheAgentsOwnAllocationsOfTheKind)
{
    CQuota quota = SampleQuota();
    // The first question added to the sample holds token 1. Its new shortcut has the characters
    // that XML must escape.
    quota.FindQuestion(1)->SetQuestionShortcut(CString(u"a<b & \"c\""));
    CString strXml;
    ASSERT_TRUE(quota.ToXML(strXml, 1, 5));
    const std::string str = strXml.ToUtf8();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix check.
    EXPECT_EQ(str.rfind("<Quota AllocationType=\"1\" AgentId=\"5\" Revision=\"7\" SingleTarget=\"0\" ShowInClient=\"1\"", 0), 0u) << str;
    EXPECT_EQ(Count(str, "<Question "), 3u);
    EXPECT_EQ(Count(str, "</Question>"), 3u);
    // Six opening tags: male, the group, its codes 2 and 3, the numeric range, and code 4 under
    // the nested question. The blank in the pattern leaves closing tags out.
    EXPECT_EQ(Count(str, "<Response "), 6u);
    EXPECT_EQ(Count(str, "</Response>"), 6u);
    EXPECT_NE(str.find("Shortcut=\"a&lt;b &amp; &quot;c&quot;\""), std::string::npos) << "texts are escaped";
    EXPECT_NE(str.find("Caption=\"male \u00e9\U0001F600\""), std::string::npos);
    // A group has no code of its own and is written with the smallest 32-bit number.
    EXPECT_NE(str.find("Kind=\"1\" Code=\"-2147483648\" Caption=\"\" Name=\"others\""), std::string::npos);
    EXPECT_NE(str.find("RangeMin=\"18.5\" RangeMax=\"-0\""), std::string::npos);
    // Agent 5 has an allocation on the male response only; agent 12's on the root is not this agent's.
    EXPECT_EQ(Count(str, "<Allocation "), 1u);
    EXPECT_NE(str.find("<Allocation MinimumIsPercentage=\"0\" MinimumTargetCount=\"1\""), std::string::npos);
    // The nested question lies inside the male response.
    EXPECT_LT(str.find("Caption=\"male"), str.find("Code=\"13\""));
    // No response has been closed before question 13 opens, and male is the first one opened, so
    // the question must lie inside it.
    EXPECT_LT(str.find("Code=\"13\""), str.find("</Response>"));

    ASSERT_TRUE(quota.ToXML(strXml, 1, 12));
    EXPECT_EQ(Count(strXml.ToUtf8(), "<Allocation "), 1u) << "agent 12's root allocation";
    ASSERT_TRUE(quota.ToXML(strXml, 2, -3));
    EXPECT_EQ(Count(strXml.ToUtf8(), "<Allocation "), 0u) << "an agent listed without an allocation has none";
    // Kind 3 does not exist. The call fails and must leave the output text as it was.
    strXml = u"unchanged";
    EXPECT_FALSE(quota.ToXML(strXml, 3, 5));
    EXPECT_EQ(strXml, CString(u"unchanged"));
}

}  // namespace

TEST(QuotaLookups, ResponsesForValuesAndSubQuestions)
{
    CQuota quota = SampleQuota();
    const CQuotaQuestion* pGender = quota.GetQuestion(0);
    const CQuotaQuestion* pAge = quota.GetQuestion(1);
    const CQuotaResponse* pMale = pGender->GetResponse(0);
    const CQuotaResponse* pGroup = pGender->GetResponse(1);
    // The second range is the one the sample's numeric response covers, negative zero included.
    // The first has no response.
    const CQuotaRanges ranges = {{0, 18.5}, {18.5, -0.0}};

    // Closed: by code, through groups, never a group itself.
    EXPECT_EQ(pMale, pGender->GetResponseForValue(1, ranges));
    EXPECT_EQ(pGroup->GetResponse(1), pGender->GetResponseForValue(3, ranges));
    EXPECT_EQ(nullptr, pGender->GetResponseForValue(QUOTA_RESPONSE_GROUP_CODE, ranges));
    // The value lookup passes through groups but stops at nested questions, whose codes have a
    // meaning of their own.
    EXPECT_EQ(nullptr, pGender->GetResponseForValue(4, ranges)) << "code 4 sits under a nested question";
    // Numeric: index 0 none, k the response over ranges[k - 1].
    EXPECT_EQ(nullptr, pAge->GetResponseForValue(0, ranges));
    EXPECT_EQ(nullptr, pAge->GetResponseForValue(1, ranges)) << "no response over the first range";
    // Index 2 stands for ranges[1], from 18.5 to -0.0, which is the response's own range.
    EXPECT_EQ(pAge->GetResponse(0), pAge->GetResponseForValue(2, ranges));
    EXPECT_EQ(nullptr, pAge->GetResponseForValue(3, ranges));
    EXPECT_EQ(nullptr, pAge->GetResponseForValue(-1, ranges));

    const CQuotaQuestion* pRegion = pMale->GetQuestion(0);
    // The search begins with the question itself, so its own token is found even without going
    // deeper.
    EXPECT_EQ(pGender, pGender->FindSubQuestion(pGender->GetToken(), false));
    EXPECT_EQ(nullptr, pGender->FindSubQuestion(pRegion->GetToken(), false));
    EXPECT_EQ(pRegion, pGender->FindSubQuestion(pRegion->GetToken(), true));
    EXPECT_EQ(nullptr, pAge->FindSubQuestion(pRegion->GetToken(), true));
    EXPECT_EQ(nullptr, pGender->FindSubQuestion(pMale->GetToken(), true)) << "a response's token";
}

TEST(QuotaLookups, RangesAgentsCountsAndTheWalk)
{
    CQuota quota = SampleQuota();
    // Starts with an entry for 99 that has to be gone afterwards.
    CQuotaRangeMap mapRanges = {{99, {}}};
    quota.GetNumericRanges(mapRanges);
    EXPECT_EQ((CQuotaRangeMap{{12, {{18.5, -0.0}}}}), mapRanges) << "numeric questions only, the map replaced";

    quota.SetAllocationForWebAgent(9, Allocation(1, 2, 3));
    quota.SetAllocationForWebAgent(4, Allocation(1, 2, 3));
    std::vector<LONG> arrAgents = {77};
    quota.GetWebAllocationAgents(arrAgents);
    // Sorted by agent number, with 77 from before the call gone. Agent -3 is listed although its
    // allocation is null.
    EXPECT_EQ((std::vector<LONG>{-3, 4, 9}), arrAgents);
    // The reset also meets the null entry of agent -3 and has to pass over it.
    quota.ResetAllocationCountsForWeb();
    EXPECT_EQ(0, quota.GetAllocationForWebAgent(9, false)->GetCompletedCount());
    EXPECT_EQ(0, quota.GetAllocationForWebAgent(9, false)->GetIncompletedCount());
    EXPECT_EQ(1, quota.GetAllocationForWebAgent(9, false)->GetMinimumTargetCount()) << "targets stay";
    EXPECT_EQ(3, quota.GetAllocationForFexaAgent(12, false)->GetCompletedCount()) << "the other kind stays";
    quota.ResetAllocationCountsForFexa();
    EXPECT_EQ(0, quota.GetAllocationForFexaAgent(12, false)->GetIncompletedCount());

    CQuotaResponse* pMale = quota.GetQuestion(0)->GetResponse(0);
    pMale->SetAppointmentInQuotaCount(2);
    pMale->SetRunningCount(5);
    // The sample's reserved count of 1 is not part of the sum, which would otherwise be 20.
    EXPECT_EQ(19, pMale->GetObservedCount(false)) << "17 completed and 2 appointments in quota";
    EXPECT_EQ(24, pMale->GetObservedCount(true));
    pMale->SetCompletedCount(INT_MAX);
    // INT_MAX plus 2 and 5 does not fit, so the sum is held at INT_MAX instead of turning
    // negative.
    EXPECT_EQ(INT_MAX, pMale->GetObservedCount(true)) << "held at the bound";
    quota.SetCompletedCount(10);
    quota.SetAppointmentInQuotaCount(1);
    // 10 completed, 1 appointment and 2 running make 13. The flag stored in the tree decides about
    // the running ones, where a response takes it as an argument.
    EXPECT_EQ(13, quota.GetObservedCount()) << "the tree includes running ones (2)";
    quota.SetIncludeRunning(false);
    EXPECT_EQ(11, quota.GetObservedCount());

    quota.SetMaximumTargetCount(150);
    EXPECT_EQ(150, quota.GetMaximumTargetCount(true));
    quota.SetSingleTarget(true);
    EXPECT_EQ(100, quota.GetMaximumTargetCount(true)) << "a single target is the minimum";
    EXPECT_EQ(150, quota.GetMaximumTargetCount(false));
    // Without an argument the single-target rule is left aside, as with false.
    EXPECT_EQ(150, quota.GetMaximumTargetCount());

    // Per question each response, then its sub-responses, then the questions nested under it.
    std::vector<LONG> arrCodes;
    quota.ForEachResponse([&](CQuotaResponse& response) { arrCodes.push_back(response.GetCodeResponse()); });
    // Male comes first, then code 4 from the question nested under it, then the group with 2 and
    // 3, and last the numeric question's code 1.
    EXPECT_EQ((std::vector<LONG>{1, 4, QUOTA_RESPONSE_GROUP_CODE, 2, 3, 1}), arrCodes);
}
