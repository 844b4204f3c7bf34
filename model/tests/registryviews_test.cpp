// The filtered views of the job, job-link, agent and task registries: shared Ids and names, their own
// members and orders, the supervisor view's membership by Id, and copies that keep the derived kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kindstestutil.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectmap.h"
#include "xmltestutil.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace registryviewstest {

using namespace kindstest;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

class RegistryViewsTest : public CKindsTest {};

// The job views share the job registry's Ids and names; each lists only its own members, lowest Id first.
TEST_F(RegistryViewsTest, JobViewsShareTheJobRegistry)
{
    Stored<CSpeechJob>(9, u"Import");
    Stored<CSpeechJob>(2, u"Nightly");
    auto pMail = Stored<CContactListJobEmail>(5, u"Mailing");
    CSpeechJob::Loop loop(false);
    EXPECT_EQ((std::vector<LONG>{2, 9}), LoopIds(loop));
    CJobs::Loop all(false);
    EXPECT_EQ((std::vector<LONG>{2, 5, 9}), LoopIds(all));

    // Ids go to the head of the caller's list, which is not emptied.
    CList<LONG, LONG> listIds;
    listIds.AddTail(5);
    listIds.AddTail(7);
    CSpeechJob::GetIds(listIds, false);
    std::vector<LONG> vecIds;
    for (POSITION pos = listIds.GetHeadPosition(); pos != nullptr;)
        vecIds.push_back(listIds.GetNext(pos));
    EXPECT_EQ((std::vector<LONG>{9, 2, 5, 7}), vecIds);

    auto& mailView = CContactListJobEmail::GetRegistry();
    EXPECT_EQ(nullptr, mailView.LookupByName(u"Import"));
    EXPECT_NE(nullptr, CSpeechJob::GetRegistry().LookupByName(u"import"));
    EXPECT_EQ("Import (2)", mailView.MakeUniqueName(u"Import").ToUtf8());
    EXPECT_TRUE(mailView.IsNameUsed(u"Import"));
    EXPECT_FALSE(mailView.Contains(9));
    EXPECT_FALSE(mailView.IsIdFree(9));
    EXPECT_EQ("Import", mailView.GetNameOf(9, true).ToUtf8());
    int nError = 0;
    EXPECT_TRUE(CContactListJobEmail::ValidateObject(*Make<CContactListJobEmail, CContactListJobEmail>(6, u"Nightly"),
                                                     nError));
    EXPECT_EQ(601, nError);

    // A view's erase without the base flag leaves the job in the registry.
    EXPECT_TRUE(CContactListJobEmail::Erase(5, false));
    EXPECT_EQ(pMail, CJobs::GetObject(5));
    EXPECT_EQ(nullptr, mailView.Lookup(5));
    EXPECT_FALSE(CContactListJobEmail::Erase(5, true));
    EXPECT_EQ(pMail, CJobs::GetObject(5));

    // Adding a stored job through a view that does not hold it: only the very object joins.
    EXPECT_TRUE(CContactListJobEmail::Add(pMail, true));
    EXPECT_EQ(pMail, mailView.Lookup(5));
    EXPECT_TRUE(m_app.Errors().empty());
    // A member's Id again: refused by the view without a report; by the registry with one.
    auto pCopy = std::make_shared<CSpeechJob>(*CSpeechJob::GetObject(9));
    EXPECT_FALSE(CSpeechJob::Add(pCopy, true));
    EXPECT_TRUE(m_app.Errors().empty());
    EXPECT_FALSE(CJobs::Add(pCopy, true));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (ID: 9, ObjectType: Job) already in map!", m_app.Errors()[0]);

    // Replaced through the view, the job changes in the job registry, whose report names the Job kind: a
    // new object is no version of the stored one, which checked builds report and still store.
    auto pFresh = Make<CSpeechJob, CSpeechJob>(9, u"Import");
    EXPECT_TRUE(CSpeechJob::Replace(CSpeechJob::GetObject(9), pFresh));
    EXPECT_EQ(pFresh, CJobs::GetObject(9));
    ASSERT_EQ(2u, m_app.Errors().size());
    EXPECT_EQ("Object (Type: Job, ID:9) replace failed because state change detected!", m_app.Errors()[1]);
    // The mail job is no member of the speech view: refused without touching the job registry.
    EXPECT_FALSE(CSpeechJob::Replace(nullptr, Make<CSpeechJob, CSpeechJob>(5, u"")));
    EXPECT_EQ(pMail, CJobs::GetObject(5));

    // A member erased from the registry directly still counts in the view, but its loop skips it.
    CJobs::Erase(2);
    EXPECT_EQ(2, CSpeechJob::GetCount());
    CSpeechJob::Loop after(true);
    EXPECT_EQ((std::vector<LONG>{9}), LoopIds(after));
    EXPECT_EQ(AssertsInDebug(5), g_nAsserts);
}

