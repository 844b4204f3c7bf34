// The server side of a survey's quota: what the survey's state answers to the quota engine, the quota
// runtime and category source the contact lists reach, and the check of a delivered contact against the
// quota, over a loaded survey with a questionnaire and a quota tree of one closed question.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/taskfield.h"
#include "platform/synch.h"
#include "server/lists/listcategorysource.h"
#include "server/lists/listquota.h"
#include "server/lists/listsurveyavailability.h"
#include "server/surveys/surveyquotaruntime.h"
#include "server/surveys/surveytaskstate.h"
#include "server/tests/quotatree.h"
#include "testsupport/logcapture.h"
#include "testsupport/samplequestionnaire.h"
#include "tevcmn/guid.h"
#include "tevcmn/quota.h"

namespace {

// Several tests use kServedSurvey + 1 as the id of a survey that does not exist, so no test may
// add a survey under it.
constexpr LONG kServedSurvey = 41;
constexpr LONG kServedList = 6;

CContactCategory ServedBytes(std::vector<BYTE> arrBytes)
{
    CContactCategory category;
    category.SetBytes(arrBytes);
    return category;
}

// Keeps its own copy of each mapping it is handed, in order of arrival, so that a test can count
// the entries and compare them later.
class CRecordingCategoryStore : public IQuotaCategoryStore {
public:
    struct SEntry {
        LONG nSurveyId;
        CContactCategory category;
        std::vector<int> arrTokens;
    };
    void QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& arrTokens) override
    {
        m_arrEntries.push_back({nSurveyId, category, arrTokens});
    }
    std::vector<SEntry> m_arrEntries;
};

// Each test starts with survey 41 registered, its questionnaire set and a quota of three responses
// whose definition is built. The survey, its state, the lists and the category store are reached
// through global tables and pointers, so whatever SetUp installs has to be taken back in TearDown
// or it would leak into the next test.
class QuotaServing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Goes in before the survey is added, because the lookup of the survey's state a few lines
        // down expects the added survey to have one.
        surveystate::InstallStateFactory();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kServedSurvey);
        pSurvey->SetName(u"Served survey");
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pSurvey = CSurveyTask::GetObject(kServedSurvey);
        m_pState = CSurveyTaskState::Find(kServedSurvey);
        ASSERT_TRUE(m_pState);
        m_pState->SetQuestionnaire(sample::Make());

        // Each response may have two interviews.
        m_pQuota = quotatree::SingleQuestionQuota(kServedSurvey, 0, 2, m_arrTokens);
        ASSERT_TRUE(m_pSurvey->SetQuota(m_pQuota));
        // Until this call the quota has a question but no definition, and its category length is
        // not known. Category() and Wrong() both size their bytes by that length, hence the check
        // that follows.
        quotatree::BuildDefinition(*m_pQuota);
        ASSERT_GT(m_pQuota->GetCategoryLength(), 0);
        surveyquota::InstallCategoryStore(&m_store);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture is destroyed.
        surveyquota::InstallCategoryStore(nullptr);
        // The fixture's own references go first, then the lists that target the survey, then the
        // surveys and tasks. The state factory is removed last, once no survey is left.
        m_pQuota.reset();
        m_pState.reset();
        m_pSurvey.reset();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
    }

    // The position is 1-based while Response() and m_arrTokens count from 0: Category(1) belongs
    // to Response(0) and m_arrTokens[0].
    CContactCategory Category(LONG nPosition) const { return quotatree::Answer(*m_pQuota, nPosition); }
    // One byte longer than the quota's categories.
    CContactCategory Wrong() const { return ServedBytes(std::vector<BYTE>(static_cast<size_t>(m_pQuota->GetCategoryLength()) + 1, 1)); }
    // Dereferences the lookup without a check, so it is only for indexes 0 to 2 and while m_pQuota
    // still holds the tree made in SetUp.
    CQuotaResponse& Response(size_t nIndex) const { return *m_pQuota->FindResponse(m_arrTokens[nIndex]); }

    CMemoryAppLog m_log{5};
    CRecordingCategoryStore m_store;
    std::shared_ptr<const CSurveyTask> m_pSurvey;
    std::shared_ptr<CSurveyTaskState> m_pState;
    std::shared_ptr<CQuotaQel> m_pQuota;
    std::vector<int> m_arrTokens;
};

