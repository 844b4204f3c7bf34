// Messages stored for agents who were not connected, on both backends: stored once for the absent
// recipients, taken by each of them, withdrawn by their sender, and the highest message id.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/messages/message.h"
#include "platform/memfile.h"
#include "server/tests/configtablestestenv.h"
#include "testsupport/timezone.h"
#include "tevcmn/statictools.h"

namespace {

std::shared_ptr<CMessage> MakeMessage(LONG nId, LONG nSenderId, const char16_t* pszText,
                                      std::vector<std::pair<const char16_t*, std::string>> files = {})
{
    auto pMessage = std::make_shared<CMessage>();
    pMessage->SetId(nId);
    pMessage->SetSenderId(nSenderId);
    pMessage->SetText(CString(pszText));
    pMessage->SetTime(COleDateTime(2026, 7, 1, 9, 15, 0));
    pMessage->SetUTCOffset(120);
    for (const auto& [pszName, strData] : files) {
        auto* pFile = new CMemFile(reinterpret_cast<const BYTE*>(strData.data()), static_cast<UINT>(strData.size()));
        pMessage->AddAttachment(pFile, CString(pszName));
    }
    return pMessage;
}

std::string Content(const CMessage::CMessageAttachment& attachment)
{
    CFile* pFile = attachment.GetFile();
    if (!pFile) return "<no file>";
    std::string str(static_cast<size_t>(pFile->GetLength()), '\0');
    pFile->SeekToBegin();
    pFile->Read(str.data(), static_cast<UINT>(str.size()));
    return str;
}

class ConfigMessagesTest : public CConfigTablesTest {
protected:
    std::vector<std::shared_ptr<CMessage>> Take(LONG nAgentId)
    {
        std::vector<std::shared_ptr<CMessage>> messages;
        EXPECT_TRUE(m_pDb->GetMessageListForAgent(nAgentId, messages));
        return messages;
    }
    int64_t Rows(const char16_t* pszTable) { return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"]"); }
};

TEST_P(ConfigMessagesTest, StoredForAbsentAgentsUntilTheLastHasTakenIt)
{
    // Agents 3 and 4 were not connected when agent 7 sent it; an empty file is kept as a row without data.
    auto pMessage = MakeMessage(500, 7, u"Team meeting at 10 o'clock", {{u"agenda.txt", "Points 1-3"}, {u"empty.txt", ""}});
    ASSERT_TRUE(m_pDb->SaveMessage(*pMessage, {3, 4}));
    EXPECT_EQ(Rows(u"Messages"), 1);
    EXPECT_EQ(Rows(u"MessagesRecipients"), 2);
    EXPECT_EQ(Rows(u"MessagesAttachments"), 2);

    std::vector<std::shared_ptr<CMessage>> taken = Take(3);
    ASSERT_EQ(taken.size(), 1u);
    const CMessage& message = *taken[0];
    EXPECT_EQ(message.GetId(), 500);
    EXPECT_EQ(message.GetSenderId(), 7);
    EXPECT_EQ(message.GetText(), CString(u"Team meeting at 10 o'clock"));
    EXPECT_EQ(message.GetTime(), COleDateTime(2026, 7, 1, 9, 15, 0));
    EXPECT_EQ(message.GetUTCOffset(), 120);
    ASSERT_EQ(message.GetAttachmentCount(), 1);
    EXPECT_EQ(message.GetAttachment(0)->GetName(), CString(u"agenda.txt"));
    EXPECT_EQ(message.GetAttachment(0)->GetSize(), 10);
    EXPECT_EQ(Content(*message.GetAttachment(0)), "Points 1-3");

    // Agent 3's row went; the message waits for agent 4.
    EXPECT_TRUE(Take(3).empty());
    EXPECT_EQ(Rows(u"Messages"), 1);
    EXPECT_EQ(Rows(u"MessagesRecipients"), 1);
    ASSERT_EQ(Take(4).size(), 1u);
    EXPECT_EQ(Rows(u"Messages"), 0);
    EXPECT_EQ(Rows(u"MessagesRecipients"), 0);
    EXPECT_EQ(Rows(u"MessagesAttachments"), 0);

    // A message stored for the agent after the read stays for the next one.
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(501, 7, u"First"), {4}));
    Exec(CString(u"INSERT INTO [MessagesRecipients]([MessageId],[AgentId]) VALUES (999,4)"));  // its message is gone
    taken = Take(4);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->GetText(), CString(u"First"));
    EXPECT_EQ(Rows(u"MessagesRecipients"), 0);
}