// The supervisors are agents recorded in the supervisor view, by the view's Add or by AddFilter.
TEST_F(RegistryViewsTest, SupervisorsAreAgentsOfTheView)
{
    auto pAgent = Stored<CAgent>(4, u"Ann");
    Stored<CAgent>(6, u"Bob");
    EXPECT_TRUE(CSupervisors::AddFilter(6));
    EXPECT_FALSE(CSupervisors::AddFilter(6));
    EXPECT_FALSE(CSupervisors::AddFilter(8));
    EXPECT_TRUE(CSupervisors::Add(pAgent, true));
    CSupervisors::Loop loop(false);
    EXPECT_EQ((std::vector<LONG>{4, 6}), LoopIds(loop));
    EXPECT_EQ(pAgent, CSupervisors::GetRegistry().LookupByName(u"ANN"));

    // Another instance under a stored Id is refused and reported under the view's name.
    auto pOther = std::make_shared<CAgent>(*pAgent);
    EXPECT_TRUE(CSupervisors::Remove(4, false));
    EXPECT_FALSE(CSupervisors::Add(pOther, true));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (ID: 4, ObjectType: Supervisor) Trying to add filter for other object!", m_app.Errors()[0]);

    // The agent rule: names and accounts clash ignoring case.
    auto pCandidate = Make<CAgent, CAgent>(9, u"ann");
    int nError = 0;
    EXPECT_TRUE(CSupervisors::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(601, nError);
    EXPECT_FALSE(CSupervisors::GetRegistry().IsNameUsed(u"ann"));
    pCandidate->SetName(u"Cyd");
    pCandidate->SetNTAccount(u"DOMAIN\\bob");
    auto pBob = std::make_shared<CAgent>(*CAgent::GetObject(6));
    pBob->SetNTAccount(u"domain\\BOB");
    ASSERT_TRUE(CAgent::Replace(CAgent::GetObject(6), pBob));
    EXPECT_TRUE(CAgent::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(602, nError);
    pCandidate->SetNTAccount(u"");
    EXPECT_FALSE(CAgent::ValidateObject(*pCandidate, nError));
    EXPECT_EQ(0, nError);
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

// Copies of jobs, links and tasks keep their own kind; a kind the copy does not know gives nothing.
TEST_F(RegistryViewsTest, CopiesKeepTheDerivedKind)
{
    std::shared_ptr<const CJob> pJob = std::make_shared<CContactListJobSwitchContactMode>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CContactListJobSwitchContactMode>(CJob::CreateCopy(pJob)));
    EXPECT_EQ(nullptr, CJob::CreateCopy(std::make_shared<CJob>()));
    std::shared_ptr<const CJobLink> pLink = std::make_shared<CSpeechJobLink>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CSpeechJobLink>(CJobLink::CreateCopy(pLink)));
    EXPECT_EQ(nullptr, CJobLink::CreateCopy(std::make_shared<CJobLink>()));
    std::shared_ptr<const CTask> pTask = std::make_shared<CVxScriptTask>();
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CVxScriptTask>(CTask::CreateCopy(pTask)));
    EXPECT_EQ(nullptr, CTask::CreateCopy(std::make_shared<CTask>()));
    EXPECT_EQ(nullptr, CTask::CreateCopy(nullptr));
    EXPECT_EQ(AssertsInDebug(3), g_nAsserts);

    // Unnamed jobs never clash; recordings never clash at all.
    Stored<CSpeechJob>(1, u"");
    int nError = 7;
    EXPECT_FALSE(CJobs::ValidateObject(*Make<CSpeechJob, CJob>(2, u""), nError));
    EXPECT_EQ(7, nError);
    Stored<CRecording>(1, u"call.wav");
    EXPECT_FALSE(CRecording::ValidateObject(*Make<CRecording, CRecording>(2, u"call.wav"), nError));
    EXPECT_EQ(7, nError);
}

}  // namespace

}  // namespace registryviewstest
