/*
 * Tests views that each show one sub-kind of a registry shared by several. The shared base
 * registry holds the objects, while a view holds the Ids of its members and reaches the objects
 * through the base. Adding through a view stores a new object in the base and records its Id;
 * removing takes the Id out of the view and, if asked, the object out of the base. Both sides are
 * static and outlive a test, so the fixture empties the views and then the base around each one.
 * The last tests cover the lock order, view before base, and concurrent writers and readers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

// A base kind with two sub-kinds kept in its one registry, as the tasks are.
class CViewTask : public CQelObject {
public:
    explicit CViewTask(SHORT nType = SHORT(7)) : CQelObject(nType) {}
    CViewTask(const CViewTask&) = default;
    // Attaches the run-time state before the base class locks the object. An object with Id 0 or
    // below gets none, and each call makes a new state instead of keeping the old one.
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
    // The probe runs ahead of the real validation and has no influence on its result.
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override
    {
        if (s_pfnProbe != nullptr)
            s_pfnProbe();
        return CQelObject::ValidateAgainst(candidate, nError);
    }

    // Copied along with the object, so each new version counts on from the one it was made from.
    // The thread test compares the sum with the number of saves to find lost updates.
    LONG m_nCount = 0;
    // Runs inside the base registry's validation, that is with its writer side held.
    static inline void (*s_pfnProbe)() = nullptr;
};

class CViewTasks : public CLFFilterBaseObjectMapClass<CViewTask, CViewTasks> {};

// Both bases bring a GetName: the object's own, and the static one that takes an Id. Without the
// two using declarations a call by that name would be ambiguous.
class CViewSurvey : public CViewTask, public CLFFilteredObjectMapClass<CViewSurvey, CViewTasks> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CViewSurvey, CViewTasks>::GetName;

    CViewSurvey() : CViewTask(SHORT(71)) {}
    CViewSurvey(LONG nId, const CString& strName, bool bDeleted = false) : CViewSurvey()
    {
        m_nId = nId;
        m_strName = strName;
        m_bDeleted = bDeleted;
    }
    CViewSurvey(const CViewSurvey&) = default;
};

// The second sub-kind supplies Ids and names that are taken in the base but do not belong to the
// survey view. It needs the same using declarations as the survey.
class CViewScript : public CViewTask, public CLFFilteredObjectMapClass<CViewScript, CViewTasks> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CViewScript, CViewTasks>::GetName;

    CViewScript() : CViewTask(SHORT(72)) {}
    CViewScript(LONG nId, const CString& strName) : CViewScript()
    {
        m_nId = nId;
        m_strName = strName;
    }
    CViewScript(const CViewScript&) = default;
};

namespace {

using CSurveyView = CLFFilteredObjectMap<CViewSurvey, CViewTasks>;

class CViewCheckApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    // Read anew at each call, so a test can switch the check build on or off halfway through.
    bool m_bCheck = true;
};

// Another view of the survey kind whose lock the test can inspect.
class CProbeView : public CSurveyView {
public:
    // Each view object has its own lock and its own member Ids, so this one reports on itself and
    // not on the view behind CViewSurvey.
    bool IsWriterHeld() { return m_lock.IsWriterLockHeld() != FALSE; }
};

class FilteredViewTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        Clear();
    }
    void TearDown() override
    {
        Clear();
        // The probe is static and would outlive its test, while the view it looks at is a local of
        // that test.
        CViewTask::s_pfnProbe = nullptr;
        CAssertCounter::TearDown();
    }
    static void Clear()
    {
        // False drops the memberships only; the objects go with the base's EraseAll. Emptying the
        // base alone would leave Ids in the views that have no object, since a view is not told of
        // removals made directly in the base.
        CViewSurvey::RemoveAll(false);
        CViewScript::RemoveAll(false);
        CViewTasks::EraseAll();
    }
    static CString Name(const char* pszPrefix, LONG nId)
    {
        CString str;
        str.Format(u"%s%ld", CString::FromUtf8(pszPrefix), nId);
        return str;
    }
    // A refused Add marks the test as failed but still returns the object, which is then not the
    // stored one.
    static std::shared_ptr<CViewSurvey> Survey(LONG nId, bool bDeleted = false)
    {
        auto p = std::make_shared<CViewSurvey>(nId, Name("survey", nId), bDeleted);
        EXPECT_TRUE(CViewSurvey::Add(p, true)) << nId;
        return p;
    }
    static std::shared_ptr<CViewScript> Script(LONG nId)
    {
        auto p = std::make_shared<CViewScript>(nId, Name("script", nId));
        EXPECT_TRUE(CViewScript::Add(p, true)) << nId;
        return p;
    }
    static std::vector<LONG> ToVector(const CList<LONG, LONG>& list)
    {
        std::vector<LONG> vec;
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
        return vec;
    }
    template <class U>
    static std::vector<LONG> ToVector(const CList<std::shared_ptr<const U>>& list)
    {
        std::vector<LONG> vec;
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos)->GetId());
        return vec;
    }

    CViewCheckApp m_app;
};

TEST_F(FilteredViewTest, AddStoresNewObjectsInTheBaseAndAdmitsOnlyTheStoredObject)
{
    m_app.m_bCheck = false;
    auto pSurvey = Survey(5);
    Script(6);
    EXPECT_EQ(2, CViewTasks::GetRegistry().GetCount());
    EXPECT_EQ(1, CViewSurvey::GetCount());
    EXPECT_EQ(pSurvey.get(), CViewSurvey::GetObject(5).get());
    EXPECT_EQ(pSurvey.get(), CViewTasks::GetObject(5).get());

    // A member again: refused without a line.
    m_app.m_bCheck = true;
    EXPECT_FALSE(CViewSurvey::Add(pSurvey, false));
    EXPECT_TRUE(m_app.Errors().empty());

    // The stored object joins again; a copy of it and an object under another kind's Id do not.
    ASSERT_EQ(1, CViewSurvey::Remove(5, false));
    // Remove with false ended only the membership, so the base still holds survey 5. The copy has
    // the same Id and name and is refused all the same: Add goes by the identity of the object,
    // not by its content.
    EXPECT_FALSE(CViewSurvey::Add(std::make_shared<CViewSurvey>(*pSurvey), true));
    EXPECT_FALSE(CViewSurvey::Add(std::make_shared<CViewSurvey>(6, Name("script", 6)), true));
    EXPECT_FALSE(CViewSurvey::Exists(6));
    EXPECT_EQ((std::vector<std::string>{"Object (ID: 5, ObjectType: ViewSurvey) Trying to add filter for other object!",
                                        "Object (ID: 6, ObjectType: ViewSurvey) Trying to add filter for other object!"}),
              m_app.Errors());
    EXPECT_TRUE(CViewSurvey::Add(pSurvey, true));
    EXPECT_EQ(2, CViewTasks::GetRegistry().GetCount());

    // The caller vouches for the kind of an Id recorded as it stands.
    EXPECT_TRUE(CViewSurvey::GetRegistry().AddFilter(6));
    // 6 is already recorded and 40 is not in the base registry, so neither can be added.
    EXPECT_FALSE(CViewSurvey::GetRegistry().AddFilter(6));
    EXPECT_FALSE(CViewSurvey::GetRegistry().AddFilter(40));
    EXPECT_EQ(AssertsInDebug(4), g_nAsserts);
}

TEST_F(FilteredViewTest, ListsMembersInDescendingIdOrder)
{
    Survey(9, true);
    Survey(2);
    Script(3);
    Survey(5);
    CList<LONG, LONG> ids;
    ids.AddTail(1);
    // GetIds leaves the 1 that was in the list and puts the members ahead of it. It reports 9
    // although that survey is deleted.
    CViewSurvey::GetIds(ids, false);
    EXPECT_EQ((std::vector<LONG>{9, 5, 2, 1}), ToVector(ids));

    CList<std::shared_ptr<const CViewSurvey>> objects;
    objects.AddTail(std::make_shared<CViewSurvey>(1, CString(u"stale")));
    // Unlike GetIds, GetObjects empties the list first, so the stale object is gone. The flag
    // decides about deleted members: false leaves out 9, true includes it.
    CViewSurvey::GetRegistry().GetObjects(objects, false);
    EXPECT_EQ((std::vector<LONG>{5, 2}), ToVector(objects));
    CViewSurvey::GetRegistry().GetObjects(objects, true);
    EXPECT_EQ((std::vector<LONG>{9, 5, 2}), ToVector(objects));

    CViewSurvey::Loop loop(true);
    std::vector<LONG> vecLoop;
    while (loop.HasNext()) vecLoop.push_back(loop.GetNextId());
    EXPECT_EQ((std::vector<LONG>{9, 5, 2}), vecLoop);
    // The base kind's loop walks every sub-kind, lowest Id first.
    CViewTasks::Loop all(true);
    std::vector<LONG> vecAll;
    while (all.HasNext()) vecAll.push_back(all.GetNextId());
    EXPECT_EQ((std::vector<LONG>{2, 3, 5, 9}), vecAll);
}

TEST_F(FilteredViewTest, QueriesShareIdsAndNamesWithTheOtherSubKinds)
{
    CSurveyView& view = CViewSurvey::GetRegistry();
    Survey(2);
    Script(3);
    // Whether an Id or a name is free is answered from the base, because all sub-kinds share both;
    // membership and lookups concern the view's own Ids. Script 3 therefore blocks its Id and name
    // here but cannot be looked up.
    EXPECT_FALSE(view.IsIdFree(3));
    EXPECT_FALSE(view.Contains(3));
    EXPECT_EQ(nullptr, view.Lookup(3));
    EXPECT_TRUE(view.IsIdFree(4));
    EXPECT_EQ("script3", view.GetNameOf(3, true).ToUtf8());
    EXPECT_TRUE(view.IsNameUsed(u"script3"));
    EXPECT_EQ("script3 (2)", view.MakeUniqueName(u"script3").ToUtf8());
    // Letter case is not what hides the script: Survey2 finds survey2 on the next line.
    EXPECT_EQ(nullptr, view.LookupByName(u"SCRIPT3"));
    ASSERT_NE(nullptr, view.LookupByName(u"Survey2"));
    EXPECT_EQ(2, view.LookupByName(u"Survey2")->GetId());
    EXPECT_TRUE(view.ContainsActive(2));

    // A member that left the base registry directly stays a member without object.
    EXPECT_EQ(1, CViewTasks::Remove(2));
    EXPECT_TRUE(view.Contains(2));
    EXPECT_FALSE(view.ContainsActive(2));
    EXPECT_EQ(nullptr, view.Lookup(2));
    CList<std::shared_ptr<const CViewSurvey>> objects;
    view.GetObjects(objects, true);
    EXPECT_TRUE(objects.IsEmpty());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    // With true the object has to leave the base as well, which no longer holds 2, so nothing is
    // removed and the membership stays. With false only the membership counts, and it goes.
    EXPECT_EQ(0, view.Remove(2, true));
    EXPECT_TRUE(view.Contains(2));
    EXPECT_EQ(1, view.Remove(2, false));
    EXPECT_FALSE(view.Contains(2));

    // Replacing goes through to the base for members only.
    auto pScript = CViewTasks::GetObject(3);
    // The base hands out its objects as the base kind, so the pointer is cast back before copying;
    // otherwise the new version could not be made as a script.
    auto pNew = std::make_shared<CViewScript>(*std::dynamic_pointer_cast<const CViewScript>(pScript));
    EXPECT_FALSE(view.Replace(nullptr, std::make_shared<CViewSurvey>(3, Name("script", 3))));
    EXPECT_TRUE(CViewScript::Replace(std::dynamic_pointer_cast<const CViewScript>(pScript), pNew));
    EXPECT_EQ(pNew.get(), CViewTasks::GetObject(3).get());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(FilteredViewTest, RemovalsTouchTheBaseOnlyWhenAskedAndOnlyForMembers)
{
    Survey(4);
    Script(6);
    Survey(9);
    Survey(11);
    EXPECT_TRUE(CViewSurvey::GetRegistry().Erase(11, false));
    EXPECT_TRUE(CViewTasks::Exists(11));
    EXPECT_EQ(nullptr, CViewSurvey::GetObject(11));
    // 11 is no longer a member, so the view refuses and leaves the base alone, even though the
    // base still has the object.
    EXPECT_FALSE(CViewSurvey::GetRegistry().Erase(11, true));
    EXPECT_TRUE(CViewTasks::Exists(11));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);

    // The members left are 4 and 9, and the base loses just these. It keeps 6, which belongs to
    // the scripts, and 11, whose membership ended earlier.
    CViewSurvey::EraseAll(true);
    EXPECT_EQ(0, CViewSurvey::GetCount());
    CList<LONG, LONG> ids;
    CViewTasks::GetIds(ids, true);
    EXPECT_EQ((std::vector<LONG>{6, 11}), ToVector(ids));
    EXPECT_TRUE(CViewScript::Exists(6));
}

TEST_F(FilteredViewTest, AViewTakesItsLockBeforeTheBaseLock)
{
    // The probe is a plain function pointer, and only a lambda without captures converts to one.
    // It therefore reaches the view and the counter through statics, which are set again at each
    // run of the test.
    static CProbeView* s_pProbe = nullptr;
    static std::atomic<int> s_nHeld{0};
    CProbeView probe;
    s_pProbe = &probe;
    s_nHeld = 0;
    // Stored before the probe is set, so that only the Add of survey 2 is counted.
    Survey(1);
    // Validation of the base Add runs under the base registry's writer side.
    CViewTask::s_pfnProbe = [] { s_nHeld += s_pProbe->IsWriterHeld() ? 1 : 0; };
    // If the view took its own lock only after the base had finished, the probe would find it free
    // and the count would stay 0.
    EXPECT_TRUE(probe.Add(std::make_shared<CViewSurvey>(2, CString(u"two")), true));
    CViewTask::s_pfnProbe = nullptr;
    EXPECT_EQ(1, s_nHeld.load());
    EXPECT_TRUE(probe.Contains(2));
    // The two views share the base but not their members, so survey 2 is known to the probe view
    // alone.
    EXPECT_FALSE(CViewSurvey::Exists(2));
    probe.RemoveAll(false);
    CViewTasks::Erase(2);
}

// Writers and readers on a view and its base at once: every saved increment arrives and nothing hangs.
TEST_F(FilteredViewTest, WritersAndReadersOnAViewAndItsBase)
{
    m_app.m_bCheck = false;
    constexpr int kObjects = 3;
    constexpr int kEdits = 150;
    for (LONG nId = 1; nId <= kObjects; ++nId)
        Survey(nId);
    std::atomic<bool> bStop{false};
    std::atomic<int> nSaved{0};
    std::atomic<int> nTorn{0};
    std::vector<std::thread> vecWriters;
    for (int t = 0; t < 3; ++t) {
        vecWriters.emplace_back([t, &nSaved] {
            for (int n = 0; n < kEdits; ++n) {
                // The writers start on different objects and take turns: at n = 0 they edit 1, 2
                // and 3, at n = 1 they edit 2, 3 and 1. They collide on an object as soon as one
                // runs ahead.
                CLFObjectEdit<CViewSurvey> edit(CViewSurvey::GetObject(1 + (n + t) % kObjects));
                do {
                    // Inside the loop because a lost save leaves the edit to be done again on the
                    // newer version.
                    edit->m_nCount += 1;
                } while (!edit.Save(false));
                // Save also returns true when it gives up after losing too many times in a row, so
                // leaving the loop does not prove that the increment was stored. Only edits
                // without open failures are counted.
                if (edit.GetFailures() == 0)
                    ++nSaved;
            }
        });
    }
    // Another sub-kind comes and goes through its view, and a survey joins and leaves both.
    vecWriters.emplace_back([] {
        // Each round removes both objects from view and base, so the same Ids and names are free
        // for the next round and the final counts are not affected.
        for (int n = 0; n < kEdits; ++n) {
            auto pScript = std::make_shared<CViewScript>(100, CString(u"transient script"));
            EXPECT_TRUE(CViewScript::Add(pScript, false));
            auto pSurvey = std::make_shared<CViewSurvey>(200, CString(u"transient survey"));
            EXPECT_TRUE(CViewSurvey::Add(pSurvey, false));
            EXPECT_TRUE(CViewScript::GetRegistry().Erase(100, true));
            EXPECT_EQ(1, CViewSurvey::Remove(200, true));
        }
    });
    std::vector<std::thread> vecReaders;
    for (int t = 0; t < 3; ++t) {
        vecReaders.emplace_back([t, &bStop, &nTorn] {
            while (!bStop.load()) {
                if (t == 0) {
                    CViewSurvey::Loop loop(false);
                    // Higher than any Id used here, so the first Id passes. After that each Id
                    // must be lower than the last, as in 200, 3, 2, 1; a repeated or rising one
                    // counts as torn.
                    LONG nLast = 1 << 30;
                    while (loop.HasNext()) {
                        LONG nId = loop.GetNextId();
                        if (nId >= nLast)
                            ++nTorn;
                        nLast = nId;
                    }
                } else if (t == 1) {
                    CViewTasks::Loop loop(true);
                    while (loop.HasNext()) loop.GetNext();
                    (void)CViewSurvey::GetRegistry().LookupByName(u"transient survey");
                } else {
                    // These objects are replaced but never removed, so a missing one or an empty
                    // name would mean that a reader saw a replacement half done.
                    for (LONG nId = 1; nId <= kObjects; ++nId) {
                        if (!CViewSurvey::ExistsNotDeleted(nId) || CViewSurvey::GetName(nId).IsEmpty())
                            ++nTorn;
                    }
                    (void)CViewSurvey::GetRegistry().IsIdFree(100);
                }
            }
        });
    }
    for (auto& thread : vecWriters)
        thread.join();
    // Set only after the writers have finished, so the readers run against them the whole time.
    // The readers have no other end, so joining them before this would hang.
    bStop = true;
    for (auto& thread : vecReaders)
        thread.join();

    EXPECT_EQ(0, nTorn.load());
    LONG nTotal = 0;
    for (LONG nId = 1; nId <= kObjects; ++nId)
        nTotal += CViewSurvey::GetObject(nId)->m_nCount;
    EXPECT_EQ(nSaved.load(), nTotal);
    // Without this, a run in which no edit was stored would pass the comparison above as 0 equals
    // 0.
    EXPECT_GE(nSaved.load(), 1);
    EXPECT_EQ(kObjects, CViewSurvey::GetCount());
    EXPECT_EQ(kObjects, CViewTasks::GetRegistry().GetCount());
}

}  // namespace
