// The quota engine on 1,000 categories (three closed questions of ten responses each, every category
// answering all three).
// - Next best: p50 and p99 of one ranking of a list's 1,000 categories for one agent (its skill check
//   included) through CQuotaQel::GetNextBestCategories, beside a straightforward scan in the same run on
//   the same counts that recomputes every reached share, first-priority test and token distance per call.
//   An interview completes in a random category between two rankings. Both must choose the same
//   categories on fresh caches (mismatches, must be 0).
// - Counts: 1,000,000 UpdateCategoryCounts over random categories, beside a straightforward update that
//   computes each category's impact afresh (on 100,000 updates), then the check that the counts are exact:
//   every token's completed count equals the sum of the visible shares of the updates (inexact, must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "model/agents/agent.h"
#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/surveytaskstate.h"
#include "model/tasks/task.h"
#include "model/tests/quotaquestionnairedouble.h"

namespace {

// Builds one survey with its skill, agent, questionnaire and quota in process-wide registries,
// then times two operations of the quota engine on it. The ranking benchmark runs the engine and a
// plain scan in turn over one category table, and completes an interview after each pair so that
// the shares move. The update benchmark sends a sequence of categories drawn beforehand through
// the engine, replays its start by hand on a second quota object, and finally sums the impacts to
// check the engine's counts. Each benchmark owns its own world, whose destructor empties the
// registries for the next one.
constexpr LONG kBenchSurvey = 77;
constexpr LONG kBenchAgent = 501;
constexpr LONG kBenchSkill = 7;
// The questionnaire and the quota are both built from these codes, so their questions match.
constexpr LONG kQuestionCodes[] = {11, 12, 13};
constexpr int kResponses = 10;  // 10 x 10 x 10 categories
constexpr int kRankings = 500;
constexpr int kUpdates = 1000000;
constexpr int kBaselineUpdates = 100000;

// A concrete survey state for the benchmark: the web setting is ignored and reads as false, and
// everything else comes from the base class.
class CBenchSurveyState : public CSurveyTaskSharedState {
public:
    explicit CBenchSurveyState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    void SetWebSurvey(bool) override {}
    bool IsWebSurvey() const override { return false; }
};

// Has the form SetStateFactory takes, so that surveys get the state class above.
std::shared_ptr<CSurveyTaskSharedState> MakeBenchSurveyState(LONG nTaskId) { return std::make_shared<CBenchSurveyState>(nTaskId); }

// The registered survey, skill and agent, its questionnaire, a quota over it and the 1,000 categories.
struct SQuotaWorld {
    std::shared_ptr<CQuotaQel> pQuota;
    // Ordered by the three answers, the last one changing fastest: answers 2, 3 and 4 are at index
    // 1 * 100 + 2 * 10 + 3 = 123.
    std::vector<CContactCategory> arrCategories;

    // The order matters: the state factory is set before the survey exists, the survey is
    // registered before its state is fetched by id, and the questions and responses are complete
    // before UpdateCategoryDefinition. Only then are the category length read and the categories
    // built.
    SQuotaWorld()
    {
        CSurveyTask::SetStateFactory(&MakeBenchSurveyState);
        auto pSkill = std::make_shared<CSkill>();
        pSkill->SetId(kBenchSkill);
        pSkill->SetName(u"Bench skill");
        CSkill::Add(pSkill, true);
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(kBenchAgent);
        pAgent->SetName(u"Bench agent");
        // Above the minimum of 1 that the survey sets for this skill below.
        pAgent->SetSkillValue(kBenchSkill, 2);
        CAgent::Add(pAgent, true);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kBenchSurvey);
        pSurvey->SetName(u"Quota bench survey");
        // Response 1 of the first question asks for the skill: every category answering it is checked.
        CSurveySkillMinimumArray arrRequirements;
        // One response in ten of the first question, so 100 of the 1,000 categories carry the
        // requirement.
        arrRequirements.emplace_back(kQuestionCodes[0], 1);
        arrRequirements.back().GetSkillMinimums()[kBenchSkill] = CSurveySkillMinimum::SkillMinimum(kBenchSkill, 1);
        pSurvey->SetSkillMinimums(arrRequirements);
        CSurveyTask::Add(pSurvey, true);
        auto pQuestionnaire = std::make_shared<quotaengine::CQuestionnaireDouble>();
        std::vector<LONG> arrCodes;
        for (int i = 1; i <= kResponses; ++i) arrCodes.push_back(i);
        for (const LONG nCode : kQuestionCodes) pQuestionnaire->Add(nCode, 1, false, arrCodes);
        CSurveyTask::GetObject(kBenchSurvey)->GetSurveyState()->SetQuestionnaire(pQuestionnaire);