TEST_P(ConfigMessagesTest, SenderWithdrawsOnlyItsOwnMessages)
{
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(100, 7, u"mine", {{u"a.txt", "a"}}), {3, 4}));
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(101, 7, u"mine too"), {3}));
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(100, 8, u"another sender's"), {3}));

    // Ids none of which is stored for the sender delete nothing.
    EXPECT_TRUE(m_pDb->DeleteMessagesFromAgent(7, {555}));
    EXPECT_TRUE(m_pDb->DeleteMessagesFromAgent(7, {}));
    EXPECT_EQ(Rows(u"Messages"), 3);

    EXPECT_TRUE(m_pDb->DeleteMessagesFromAgent(7, {100, 555}));
    EXPECT_EQ(Rows(u"Messages"), 2);
    EXPECT_EQ(Rows(u"MessagesRecipients"), 2);
    EXPECT_EQ(Rows(u"MessagesAttachments"), 0);
    std::vector<CString> vecTexts;
    for (const auto& p : Take(3)) vecTexts.push_back(p->GetText());
    EXPECT_EQ(vecTexts.size(), 2u);
    EXPECT_EQ(std::count(vecTexts.begin(), vecTexts.end(), CString(u"mine")), 0);
}

TEST_P(ConfigMessagesTest, HighestMessageIdCountsRowsThatAreGone)
{
    // Empty: never below -1.
    EXPECT_GE(m_pDb->GetMaxMessageId(), -1);
    EXPECT_LE(m_pDb->GetMaxMessageId(), 0);
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(40, 7, u"a"), {3}));
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(41, 7, u"b"), {3}));
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(42, 7, u"c"), {3}));
    EXPECT_EQ(m_pDb->GetMaxMessageId(), 42);
    // Once taken the rows are gone; the table's identity still counts the three.
    Take(3);
    EXPECT_EQ(m_pDb->GetMaxMessageId(), 3);
}

TEST_P(ConfigMessagesTest, OlderTablesWithTheSendersLocalTime)
{
    CScopedTimeZone zone("Europe/Berlin");
    // An older database keeps the sender's local time in a column of its own.
    Exec(CString(u"ALTER TABLE [Messages] ADD [MessageTime] ") + Dialect().ColumnType(DbColumnType::DateTime));
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(60, 7, u"with local time"), {3}));
    EXPECT_EQ(Text(CString(u"SELECT [MessageTime] FROM [Messages]")).Left(16), CString(u"2026-07-01 11:15"));

    // A row with only the local time is read in the server's zone, with the server's current offset.
    Exec(CString(u"UPDATE [Messages] SET [MessageTimeUTC]=NULL"));
    std::vector<std::shared_ptr<CMessage>> taken = Take(3);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->GetTime(), COleDateTime(2026, 7, 1, 9, 15, 0));
    EXPECT_EQ(taken[0]->GetUTCOffset(), CStaticTools::GetTimeShiftUTC());
}

TEST_P(ConfigMessagesTest, FailuresAreReportedAndKeepTheStore)
{
    ASSERT_TRUE(m_pDb->SaveMessage(*MakeMessage(70, 7, u"kept"), {3}));
    Exec(CString(u"DROP TABLE [MessagesAttachments]"));
    m_log.Clear();
    // The message is stored whole or not at all.
    EXPECT_FALSE(m_pDb->SaveMessage(*MakeMessage(71, 7, u"lost", {{u"f", "x"}}), {3}));
    EXPECT_EQ(Rows(u"Messages"), 1);
    EXPECT_EQ(Rows(u"MessagesRecipients"), 1);
    ASSERT_FALSE(m_log.Errors().empty());
    EXPECT_NE(m_log.Errors()[0].Find(u"CQelDbODBC::SaveMessage"), -1);
    // A read that fails removes nothing: the agent gets the message at its next logon.
    std::vector<std::shared_ptr<CMessage>> messages;
    EXPECT_FALSE(m_pDb->GetMessageListForAgent(3, messages));
    EXPECT_EQ(Rows(u"MessagesRecipients"), 1);
}

QEL_INSTANTIATE_BACKENDS(ConfigMessagesTest);

}  // namespace