TEST_F(QuotaServing, AnInvalidCategoryIsLoggedAsAnErrorAndNoRecalculationIsReportedStarted)
{
    // A single byte is enough: the log line shows the category's bytes as hexadecimal, here 0xAB.
    const CContactCategory wrong = ServedBytes({0xAB});
    // Interview ids -1 and 0 both stand for no interview and leave the line without the ending; 7
    // adds "on interview 7".
    const struct {
        LONG nInterviewId;
        const char16_t* pszLine;
    } cases[] = {
        {-1, u"Caller : Encountered an invalid quota category 0xAB for survey 41"},
        {0, u"Caller : Encountered an invalid quota category 0xAB for survey 41"},
        {7, u"Caller : Encountered an invalid quota category 0xAB for survey 41 on interview 7"},
    };
    for (const auto& c : cases) {
        const size_t nBefore = m_log.Lines().size();
        // Starts as true so that the check below proves the call cleared it, not merely left it
        // alone.
        bool bStarted = true;
        m_pSurvey->ReportInvalidQuotaCategory(u"Caller", wrong, c.nInterviewId, &bStarted);
        EXPECT_FALSE(bStarted) << c.nInterviewId;
        const auto lines = m_log.Lines();
        ASSERT_EQ(nBefore + 1, lines.size()) << c.nInterviewId;
        // Only the end of the logged line is compared, cut to the length of the expected text, so
        // anything the log puts before it does not matter.
        EXPECT_EQ(CString(c.pszLine), lines.back().second.Right(static_cast<int>(std::char_traits<char16_t>::length(c.pszLine))))
            << c.nInterviewId;
        EXPECT_EQ(LOG_LEVEL_ERROR, lines.back().first) << c.nInterviewId;
    }
    // Without an out flag it is reported all the same.
    m_pSurvey->ReportInvalidQuotaCategory(u"Caller", wrong, -1, nullptr);
    // Three lines from the table and one from the call without a flag.
    EXPECT_EQ(4u, m_log.CountContaining(u"Encountered an invalid quota category 0xAB"));
}

TEST_F(QuotaServing, ANewCategoryIsRegisteredOnceWithItsTokensAndHandedToTheStore)
{
    const CContactCategory second = Category(2);
    std::unique_ptr<CQuotaImpact> pImpact;
    // Asked twice on purpose: the first call registers the category and the second finds it known,
    // so the store must still hold a single entry afterwards.
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", second, pImpact, true));
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", second, pImpact, true));
    std::vector<int> arrTokens;
    ASSERT_TRUE(m_pState->GetRegisteredQuotaCategory(second, arrTokens));
    // Position 2 is the second response, so its token, at index 1, has to be among those
    // registered. The list may hold others too, which is why it is searched and not compared as a
    // whole.
    EXPECT_NE(arrTokens.end(), std::find(arrTokens.begin(), arrTokens.end(), m_arrTokens[1]));
    ASSERT_EQ(1u, m_store.m_arrEntries.size());
    EXPECT_EQ(kServedSurvey, m_store.m_arrEntries[0].nSurveyId);
    EXPECT_EQ(second, m_store.m_arrEntries[0].category);
    EXPECT_EQ(arrTokens, m_store.m_arrEntries[0].arrTokens);
    // A known category changes nothing, whatever its tokens now.
    m_pSurvey->RegisterQuotaCategory(second, {99});
    EXPECT_EQ(1u, m_store.m_arrEntries.size());
    ASSERT_TRUE(m_pState->GetRegisteredQuotaCategory(second, arrTokens));
    // The tokens of the first registration stay; the {99} passed just before must not replace
    // them.
    EXPECT_NE(std::vector<int>{99}, arrTokens);
    // Nothing has asked for the impact of the third response, so it was never registered.
    EXPECT_FALSE(m_pState->GetRegisteredQuotaCategory(Category(3), arrTokens));
}