        pQuota = std::make_shared<CQuotaQel>(kBenchSurvey);
        // Runs on across all three questions, from 0 to 29, which gives 30 different targets
        // between 300 and 699. For example, 10 gives 300 + 370 = 670, and 11 gives 300 + 407 % 400
        // = 307.
        int nSeed = 0;
        for (const LONG nCode : kQuestionCodes) {
            auto pQuestion = std::make_unique<CQuotaQuestion>();
            pQuestion->SetCodeQuestion(nCode);
            pQuestion->SetQuestionType(1);
            const int nQuestion = pQuota->AddQuestion(0, std::move(pQuestion));
            for (int i = 1; i <= kResponses; ++i) {
                auto pResponse = std::make_unique<CQuotaResponse>();
                pResponse->SetCodeResponse(i);
                pResponse->SetMinimumTargetCount(300 + (nSeed++ * 37) % 400);
                // Response 2 gets priority 5, response 3 gets 1 and the others 3, so each question
                // mixes three priorities.
                pResponse->SetPriority(static_cast<SHORT>(i == 2 ? 5 : i == 3 ? 1 : 3));
                pQuota->AddResponse(nQuestion, std::move(pResponse), false);
            }
        }
        bool bQuestionsChanged = false, bRangesChanged = false;
        pQuota->UpdateCategoryDefinition(true, bQuestionsChanged, bRangesChanged);
        for (int a = 1; a <= kResponses; ++a)
            for (int b = 1; b <= kResponses; ++b)
                for (int c = 1; c <= kResponses; ++c) {
                    CContactCategory category;
                    // The bytes must have the quota's full category length before the values are
                    // set; they start at zero, so only the three answers are written.
                    category.SetBytes(std::vector<BYTE>(static_cast<size_t>(pQuota->GetCategoryLength()), 0));
                    pQuota->SetCategoryValue(category, kQuestionCodes[0], false, a);
                    pQuota->SetCategoryValue(category, kQuestionCodes[1], false, b);
                    pQuota->SetCategoryValue(category, kQuestionCodes[2], false, c);
                    arrCategories.push_back(category);
                }
    }
    // Lets go of the quota before the registries it was built on are emptied. Without the
    // clearing, the next world would register the same ids on top of these.
    ~SQuotaWorld()
    {
        pQuota.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAgent::EraseAll();
        CSkill::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
    }
};

