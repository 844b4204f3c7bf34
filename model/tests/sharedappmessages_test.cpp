/*
 * Exercises how the shared application class opens, stores, announces, answers and forwards
 * messages, replaces the header list and reports mailing errors. A derived application records
 * body requests and read-flag stores, and a fake UI writes its calls down as strings, so that a
 * test can compare whole call sequences. Bodies do not arrive by themselves: a test first triggers
 * a request, then plays the loader by calling OnMessageLoaded with the purpose it wants. The
 * header registry and the name sources are static, so the fixture resets them around each test.
 * Messages posted to the thread wait in the queue until Dispatch hands them to the application.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/messages/message.h"
#include "model/messages/messageheader.h"
#include "model/messages/messageui.h"
#include "model/tests/modeltestutil.h"
#include "platform/memfile.h"
#include "platform/msgloop.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

constexpr LONG kUser = 50;

// Name source for the headers. An id other than 4 and kUser gives false and leaves strName
// untouched. Agent 4 has two different names, so a result with "jdoe" shows that the code under
// test passed false for bDisplayName.
bool AgentNames(LONG nId, bool bDisplayName, CString& strName)
{
    if (nId != 4 && nId != kUser)
        return false;
    strName = nId == 4 ? (bDisplayName ? u"John Doe" : u"jdoe") : u"me";
    return true;
}

// Knows list 8 and nothing else, so a test can use any other id, such as 9, to reach the code for
// a list without a name.
bool ListNames(LONG nId, CString& strName)
{
    if (nId != 8)
        return false;
    strName = u"Customers";
    return true;
}

class CMessagesApp : public CTestSharedApp {
public:
    CMessagesApp() { m_nCurrentUserId = kUser; }
    // The registry's consistency checks run and must find nothing.
    bool IsCheckBuild() override { return true; }
    // Records the request and loads nothing, so the state between asking for a body and receiving
    // it can be checked.
    void RequestMessage(int nMessageId, int nPurpose) override { m_arrRequests.push_back({nMessageId, nPurpose}); }
    // The flag is kept as 1 or 0 so that both record vectors have the same pair type.
    void StoreMessageRead(int nMessageId, bool bRead) override { m_arrStored.push_back({nMessageId, bRead ? 1 : 0}); }
    // Public so that the fixture's Dispatch can call it. The qualified call goes straight to the
    // CQxSharedApp handler, whatever the class in between may override.
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        return CQxSharedApp::OnThreadMessage(nMsg, wParam, lParam);
    }

    std::vector<std::pair<int, int>> m_arrRequests;
    std::vector<std::pair<int, int>> m_arrStored;
};

// Records UI calls in the order they come; the flags below decide what the application is told
// about the view, the main frame and the user's answer.
class CFakeUi : public CMessageUi {
public:
    bool HasMessageView() override { return m_bView; }
    void ReloadMessageView() override { m_arrCalls.push_back("reload"); }
    void AddMessageViewRow(LONG nId) override { m_arrCalls.push_back("row " + std::to_string(nId)); }
    void InvalidateMessageView() override { m_arrCalls.push_back("invalidate"); }
    void ShowMessageDialog(LONG nId) override { m_arrCalls.push_back("dialog " + std::to_string(nId)); }
    bool RunSendMessageDialog(CSendMessageRequest& request) override
    {
        m_arrCalls.push_back("send");
        m_recipients.clear();
        // GetNext returns the element at pos and moves pos on; pos becomes null after the tail,
        // and an empty list never enters the loop.
        for (POSITION pos = request.listRecipients.GetHeadPosition(); pos;)
            m_recipients.push_back(request.listRecipients.GetNext(pos));
        m_bReply = request.bReply;
        // Takes the message over from the request, so it outlives the call and the test can
        // inspect it. A request without one resets the member to null.
        m_pForwarded = std::move(request.pForwarded);
        m_strText = request.strText;
        return m_bAnswerOk;
    }
    bool HasMainFrame() override { return m_bMainFrame; }
    void ShowTaskbarNotice(const CString& strTitle, const CString& strSubject, LONG nId) override
    {
        m_arrCalls.push_back("notice " + strTitle.ToUtf8() + "|" + strSubject.ToUtf8() + "|" + std::to_string(nId));
    }
    // Owns both pointers from here on. The log line is built first because it reads from the
    // objects that are then deleted.
    void ShowCheckLogNotification(CString* pText, CCheckLogRecord* pRecord) override
    {
        m_arrCalls.push_back("checklog " + pText->ToUtf8() + "|" + std::to_string(pRecord->nObjectId) + "|" +
                             std::to_string(pRecord->nKind) + "|" + std::to_string(pRecord->nValue));
        delete pText;
        delete pRecord;
    }

    bool m_bView = true;
    bool m_bMainFrame = true;
    bool m_bAnswerOk = true;
    std::vector<std::string> m_arrCalls;
    std::vector<LONG> m_recipients;
    bool m_bReply = false;
    std::unique_ptr<CMessage> m_pForwarded;
    CString m_strText;
};

// The subject is derived from the text, so a body with text "x" is announced as "Subject x".
std::shared_ptr<const CMessage> Body(LONG nId, LONG nSender, const char16_t* pszText)
{
    auto pMessage = std::make_shared<CMessage>();
    pMessage->SetId(nId);
    pMessage->SetSenderId(nSender);
    pMessage->SetText(pszText);
    pMessage->SetSubject(u"Subject " + CString(pszText));
    return pMessage;
}

// Builds a header without body or recipients, as it stands before the message itself is loaded.
std::shared_ptr<CMessageHeader> Header(LONG nId, LONG nType, LONG nSender, bool bRead = false)
{
    auto pHeader = std::make_shared<CMessageHeader>(nType);
    pHeader->SetId(nId);
    pHeader->SetSenderId(nSender);
    pHeader->SetRead(bRead);
    return pHeader;
}

using modeltest::IdsOf;

CList<LONG, LONG> List(std::initializer_list<LONG> ids)
{
    CList<LONG, LONG> list;
    for (LONG n : ids)
        list.AddTail(n);
    return list;
}

class SharedAppMessagesTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        // The registry outlives a test, so headers left by an earlier one would change which ids
        // are found here.
        CMessageHeader::EraseAll();
        CMessageHeader::SetAgentNameSource(&AgentNames);
        CQxSharedApp::SetListNameSource(&ListNames);
        m_app.SetMessageUi(&m_ui);
    }
    void TearDown() override
    {
        CMessageHeader::EraseAll();
        CMessageHeader::SetAgentNameSource(nullptr);
        CQxSharedApp::SetListNameSource(nullptr);
        CAssertCounter::TearDown();
    }
    // The thread messages posted to the application (this thread), handed to its handler.
    std::vector<UINT> Dispatch()
    {
        std::vector<UINT> arrPosted;
        MSG msg{};
        // Zero for both filter limits takes every message number. A message that a handler posts
        // while the loop runs is picked up too, since the loop ends only when the queue is empty.
        while (::PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            arrPosted.push_back(msg.message);
            m_app.OnThreadMessage(msg.message, msg.wParam, msg.lParam);
        }
        return arrPosted;
    }

    CMessagesApp m_app;
    CFakeUi m_ui;
};

}  // namespace

TEST_F(SharedAppMessagesTest, OpeningAnUnloadedMessageLoadsItThenMarksItReadAndShowsIt)
{
    // The header is known but has no body yet, which forces OpenMessage to ask for it.
    CMessageHeader::Add(Header(7, CMessageHeader::TYPE_RECEIVED, 4), true);
    m_app.OpenMessage(7);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{7, CQxSharedApp::MESSAGE_OPEN}}), m_app.m_arrRequests);
    // Until the body is there, no dialog may appear and the message must stay unread.
    EXPECT_TRUE(m_ui.m_arrCalls.empty());
    EXPECT_FALSE(CMessageHeader::GetObject(7)->IsRead());

    auto pBody = Body(7, 4, u"Hi");
    // Delivering with MESSAGE_OPEN finishes what OpenMessage began.
    m_app.OnMessageLoaded(pBody, List({kUser}), CQxSharedApp::MESSAGE_OPEN);
    // Fetched again, because a change replaces the registered header by a new version instead of
    // altering the one handed out.
    std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(7);
    // Comparing addresses shows that the header refers to the delivered body itself and not to a
    // copy.
    EXPECT_EQ(pBody.get(), pHeader->GetMessage().get());
    EXPECT_TRUE(pHeader->IsRead());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 1}}), m_app.m_arrStored);
    // The list is redrawn for the changed read flag before the dialog opens.
    EXPECT_EQ((std::vector<std::string>{"invalidate", "dialog 7"}), m_ui.m_arrCalls);

    // A read message opens without storing the flag again; a missing one does nothing.
    m_app.OpenMessage(7);
    m_app.OpenMessage(99);
    EXPECT_EQ(1u, m_app.m_arrStored.size());
    EXPECT_EQ(1u, m_app.m_arrRequests.size());
    // The second opening adds a dialog but no "invalidate", since the flag did not change.
    EXPECT_EQ((std::vector<std::string>{"invalidate", "dialog 7", "dialog 7"}), m_ui.m_arrCalls);

    // A message the user sent carries no meaningful read flag: opening it stores nothing.
    CMessageHeader::Add(Header(8, CMessageHeader::TYPE_SENT, kUser), true);
    m_app.OnMessageLoaded(Body(8, kUser, u"Mine"), List({4}), CQxSharedApp::MESSAGE_OPEN);
    EXPECT_FALSE(CMessageHeader::GetObject(8)->IsRead());
    EXPECT_EQ(1u, m_app.m_arrStored.size());
    EXPECT_EQ(0, g_nAsserts);
    EXPECT_TRUE(m_app.Errors().empty());
}

// Without a registered header the type follows from sender and recipients: an own message is sent
// to self if the user is among the recipients, otherwise sent; a foreign one is received.
TEST_F(SharedAppMessagesTest, ALoadedMessageWithoutHeaderGetsOneOfTheRightType)
{
    // A received header keeps just the current user as recipient: case 3 goes in with {50, 5} and
    // comes out with {50}. Sender -2 is not the current user, so case 4 counts as received
    // although no agent has that id here.
    const struct {
        LONG nId;
        LONG nSender;
        std::vector<LONG> recipients;
        LONG nType;
        std::vector<LONG> headerRecipients;
    } s_cases[] = {
        {1, kUser, {4, kUser}, CMessageHeader::TYPE_SENT_TO_SELF, {4, kUser}},
        {2, kUser, {4, 5}, CMessageHeader::TYPE_SENT, {4, 5}},
        {3, 4, {kUser, 5}, CMessageHeader::TYPE_RECEIVED, {kUser}},
        {4, -2, {kUser}, CMessageHeader::TYPE_RECEIVED, {kUser}},
    };
    for (const auto& c : s_cases) {
        CList<LONG, LONG> listRecipients;
        for (LONG n : c.recipients)
            listRecipients.AddTail(n);
        // Storing registers the header and adds a row, but opens no dialog and announces nothing.
        m_app.OnMessageLoaded(Body(c.nId, c.nSender, u"x"), listRecipients, CQxSharedApp::MESSAGE_STORE);
        std::shared_ptr<const CMessageHeader> pHeader = CMessageHeader::GetObject(c.nId);
        ASSERT_TRUE(pHeader) << c.nId;
        EXPECT_EQ(c.nType, pHeader->GetType()) << c.nId;
        EXPECT_EQ(c.headerRecipients, IdsOf(pHeader->GetRecipients())) << c.nId;
        EXPECT_FALSE(pHeader->IsRead());
        EXPECT_TRUE(pHeader->HasMessage());
    }
    EXPECT_EQ((std::vector<std::string>{"row 1", "row 2", "row 3", "row 4"}), m_ui.m_arrCalls);

    // Sent to oneself is incoming and unread, so it is announced; one sent to others is not.
    m_ui.m_arrCalls.clear();
    // The headers exist since the loop above, so these calls add no further rows and any recorded
    // call is a notice.
    m_app.OnMessageLoaded(Body(1, kUser, u"x"), List({4, kUser}), CQxSharedApp::MESSAGE_NOTIFY);
    m_app.OnMessageLoaded(Body(2, kUser, u"x"), List({4, 5}), CQxSharedApp::MESSAGE_NOTIFY);
    m_app.OnMessageLoaded(Body(3, 4, u"y"), List({kUser}), CQxSharedApp::MESSAGE_NOTIFY);
    EXPECT_EQ((std::vector<std::string>{"notice Message from me:|Subject x|1",
                                        "notice Message from jdoe:|Subject y|3"}),
              m_ui.m_arrCalls);
    // Without a main frame the same message that was announced before brings no notice, so the
    // count stays at two.
    m_ui.m_bMainFrame = false;
    m_app.OnMessageLoaded(Body(3, 4, u"y"), List({kUser}), CQxSharedApp::MESSAGE_NOTIFY);
    EXPECT_EQ(2u, m_ui.m_arrCalls.size());
    EXPECT_EQ(0, g_nAsserts);

    // An unknown purpose and an own message without recipients are programming errors.
    m_app.OnMessageLoaded(Body(5, kUser, u"z"), CList<LONG, LONG>(), 9);
    // One assertion is for purpose 9 and one for the empty recipient list. The header is still
    // created, with the type for a sent message.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
    EXPECT_EQ(CMessageHeader::TYPE_SENT, CMessageHeader::GetObject(5)->GetType());
    // A null body must be ignored and must not leave a header behind, not even under id -1.
    m_app.OnMessageLoaded(nullptr, List({kUser}), CQxSharedApp::MESSAGE_OPEN);
    EXPECT_FALSE(CMessageHeader::Exists(-1));
}

// Replacing the list takes flags and membership from the new headers but carries over bodies
// already loaded, so they need not be requested again.
TEST_F(SharedAppMessagesTest, NewHeaderListKeepsTheBodiesLoadedBefore)
{
    auto pBody = Body(5, 4, u"loaded");
    CMessageHeader::Add(Header(5, CMessageHeader::TYPE_RECEIVED, 4), true);
    CMessageHeader::Add(Header(6, CMessageHeader::TYPE_RECEIVED, 4), true);
    m_app.OnMessageLoaded(pBody, List({kUser}), CQxSharedApp::MESSAGE_STORE);
    // Held across the replacement to show that it does not alter a version someone still uses.
    std::shared_ptr<const CMessageHeader> pOld = CMessageHeader::GetObject(5);

    CList<std::shared_ptr<CMessageHeader>> listNew;
    // Differs from the registered header in its read flag, which makes visible whose values win.
    listNew.AddTail(Header(5, CMessageHeader::TYPE_RECEIVED, 4, true));
    listNew.AddTail(Header(7, CMessageHeader::TYPE_SENT, kUser));
    // A null entry must be skipped; the id list below shows that it leaves no trace.
    listNew.AddTail(std::shared_ptr<CMessageHeader>());
    m_app.SetMessageHeaders(123, listNew);

    EXPECT_EQ(123, CQxSharedApp::GetMessageOwner());
    CList<LONG, LONG> listIds;
    CMessageHeader::GetIds(listIds, true);
    // Id 6 is missing from the new list and therefore dropped, 7 is new, and 5 is in both.
    EXPECT_EQ((std::vector<LONG>{5, 7}), IdsOf(listIds));
    std::shared_ptr<const CMessageHeader> pFive = CMessageHeader::GetObject(5);
    EXPECT_EQ(pBody.get(), pFive->GetMessage().get());
    EXPECT_TRUE(pFive->IsRead());  // the new header's values
    EXPECT_TRUE(pFive->IsLocked());
    EXPECT_FALSE(CMessageHeader::GetObject(7)->HasMessage());
    EXPECT_EQ(pBody.get(), pOld->GetMessage().get());  // versions handed out before stay as they were
    EXPECT_EQ((std::vector<std::string>{"reload"}), m_ui.m_arrCalls);

    // Opening it needs no new request.
    m_app.OpenMessage(5);
    EXPECT_TRUE(m_app.m_arrRequests.empty());

    // An empty answer empties the registry.
    m_app.SetMessageHeaders(0, CList<std::shared_ptr<CMessageHeader>>());
    EXPECT_TRUE(CMessageHeader::GetRegistry().IsEmpty());
    EXPECT_EQ(0, g_nAsserts);
    EXPECT_TRUE(m_app.Errors().empty());
}

TEST_F(SharedAppMessagesTest, ReplyAndForwardPrepareTheSendDialog)
{
    // There is no header 3 yet, so the reply fails without a request; the list checked below
    // starts with the next call.
    EXPECT_FALSE(m_app.ReplyToMessage(3));
    CMessageHeader::Add(Header(3, CMessageHeader::TYPE_RECEIVED, 4), true);
    // Now the header exists but its body does not. The call returns false and requests the body,
    // with a purpose that tells what to continue on arrival.
    EXPECT_FALSE(m_app.ReplyToMessage(3));
    EXPECT_FALSE(m_app.ForwardMessage(3));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, CQxSharedApp::MESSAGE_REPLY}, {3, CQxSharedApp::MESSAGE_FORWARD}}),
              m_app.m_arrRequests);
    EXPECT_TRUE(m_ui.m_arrCalls.empty());

    auto pBody = std::make_shared<CMessage>();
    pBody->SetId(3);
    pBody->SetSenderId(4);
    // The percent sign checks that the quoted text is not taken for a format string; it must reach
    // the reply unchanged.
    pBody->SetText(u"Can you call 100%?");
    pBody->AddAttachment(new CMemFile(reinterpret_cast<const BYTE*>("data"), 4), u"a.txt");
    // The reply runs when the body arrives.
    m_app.OnMessageLoaded(pBody, List({kUser}), CQxSharedApp::MESSAGE_REPLY);
    EXPECT_EQ((std::vector<std::string>{"send"}), m_ui.m_arrCalls);
    // The reply is addressed to the sender, agent 4, and carries no forwarded message.
    EXPECT_EQ((std::vector<LONG>{4}), m_ui.m_recipients);
    EXPECT_TRUE(m_ui.m_bReply);
    EXPECT_EQ(nullptr, m_ui.m_pForwarded);
    EXPECT_EQ(CString(u"\r\n\r\nOriginal message (by jdoe):\r\nCan you call 100%?"), m_ui.m_strText);

    // The dialog's answer becomes the return value, so a cancelled dialog makes ForwardMessage
    // return false.
    m_ui.m_bAnswerOk = false;
    EXPECT_FALSE(m_app.ForwardMessage(3));
    m_ui.m_bAnswerOk = true;
    EXPECT_TRUE(m_app.ForwardMessage(3));
    EXPECT_FALSE(m_ui.m_bReply);
    EXPECT_TRUE(m_ui.m_recipients.empty());
    // An assertion that ends the test, because the next checks dereference the pointer.
    ASSERT_NE(nullptr, m_ui.m_pForwarded);
    // Forwarding works on a deep copy: equal content, but another message object and another file
    // object for the attachment, so changes made in the dialog cannot reach the registered
    // message.
    EXPECT_NE(pBody.get(), m_ui.m_pForwarded.get());
    EXPECT_TRUE(m_ui.m_pForwarded->IsEqual(*pBody));
    ASSERT_EQ(1, m_ui.m_pForwarded->GetAttachmentCount());
    EXPECT_NE(pBody->GetAttachment(0)->GetFile(), m_ui.m_pForwarded->GetAttachment(0)->GetFile());
    EXPECT_NE(nullptr, m_ui.m_pForwarded->GetAttachment(0)->GetFile());
    EXPECT_EQ(0, g_nAsserts);

    // A reply to a sender that is no known agent is a programming error; without a GUI nothing is sent.
    CMessageHeader::Add(Header(9, CMessageHeader::TYPE_RECEIVED, 77), true);
    m_app.OnMessageLoaded(Body(9, 77, u"?"), List({kUser}), CQxSharedApp::MESSAGE_STORE);
    // The assertion does not stop the reply; the fake dialog still answers with true.
    EXPECT_TRUE(m_app.ReplyToMessage(9));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    m_app.SetMessageUi(nullptr);
    // Body 3 is loaded and the fake would accept, so the missing UI alone makes this fail.
    EXPECT_FALSE(m_app.ForwardMessage(3));
}

TEST_F(SharedAppMessagesTest, ReadFlagsFromElsewhereChangeOnlyHeldHeaders)
{
    CMessageHeader::Add(Header(4, CMessageHeader::TYPE_RECEIVED, 4), true);
    // Keeps the version from before the change; it must still read as unread afterwards.
    std::shared_ptr<const CMessageHeader> pBefore = CMessageHeader::GetObject(4);
    m_app.SetMessageReadFlag(4, true);
    EXPECT_TRUE(CMessageHeader::GetObject(4)->IsRead());
    EXPECT_FALSE(pBefore->IsRead());
    m_app.SetMessageReadFlag(4, false);
    EXPECT_FALSE(CMessageHeader::GetObject(4)->IsRead());
    // No header has id 12. The flag is dropped: no header is created, and there is no third
    // "invalidate".
    m_app.SetMessageReadFlag(12, true);
    EXPECT_FALSE(CMessageHeader::Exists(12));
    EXPECT_EQ((std::vector<std::string>{"invalidate", "invalidate"}), m_ui.m_arrCalls);
    // The flag came from outside, so it must not be sent to the store again.
    EXPECT_TRUE(m_app.m_arrStored.empty());
}

// The first argument selects the kind of error: 0 gives a general notice, 1 names the mailing and
// its list, and another value is a programming error that posts nothing.
TEST_F(SharedAppMessagesTest, MailingErrorsArePostedAsCheckLogNotifications)
{
    // For kind 0 the list id and the name are not used: the record holds object -1, kind 1029 and
    // value 0.
    m_app.ReportMailingError(0, 8, u"ignored");
    // The "%s" in the name must appear literally in the text, so the name must never serve as a
    // format string.
    m_app.ReportMailingError(1, 8, u"Spring %s sale");
    m_app.ReportMailingError(1, 9, u"Autumn");
    m_app.ReportMailingError(2, 8, u"x");
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    // Four calls, but three posts, since kind 2 is refused. The UI is reached while Dispatch runs,
    // not from ReportMailingError itself.
    EXPECT_EQ((std::vector<UINT>{1624, 1624, 1624}), Dispatch());
    EXPECT_EQ((std::vector<std::string>{
                  "checklog Check log file for errors !|-1|1029|0",
                  "checklog An error occured during the mailing 'Spring %s sale' for list 'Customers'.\nCheck mailing "
                  "log for errors.|8|1030|8",
                  "checklog An error occured during the mailing 'Autumn' for list '<unknown>'.\nCheck mailing log for "
                  "errors.|9|1030|9"}),
              m_ui.m_arrCalls);

    // Without a GUI the notification is freed; a refused post frees it at once and logs the refusal.
    m_app.SetMessageUi(nullptr);
    m_app.ReportMailingError(0, 0, u"");
    EXPECT_EQ((std::vector<UINT>{1624}), Dispatch());
    // With room for no message at all, the next post is bound to fail.
    SetMessageQueueCapacity(0);
    m_app.ReportMailingError(1, 8, u"full");
    // Put back at once, because the capacity is not part of the fixture and would make posts fail
    // in later tests.
    SetMessageQueueCapacity(DEFAULT_MESSAGE_QUEUE_CAPACITY);
    EXPECT_TRUE(Dispatch().empty());
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_NE(std::string::npos, m_app.Errors()[0].find("message:1624"));
}
