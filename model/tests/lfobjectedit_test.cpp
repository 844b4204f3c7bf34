/*
 * Exercises the edit handle CLFObjectEdit on objects kept in a class-wide registry. A handle takes
 * a stored version as its base and gives out a separate working copy; Save puts the copy in the
 * place of the base, and is refused if another version has been stored since. Put stores the
 * starting object and Bump plays the competing writer, so a test can make a save lose at a chosen
 * moment. Results are read from the registry, the handle's failure count, the collected error
 * texts and the assert counter. The fixture empties the registry around every test because its
 * content outlives the fixture object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

// Both bases bring a GetName, so the two using lines are needed: without them a call by that name
// would be ambiguous. The copy constructor matters as well, since a working copy is made from a
// stored version.
class CEditItem : public CQelObject, public CLFObjectMapClass<CEditItem, CEditItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CEditItem, CEditItem>::GetName;

    CEditItem() : CQelObject(SHORT(3)) {}
    // Delegates to the default constructor so that the object type is set in one place; Id and
    // name are filled in afterwards.
    CEditItem(LONG nId, const CString& strName) : CEditItem()
    {
        m_nId = nId;
        m_strName = strName;
    }
    CEditItem(const CEditItem&) = default;
    void Lock() override
    {
        // The state is attached before the base Lock runs, so that Lock already finds it. An
        // object with an Id of 0 or below goes on without a state.
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
    CString ToPropertyList() const override
    {
        CString str;
        // Failure reports print this text after "(*this).ToString(): ", so the expected strings
        // further down depend on its exact form, for example Id=7;Count=5.
        str.Format(u"Id=%ld;Count=%ld", m_nId, m_nCount);
        return str;
    }

    LONG m_nCount = 0;
};

namespace {

using CEdit = CLFObjectEdit<CEditItem>;

class CEditCheckApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    // Can be switched in the middle of a test, because IsCheckBuild reads it at each call.
    bool m_bCheck = true;
};

class EditHandleTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CEditItem::EraseAll();
    }
    void TearDown() override
    {
        // Mirrors SetUp: the registry is emptied while the assert counter and m_app, a member of
        // the fixture, are still in place.
        CEditItem::EraseAll();
        CAssertCounter::TearDown();
    }
    static std::shared_ptr<const CEditItem> Put(LONG nId, LONG nCount)
    {
        // The count is set before Add, because a version must not be changed once it is stored.
        // Each Id gets a name of its own, so two objects of one test do not clash by name.
        auto p = std::make_shared<CEditItem>(nId, Name(nId));
        p->m_nCount = nCount;
        EXPECT_TRUE(CEditItem::Add(p, true));
        return CEditItem::GetObject(nId);
    }
    static CString Name(LONG nId)
    {
        CString str;
        str.Format(u"item%ld", nId);
        return str;
    }
    // Another writer's change of the stored object.
    static void Bump(LONG nId)
    {
        // Uses a handle of its own, so any handle opened earlier on this Id now has an outdated
        // base. The step of 100 stands apart from the tests' own steps of 1: a stored 1 becomes
        // 101.
        CEdit other(CEditItem::GetObject(nId));
        other->m_nCount += 100;
        // A failing ASSERT_TRUE returns from Bump only; the calling test goes on.
        ASSERT_TRUE(other.Save(false));
    }
    // Searching backwards from position 0 can match only at the start. Only the prefix is
    // compared, because the stack trace behind it differs from run to run.
    static bool StartsWith(const std::string& str, const char* pszPrefix) { return str.rfind(pszPrefix, 0) == 0; }

    CEditCheckApp m_app;
};

TEST_F(EditHandleTest, OpensACopyAndSavesAsANewVersion)
{
    auto pStored = Put(4, 1);
    CEdit edit(pStored);
    ASSERT_TRUE(edit.HasObject());
    EXPECT_NE(pStored.get(), edit.GetWorking().get());
    edit->m_nCount = 2;
    // The edit stays private until Save: the stored count is still 1 while the working copy holds
    // 2.
    EXPECT_EQ(1, CEditItem::GetObject(4)->m_nCount);

    ASSERT_TRUE(edit.Save(false));
    EXPECT_EQ(pStored, edit.GetPrevious());
    EXPECT_EQ(2, CEditItem::GetObject(4)->m_nCount);
    // After a successful save the handle has moved on: its base is the version just stored, and
    // its working copy is once more a separate object, so further edits cannot reach the stored
    // one.
    EXPECT_EQ(CEditItem::GetObject(4), edit.GetBase());
    EXPECT_NE(edit.GetBase().get(), edit.GetWorking().get());
    EXPECT_EQ(2, edit->m_nCount);

    // An unchanged copy saves too, and the same handle goes on editing.
    ASSERT_TRUE(edit.Save(false));
    EXPECT_EQ(0, edit.GetFailures());

    // Without a current version there is nothing to edit.
    CEdit empty(nullptr);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(empty.HasObject());
    EXPECT_EQ(nullptr, empty.GetBase());
    EXPECT_TRUE(CEdit() == nullptr);
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(EditHandleTest, ANewObjectIsAddedAndThenEditedAsTheStoredVersion)
{
    CEdit edit;
    edit.SetWorkingCopy(std::make_shared<CEditItem>(7, Name(7)));
    // No object is stored under Id 7, so there is no base and Save has to add instead of replace.
    EXPECT_EQ(nullptr, edit.GetBase());
    edit->m_nCount = 5;
    ASSERT_TRUE(edit.Save(true));
    ASSERT_NE(nullptr, CEditItem::GetObject(7));
    EXPECT_EQ(CEditItem::GetObject(7), edit.GetBase());
    EXPECT_NE(edit.GetBase().get(), edit.GetWorking().get());
    // Nothing was replaced: asking for the replaced version is reported.
    EXPECT_TRUE(m_app.Errors().empty());
    // The empty error list is checked first because this very call writes the report.
    EXPECT_EQ(nullptr, edit.GetPrevious());
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_TRUE(StartsWith(m_app.Errors()[0], "Previous pointer is requested while it doens't exists! Request happens "
                                              "before save or save never succeeded!\n\tClass: EditItem\n\t"
                                              "(*this).ToString(): Id=7;Count=5\n\tStack Trace:\n"))
        << m_app.Errors()[0];

    // A new object whose Id is taken meanwhile: refused, kept as it is, reported.
    CEdit clash;
    // A working copy whose Id is already stored would get the stored version as its base, as the
    // end of this test shows. So it is handed over under the free Id 70 and renumbered to 7
    // afterwards; Save then tries an add and meets the taken Id.
    clash.SetWorkingCopy(std::make_shared<CEditItem>(70, Name(7)));
    clash->SetId(7);
    clash->m_nCount = 9;
    EXPECT_FALSE(clash.Save(true));
    EXPECT_EQ(9, clash->m_nCount);
    EXPECT_EQ(1, clash.GetFailures());
    ASSERT_EQ(2u, m_app.Errors().size());
    EXPECT_TRUE(StartsWith(m_app.Errors()[1], "Save of an new object failed! Continuing as is!\n\tClass: EditItem\n\t"
                                              "(*this).ToString(): Id=7;Count=9\n\tStack Trace:\n"))
        << m_app.Errors()[1];
    // The refused object had a count of 9; the stored one still has its 5.
    EXPECT_EQ(5, CEditItem::GetObject(7)->m_nCount);

    // A new object without a positive Id is stored, yet the handle never edits the stored version, and
    // the stored object is not reported as a failed save.
    CEdit unnumbered;
    unnumbered.SetWorkingCopy(std::make_shared<CEditItem>());
    ASSERT_TRUE(unnumbered.Save(true));
    EXPECT_EQ(2u, m_app.Errors().size());
    ASSERT_NE(nullptr, CEditItem::GetObject(unnumbered->GetId()));
    EXPECT_NE(CEditItem::GetObject(unnumbered->GetId()).get(), unnumbered.GetWorking().get());

    // SetWorkingCopy with a stored Id replaces the stored version (a new object, so no version of it:
    // checked builds would report that).
    m_app.m_bCheck = false;
    auto pGiven = std::make_shared<CEditItem>(7, Name(7));
    pGiven->m_nCount = 6;
    clash.SetWorkingCopy(pGiven);
    // The base was found through the Id of the given object, so the save that follows is a
    // replacement and not an add.
    EXPECT_EQ(CEditItem::GetObject(7), clash.GetBase());
    ASSERT_TRUE(clash.Save(false));
    EXPECT_EQ(6, CEditItem::GetObject(7)->m_nCount);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST_F(EditHandleTest, ALostRaceReloadsAndTheRetrySaves)
{
    Put(3, 1);
    CEdit edit(CEditItem::GetObject(3));
    edit->m_nCount += 1;
    Bump(3);
    EXPECT_FALSE(edit.Save(false));
    EXPECT_EQ(1, edit.GetFailures());
    EXPECT_EQ(CEditItem::GetObject(3), edit.GetBase());
    // The working copy had 2, but Bump stored 101. The refused save reloads the handle from the
    // stored version, so the edit is gone and has to be made again: 101 + 1 = 102.
    EXPECT_EQ(101, edit->m_nCount);
    m_app.m_bCheck = false;
    EXPECT_EQ(nullptr, edit.GetPrevious());
    // This assert belongs to GetPrevious, asked for while no save has succeeded. A plain lost race
    // raises none, as the twenty reloads in the next test show.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);

    edit->m_nCount += 1;
    ASSERT_TRUE(edit.Save(false));
    EXPECT_EQ(0, edit.GetFailures());
    EXPECT_EQ(102, CEditItem::GetObject(3)->m_nCount);
}

TEST_F(EditHandleTest, GivesUpAfterTwentyReloadsWithTheReport)
{
    m_app.m_bCheck = true;
    Put(3, 0);
    CEdit edit(CEditItem::GetObject(3));
    for (int n = 1; n <= 20; ++n) {
        edit->m_nCount = -1;
        Bump(3);
        ASSERT_FALSE(edit.Save(false)) << n;
        // Each refused save throws the -1 away and loads the version Bump stored, so round 3 reads
        // 300. All twenty reloads pass without a report.
        EXPECT_EQ(n * 100, edit->m_nCount);
    }
    EXPECT_TRUE(m_app.Errors().empty());
    auto pBase = edit.GetBase();
    edit->m_nCount = -1;
    Bump(3);
    // The 21st failure answers true although nothing was stored, which ends a caller's retry loop.
    // The base is not reloaded, the copy keeps its -1, and the registry keeps the 2100 from 21
    // bumps. Only GetFailures tells this result from a real save.
    EXPECT_TRUE(edit.Save(false));
    EXPECT_EQ(21, edit.GetFailures());
    EXPECT_EQ(pBase, edit.GetPrevious());
    EXPECT_EQ(pBase, edit.GetBase());
    EXPECT_EQ(-1, edit->m_nCount);
    EXPECT_EQ(2100, CEditItem::GetObject(3)->m_nCount);
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_TRUE(StartsWith(m_app.Errors()[0], "Saving of an object repeatedly failed!\n\tClass: EditItem\n\t"
                                              "(*this).ToString(): Id=3;Count=-1\n"));

    // Given up, every further failure gives up at once; a success starts counting anew.
    EXPECT_TRUE(edit.Save(false));
    EXPECT_EQ(22, edit.GetFailures());
    // Without a fresh current version the handle would keep its outdated base and go on giving up.
    edit.SetCurrent(CEditItem::GetObject(3));
    ASSERT_TRUE(edit.Save(false));
    EXPECT_EQ(0, edit.GetFailures());
    // One assert for each of the two saves that gave up.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(EditHandleTest, AFailedSaveOfARemovedObjectLeavesNothingToEdit)
{
    Put(8, 4);
    CEdit edit(CEditItem::GetObject(8));
    EXPECT_EQ(1, CEditItem::Remove(8));
    EXPECT_FALSE(edit.Save(false));
    // The reload after the failure finds no object under Id 8, so base and working copy are both
    // gone. After a refused save a caller has to test the handle before using it again.
    EXPECT_EQ(nullptr, edit.GetBase());
    EXPECT_TRUE(edit == nullptr);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

// Concurrent editors of one object lose no saved change: every save that answered true without giving
// up is in the final count.
TEST_F(EditHandleTest, ConcurrentEditorsLoseNoUpdate)
{
    m_app.m_bCheck = false;
    Put(1, 0);
    constexpr int kThreads = 4;
    constexpr int kEdits = 300;
    std::atomic<int> nGivenUp{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t) {
        vecThreads.emplace_back([&nGivenUp] {
            for (int n = 0; n < kEdits; ++n) {
                // A new handle for each edit, so the failure count starts at 0.
                CEdit edit(CEditItem::GetObject(1));
                do {
                    // The increment belongs inside the loop: a refused save has replaced the
                    // working copy, and the step must be made again on the new one.
                    edit->m_nCount += 1;
                } while (!edit.Save(false));
                // A save that stored its copy leaves the count at 0, so a higher value here means
                // that the handle gave up and this increment is missing from the result.
                if (edit.GetFailures() > 0)
                    ++nGivenUp;
            }
        });
    }
    for (auto& thread : vecThreads)
        thread.join();
    // 4 threads with 300 edits make 1200; if 2 of them gave up, the stored count must be 1198.
    EXPECT_EQ(kThreads * kEdits - nGivenUp.load(), CEditItem::GetObject(1)->m_nCount);
}

}  // namespace

// A kind whose own text form takes a flag, as the rights profiles' does: its reports carry that text.
class CFlaggedItem : public CQelObject, public CLFObjectMapClass<CFlaggedItem, CFlaggedItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CFlaggedItem, CFlaggedItem>::GetName;
    using CQelObject::ToPropertyList;

    CFlaggedItem() : CQelObject(SHORT(4)) { m_bUseSharedState = false; }
    CFlaggedItem(const CFlaggedItem&) = default;
    // The %d shows that the text is put into a report as it stands and is not used as a format
    // string. The report is expected to carry the form for a false flag.
    CString ToPropertyList(bool bFlag) const { return bFlag ? CString(u"flag set") : CString(u"Id=1;Name=100%d;AOGCnt=0"); }
};

namespace {

TEST_F(EditHandleTest, TheReportCompletesTheCallersMessageInPlace)
{
    auto pStored = Put(5, 1);
    CEdit edit(pStored);
    CString strMessage(u"Saving of an object repeatedly failed!");
    edit.LogObjectError(strMessage);
    const std::string strText = strMessage.ToUtf8();
    EXPECT_TRUE(StartsWith(strText, "Saving of an object repeatedly failed!\n\tClass: EditItem\n\t(*this).ToString(): "
                                    "Id=5;Count=1\n\tStack Trace:\n"))
        << strText;
    EXPECT_EQ('\n', strText.back());
    ASSERT_EQ(1u, m_app.Errors().size());
    // The caller's string is extended in place and the same text is logged, so the two must be
    // equal to the last character.
    EXPECT_EQ(strText, m_app.Errors()[0]);

    // Without a working copy the object line says so.
    CEdit empty;
    CString strEmpty(u"x");
    empty.LogObjectError(strEmpty);
    EXPECT_TRUE(StartsWith(strEmpty.ToUtf8(), "x\n\tClass: EditItem\n\t(*this).ToString(): NOTHING (*this == NULL)\n"));

    CLFObjectEdit<CFlaggedItem> flagged;
    flagged.SetWorkingCopy(std::make_shared<CFlaggedItem>());
    CString strFlagged(u"y");
    flagged.LogObjectError(strFlagged);
    ASSERT_EQ(3u, m_app.Errors().size());
    EXPECT_EQ(strFlagged.ToUtf8(), m_app.Errors()[2]);
    EXPECT_TRUE(StartsWith(strFlagged.ToUtf8(), "y\n\tClass: FlaggedItem\n\t(*this).ToString(): Id=1;Name=100%d;AOGCnt=0\n"))
        << strFlagged.ToUtf8();
    // Writing a report raises no assert by itself.
    EXPECT_EQ(0, g_nAsserts);
}

}  // namespace
