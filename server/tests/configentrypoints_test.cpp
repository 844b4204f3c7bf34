// Inbound numbers, e-mail boxes and web boxes in the configuration database, with the one-time move of
// their older skill columns into the object-skill tables, on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/groups/emailbox.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/web.h"
#include "model/groups/webconnection.h"
#include "model/groups/webserver.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"
#include "tevcmn/timetools.h"

namespace {

using servertest::Num;

// Puts entry points of calls, mails and web contacts through the database and compares what comes
// back. A test fills a model object, saves it, which gives it its Id, and calls the list load,
// which registers the stored objects with their class; the object is then looked up there. SetIds
// states which routes, tasks and lists count as existing, so it has to run before the load that
// checks the references. Direct SQL shows the stored form of a value, or puts a row into a state
// that the saves here don't produce.
class ConfigEntryPointsTest : public CConfigTablesTest {
protected:
    // The loaded objects are held by their classes and not by the fixture, so they would outlast
    // the test. They go first, then the base class takes down the rest.
    void TearDown() override
    {
        ClearKind<CInboundNumber>();
        ClearKind<CEmailBox>();
        ClearKind<CWeb>();
        CWebServer::DeleteAll();
        CConfigTablesTest::TearDown();
    }
    // Two skills beside the database's own (Id 1), all three registered.
    void MakeSkills()
    {
        for (const char16_t* pszName : {u"French", u"Sales"}) {
            CSkill skill;
            skill.SetName(CString(pszName));
            ASSERT_TRUE(m_pDb->SaveSkill(skill));
            // The Id exists only after the save, so it can't be recorded earlier.
            m_vecSkills.push_back(skill.GetId());
        }
        ASSERT_TRUE(m_pDb->GetSkillList());
    }
    // Counts the rows one object has in a skill table. The skill tables share the column name
    // ObjectID, so only the table name changes; an object without skills gives 0.
    int64_t SkillRows(const char16_t* pszTable, LONG nId)
    {
        return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"] WHERE [ObjectID]=" + Num(nId));
    }
    // Ids in the order of creation: [0] is French, [1] is Sales. MakeSkills appends, so a second
    // call in one test would add two more.
    std::vector<LONG> m_vecSkills;
};