TEST_F(QuotaServing, AWebInterviewsFirstAddCountsAtOnceAsANewRunningInterview)
{
    GUID guid = GUID_NULL;
    // One field set is enough to tell this interview's GUID from GUID_NULL.
    guid.Data1 = 0x4141;
    const CContactCategory first = Category(1);
    // The empty string and null pointer are passed in the remove below as well, so the two calls
    // differ in the request alone.
    m_pQuota->UpdateCategoryForRunningWebInterview(guid, first, CQuotaQel::REQUEST_ADD, CString(), nullptr);
    // A new interview keeps no stored category to return to.
    CContactCategory stored;
    ASSERT_TRUE(m_pQuota->GetRunningWebInterviewCategory(guid, stored));
    EXPECT_TRUE(stored.IsEmpty());
    EXPECT_EQ(1, Response(0).GetRunningCount());
    // As a new interview its stored data left no incompleted count behind.
    EXPECT_EQ(0, Response(0).GetIncompletedCount());
    // Nothing is left pending: the remove takes the count back at once.
    m_pQuota->UpdateCategoryForRunningWebInterview(guid, first, CQuotaQel::REQUEST_REMOVE, CString(), nullptr);
    EXPECT_EQ(0, Response(0).GetRunningCount());
    // Besides taking back the count, the remove drops the interview itself, so its GUID is no
    // longer found.
    EXPECT_FALSE(m_pQuota->GetRunningWebInterviewCategory(guid, stored));
}