// The ranking written out plainly: every share, first-priority test and token distance computed anew.
int ScanNextBest(CQuotaQel& quota, const CSurveyTask& survey, const CAgent& agent, const CQuotaCategoryTable& table,
                 std::vector<CContactCategory>& arrBest, double& dBest)
{
    LONG nTotal = 0;
    quota.CalculateTotalTarget(nTotal);
    // Only a starting value: bHaveBest decides whether there is a best to compare with.
    CFraction bestReached(1);
    bool bHaveBest = false, bFirstOnly = false;
    dBest = DBL_MAX;
    for (const auto& [category, data] : table) {
        // Categories without contacts, or closed to this agent, do not compete.
        if (data.nCount < 1 || !quota.IsCategoryAllowedForAgent(survey, agent, category)) continue;
        std::shared_ptr<const CQuotaImpact> pImpact;
        // A missing impact ends the whole ranking, not just this category.
        if (!quota.GetCategoryImpact(u"ScanNextBest", category, pImpact)) return CQuotaQel::NEXT_BEST_NONE_AVAILABLE;
        const CFraction share = quota.CalculateFractionQuotaReached(pImpact->m_FractionValue, nullptr, quota.IsIncludeRunning());
        // A share of 1 means the quota is reached, so the category is out.
        if (share == 1) continue;
        const bool bFirst = quota.HasFirstPriorityResponseOpen(pImpact->m_InternalValue, nullptr);
        // The first category with an open first-priority response throws away the best found so
        // far, however low its share; from then on only such categories compete. Clearing
        // bHaveBest makes the comparison below replace arrBest.
        if (bFirst && !bFirstOnly) {
            bFirstOnly = true;
            bHaveBest = false;
        } else if (bFirstOnly && !bFirst) {
            continue;
        }
        // Sums, over the tokens, how much the squared gap between desired and observed count
        // changes if this category is added. With desired 10, observed 7 and weight 1 the term is
        // 1 * (1 - 2 * 3) = -5, the same as 2 * 2 - 3 * 3. A lower sum brings the counts closer to
        // the target.
        double d = 0;
        for (const auto& [nToken, weight] : pImpact->m_InternalValue) {
            CQuotaQel::TokenDifference difference;
            // A desired count of DBL_MAX would swamp the sum, so such tokens are left out.
            if (!quota.CalculateTokenDistance(nToken, difference, nullptr, 0) || difference.dDesiredCount == DBL_MAX) continue;
            const double w = static_cast<double>(weight);
            d += w * (w - 2 * (difference.dDesiredCount - difference.dObservedCount));
        }
        // The lowest share wins and the distance only breaks ties. Categories equal in both are
        // all kept, in table order, which matters because the caller compares the arrays element
        // by element.
        if (!bHaveBest || share < bestReached) {
            bHaveBest = true;
            arrBest.assign(1, category);
            dBest = d;
            bestReached = share;
        } else if (share == bestReached) {
            if (dBest > d + DBL_EPSILON) {
                arrBest.assign(1, category);
                dBest = d;
            } else if (std::fabs(d - dBest) < DBL_EPSILON) {
                arrBest.push_back(category);
            }
        }
    }
    // With no candidate left, arrBest is as the caller passed it and dBest is still DBL_MAX.
    return bHaveBest ? CQuotaQel::NEXT_BEST_OK : CQuotaQel::NEXT_BEST_NO_QUOTA;
}

// Sorts its own copy and picks by rank without interpolating: for 500 values, 0.50 takes index 250
// and 0.99 index 495, the fifth largest. The array must not be empty, since size() - 1 would wrap
// around.
double Percentile(std::vector<double> arr, double dAt)
{
    std::sort(arr.begin(), arr.end());
    return arr[std::min(arr.size() - 1, static_cast<size_t>(dAt * static_cast<double>(arr.size())))];
}

