// Pause reasons, blacklist entries and predefined messages in the configuration database, on both
// backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/agents/blacklist.h"
#include "model/agents/pause.h"
#include "model/messages/predefinedmessage.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"

namespace {

using servertest::Num;

// Saves, reloads and deletes three small kinds of configuration record on a real database, once
// for each backend the macro at the end sets up. The path is the same each time: a Save call
// writes the object and gives it its Id, a list load fills the kind's static registry from the
// table, and GetObject looks the record up there. Objects from the registry are const, so a change
// is made on a copy and saved from that. The registries are static and outlast a test, which is
// why the fixture empties them.
class ConfigSmallKindsTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        // The base class does not clear these three registries, so a record loaded by one test
        // would still be found by the next one.
        CPause::EraseAll();
        CBlackList::EraseAll();
        CPredefinedMessage::EraseAll();
        CConfigTablesTest::TearDown();
    }
};

TEST_P(ConfigSmallKindsTest, PausesSaveReloadAndStayOutWhenDeleted)
{
    CPause pause;
    pause.SetName(CString(u"Lunch"));
    pause.SetDescription(CString(u"one hour"));
    // An unsaved pause has Id -1; the save below replaces it with the row's positive Id.
    ASSERT_EQ(pause.GetId(), -1);
    ASSERT_TRUE(m_pDb->SavePause(pause));
    const LONG nId = pause.GetId();
    ASSERT_GT(nId, 0);
    EXPECT_EQ(pause.GetDateCreated(), pause.GetDateModified());
    const COleDateTime odtCreated = pause.GetDateCreated();

    // A row with Id 0 that is not deleted is loaded like any other.
    Exec(CString(u"INSERT INTO [Pauses] ([PauseID],[Name],[Deleted]) VALUES (0,'Zero',0)"));
    ASSERT_TRUE(m_pDb->GetPauseList());
    std::shared_ptr<const CPause> pLoaded = CPause::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Lunch"));
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"one hour"));
    EXPECT_EQ(pLoaded->GetDateCreated(), odtCreated);
    ASSERT_NE(CPause::GetObject(0), nullptr);
    EXPECT_EQ(CPause::GetObject(0)->GetName(), CString(u"Zero"));

    // Saved again: the same row, only the modification time moves.
    CPause again(*pLoaded);
    again.SetName(CString(u"Long lunch"));
    ASSERT_TRUE(m_pDb->SavePause(again));
    EXPECT_EQ(again.GetId(), nId);
    EXPECT_EQ(again.GetDateCreated(), odtCreated);
    // The condition leaves out the row with Id 0 inserted above, so a count of 1 shows that the
    // second save added no row.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [Pauses] WHERE [PauseID]>0")), 1);

    // Deleting is a save with the flag set: the row stays in the table with Deleted = 1, and the
    // next list load passes over it.
    again.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SavePause(again));
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [Pauses] WHERE [PauseID]=") + Num(nId)), 1);
    ASSERT_TRUE(m_pDb->GetPauseList());
    EXPECT_EQ(CPause::GetObject(nId), nullptr);
    // The streamed part is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSmallKindsTest, BlackListEntriesTakeTheirIdFromTheRow)
{
    CBlackList entry;
    entry.SetCLI(CString(u"+4930111"));
    entry.SetDID(CString(u"0800123"));
    // The apostrophe would end a quoted SQL literal early if the value were not escaped or bound.
    entry.SetDescription(CString(u"nuisance caller's"));
    ASSERT_TRUE(m_pDb->SaveBlackList(entry));
    const LONG nId = entry.GetId();
    ASSERT_GT(nId, 0);
    EXPECT_EQ(Int(CString(u"SELECT [ID] FROM [BlackList] WHERE [CLI]='+4930111'")), nId);
    // No time columns: the dates stay as they were.
    EXPECT_EQ(entry.GetDateCreated().GetStatus(), CBlackList().GetDateCreated().GetStatus());

    ASSERT_TRUE(m_pDb->GetBlackListList());
    std::shared_ptr<const CBlackList> pLoaded = CBlackList::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetCLI(), CString(u"+4930111"));
    EXPECT_EQ(pLoaded->GetDID(), CString(u"0800123"));
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"nuisance caller's"));

    // An update edits the same row.
    CBlackList edited(*pLoaded);
    edited.SetDID(CString(u"0800999"));
    ASSERT_TRUE(m_pDb->SaveBlackList(edited));
    EXPECT_EQ(edited.GetId(), nId);
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [BlackList]")), 1);
    edited.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveBlackList(edited));
    ASSERT_TRUE(m_pDb->GetBlackListList());
    EXPECT_EQ(CBlackList::GetObject(nId), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSmallKindsTest, PredefinedMessageWithALongTextRoundTrips)
{
    CPredefinedMessage message;
    message.SetName(CString(u"Break"));
    CString strText;
    // 10000 rounds of ten characters give 100000, and the two added below make 100002. They stand
    // at the very end, so a text cut at whatever length loses them.
    for (int i = 0; i < 10000; ++i) strText += u"0123456789";
    strText += u"\u00e9'";
    message.SetText(strText);
    ASSERT_TRUE(m_pDb->SavePredefinedMessage(message));
    ASSERT_GT(message.GetId(), 0);

    ASSERT_TRUE(m_pDb->GetPredefinedMessageList());
    std::shared_ptr<const CPredefinedMessage> pLoaded = CPredefinedMessage::GetObject(message.GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Break"));
    EXPECT_EQ(pLoaded->GetText().GetLength(), 100002);
    EXPECT_TRUE(pLoaded->GetText() == strText);

    CPredefinedMessage deleted(*pLoaded);
    deleted.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SavePredefinedMessage(deleted));
    ASSERT_TRUE(m_pDb->GetPredefinedMessageList());
    EXPECT_EQ(CPredefinedMessage::GetObject(message.GetId()), nullptr);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

QEL_INSTANTIATE_BACKENDS(ConfigSmallKindsTest);

}  // namespace
