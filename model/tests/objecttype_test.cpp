/*
 * Checks how a numeric object type code leads to a list of ids and to a name. Ids come from a
 * source function registered per code, names from a lookup that needs no registration. Tasks go
 * into a shared registry, surveys into a filtered view whose objects show up in that registry too.
 * Sources and registries outlive a test, so the fixture clears both afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

class CTypeTask : public CQelObject {
public:
    explicit CTypeTask(SHORT nType = SHORT(EObjectType::Task)) : CQelObject(nType) {}
    CTypeTask(const CTypeTask&) = default;
    // Builds a state from a positive id before the base class locks the object; with id 0 or below
    // the base runs with the state as it is.
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
};

class CTypeTasks : public CLFFilterBaseObjectMapClass<CTypeTask, CTypeTasks> {};

// Both bases bring a GetName, and the two using declarations merge them into one overload set;
// without them an unqualified call would be ambiguous.
class CTypeSurvey : public CTypeTask, public CLFFilteredObjectMapClass<CTypeSurvey, CTypeTasks> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CTypeSurvey, CTypeTasks>::GetName;

    CTypeSurvey() : CTypeTask(SHORT(EObjectType::SurveyTask)) {}
    CTypeSurvey(const CTypeSurvey&) = default;
};

namespace {

bool s_bLastFlag = true;
// An id source that notes the flag it was given and empties the list, so a vanished seed value
// shows that it ran.
void RecordFlag(CList<LONG, LONG>& listIds, bool bIncludeDeleted)
{
    s_bLastFlag = bIncludeDeleted;
    listIds.RemoveAll();
}

class ObjectTypeTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        // A null source unregisters the function while the code itself stays listed.
        for (EObjectType nType : {EObjectType::Task, EObjectType::SurveyTask, EObjectType::TimezoneMatchingSet})
            objecttype::SetObjectIdsSource(nType, nullptr);
        CTypeSurvey::RemoveAll(false);
        CTypeTasks::EraseAll();
        CAssertCounter::TearDown();
    }
    static void Add(std::shared_ptr<CTypeTask> pTask, LONG nId, bool bDeleted = false)
    {
        pTask->SetId(nId);
        CString strName;
        strName.Format(u"task%ld", nId);
        pTask->SetName(strName);
        pTask->SetDeleted(bDeleted);
        EXPECT_TRUE(CTypeTasks::Add(pTask, true));
    }
    // Seeds the list with -7, so the result tells whether a source cleared the list, added to it
    // or left it alone.
    static std::vector<LONG> Ids(SHORT nType, bool bIncludeDeleted)
    {
        CList<LONG, LONG> list;
        list.AddTail(-7);
        objecttype::GetObjectIds(nType, list, bIncludeDeleted);
        std::vector<LONG> vec;
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
        return vec;
    }

    CTestSharedApp m_app;
};

TEST_F(ObjectTypeTest, ACodeYieldsItsKindsIdsAndName)
{
    ASSERT_TRUE(objecttype::SetObjectIdsSource(EObjectType::Task, &objecttype::GetIdsOf<CTypeTasks>));
    ASSERT_TRUE(objecttype::SetObjectIdsSource(EObjectType::SurveyTask, &objecttype::GetIdsOf<CTypeSurvey>));
    Add(std::make_shared<CTypeTask>(), 3);
    auto pSurvey = std::make_shared<CTypeSurvey>();
    pSurvey->SetId(5);
    pSurvey->SetName(u"survey5");
    ASSERT_TRUE(CTypeSurvey::Add(pSurvey, true));
    Add(std::make_shared<CTypeTask>(), 8, true);

    // The shared registry lists every kind; the view only its own, highest first, in front of the list.
    EXPECT_EQ((std::vector<LONG>{3, 5, 8}), Ids(SHORT(7), true));
    // The seed is gone here because the registry's source clears the list, whereas the view's
    // source in the next check keeps it behind its own 5.
    EXPECT_EQ((std::vector<LONG>{3, 5}), Ids(SHORT(7), false));
    EXPECT_EQ((std::vector<LONG>{5, -7}), Ids(SHORT(71), false));
    CList<LONG, LONG> list;
    m_app.GetObjectIds(SHORT(71), list, true);
    // Deleted objects are asked for, but the deleted 8 is a plain task, so the survey 5 stands
    // alone.
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ("Task", CString(objecttype::GetName(7)).ToUtf8());
    EXPECT_EQ("SurveyTask", CString(objecttype::GetName(71)).ToUtf8());
    EXPECT_EQ("ContactListJobSwitchContactMode", CString(objecttype::GetName(112)).ToUtf8());
    EXPECT_EQ(nullptr, objecttype::GetName(15));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ObjectTypeTest, UnlistedCodesLeaveTheListAndDeletedTimezoneSetsStayOut)
{
    ASSERT_TRUE(objecttype::SetObjectIdsSource(EObjectType::TimezoneMatchingSet, &RecordFlag));
    // The caller asks for deleted objects, yet the source is handed false. The flag starts out as
    // true, so false proves the change.
    EXPECT_EQ((std::vector<LONG>{}), Ids(SHORT(36), true));
    EXPECT_FALSE(s_bLastFlag);

    const struct {
        SHORT nType;
        bool bListed;
    } s_cases[] = {{12, false}, {25, false}, {1000, false}, {-1, false}, {15, false}, {2, true}, {41, true}};
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.bListed, objecttype::IsListed(c.nType)) << c.nType;
        // Registering succeeds just for listed codes, even when the source is null.
        EXPECT_EQ(c.bListed, objecttype::SetObjectIdsSource(static_cast<EObjectType>(c.nType), nullptr)) << c.nType;
        // Unlisted, or listed without a source yet: the list stays as it was.
        EXPECT_EQ((std::vector<LONG>{-7}), Ids(c.nType, true)) << c.nType;
    }
    // The counter is not reset inside the loop, so the total covers the seven cases together.
    EXPECT_EQ(AssertsInDebug(7), g_nAsserts);
}

}  // namespace
