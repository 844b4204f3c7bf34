/*
 * Checks the model's root object: how it copies, locks, compares, attaches its state and writes
 * itself as XML. Copies hold the same lock token and state pointer, so many cases make a copy,
 * change one side and ask whether the two still count as versions. State problems land in the
 * application's error list, while asserts are counted in g_nAsserts so that a test can go on and
 * compare the total at its end. The lock tests add a directory, installed in CQelLocker for the
 * length of one test, which decides who is connected and who may edit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "model/core/qelobject.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::U8;

namespace {

// Lets a test switch the check-build answer while it runs. gtest builds a new fixture for each
// test, so turning m_bCheck off in one test does not reach the next.
class CRootCheckApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    bool m_bCheck = true;
};

// Records the parent Id changes in the order they arrive, so a test can prove that exactly one
// change took place and between which Ids.
class CNotifyState : public CQelObjectState {
public:
    using CQelObjectState::CQelObjectState;
    void OnNotify(LONG nOldId, LONG nNewId) override { m_vecNotified.push_back({nOldId, nNewId}); }
    std::vector<std::pair<LONG, LONG>> m_vecNotified;
};

class CObj : public CQelObject {
public:
    // Goes through the base's default constructor, so type and Id are -1 and both dates are null.
    // The XML test relies on this to see that loading leaves the dates alone.
    CObj() = default;
    // Type 3 is fixed here, which is why the expected error texts read "ObjectType: 3". The typed
    // base constructor also sets both dates to the current time.
    CObj(LONG nId, LPCTSTR pszName) : CQelObject(SHORT(3))
    {
        m_nId = nId;
        m_strName = pszName;
    }
    void SetUseSharedState(bool b) { m_bUseSharedState = b; }
};

class RootObjectTest : public xmltest::CAssertCounter {
protected:
    CRootCheckApp m_app;
};

TEST_F(RootObjectTest, DefaultsAndConstructors)
{
    CQelObject obj;
    EXPECT_EQ(-1, obj.GetId());
    EXPECT_EQ(-1, obj.GetObjectType());
    EXPECT_FALSE(obj.IsDeleted());
    EXPECT_EQ(COleDateTime::null, obj.GetDateCreated().GetStatus());
    EXPECT_EQ(COleDateTime::null, obj.GetDateModified().GetStatus());
    EXPECT_EQ(nullptr, obj.GetState());
    EXPECT_FALSE(obj.IsLocked());
    EXPECT_TRUE(obj.UsesSharedState());

    CQelObject typed(SHORT(11));
    EXPECT_EQ(11, typed.GetObjectType());
    EXPECT_EQ(-1, typed.GetId());
    EXPECT_EQ(COleDateTime::valid, typed.GetDateCreated().GetStatus());
    EXPECT_EQ(COleDateTime::valid, typed.GetDateModified().GetStatus());
    // A date converted to double counts days, so 2.0 / 86400 allows two seconds between
    // construction and this check.
    EXPECT_NEAR(double(COleDateTime::GetCurrentTimeUtc()), double(typed.GetDateCreated()), 2.0 / 86400);

    // CreateObject returns a heap object that the caller owns, hence the unique_ptr. The cast then
    // proves that the runtime class creates the right type.
    std::unique_ptr<CObject> pMade(RUNTIME_CLASS(CQelObject)->CreateObject());
    EXPECT_NE(nullptr, dynamic_cast<CQelObject*>(pMade.get()));
}

TEST_F(RootObjectTest, CopiesShareTokenAndStateAndCopyTheFields)
{
    CObj source(5, u"Src");
    // Set to the opposite of the default true, so the copy's false further down can only come from
    // the source.
    source.SetUseSharedState(false);
    source.SetDescription(u"d");
    source.SetDeleted(true);
    // The lock must come before the copy. Without a token on either side HasSameToken would be
    // true as well and would prove nothing.
    source.Lock();
    source.SetObjectState(std::make_shared<CQelObjectState>(5));
    source.SetXmlName(u"Renamed");

    CObj copy(source);
    EXPECT_TRUE(copy.HasSameToken(source));
    EXPECT_EQ(source.GetState(), copy.GetState());
    EXPECT_EQ(3, copy.GetObjectType());
    EXPECT_FALSE(copy.UsesSharedState());
    EXPECT_TRUE(copy.IsEqualTo(source));
    EXPECT_EQ(double(source.GetDateCreated()), double(copy.GetDateCreated()));
    EXPECT_EQ("UnknownObject", U8(copy.GetXmlName()));  // the instance name stays with the source
    // A version needs both the same token and the same state object; the copy constructor took
    // over both pointers.
    EXPECT_TRUE(copy.IsVersionOf(source));
    EXPECT_FALSE(copy.SharesNothingWith(source));

    // Assignment copies values and token but keeps its own type and shared-state flag.
    CObj other(9, u"Other");
    other = source;
    EXPECT_EQ(5, other.GetId());
    EXPECT_TRUE(other.HasSameToken(source));
    EXPECT_TRUE(other.UsesSharedState());
    // Copying an object onto itself must leave its values intact.
    other.CopyFrom(other);
    EXPECT_EQ(5, other.GetId());

    // A new token makes a copy taken before it no version any more.
    source.Lock();
    // Only the source received the new token; the copy still holds the one it was given at
    // construction.
    EXPECT_FALSE(copy.IsVersionOf(source));
    EXPECT_TRUE(copy.SharesNothingWith(source));  // the state is not compared: the flag is off
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(RootObjectTest, LockTokensAndVersions)
{
    CObj a;
    CObj b;
    // Two objects without token and state compare equal in both, so they count as versions of each
    // other.
    EXPECT_TRUE(a.IsVersionOf(b));
    EXPECT_FALSE(a.SharesNothingWith(b));

    CObj stored(5, u"x");
    stored.Lock();
    EXPECT_FALSE(stored.IsLocked());  // a stored Id without state
    CObj fresh(-1, u"y");
    fresh.Lock();
    // With a negative Id the token alone is enough to be locked; a stored Id needs a state too, as
    // the check on stored shows.
    EXPECT_TRUE(fresh.IsLocked());

    CObj zero(0, u"z");
    zero.Lock();
    CObj zeroCopy(zero);
    zero.Lock();  // Id 0 is the base's lock-keep Id: the token stays
    EXPECT_TRUE(zeroCopy.IsVersionOf(zero));
    // Parent 5 matches the object's Id, so nothing is reported. With token and state both present
    // IsLocked turns true below.
    stored.SetObjectState(std::make_shared<CQelObjectState>(5));
    CObj storedCopy(stored);
    stored.Lock();
    EXPECT_FALSE(storedCopy.IsVersionOf(stored));
    EXPECT_TRUE(stored.IsLocked());
    EXPECT_TRUE(stored.OwnsState());

    // Same token, other state: not a version, not sharing nothing.
    CObj twin(stored);
    // The held state has to be cleared explicitly first, because a second state does not replace
    // one already attached. The new one has the same parent Id 5 but is another object, and that
    // is what IsVersionOf notices.
    twin.SetObjectState(nullptr, true);
    twin.SetObjectState(std::make_shared<CQelObjectState>(5));
    EXPECT_FALSE(twin.IsVersionOf(stored));
    EXPECT_FALSE(twin.SharesNothingWith(stored));

    // Unlocking gives up the state along with the token, so the object is back to a stored Id
    // without state.
    stored.Unlock();
    EXPECT_EQ(nullptr, stored.GetState());
    EXPECT_FALSE(stored.IsLocked());
    // A stored Id without state is a caller error in these two tests: reported, answered all the same.
    EXPECT_FALSE(stored.IsVersionOf(twin));
    // This mistake is reported by an assert only; the application's error list stays empty.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    EXPECT_TRUE(m_app.Errors().empty());
}

TEST_F(RootObjectTest, EqualityAndNameValidation)
{
    CObj a(4, u"Name");
    CObj b(4, u"Name");
    // The modification date is left out of equality, so the two objects remain equal until the
    // description differs.
    b.SetDateModified(COleDateTime(2020, 1, 1, 0, 0, 0));
    EXPECT_TRUE(a.IsEqualTo(b));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.Equals(b));
    b.SetDescription(u"other");
    EXPECT_FALSE(a.IsEqualTo(b));

    // A clash needs another Id with exactly the same name. Id 4 is the object itself, and "NAME"
    // differs from "Name" because case counts.
    const struct {
        LONG nId;
        const char16_t* pszName;
        bool bClash;
    } s_cases[] = {{5, u"Name", true}, {4, u"Name", false}, {5, u"NAME", false}, {5, u"Other", false}};
    for (const auto& c : s_cases) {
        int nError = -1;
        EXPECT_EQ(c.bClash, a.ValidateAgainst(CObj(c.nId, c.pszName), nError)) << c.nId;
        // nError starts at -1, so the 0 proves that the method writes it even when there is no
        // clash.
        EXPECT_EQ(c.bClash ? 601 : 0, nError);
    }
}

TEST_F(RootObjectTest, SetObjectStatePaths)
{
    // No state yet, another object's state: attached, reported.
    CObj obj(5, u"x");
    auto pForeign = std::make_shared<CNotifyState>(6);
    obj.SetObjectState(pForeign);
    EXPECT_EQ(pForeign, obj.GetState());
    // The state is attached although its parent is 6 and the object's Id is 5; OwnsState tells the
    // two situations apart.
    EXPECT_FALSE(obj.OwnsState());
    // A state already held: a second one for another parent is refused.
    obj.SetObjectState(std::make_shared<CNotifyState>(7));
    EXPECT_EQ(pForeign, obj.GetState());
    // Null without the explicit flag: kept.
    obj.SetObjectState(nullptr);
    EXPECT_EQ(pForeign, obj.GetState());
    obj.SetObjectState(nullptr, true);
    EXPECT_EQ(nullptr, obj.GetState());
    // One line per doubtful request, in call order. The explicit reset to null adds none.
    std::vector<std::string> expected = {
        "SetObjectState: Object (ID: 5, ObjectType: 3) state has a non matching Parent ID (ID: 6)",
        "SetObjectState: Object (ID: 5, ObjectType: 3) tried to reset a state while we already have a valid state. "
        "Extra info requested Parent ID (7), current Parent ID (6)",
        "SetObjectState: Object (ID: 5, ObjectType: 3) set state to NULL request, without explicit request!",
    };
    EXPECT_EQ(expected, m_app.Errors());

    // A new object's state (negative parent) takes the Id it gets on storing; no report.
    CObj created(-1, u"new");
    auto pState = std::make_shared<CNotifyState>(-1);
    created.SetObjectState(pState);
    CObj storedCopy(created);
    // The Id is set before the state is offered, as it would be on storing. The requested parent
    // 12 then equals the object's own Id, unlike the refused parent 7 on object 5 above.
    storedCopy.SetId(12);
    storedCopy.SetObjectState(std::make_shared<CNotifyState>(12));
    // The state already held stays and only its parent changes from -1 to 12; the newly offered
    // state is dropped. Since created holds the same pointer, it sees the new parent as well.
    EXPECT_EQ(pState, storedCopy.GetState());
    EXPECT_EQ(12, pState->GetParentId());
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{-1, 12}}), pState->m_vecNotified);
    EXPECT_EQ(3u, m_app.Errors().size());

    // Re-parenting a state with a valid parent is done but reported in a check build.
    CObj moved(8, u"m");
    moved.SetObjectState(std::make_shared<CNotifyState>(8));
    moved.SetId(9);
    // Same path with a held parent of 8 instead of -1: the move to 9 still happens, but it adds a
    // fourth error.
    moved.SetObjectState(std::make_shared<CNotifyState>(9));
    EXPECT_EQ(9, moved.GetState()->GetParentId());
    EXPECT_EQ("SetObjectState: Object (ID: 9, ObjectType: 3) request for change state Parent ID => This is only "
              "valid for a negative object state! Current state Parent ID: 8, Requested state Parent ID: 9",
              m_app.Errors().back());
    // The count covers the whole test so far: three reports from the first object and one from the
    // move from 8 to 9.
    EXPECT_EQ(AssertsInDebug(4), g_nAsserts);

    m_app.m_bCheck = false;
    CObj quiet(5, u"q");
    quiet.SetObjectState(std::make_shared<CNotifyState>(6));
    // The same mismatch as at the start, 6 on object 5, adds no fifth line once the check build is
    // off.
    EXPECT_EQ(4u, m_app.Errors().size());
}

// Agents 17 and 18 exist; who of them is connected and what 18 may edit is set per test.
class CLockDirectory : public CQelLocker::IDirectory {
public:
    // An agent must be known and connected to be named; otherwise strName is left untouched. The
    // false answer is what makes a lock held by a disconnected agent count as free.
    bool GetConnectedHolderName(LONG nAgentId, CString& strName) override
    {
        if (!IsKnownAgent(nAgentId) || !m_connected.count(nAgentId))
            return false;
        strName.Format(u"Agent %ld", nAgentId);
        return true;
    }
    bool IsKnownAgent(LONG nAgentId) override { return nAgentId == 17 || nAgentId == 18; }
    // A negative object Id is refused even with m_bEdit set, so a right granted for an unstored
    // object can only come from IsDefaultEditAllowed.
    bool IsObjectEditAllowed(LONG, SHORT, LONG nObjectId) override { return m_bEdit && nObjectId >= 0; }
    bool IsDefaultEditAllowed(LONG, SHORT) override { return m_bDefaultEdit; }

    std::set<LONG> m_connected;
    bool m_bEdit = false;
    bool m_bDefaultEdit = false;
};

// Adds the directory to the root fixture. CQelLocker holds it statically, so it applies to every
// locker used during the test.
class LockTokenTest : public RootObjectTest {
protected:
    void SetUp() override
    {
        RootObjectTest::SetUp();
        CQelLocker::SetDirectory(&m_directory);
    }
    void TearDown() override
    {
        // The directory is a member of the fixture and dies with it, so the static pointer must be
        // cleared before that.
        CQelLocker::SetDirectory(nullptr);
        RootObjectTest::TearDown();
    }
    CLockDirectory m_directory;
};

TEST_F(LockTokenTest, WithoutATokenEveryOperationAnswersItsNeutralValue)
{
    // Lock is never called. The holder is kept in the token, so without one there is nowhere to
    // record it, and this is no error either.
    CObj obj(3, u"x");
    CString strHolder;
    bool bEntitled = true;
    EXPECT_EQ(-1, obj.GetLockOwner());
    EXPECT_FALSE(obj.SetLockOwner(4));
    EXPECT_FALSE(obj.SetLockOwnerIf(-1, 4));
    EXPECT_FALSE(obj.IsLockedByOther(3, 3, 1, strHolder, bEntitled));
    EXPECT_FALSE(obj.ReleaseLockIfOwner(4));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(LockTokenTest, HolderIsSharedByEveryVersionAndDecidesWhoIsRefused)
{
    CObj obj(3, u"x");
    obj.Lock();
    CObj copy(obj);
    CString strHolder;
    bool bEntitled = true;
    // A fresh token: free for everybody.
    EXPECT_EQ(-1, copy.GetLockOwner());
    EXPECT_FALSE(copy.IsLockedByOther(3, 3, 18, strHolder, bEntitled));

    EXPECT_TRUE(obj.SetLockOwner(17));
    EXPECT_EQ(17, copy.GetLockOwner());  // seen through every version
    // Needed for the refusals below: if 17 were not connected, the lock would count as free for
    // 18.
    m_directory.m_connected = {17};
    EXPECT_FALSE(copy.IsLockedByOther(3, 3, 17, strHolder, bEntitled));  // the holder himself
    EXPECT_TRUE(copy.IsLockedByOther(3, 3, 18, strHolder, bEntitled));
    EXPECT_EQ("Agent 17", U8(strHolder));
    EXPECT_FALSE(bEntitled);  // 18 may not edit the object
    m_directory.m_bEdit = true;
    EXPECT_TRUE(copy.IsLockedByOther(3, 3, 18, strHolder, bEntitled));
    EXPECT_TRUE(bEntitled);
    // Releasing on behalf of someone who is not the holder fails and leaves 17 recorded.
    EXPECT_FALSE(copy.ReleaseLockIfOwner(18));
    EXPECT_EQ(17, obj.GetLockOwner());

    // The holder's supervisor connection closed: free for everybody, holder kept until overwritten.
    m_directory.m_connected.clear();
    EXPECT_FALSE(copy.IsLockedByOther(3, 3, 18, strHolder, bEntitled));
    EXPECT_EQ(17, obj.GetLockOwner());
    EXPECT_FALSE(copy.SetLockOwnerIf(-1, 18));  // another holder was recorded meanwhile
    // The owner is replaced only if the current one equals the first argument. The holder is 17,
    // so expecting -1 fails and expecting 17 succeeds.
    EXPECT_TRUE(copy.SetLockOwnerIf(17, 18));
    EXPECT_EQ(18, obj.GetLockOwner());
    EXPECT_TRUE(obj.ReleaseLockIfOwner(18));
    EXPECT_EQ(-1, copy.GetLockOwner());
}

TEST_F(LockTokenTest, BuiltInUserHoldsUntilReleasedAndEntitlementFollowsTheRequester)
{
    CObj obj(3, u"x");
    obj.Lock();
    ASSERT_TRUE(obj.SetLockOwner(CQelLocker::kAdministrator));
    CString strHolder;
    bool bEntitled = true;
    // The built-in user is not in the directory's connected set and still blocks, so the rule that
    // frees a disconnected agent's lock does not apply to him.
    EXPECT_TRUE(obj.IsLockedByOther(3, 3, 18, strHolder, bEntitled));
    EXPECT_EQ("QEL/Administrator", U8(strHolder));
    EXPECT_FALSE(bEntitled);
    // The value of kAdministrator is -3, so this is the holder asking about his own lock.
    EXPECT_FALSE(obj.IsLockedByOther(3, 3, -3, strHolder, bEntitled));

    // A requester the directory does not know leaves the flag as the caller preset it.
    bEntitled = true;
    // Agent 99 fails IsKnownAgent, so no edit right is looked up. With m_bEdit false a lookup
    // would have turned the flag to false.
    EXPECT_TRUE(obj.IsLockedByOther(3, 3, 99, strHolder, bEntitled));
    EXPECT_TRUE(bEntitled);
    // An object not yet stored: the kind's default edit right decides.
    m_directory.m_bDefaultEdit = true;
    EXPECT_TRUE(obj.IsLockedByOther(3, -1, 18, strHolder, bEntitled));
    EXPECT_TRUE(bEntitled);
    m_directory.m_bDefaultEdit = false;
    EXPECT_TRUE(obj.IsLockedByOther(3, -1, 18, strHolder, bEntitled));
    EXPECT_FALSE(bEntitled);

    // The short form answers the same but does not name the built-in user.
    CQelLocker locker;
    locker.SetOwner(CQelLocker::kAdministrator);
    // Preset so that a write to the holder name would show.
    CString strShort(u"unchanged");
    EXPECT_TRUE(locker.IsLockedByOther(18, strShort));
    EXPECT_EQ("unchanged", U8(strShort));
    CQelLocker copied(locker);
    EXPECT_EQ(-3, copied.GetOwner());
}

TEST_F(LockTokenTest, TokensTellVersionsFromIndependentObjects)
{
    CObj a(3, u"a"), b(4, u"b");
    EXPECT_TRUE(a.HasSameToken(b));  // neither holds one
    EXPECT_FALSE(a.HasOtherToken(b));
    a.Lock();
    CObj copy(a);
    EXPECT_TRUE(copy.HasSameToken(a));
    // A new token replaces only the copy's own; a keeps the old one and the two become
    // independent.
    copy.Lock();
    EXPECT_FALSE(copy.HasSameToken(a));
    EXPECT_TRUE(copy.HasOtherToken(a));
}

TEST_F(RootObjectTest, XmlAttributesInNameOrderDatesWrittenNotLoaded)
{
    CObj obj(5, u"A&B");
    // The markup characters here and in the name must be escaped on writing and come back
    // unchanged on loading.
    obj.SetDescription(u"<d>");
    CString strXml = CXmlSerializable::ObjectToXml(&obj);
    std::string strOut = U8(strXml);
    // Attributes in the case-insensitive order of their names.
    const char* s_order[] = {"DateCreated=", "DateModified=", "Deleted=\"", "Description=\"&lt;d&gt;\"", "Id=\"5\"",
                             "Name=\"A&amp;B\""};
    size_t nPos = 0;
    for (const char* psz : s_order) {
        // Each search starts at the previous hit, so an attribute that stands too early is not
        // found and the order is proved.
        size_t nFound = strOut.find(psz, nPos);
        ASSERT_NE(std::string::npos, nFound) << psz << " in " << strOut;
        nPos = nFound;
    }
    EXPECT_EQ(0u, strOut.find("<UnknownObject DateCreated=")) << strOut;
    // The dates hold the current time, so only the part after them can be compared literally.
    const std::string strTail = "\" Deleted=\"false\" Description=\"&lt;d&gt;\" Id=\"5\" Name=\"A&amp;B\" />";
    // Guards the subtraction below, which would wrap around for a string shorter than the tail.
    ASSERT_GT(strOut.size(), strTail.size());
    EXPECT_EQ(strTail, strOut.substr(strOut.size() - strTail.size()));

    CObj loaded;
    loaded.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_EQ(5, loaded.GetId());
    EXPECT_EQ("A&B", U8(loaded.GetName()));
    EXPECT_EQ("<d>", U8(loaded.GetDescription()));
    EXPECT_EQ(COleDateTime::null, loaded.GetDateCreated().GetStatus());

    // The dates make no difference on their own but stand in every difference element.
    CObj later(obj);
    later.SetDateModified(COleDateTime(2030, 1, 1, 0, 0, 0));
    // A changed date alone gives no delta at all; once the name differs too, the date is written
    // along with it and the unchanged description is left out.
    EXPECT_TRUE(CXmlSerializable::WriteDeltaXml(&later, &obj).IsEmpty());
    later.SetName(u"C");
    std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&later, &obj));
    EXPECT_NE(std::string::npos, strDelta.find("DateModified=")) << strDelta;
    EXPECT_NE(std::string::npos, strDelta.find("Name=\"C\"")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("Description=")) << strDelta;

    CStringArray arrNames;
    obj.GetXmlElementName(arrNames);
    ASSERT_EQ(2, arrNames.GetSize());
    EXPECT_EQ("UnknownObject", U8(arrNames[0]));
}

TEST_F(RootObjectTest, DeleteObjectArraySkipsNulls)
{
    CObArray arr;
    arr.Add(new CObj(1, u"a"));
    arr.Add(nullptr);
    arr.Add(new CObj(2, u"b"));
    // The array's objects are deleted as well as removed, which is why they are created with new
    // and not freed here.
    CQelObject::DeleteObjectArray(arr);
    EXPECT_EQ(0, arr.GetSize());
}

TEST_F(RootObjectTest, BaseOperationsOfKindsAssertAndDoNothing)
{
    CObj obj(1, u"a");
    EXPECT_EQ(nullptr, obj.Clone());
    EXPECT_TRUE(obj.ToPropertyList().IsEmpty());
    obj.FromPropertyList(u"x");
    obj.AssignFrom(CObj(2, u"b"));
    EXPECT_EQ(1, obj.GetId());
    // This Id 0 is the reason a second Lock on an object with Id 0 keeps its token.
    EXPECT_EQ(0, obj.GetLockKeepId());
    // One assert for each of Clone, ToPropertyList, FromPropertyList and AssignFrom; reading the
    // Ids raises none.
    EXPECT_EQ(AssertsInDebug(4), g_nAsserts);
}

}  // namespace
