// The generic update entry on both backends: plain objects and API XML reach the database, the registry,
// the supervisor-action records and the announcements; its refusals leave everything as it was and let
// go of the edit lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/tests/updatebasetestenv.h"

namespace {

using updatetest::Code;
using updatetest::U8;

// Tests start from the base fixture's stored agent walt and the source registered for supervisor
// 17. They pass an object to UpdateObject_Base or XML text to UpdateObjectFromXml, then compare
// the table row, the registry's version, the recorded actions and the lines sent.
class UpdateBaseTest : public CUpdateBaseTest {
protected:
    // An agent's XML as the API would send it, with the root element's name as given.
    static CString AgentXml(LONG nId, const char16_t* pszDescription, const char16_t* pszRoot = u"Agent")
    {
        // The description goes into the attribute unescaped, so a quote, an ampersand or an angle
        // bracket in it would make the XML malformed.
        CString strXml;
        strXml.Format(u"<%s Id=\"%ld\" Description=\"%s\"/>", pszRoot, nId, pszDescription);
        return strXml;
    }
};

TEST_P(UpdateBaseTest, PlainObjectIsStoredPublishedRecordedAndAnnounced)
{
    // Holding the old version keeps it alive after the update replaces it, so its name can still
    // be read below.
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(m_nAgentId);
    auto pAgent = AgentCopy(m_nAgentId);
    pAgent->SetUserName(CString(u"wally"));
    pAgent->SetDescription(CString(u"night shift"));
    // 4711 is an arbitrary start value; finding SAVEERROR_NONE afterwards proves that the call
    // wrote the result itself.
    int nSaveError = 4711;
    CString strError;
    // The source belongs to supervisor 17, so the announcements below carry 17 where the server's
    // own source would give -3.
    ASSERT_TRUE(m_app->UpdateObject_Base(m_nSupervisorSource, pAgent, nSaveError, strError, false));
    EXPECT_EQ(SAVEERROR_NONE, nSaveError);
    EXPECT_EQ("night shift", StoredAgentDescription(m_nAgentId));
    EXPECT_EQ("night shift", U8(CAgent::GetObject(m_nAgentId)->GetDescription()));
    EXPECT_EQ("walt", U8(pBefore->GetName())) << "the stored version is replaced, never changed";

    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(m_nSupervisorSource, actions[0].nSourceId);
    EXPECT_EQ(11, actions[0].nAction);
    EXPECT_EQ(m_nAgentId, actions[0].nObjectId);
    EXPECT_NE(std::string::npos, actions[0].strText.find("night shift")) << actions[0].strText;
    // An object is named in the lines as type code, slash, Id; agents have type 2.
    const std::string strAgent = "2/" + std::to_string(m_nAgentId);
    // Comparing the whole vector also fixes the order, the object list before the single update,
    // and rules out further lines.
    EXPECT_EQ((std::vector<std::string>{"UPDREN 2 to 17", "update 17 " + strAgent + " to 17"}), m_sessions.TakeSent())
        << "a renamed agent also sends the object lists";
    EXPECT_EQ(std::vector<std::string>{"UPDOBJ 17 " + actions[0].strText + "\r"}, m_api.m_pClient->Take());
    // The lock is tried for the built-in user, not for 17 who made the update.
    EXPECT_TRUE(LockIsFree(Code(EObjectType::Agent), m_nAgentId));
}

TEST_P(UpdateBaseTest, ApiXmlChangesAnObject)
{
    // A module above the system modules (1 to 99), which only the server changes.
    Exec(u"INSERT INTO [Modules]([ModuleID],[Name]) VALUES (150,'Reports')");
    // The row was inserted by plain SQL, so the registry is given the same module by hand; the
    // update is then checked in both places.
    auto pModule = std::make_shared<CModule>();
    pModule->SetId(150);
    pModule->SetName(CString(u"Reports"));
    ASSERT_TRUE(CModule::Add(pModule, true));
    int nSaveError = 4711;
    CString strError;
    LONG nId = 0;
    // The root element's name is compared without regard to case; backslashes arrive as they are, since
    // the section sign escapes.
    ASSERT_TRUE(m_app->UpdateObjectFromXml(
        Local(), CString(u"<module Id=\"150\" Name=\"Reports\" Description=\"C:\\Reports\\daily\"/>"), nSaveError,
        strError, nId));
    EXPECT_EQ(SAVEERROR_NONE, nSaveError);
    // nId went in as 0, so the 150 was handed back by the call.
    EXPECT_EQ(150, nId);
    EXPECT_EQ("C:\\Reports\\daily", U8(CModule::GetObject(150)->GetDescription()));
    EXPECT_EQ("C:\\Reports\\daily", U8(Text(u"SELECT [Description] FROM [Modules] WHERE [ModuleID]=150")));
    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(11, actions[0].nAction);
    EXPECT_EQ(Code(EObjectType::Module), actions[0].nObjectType);
}

TEST_P(UpdateBaseTest, RefusalsLeaveTheObjectAndTheLockAlone)
{
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(m_nAgentId);
    // One row per reason for refusal. The unregistered source and the foreign kind leave both
    // outputs as the caller set them, while malformed XML and a missing object each set a code.
    struct Case {
        const char* pszName;
        CString strXml;
        bool bRegisteredSource;
        int nExpected;  // the save error afterwards; 4711: left as the caller set it
        const char* pszText;
    };
    const Case cases[] = {
        {"unregistered source", AgentXml(m_nAgentId, u"x"), false, 4711, ""},
        {"not well-formed", CString(u"<Agent Id=\"1\"><x></Agent>"), true, SAVEERROR_107, ""},
        {"kind of another handler", CString(u"<Skill Id=\"1\" Name=\"x\"/>"), true, 4711, ""},
        {"no such object", AgentXml(99999, u"x"), true, SAVEERROR_DELETED, "id: 99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Reset for each row, so that a code left by the row before cannot pass for this row's
        // result.
        int nSaveError = 4711;
        CString strError;
        LONG nId = 0;
        EXPECT_FALSE(m_app->UpdateObjectFromXml(c.bRegisteredSource ? Local() : 9999, c.strXml, nSaveError, strError, nId));
        EXPECT_EQ(c.nExpected, nSaveError);
        EXPECT_EQ(c.pszText, U8(strError));
    }
    // The same pointer, not merely equal content: no new version was published in between.
    EXPECT_EQ(pBefore.get(), CAgent::GetObject(m_nAgentId).get());
    EXPECT_EQ("", StoredAgentDescription(m_nAgentId));
    EXPECT_TRUE(m_app->TakeActions().empty());

    // The kind's default object cannot be deleted.
    auto pDefault = std::make_shared<CAgent>();
    // Id 0 together with the deleted flag asks for the default agent's deletion. The log line
    // expected below ties the refusal to taking the edit lock.
    pDefault->SetId(0);
    pDefault->SetDeleted(true);
    int nSaveError = SAVEERROR_NONE;
    CString strError;
    EXPECT_FALSE(m_app->UpdateObject_Base(Local(), pDefault, nSaveError, strError, false));
    EXPECT_EQ(SAVEERROR_112, nSaveError);
    EXPECT_TRUE(m_app->HasLine("Unable to lock object for DELETE (ID: <0>, ObjectType: <2>) for supervisor (ID: <-3>)!"));
    EXPECT_TRUE(LockIsFree(Code(EObjectType::Agent), m_nAgentId));
}

TEST_P(UpdateBaseTest, FailedDatabaseWriteOfAnExistingObjectIsReportedAndNotPublished)
{
    std::shared_ptr<const CAgent> pBefore = CAgent::GetObject(m_nAgentId);
    // Without the table the save must fail, while the agent stays in the registry, from which
    // AgentCopy takes its working copy.
    Exec(u"DROP TABLE [Agents]");
    auto pAgent = AgentCopy(m_nAgentId);
    pAgent->SetDescription(CString(u"night shift"));
    int nSaveError = SAVEERROR_NONE;
    CString strError;
    EXPECT_FALSE(m_app->UpdateObject_Base(m_nSupervisorSource, pAgent, nSaveError, strError, false));
    EXPECT_EQ(SAVEERROR_106, nSaveError);
    EXPECT_EQ(pBefore.get(), CAgent::GetObject(m_nAgentId).get()) << "the registry never says saved alone";
    EXPECT_TRUE(m_app->HasLine("CQelApp::UpdateObject_Base: Save object (ID: <" + std::to_string(m_nAgentId) +
                               ">, ObjectType: <2>) for supervisor (ID: <17>) in db failed!"));
    // Recording and announcing depend on a successful save, so the failure must leave all three
    // outputs empty.
    EXPECT_TRUE(m_app->TakeActions().empty());
    EXPECT_TRUE(m_sessions.TakeSent().empty());
    EXPECT_TRUE(m_api.m_pClient->Take().empty());
    EXPECT_TRUE(LockIsFree(Code(EObjectType::Agent), m_nAgentId));
}

TEST_P(UpdateBaseTest, DefaultAgentReplacesTheKindsDefaultWithoutARecord)
{
    ASSERT_TRUE(m_pDb->GetAgentList());  // writes the default row and holds it as the default agent
    // The held default object is shared, so a copy is edited. The copy keeps Id 0, which sets it
    // apart from a stored agent.
    auto pDefault = std::make_shared<CAgent>(*CAgent::GetDefaultObject());
    pDefault->SetLastName(CString(u"Template"));
    int nSaveError = SAVEERROR_NONE;
    CString strError;
    ASSERT_TRUE(m_app->UpdateObject_Base(Local(), pDefault, nSaveError, strError, false));
    // The very object passed in becomes the default, so a caller must not go on editing it after
    // the call.
    EXPECT_EQ(pDefault.get(), CAgent::GetDefaultObject().get());
    EXPECT_FALSE(CAgent::Exists(0));
    // The [Name] column holds the agent's last name, whereas GetName gave the user name walt in
    // the first test.
    EXPECT_EQ("Template", StoredAgentName(0));
    EXPECT_TRUE(m_app->TakeActions().empty()) << "a default object with Id 0 records nothing";
    // The default object belongs to the class, not to the fixture, and would otherwise carry over
    // into later tests.
    CAgent::SetDefaultObject(nullptr);
}

TEST_P(UpdateBaseTest, RenameByCaseAloneSendsTheObjectLists)
{
    auto pAgent = AgentCopy(m_nAgentId);
    // From walt to WALT: a comparison that ignores case would see no rename and would leave out
    // the object list.
    pAgent->SetUserName(CString(u"WALT"));
    int nSaveError = SAVEERROR_NONE;
    CString strError;
    ASSERT_TRUE(m_app->UpdateObject_Base(Local(), pAgent, nSaveError, strError, false));
    const auto sent = m_sessions.TakeSent();
    // Only the rename line matters here, so it is searched for among whatever else was sent.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "UPDREN 2 to 17"), sent.end());
}

// Parameterised tests run only when instantiated; this gives each of them a run per backend.
QEL_INSTANTIATE_BACKENDS(UpdateBaseTest);

}  // namespace
