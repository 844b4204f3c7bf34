// What object updates store: the write of each kind to the configuration database, and the rights
// profiles that follow created, deleted and renamed objects, on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/saveerror.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::Code;

class UpdateSaveTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    void SetUp() override
    {
        CUpdateTestT::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Leads see every outbound group but edit only those they create; Plain has equal rights for
        // all objects, so nothing it creates needs an exception.
        m_nLeads = StoreProfile(u"Leads", [](CRestrictionManagement& m) {
            const SHORT nGroup = Code(EObjectType::OutboundGroup), nTask = Code(EObjectType::Task);
            m.SetObjectSettings(nGroup, true, true, true, true);
            Allow(m, CRestrictionManagement::OPTION_VIEW, nGroup, true, true);
            Allow(m, CRestrictionManagement::OPTION_EDIT, nGroup, false, true);
            m.SetObjectSettings(nTask, true, true, true, true);
            Allow(m, CRestrictionManagement::OPTION_EDIT, nTask, false, true);
            Allow(m, CRestrictionManagement::OPTION_VIEW, Code(EObjectType::Restriction), true, true);
        });
        m_nPlain = StoreProfile(u"Plain", [](CRestrictionManagement& m) {
            const SHORT nGroup = Code(EObjectType::OutboundGroup);
            m.SetObjectSettings(nGroup, true, true, true, true);
            AllowAll(m, nGroup, true);
        });
        AddSupervisor(17, u"sue", m_nLeads);
        AddSupervisor(18, u"tom", m_nPlain);
        m_sessions.Connect({17, 18});
    }

    LONG StoreProfile(const char16_t* pszName, const std::function<void(CRestrictionManagement&)>& fill)
    {
        CRestriction profile;
        profile.SetName(CString(pszName));
        fill(profile.GetManagement());
        EXPECT_TRUE(m_pDb->SaveRestriction(profile));
        AddProfile(profile.GetId(), profile.GetName(), fill);
        return profile.GetId();
    }
    // The profile as the database holds it, read back into an emptied registry.
    std::shared_ptr<const CRestriction> Reloaded(LONG nId)
    {
        CRestriction::EraseAll();
        EXPECT_TRUE(m_pDb->GetRestrictionList());
        return CRestriction::GetObject(nId);
    }
    static std::vector<LONG> Exceptions(const CRestriction& profile, LONG nOption, SHORT nType)
    {
        CList<LONG, LONG> list;
        profile.GetManagement().GetObjectExceptions(nOption, nType, list);
        std::vector<LONG> vec;
        for (POSITION pos = list.GetHeadPosition(); pos;) vec.push_back(list.GetNext(pos));
        return vec;
    }

    LONG m_nLeads = -1;
    LONG m_nPlain = -1;
};

TEST_P(UpdateSaveTest, EachKindIsWrittenByItsOwnOperation)
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetUserName(CString(u"newcomer"));
    ASSERT_TRUE(m_app->UpdateObject_SaveInDb(-3, pAgent));
    EXPECT_GT(pAgent->GetId(), 0);  // the database numbered it
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Agents] WHERE [UserName]='newcomer'")));

    auto pJob = std::make_shared<CContactListJobEmail>();
    pJob->SetName(CString(u"Mailing"));
    pJob->SetDeleted(true);
    ASSERT_TRUE(m_app->UpdateObject_SaveInDb(17, pJob));
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Jobs] WHERE [Name]='Mailing' AND [Deleted]=1")));

    auto pBuiltIn = std::make_shared<CModule>();
    pBuiltIn->SetId(50);
    pBuiltIn->SetName(CString(u"Supervisor"));
    EXPECT_FALSE(m_app->UpdateObject_SaveInDb(-3, pBuiltIn));
    auto pRoute = std::make_shared<CRoute>();
    pRoute->SetName(CString(u"Overflow"));
    ASSERT_TRUE(m_app->UpdateObject_SaveInDb(-3, pRoute));
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Routes] WHERE [Name]='Overflow'")));
    // A kind without a save of its own here.
    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetName(CString(u"French"));
    EXPECT_FALSE(m_app->UpdateObject_SaveInDb(-3, pSkill));
}