TEST_P(ConfigEntryPointsTest, InboundNumberRoundTrips)
{
    MakeSkills();
    // Route 3 has to count as existing, or the load would drop it, as the step with route 99 below
    // shows.
    SetIds<EObjectType::Route>({3});
    SetIds<EObjectType::Task>({4});
    CInboundNumber number;
    number.SetName(CString(u"Hotline"));
    number.SetDescription(CString(u"free of charge"));
    number.SetDID(CString(u"0800123"));
    number.SetInternalNumber(CString(u"4711"));
    number.SetRouteId(3);
    number.SetVoiceTaskId(4);
    number.SetPriority(7);
    number.SetMaxOverflowDepth(2);
    number.SetRecordAllCalls(true);
    // Asked for by name, so the test doesn't depend on how the time zones are numbered.
    number.SetDefaultTimezone(CTimeTools::FindTimeZone(u"Europe/Berlin"));
    number.SetTimezoneMatchingSetIds({2, 5});
    // The first alarm has a threshold of 30, the second is switched on without one, which is
    // stored as 0. Together they give the text 402:30;413:0; checked below.
    number.GetAlarms().Set(CInboundNumber::ALARM_402, true, 30);
    number.GetAlarms().Set(CInboundNumber::ALARM_OVERFLOW, true);
    number.GetObjectSkillSettings().SetSkillSetting(m_vecSkills[0], 3, 1);
    ASSERT_TRUE(m_pDb->SaveInboundNumber(number));
    const LONG nId = number.GetId();
    // The save writes the new Id back into the object. The queries below are built with it, so the
    // test can't go on without one.
    ASSERT_GT(nId, 0);
    EXPECT_EQ(Text(CString(u"SELECT [Alarms] FROM [InboundNumbers] WHERE [InboundNumberID]=") + Num(nId)), CString(u"402:30;413:0;"));
    EXPECT_EQ(SkillRows(u"InboundNumbersSkills", nId), 1);

    ASSERT_TRUE(m_pDb->GetInboundNumberList());
    std::shared_ptr<const CInboundNumber> pLoaded = CInboundNumber::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsEqualTo(number)) << pLoaded->ToPropertyList().ToUtf8();
    EXPECT_EQ(pLoaded->GetDateCreated(), number.GetDateCreated());
    ASSERT_NE(CInboundNumber::GetDefaultObject(), nullptr);
    // Row 0 holds the default record. It is marked deleted and is still available through
    // GetDefaultObject.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [InboundNumbers] WHERE [InboundNumberID]=0")), 1);

    // A route that no longer exists loads as none and is saved as 0; no default time zone loads as invalid.
    Exec(CString(u"UPDATE [InboundNumbers] SET [RouteID]=99,[DefaultTimeZone]=NULL WHERE [InboundNumberID]=") + Num(nId));
    ASSERT_TRUE(m_pDb->GetInboundNumberList());
    // The class hands out const objects, so changes and saves need a copy.
    CInboundNumber reloaded(*CInboundNumber::GetObject(nId));
    EXPECT_EQ(reloaded.GetRouteId(), -1);
    EXPECT_EQ(reloaded.GetDefaultTimezone(), CTimeTools::invalid_tz);
    ASSERT_TRUE(m_pDb->SaveInboundNumber(reloaded));
    // The save has overwritten the 99. A number that is loaded while its route isn't registered
    // loses the reference for good once it is saved, so the routes must be known first.
    EXPECT_EQ(Int(CString(u"SELECT [RouteID] FROM [InboundNumbers] WHERE [InboundNumberID]=") + Num(nId)), 0);
    // The streamed text is evaluated only when the check fails, that is, when the list has a first
    // element.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigEntryPointsTest, OlderSkillColumnsAreMovedOnce)
{
    MakeSkills();
    // Skills in Id order: the database's own, then the two made here; the fourth number has no skill.
    Exec(CString(u"INSERT INTO [InboundNumbers] ([Name],[Deleted],[SkillMinimums],[SkillWeights]) VALUES ('Old',0,'3,5,7,8;','1,2;')"));
    // The row was inserted directly and no object received its Id, so the Id is looked up by name.
    const LONG nId = static_cast<LONG>(Int(CString(u"SELECT [InboundNumberID] FROM [InboundNumbers] WHERE [Name]='Old'")));
    ASSERT_TRUE(m_pDb->GetInboundNumberList());
    std::shared_ptr<const CInboundNumber> pLoaded = CInboundNumber::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    const CObjectSkillSetting& skills = pLoaded->GetObjectSkillSettings();
    // The texts are matched to the skills by position. Minimums 3,5,7 and weights 1,2 give the
    // pairs 3/1, 5/2 and 7/0, as the weights end one place earlier. The 8 has no skill and makes
    // no row.
    EXPECT_EQ(skills.GetMinimum(1), 3);
    EXPECT_EQ(skills.GetWeight(1), 1);
    EXPECT_EQ(skills.GetMinimum(m_vecSkills[0]), 5);
    EXPECT_EQ(skills.GetWeight(m_vecSkills[0]), 2);
    EXPECT_EQ(skills.GetMinimum(m_vecSkills[1]), 7);
    EXPECT_EQ(skills.GetWeight(m_vecSkills[1]), 0);
    EXPECT_EQ(SkillRows(u"InboundNumbersSkills", nId), 3);
    // The older columns stay as they were and are not read again.
    EXPECT_EQ(Text(CString(u"SELECT [SkillMinimums] FROM [InboundNumbers] WHERE [InboundNumberID]=") + Num(nId)),
              CString(u"3,5,7,8;"));
    Exec(CString(u"UPDATE [InboundNumbers] SET [SkillMinimums]='9,9,9;' WHERE [InboundNumberID]=") + Num(nId));
    ASSERT_TRUE(m_pDb->GetInboundNumberList());
    // A second move would show here as a minimum of 9.
    EXPECT_EQ(CInboundNumber::GetObject(nId)->GetObjectSkillSettings().GetMinimum(1), 3);

    // A web whose call-me list has rows and whose chat list has only the older text: only the chat list
    // is moved.
    CWeb web;
    web.SetName(CString(u"Shop"));
    // The save turns this setting into a row of the call-me table, so only that list counts as
    // moved already.
    web.GetCallMeSettings().m_skillSettings.SetSkillSetting(m_vecSkills[1], 4, 4);
    ASSERT_TRUE(m_pDb->SaveWeb(web));
    Exec(CString(u"UPDATE [WebBoxes] SET [ChatSkillMinimums]='2;',[CallMeSkillMinimums]='6;' WHERE [WebBoxID]=") + Num(web.GetId()));
    ASSERT_TRUE(m_pDb->GetWebList());
    std::shared_ptr<const CWeb> pWeb = CWeb::GetObject(web.GetId());
    ASSERT_NE(pWeb, nullptr);
    EXPECT_EQ(pWeb->GetChatSettings().m_skillSettings.GetMinimum(1), 2);
    // The text says 6, but a list that has rows is not read from its text. Each list is judged by
    // its own table, so the chat list still takes its 2.
    EXPECT_EQ(pWeb->GetCallMeSettings().m_skillSettings.GetMinimum(1), 0);
    EXPECT_EQ(pWeb->GetCallMeSettings().m_skillSettings.GetMinimum(m_vecSkills[1]), 4);
    EXPECT_EQ(SkillRows(u"WebBoxesSkillsChat", web.GetId()), 1);
    EXPECT_EQ(SkillRows(u"WebBoxesSkillsCallMe", web.GetId()), 1);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigEntryPointsTest, EmailBoxRoundTrips)
{
    SetIds<EObjectType::Route>({3});
    // The box names no task, so none has to exist.
    SetIds<EObjectType::Task>({});
    CEmailBox box;
    box.SetName(CString(u"Support"));
    box.SetEmailAddress(CString(u"support@example.com"));
    box.SetSender(CString(u"Support team"));
    box.SetSubject(CString(u"Your request"));
    box.SetRouteId(3);
    box.SetPriority(2);
    box.SetCheckOrder(5);
    box.SetAutoReply(true);
    // The apostrophe would end an SQL literal early if the text were pasted into the statement as
    // it is.
    box.SetAutoReplyMessage(CString(u"We'll answer soon."));
    box.SetAutoReplySubject(CString(u"Received"));
    box.GetAlarms().Set(CEmailBox::ALARM_501, true, 600);
    box.GetAlarms().Set(CEmailBox::ALARM_503, true);
    ASSERT_TRUE(m_pDb->SaveEmailBox(box));
    EXPECT_EQ(Text(CString(u"SELECT [Alarms] FROM [EMailboxes] WHERE [EMailboxID]=") + Num(box.GetId())), CString(u"501:600;503:0;"));
    ASSERT_TRUE(m_pDb->GetEmailBoxList());
    std::shared_ptr<const CEmailBox> pLoaded = CEmailBox::GetObject(box.GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsEqualTo(box)) << pLoaded->ToPropertyList().ToUtf8();
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigEntryPointsTest, WebBoxRoundTripsWithAnEmptySubject)
{
    // Chat and call-me get different routes, 3 and 6, so columns mixed up between the two parts
    // would show in the comparison.
    SetIds<EObjectType::Route>({3, 6});
    SetIds<EObjectType::Task>({4});
    SetIds<EObjectType::ContactList>({8});
    CWeb web;
    web.SetName(CString(u"Shop"));
    web.SetDescription(CString(u"online shop"));
    web.GetChatSettings().m_nRouteId = 3;
    web.GetChatSettings().m_nPriority = 1;
    web.GetChatSettings().m_nTaskId = 4;
    web.GetCallMeSettings().m_nRouteId = 6;
    web.GetCallMeSettings().m_nMaxOverflowDepth = 3;
    web.GetCallMeSettings().m_nListId = 8;
    // No call-me task: a load gives none as -1, where a new box starts at 0.
    web.GetCallMeSettings().m_nTaskId = -1;
    ASSERT_TRUE(m_pDb->SaveWeb(web));
    const LONG nId = web.GetId();
    // Starts at FROM, so that counts and column reads can share it and further conditions can
    // follow.
    const CString strWhere = CString(u" FROM [WebBoxes] WHERE [WebBoxID]=") + Num(nId);
    // A comparison with '' never matches NULL, so the count of 1 shows that the subject is stored
    // as an empty string.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*)") + strWhere + u" AND [Subject]=''"), 1);

    ASSERT_TRUE(m_pDb->GetWebList());
    std::shared_ptr<const CWeb> pLoaded = CWeb::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsEqualTo(web));
    // Saved again with a subject, and without: the same row, its creation time kept.
    CWeb again(*pLoaded);
    again.SetSubject(CString(u"Chat with us"));
    ASSERT_TRUE(m_pDb->SaveWeb(again));
    EXPECT_EQ(Text(CString(u"SELECT [Subject]") + strWhere), CString(u"Chat with us"));
    // Emptying has to overwrite the stored subject; a save that skipped empty texts would leave
    // the old one.
    again.SetSubject(CString());
    ASSERT_TRUE(m_pDb->SaveWeb(again));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*)") + strWhere + u" AND [Subject]=''"), 1);
    EXPECT_EQ(again.GetDateCreated(), web.GetDateCreated());
    EXPECT_EQ(again.GetId(), nId);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigEntryPointsTest, WebServersWithTheirConnections)
{
    auto pConnection = std::make_shared<CWebConnection>();
    // The Id is set by hand, and the row is found under the same 7 below.
    pConnection->SetId(7);
    pConnection->SetName(CString(u"Farm A"));
    pConnection->SetWebFarm(CString(u"{5A1E}"));
    pConnection->SetWebLiveLink(CString(u"https://web.example/live"));
    CWebServer server;
    server.SetAddress(CString(u"10.0.0.1"));
    server.SetPort(8080);
    server.SetExtensionPath(CString(u"/ext"));
    server.SetReconnect(true);
    ASSERT_TRUE(m_pDb->SaveWebServer(pConnection, server));
    // A server of no connection, whose address holds a quote; then the first one saved again.
    CWebServer alone;
    alone.SetAddress(CString(u"o'hara"));
    // The null pointer stands for no connection and is stored as NULL, which the count further
    // down checks.
    ASSERT_TRUE(m_pDb->SaveWebServer(nullptr, alone));
    server.SetPort(8081);
    // Same address, new port: the counts of two servers and one connection show that both rows
    // were updated and none was added.
    ASSERT_TRUE(m_pDb->SaveWebServer(pConnection, server));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [WebServers]")), 2);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [WebConnections]")), 1);
    EXPECT_EQ(Text(CString(u"SELECT [WebConnectionURL] FROM [WebConnections] WHERE [WebConnectionID]=7")),
              CString(u"https://web.example/live"));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [WebServers] WHERE [WebConnectionID] IS NULL")), 1);

    ASSERT_TRUE(m_pDb->GetWebServerList());
    ASSERT_EQ(CWebServer::GetAll().size(), 2u);
    // Servers are looked up by their address.
    std::shared_ptr<const CWebServer> pLoaded = CWebServer::Find(CString(u"10.0.0.1"));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetPort(), 8081);
    EXPECT_EQ(pLoaded->GetExtensionPath(), CString(u"/ext"));
    EXPECT_TRUE(pLoaded->GetReconnect());
    ASSERT_NE(CWebServer::Find(CString(u"o'hara")), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Takes in each TEST_P of this fixture, so a new test needs no further entry.
QEL_INSTANTIATE_BACKENDS(ConfigEntryPointsTest);

}  // namespace