TEST_F(QuotaServing, TheCompletedStateFollowsTheEngineAtOnce)
{
    // Each pass first sets the opposite state, so the check can succeed only if PostCompletedState
    // really changed it, in both directions.
    for (const bool bCompleted : {true, false}) {
        m_pState->SetCompleted(!bCompleted);
        m_pSurvey->PostCompletedState(bCompleted);
        EXPECT_EQ(bCompleted, m_pState->IsCompleted());
    }
    // A completed interview taken back from a full response makes the survey not completed.
    ASSERT_TRUE(m_pQuota->UpdateCategoryCounts(Category(1), 0, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0));
    // The update before this brought response 1 to 2 completed, its maximum. The flag is set by
    // hand so that the next update, which takes the count from 2 down to 1, is what has to clear
    // it.
    m_pState->SetCompleted(true);
    ASSERT_TRUE(m_pQuota->UpdateCategoryCounts(Category(1), 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(m_pState->IsCompleted());
}

TEST_F(QuotaServing, TheQuotaRuntimeAnswersFromTheSurveysQuota)
{
    ISurveyQuotaRuntime& runtime = surveyquota::GetQuotaRuntime();
    EXPECT_EQ(m_pQuota->GetVersion(), runtime.GetQuotaVersion(kServedSurvey));
    // A survey that is not loaded answers -1, which callers can tell from a real version.
    EXPECT_EQ(-1, runtime.GetQuotaVersion(kServedSurvey + 1));
    EXPECT_TRUE(runtime.HasCategoryLength(kServedSurvey, Category(1)));
    EXPECT_FALSE(runtime.HasCategoryLength(kServedSurvey, Wrong()));
    EXPECT_FALSE(runtime.HasCategoryLength(kServedSurvey + 1, Category(1)));

    std::set<int> tokens;
    ASSERT_TRUE(runtime.GetCategoryImpact(kServedSurvey, Category(3), tokens));
    // The impact of the third response names that response's token and not the first one's. Token
    // 0, under which the availability details keep the total over all categories, is not reported
    // either.
    EXPECT_EQ(1u, tokens.count(m_arrTokens[2]));
    EXPECT_EQ(0u, tokens.count(m_arrTokens[0]));
    EXPECT_EQ(0u, tokens.count(0));
    tokens.clear();
    // Both kinds of bad input are refused: a category one byte too long for a known survey, and a
    // good category for an unknown survey.
    EXPECT_FALSE(runtime.GetCategoryImpact(kServedSurvey, Wrong(), tokens));
    EXPECT_FALSE(runtime.GetCategoryImpact(kServedSurvey + 1, Category(3), tokens));

    // The state starts usable; a load or recalculation resets it until the lists' counts are in.
    EXPECT_TRUE(m_pState->IsQuotaUsable());
    // Reset by hand to stand in for a load or recalculation, so that the runtime call below has
    // something to change.
    m_pState->SetQuotaUsable(false);
    EXPECT_FALSE(m_pState->IsQuotaUsable());
    runtime.SetQuotaUsable(kServedSurvey);
    EXPECT_TRUE(m_pState->IsQuotaUsable());
}

TEST_F(QuotaServing, AppointmentCountsReplaceTheQuotasEarlierOnes)
{
    ISurveyQuotaRuntime& runtime = surveyquota::GetQuotaRuntime();
    // Each category carries a pair: its appointments, then those of them in quota. The quota's
    // totals are the sums, 3 + 1 = 4 and 2 + 0 = 2.
    runtime.SetAppointmentCounts(kServedSurvey, {{Category(1), {3, 2}}, {Category(2), {1, 0}}});
    EXPECT_EQ(4, m_pQuota->GetAppointmentCount());
    EXPECT_EQ(2, m_pQuota->GetAppointmentInQuotaCount());
    EXPECT_EQ(3, Response(0).GetAppointmentCount());
    EXPECT_EQ(2, Response(0).GetAppointmentInQuotaCount());
    EXPECT_EQ(1, Response(1).GetAppointmentCount());

    // Category 1 is missing from this second set, so response 1 has to fall back to 0. The total
    // becomes 5 and not 9, because the new counts replace the old ones and are not added to them.
    runtime.SetAppointmentCounts(kServedSurvey, {{Category(2), {5, 5}}});
    EXPECT_EQ(5, m_pQuota->GetAppointmentCount());
    EXPECT_EQ(5, m_pQuota->GetAppointmentInQuotaCount());
    EXPECT_EQ(0, Response(0).GetAppointmentCount());
    EXPECT_EQ(0, Response(0).GetAppointmentInQuotaCount());
    EXPECT_EQ(5, Response(1).GetAppointmentCount());
    // Other counts stay as they were.
    EXPECT_EQ(0, Response(1).GetCompletedCount());
}

TEST_F(QuotaServing, AvailableCountsAreResetUnderTheQuotaLockWithCountingSwitchedOn)
{
    ISurveyQuotaRuntime& runtime = surveyquota::GetQuotaRuntime();
    // Counting is on while the 5 available contacts are entered and then off again before the
    // reset, so the valid flag checked at the end can only come from ResetAvailableCounts.
    m_pQuota->SetCountingAvailable(true);
    ASSERT_TRUE(m_pQuota->UpdateCategoryCounts(Category(1), 0, -1, 0, 0, 0, 0, 0, 0, 4, 1, 5));
    ASSERT_EQ(5, Response(0).GetAvailableCount());
    m_pQuota->SetCountingAvailable(false);
    ASSERT_TRUE(runtime.ResetAvailableCounts(kServedSurvey));
    EXPECT_EQ(0, Response(0).GetAvailableCount());
    EXPECT_EQ(0, Response(0).GetAvailableForTelephonyCount());
    EXPECT_EQ(0, m_pQuota->GetAvailableCount());
    EXPECT_TRUE(m_pQuota->IsAvailableCountsValid());
    EXPECT_FALSE(runtime.ResetAvailableCounts(kServedSurvey + 1));
}

TEST_F(QuotaServing, ReadsRunUnderTheSurveysRootAndQuotaLocks)
{
    // Set inside the callback, as the expectations in there would pass unnoticed if it were never
    // run.
    bool bRan = false;
    EXPECT_TRUE(surveyquota::GetQuotaRuntime().WithQuotaRead(kServedSurvey, [&] {
        bRan = true;
        EXPECT_TRUE(m_pSurvey->GetSurveyLock().IsHeldByCurrentThread());
        EXPECT_TRUE(m_pSurvey->GetQuotaLock().IsHeldByCurrentThread());
    }));
    EXPECT_TRUE(bRan);
    // The lock belongs to the call, not to the caller: it is free again as soon as WithQuotaRead
    // returns.
    EXPECT_FALSE(m_pSurvey->GetQuotaLock().IsHeldByCurrentThread());
    // For an unknown survey the callback must not run at all, so reaching it is itself a failure.
    EXPECT_FALSE(surveyquota::GetQuotaRuntime().WithQuotaRead(kServedSurvey + 1, [&] { ADD_FAILURE(); }));
}

TEST_F(QuotaServing, TheCategorySourceGivesTheSurveysInputsAndRefusesWhatThisBuildCannotRead)
{
    auto pFields = std::make_shared<CTaskFieldArray>();
    auto pField = std::make_shared<CTaskField>();
    pField->m_strName = u"Age";
    pField->m_nFieldType = 1;
    pFields->Add(pField);
    // The fields are attached to the survey's state, and the source has to pass them on as name
    // and type, checked below with "Age" and 1.
    m_pState->SetFields(pFields);

    IListCategorySource& source = surveyquota::GetCategorySource();
    bool bCalled = false;
    EXPECT_TRUE(source.WithSurvey(kServedSurvey, [&](const IListCategorySource::SSurvey& survey) {
        bCalled = true;
        EXPECT_TRUE(m_pSurvey->GetSurveyLock().IsHeldByCurrentThread());
        EXPECT_TRUE(m_pSurvey->GetQuotaLock().IsHeldByCurrentThread());
        EXPECT_NE(nullptr, survey.pQuestionnaire);
        // Compares addresses: the callback sees the quota's own definition, not a copy. It is
        // valid under the locks checked above, so a callback should not keep the pointer.
        EXPECT_EQ(&m_pQuota->GetCategoryDefinition(), survey.pQuotaDefinition);
        EXPECT_EQ(nullptr, survey.pSkillDefinition);
        EXPECT_EQ(1u, survey.arrFields.size());
        // EXPECT_EQ does not stop the test on failure, so the size is tested again before element
        // 0 is read.
        if (!survey.arrFields.empty()) {
            EXPECT_EQ(CString(u"Age"), survey.arrFields[0].strName);
            EXPECT_EQ(1, survey.arrFields[0].nType);
        }
        return true;
    }));
    // The function's own answer is the answer.
    EXPECT_FALSE(source.WithSurvey(kServedSurvey, [](const IListCategorySource::SSurvey&) { return false; }));
    EXPECT_TRUE(bCalled);

    std::set<int> tokens;
    EXPECT_TRUE(source.GetCategoryImpact(kServedSurvey, Category(2), tokens));
    EXPECT_EQ(1u, tokens.count(m_arrTokens[1]));
    std::map<LONG, CContactCategory> categories;
    // Refused even for the loaded survey, so callers have to cope without interview categories
    // here.
    EXPECT_FALSE(source.GetInterviewCategories(kServedSurvey, 1, 100, categories));

    // Without a questionnaire nothing is handed on.
    m_pState->SetQuestionnaire(nullptr);
    EXPECT_FALSE(source.WithSurvey(kServedSurvey, [](const IListCategorySource::SSurvey&) {
        ADD_FAILURE();
        return true;
    }));
    EXPECT_FALSE(source.WithSurvey(kServedSurvey + 1, [](const IListCategorySource::SSurvey&) { return true; }));
}

TEST_F(QuotaServing, AvailabilityDetailsCountEachCategoryInItsResponsesToken)
{
    // AddCounts takes no runtime as a parameter; the one installed here lets it turn each category
    // into the tokens it touches.
    InstallSurveyQuotaRuntime(&surveyquota::GetQuotaRuntime());
    std::map<int, listsurveyavailability::CAvailabilityMap> perResult;
    CContactListTypes::AvailabilitySize size;
    // One size object serves both entries and is changed in between: 4 contacts go to the first
    // response and 3 to the third.
    size.nAvailableNowOrLater = 4;
    perResult[2][Category(1)] = size;
    size.nAvailableNowOrLater = 3;
    perResult[2][Category(3)] = size;
    listsurveyavailability::CDetailsMap details;
    listsurveyavailability::AddCounts(kServedSurvey, kServedList, CString(u"Served survey"), perResult, details);
    // Taken out before the first ASSERT, which would leave the test on failure and keep the
    // runtime installed for others.
    InstallSurveyQuotaRuntime(nullptr);
    // One entry for token 0 with the total 4 + 3 = 7, and one for each of the two responses used.
    // The second response had no contacts and gets no entry, not even a zero.
    ASSERT_EQ(3u, details.size());
    EXPECT_EQ(7, details.at(0).Get(CQuotaTokenAvailabilityDetails::AVAILABLE));
    EXPECT_EQ(4, details.at(m_arrTokens[0]).Get(CQuotaTokenAvailabilityDetails::AVAILABLE));
    EXPECT_EQ(3, details.at(m_arrTokens[2]).Get(CQuotaTokenAvailabilityDetails::AVAILABLE));
    EXPECT_EQ(0u, details.count(m_arrTokens[1]));
}

// A delivered appointment of response 1 (maximum 2), with its own running count among those given.
TEST_F(QuotaServing, ADeliveredContactIsOverQuotaOnlyWhenItsCategoryIsFullWithoutItsOwnShare)
{
    auto pList = std::make_shared<CContactList>(kServedList);
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(kServedSurvey);
    auto pSettings = std::make_shared<CAppointmentSettings>();
    // The contact below has importance 2, one under this limit, so the quota check applies to it;
    // importance 3 reaches the limit and passes.
    pSettings->SetIgnoreQuotaImportanceMin(3);
    pList->SetOverrideTargetAppointmentsettings(true);
    pList->SetAppointmentSettings(pSettings);
    ASSERT_TRUE(CContactList::Add(pList, true));
    const std::shared_ptr<const CContactList> pListed = CContactList::GetObject(kServedList);
    CContact contact;
    contact.SetQuotaCategory(Category(1));
    contact.SetAppointmentImportance(2);

    // The contact's own running interview is not counted against it. With 1 completed and 1
    // running that leaves 1 of 2, so it is kept; 2 and 1 leaves 2, and 1 and 2 leaves 1 + 1 = 2,
    // both full. With 3 completed the response is over its maximum whatever runs.
    const struct {
        LONG nCompleted;
        LONG nRunning;
        listquota::CheckResult eResult;
    } cases[] = {
        {0, 1, listquota::CheckResult::Keep},
        {1, 1, listquota::CheckResult::Keep},
        {2, 1, listquota::CheckResult::OverQuota},
        {1, 2, listquota::CheckResult::OverQuota},
        {3, 0, listquota::CheckResult::OverQuota},
    };
    for (const auto& c : cases) {
        // The counts are set directly on the response and the quota, not through
        // UpdateCategoryCounts, so impacts cached under the previous pass's counts are dropped
        // first.
        m_pQuota->ClearImpactCache(false);
        Response(0).SetCompletedCount(c.nCompleted);
        Response(0).SetRunningCount(c.nRunning);
        m_pQuota->SetCompletedCount(c.nCompleted);
        m_pQuota->SetRunningCount(c.nRunning);
        EXPECT_EQ(c.eResult, listquota::CheckDeliveredContact(*pListed, contact, {}, u"Check")) << c.nCompleted << "/" << c.nRunning;
        // A category the attempt asked for always passes.
        EXPECT_EQ(listquota::CheckResult::Keep, listquota::CheckDeliveredContact(*pListed, contact, {Category(1)}, u"Check"));
    }

    // An appointment important enough passes the full category; a category of the wrong length is invalid.
    contact.SetAppointmentImportance(3);
    // The counts are still those of the last table row, 3 completed, so only the importance can
    // let the contact through.
    EXPECT_EQ(listquota::CheckResult::Keep, listquota::CheckDeliveredContact(*pListed, contact, {}, u"Check"));
    contact.SetAppointmentImportance(2);
    // Shows that the category is still full, so the different result that follows comes from the
    // category's length alone.
    EXPECT_EQ(listquota::CheckResult::OverQuota, listquota::CheckDeliveredContact(*pListed, contact, {}, u"Check"));
    contact.SetQuotaCategory(Wrong());
    EXPECT_EQ(listquota::CheckResult::InvalidCategory, listquota::CheckDeliveredContact(*pListed, contact, {}, u"Check"));
}

TEST_F(QuotaServing, QuotaCategoryLengthIsUnknownUntilTheDefinitionIsBuilt)
{
    EXPECT_EQ(m_pQuota->GetCategoryLength(), listquota::QuotaCategoryLength(*m_pSurvey));
    // A tree with questions whose definition is still empty.
    auto pUnbuilt = std::make_shared<CQuotaQel>(kServedSurvey);
    auto pQuestion = std::make_unique<CQuotaQuestion>();
    pQuestion->SetCodeQuestion(sample::SINGLE);
    pUnbuilt->AddQuestion(0, std::move(pQuestion));
    ASSERT_TRUE(m_pSurvey->SetQuota(pUnbuilt));
    // Unknown is -1 and not 0, because 0 is a real length: that of a quota without questions,
    // checked next.
    EXPECT_EQ(-1, listquota::QuotaCategoryLength(*m_pSurvey));
    // A quota without questions has the empty category.
    ASSERT_TRUE(m_pSurvey->SetQuota(std::make_shared<CQuotaQel>(kServedSurvey)));
    EXPECT_EQ(0, listquota::QuotaCategoryLength(*m_pSurvey));
}

// Another thread holds the survey's quota as writer: what needs the survey's locks gives up after the
// lock time-outs and touches nothing.
using QuotaServingLocks = QuotaServing;

TEST_F(QuotaServingLocks, WhatNeedsTheSurveysLocksGivesUpWhileAnotherThreadHoldsTheQuota)
{
    // The settings are shared by the whole program, so both values are kept here and put back at
    // the end. The short time-outs in between make the refused calls return quickly.
    const LONG nWait = CSettings::GetWaitTimeout();
    const LONG nObjectLock = CSettings::GetObjectLockTimeout();
    CSettings::SetInt(GS_NON_CRITICAL_LOCK_TIME_OUT, 20);
    CSettings::SetInt(GS_CRITICAL_LOCK_TIME_OUT, 20);
    m_pQuota->SetAppointmentCount(7);
    m_pQuota->SetCountingAvailable(false);

    // Neither event is set at the start. The holder sets held once it owns the lock, and the test
    // sets release to let it go.
    CEvent held(FALSE, TRUE), release(FALSE, TRUE);
    std::thread holder([&] {
        // The guard lives as long as the thread's function, so the lock is given up when release
        // is set and the function returns.
        CWriteLockGuard lock(m_pSurvey->GetQuotaLock());
        held.SetEvent();
        release.Lock();
    });
    // Without this wait the calls below could run before the thread owns the lock and would then
    // succeed.
    ASSERT_TRUE(held.Lock(10000));
    ISurveyQuotaRuntime& runtime = surveyquota::GetQuotaRuntime();
    EXPECT_FALSE(runtime.ResetAvailableCounts(kServedSurvey));
    EXPECT_FALSE(runtime.WithQuotaRead(kServedSurvey, [] { ADD_FAILURE(); }));
    EXPECT_FALSE(surveyquota::GetCategorySource().WithSurvey(kServedSurvey, [](const IListCategorySource::SSurvey&) {
        ADD_FAILURE();
        return true;
    }));
    // Returns nothing, so its giving up shows only later, in the appointment count that is still
    // 7.
    runtime.SetAppointmentCounts(kServedSurvey, {{Category(1), {1, 1}}});
    // The survey's root lock is free again for the holder's readers.
    EXPECT_FALSE(m_pSurvey->GetSurveyLock().IsHeldByCurrentThread());
    // Has to come before the join: the thread waits for this event and would otherwise never end.
    release.SetEvent();
    holder.join();
    // Read after the join, when no other thread holds the quota.
    EXPECT_EQ(7, m_pQuota->GetAppointmentCount());
    // Counting was switched off before the thread started, and a successful reset would have made
    // the counts valid, so false proves that the reset did nothing.
    EXPECT_FALSE(m_pQuota->IsAvailableCountsValid());

    CSettings::SetInt(GS_NON_CRITICAL_LOCK_TIME_OUT, nWait);
    CSettings::SetInt(GS_CRITICAL_LOCK_TIME_OUT, nObjectLock);
}

}  // namespace