TEST_P(UpdateSaveTest, ASupervisorsNewObjectBecomesAnExceptionOfHisProfile)
{
    const auto pBefore = CRestriction::GetObject(m_nLeads);
    m_app->AdjustRestrictionForNewObject(17, Code(EObjectType::OutboundGroup), 9);
    const auto pAfter = CRestriction::GetObject(m_nLeads);
    ASSERT_TRUE(pAfter);
    EXPECT_NE(pBefore, pAfter);
    EXPECT_TRUE(pAfter->HasSameToken(*pBefore));  // a new version of the same profile
    EXPECT_EQ(std::vector<LONG>{9}, Exceptions(*pAfter, CRestrictionManagement::OPTION_EDIT, 0));
    EXPECT_TRUE(Exceptions(*pAfter, CRestrictionManagement::OPTION_VIEW, 0).empty());
    EXPECT_EQ(-1, pAfter->GetLockOwner());  // the lock taken for the save is given back
    // The changed profile goes to the supervisors who may see it and, as his own, to its holder; Plain
    // sees no rights profiles and holds another.
    const std::string strLeads = std::to_string(m_nLeads);
    const std::vector<std::string> vecProfile{"UPDRES -3 " + strLeads + " to 17", "own profile " + strLeads + " to 17"};
    std::vector<std::string> vecExpected = vecProfile;
    vecExpected.insert(vecExpected.end(), {"UPDREN 0 to 17", "UPDREN 0 to 18"});
    EXPECT_EQ(vecExpected, m_sessions.TakeSent());

    // A survey task is entered under the task kind.
    m_app->AdjustRestrictionForNewObject(17, Code(EObjectType::SurveyTask), 31);
    vecExpected = vecProfile;
    vecExpected.insert(vecExpected.end(), {"UPDREN 7 to 17", "UPDREN 7 to 18"});
    EXPECT_EQ(vecExpected, m_sessions.TakeSent());

    const auto pStored = Reloaded(m_nLeads);
    ASSERT_TRUE(pStored);
    EXPECT_EQ(std::vector<LONG>{9}, Exceptions(*pStored, CRestrictionManagement::OPTION_EDIT, 0));
    EXPECT_EQ(std::vector<LONG>{31}, Exceptions(*pStored, CRestrictionManagement::OPTION_EDIT, 7));
}

TEST_P(UpdateSaveTest, ProfilesThatNeedNoExceptionAndTheBuiltInUserStoreNothing)
{
    const auto pPlain = CRestriction::GetObject(m_nPlain);
    m_app->AdjustRestrictionForNewObject(18, Code(EObjectType::OutboundGroup), 9);
    EXPECT_EQ(pPlain, CRestriction::GetObject(m_nPlain));

    const auto pLeads = CRestriction::GetObject(m_nLeads);
    m_app->AdjustRestrictionForNewObject(-3, Code(EObjectType::OutboundGroup), 10);
    EXPECT_EQ(pLeads, CRestriction::GetObject(m_nLeads));
    // The object lists go out all the same.
    EXPECT_EQ((std::vector<std::string>{"UPDREN 0 to 17", "UPDREN 0 to 18", "UPDREN 0 to 17", "UPDREN 0 to 18"}),
              m_sessions.TakeSent());

    // A profile held by another editor is not changed; the refusal is logged.
    m_sessions.Connect({18});
    ASSERT_TRUE(pLeads->SetLockOwner(18));
    m_app->AdjustRestrictionForNewObject(17, Code(EObjectType::OutboundGroup), 11);
    EXPECT_EQ(pLeads, CRestriction::GetObject(m_nLeads));
    EXPECT_TRUE(m_app->HasLine("Could not adjust restriction Leads from supervisor sue for new  object of type 0 with "
                               "id 11 result 502"));
}

TEST_P(UpdateSaveTest, DeletesAndRenamesRefreshTheSupervisors)
{
    // Only Leads lets its holder view rights profiles; 18's connection is gone.
    m_sessions.Disconnect(18);
    m_app->RefreshSupervisorsAfterDelete(18, Code(EObjectType::VBScriptTask), 4);
    std::string strProfiles = "UPDRES -3 " + std::to_string(m_nLeads) + " to 17";
    std::string strPlain = "UPDRES -3 " + std::to_string(m_nPlain) + " to 17";
    EXPECT_EQ((std::vector<std::string>{"UPDREN 7 to 17", strProfiles, strPlain}), m_sessions.TakeSent());

    // Kinds without an object list send nothing on a rename.
    for (EObjectType nType : {EObjectType::JobLink, EObjectType::JobSchedule, EObjectType::Job,
                              EObjectType::ContactListJobEmail, EObjectType::ContactListJobUpdateData,
                              EObjectType::ContactListJobSwitchContactMode})
        m_app->SendObjectListToSupervisors(Code(nType));
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    m_app->SendObjectListToSupervisors(Code(EObjectType::Agent));
    EXPECT_EQ(std::vector<std::string>{"UPDREN 2 to 17"}, m_sessions.TakeSent());
}

QEL_INSTANTIATE_BACKENDS(UpdateSaveTest);

}  // namespace