void BM_NextBestCategories(benchmark::State& state)
{
    SQuotaWorld world;
    CQuotaQel& quota = *world.pQuota;
    const auto pSurvey = CSurveyTask::GetObject(kBenchSurvey);
    const auto pAgent = CAgent::GetObject(kBenchAgent);
    CQuotaCategoryTable table;
    // Five contacts each, so the scan's test for an empty category drops none.
    for (const CContactCategory& category : world.arrCategories) table[category].nCount = 5;
    // Held for all rankings and updates. It is declared after world and pSurvey, so it is released
    // before the survey goes away.
    CWriteLockGuard quotaLock(pSurvey->GetQuotaLock());
    // A fixed seed, so repeated runs complete interviews in the same categories.
    std::mt19937 random(104);
    std::uniform_int_distribution<size_t> pick(0, world.arrCategories.size() - 1);

    std::vector<double> arrEngine, arrScan;
    int nMismatches = 0;
    for (auto _ : state) {
        arrEngine.clear();
        arrScan.clear();
        for (int i = 0; i < kRankings; ++i) {
            std::vector<CContactCategory> arrChosen, arrScanned;
            double dDistance = 0, dScanned = 0;
            bool bFirst = false;
            std::list<CContactCategory> lstReached;
            const auto t0 = std::chrono::steady_clock::now();
            const int nResult = quota.GetNextBestCategories(arrChosen, dDistance, bFirst, table, {}, lstReached, nullptr, 0,
                                                            nullptr, false, kBenchAgent);
            const auto t1 = std::chrono::steady_clock::now();
            // Runs before the next count update, so the scan sees the same counts as the engine
            // did.
            const int nScanned = ScanNextBest(quota, *pSurvey, *pAgent, table, arrScanned, dScanned);
            const auto t2 = std::chrono::steady_clock::now();
            arrEngine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            arrScan.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            // Only the first ranking sees fresh caches; later ones use the distances cached as counts changed.
            if (i == 0 && (nResult != nScanned || arrChosen != arrScanned)) ++nMismatches;
            benchmark::DoNotOptimize(arrChosen);
            // Completes one interview outside both timed spans, so the next ranking works on
            // changed shares.
            quota.UpdateCategoryCounts(world.arrCategories[pick(random)], 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        // Drops the cached distances, because the comparison at i == 0 expects fresh ones in every
        // iteration.
        quota.ResetTokenDistances();
    }
    state.counters["engine_p50_us"] = Percentile(arrEngine, 0.50);
    state.counters["engine_p99_us"] = Percentile(arrEngine, 0.99);
    state.counters["scan_p50_us"] = Percentile(arrScan, 0.50);
    state.counters["scan_p99_us"] = Percentile(arrScan, 0.99);
    state.counters["mismatches"] = nMismatches;
}
// The single iteration already holds 500 rankings; the percentiles come from those samples, not
// from the library's own timing.
BENCHMARK(BM_NextBestCategories)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UpdateCategoryCounts(benchmark::State& state)
{
    SQuotaWorld world;
    CQuotaQel& quota = *world.pQuota;
    std::mt19937 random(110);
    std::uniform_int_distribution<size_t> pick(0, world.arrCategories.size() - 1);
    // Drawn before the clock starts, so random numbers cost no measured time, and kept because the
    // baseline and the check must go through the same categories.
    std::vector<size_t> arrPicks(kUpdates);
    for (size_t& n : arrPicks) n = pick(random);
    std::map<int, CFraction> mapExpected;
    double dEngineNs = 0, dBaselineNs = 0;
    int nInexact = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const size_t n : arrPicks) quota.UpdateCategoryCounts(world.arrCategories[n], 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        dEngineNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / kUpdates;

        // The straightforward update: the impact computed for every call, its visible shares added.
        CQuotaQel plain(quota, false);
        // Read only after plain is built, so its construction is not counted.
        const auto t2 = std::chrono::steady_clock::now();
        // Replays just the first 100,000 picks; each time is divided by its own number of updates,
        // so the two figures compare.
        for (int i = 0; i < kBaselineUpdates; ++i) {
            std::unique_ptr<CQuotaImpact> pImpact;
            if (!plain.GetCategoryImpact(u"PlainUpdate", world.arrCategories[arrPicks[static_cast<size_t>(i)]], pImpact, false))
                continue;
            for (const auto& [nToken, share] : pImpact->m_VisibleValue)
                if (CQuotaResponse* pResponse = plain.FindResponse(nToken))
                    pResponse->SetCompletedCount(pResponse->GetCompletedCount() + static_cast<LONG>(share.GetNumerator()));
            plain.SetCompletedCount(plain.GetCompletedCount() + 1);
        }
        const auto t3 = std::chrono::steady_clock::now();
        dBaselineNs = std::chrono::duration<double, std::nano>(t3 - t2).count() / kBaselineUpdates;

        // Runs after both timings, over all the picks, and adds the shares as fractions so that no
        // rounding enters the expected sums.
        for (const size_t n : arrPicks) {
            std::unique_ptr<CQuotaImpact> pImpact;
            quota.GetCategoryImpact(u"Check", world.arrCategories[n], pImpact, true);
            for (const auto& [nToken, share] : pImpact->m_VisibleValue) mapExpected[nToken] += share;
        }
    }
    for (const auto& [nToken, expected] : mapExpected) {
        const CQuotaResponse* pResponse = quota.FindResponse(nToken);
        // A token without a response counts as inexact too, as does any difference at all.
        if (!pResponse || !(expected == pResponse->GetCompletedCount())) ++nInexact;
    }
    // Each update completes one interview. The total is compared with a single kUpdates while the
    // quota's count would grow with every iteration, so this benchmark has to stay at one
    // iteration.
    if (quota.GetCompletedCount() != kUpdates) ++nInexact;
    state.counters["engine_ns_per_update"] = dEngineNs;
    state.counters["plain_ns_per_update"] = dBaselineNs;
    // Reported so that a reader can tell an inexact of 0 from a check that had no tokens to
    // compare.
    state.counters["tokens_checked"] = static_cast<double>(mapExpected.size());
    state.counters["inexact"] = nInexact;
}
BENCHMARK(BM_UpdateCategoryCounts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
