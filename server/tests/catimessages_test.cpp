// Messages, e-mails, annotations and call histories between the interviewer client and the server: a
// message with its attachments travels from one client to another, a mail to the contact of a call is
// personalised and queued, annotation saves are checked against what the client was told and answered,
// and a call history arrives as a block with its length and checksum.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/contacts/call.h"
#include "model/lists/contactlistfield.h"
#include "model/messages/message.h"
#include "model/registry/lfobjectedit.h"
#include "model/rights/restriction.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"
#include "server/mail/smtpmessage.h"
#include "server/tests/catiworkenv.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"
#include "tools/interviewer/interviewerclient.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catimessagestest {

namespace {

using namespace catiwork;

// Sends the client's SNDMSG, SNDMAI, UPDANO and CALLHY lines into the connection of AGENT and
// checks where each ends up: on the second connection m_pOther, in the mail queue, among the saves
// m_pApp keeps, or back on the sender's own stream. An annotation save has two halves. UPDANO
// checks and queues it, and SendAnnotationUpdate later reports the outcome and updates what the
// connection knows to be open, which the next UPDANO is checked against. Tests that need raw bytes
// or send sizes read the socket's buffers directly instead of split lines.
class CatiMessagesTest : public CCatiWorkTest {
protected:
    void SetUp() override
    {
        CCatiWorkTest::SetUp();
        // Interviewers whose profile lets them send messages.
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(10);
        pProfile->GetCati().SetAllowSendMessage(true);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
        for (LONG nId : {AGENT, OTHER_AGENT}) {
            // GetObject gives a const agent, so the change goes through an edit object and is
            // written back with Save.
            CLFObjectEdit<CAgent> edit(CAgent::GetObject(nId));
            edit->SetRestrictionId(10);
            ASSERT_TRUE(edit.Save(true));
        }
        m_pOther = Connect(OTHER_AGENT);
        // The queue outlives a single test; a mail left in it would be taken for this test's own.
        while (TakeQueuedMail()) {}
    }
    void TearDown() override
    {
        while (TakeQueuedMail()) {}
        // Let go before the base class takes down what the connection works with.
        m_pOther.reset();
        CCatiWorkTest::TearDown();
    }
    // The client's "SNDMSG": the message's text, the length of the attachments' bytes, then the bytes.
    void SendMessageFromClient(const CMessage& message, const std::string& strBytes)
    {
        // The bytes follow the carriage return directly, with no end mark. Only the announced
        // length tells the server where they stop, so it must equal the size of strBytes.
        m_pSocket->Ask("SNDMSG " + CAsyncSocketEx::EncodeParameter(message.GetPropertyListString(true)).ToUtf8() + " " +
                       std::to_string(strBytes.size()) + "\r" + strBytes);
    }
    // Carries a name and a size but no content; the bytes travel after the command line. The
    // pointer goes to AddAttachment and is not deleted by the tests.
    static CMessage::CMessageAttachment* Announced(const char16_t* pszName, LONG nSize)
    {
        auto* pAttachment = new CMessage::CMessageAttachment;
        pAttachment->SetName(CString(pszName));
        pAttachment->SetSize(nSize);
        return pAttachment;
    }
    std::vector<std::string> Ask(const std::string& strLine) { return m_pSocket->Ask(strLine); }
    // Gives the first line of the answer, or an empty text when none came, which is how a queued
    // save shows. An id of -1 asks for a new annotation.
    std::string UpdateAnnotation(LONG nRequest, LONG nCall, LONG nType, LONG nId, bool bOff)
    {
        CPropertyList properties;
        properties.SetProperty(u"Name", CString(u"mark"));
        properties.SetProperty(u"Channel", int32_t{2});
        // Set only when wanted, so that the other requests lack the property altogether.
        if (bOff) properties.SetProperty(u"Off", true);
        const auto arrLines = Ask("UPDANO " + std::to_string(nRequest) + " " + std::to_string(nCall) + " " +
                                  std::to_string(nType) + " " + std::to_string(nId) + " " + Encoded(properties));
        return arrLines.empty() ? std::string() : arrLines[0];
    }
    // Builds an annotation of type 0, the one type the client may switch off. Equal start and end
    // times mean it is still open; a later end means it is closed.
    static CAnnotation Annotation(LONG nCall, LONG nId, const COleDateTime& odtStart, const COleDateTime& odtEnd)
    {
        CAnnotation annotation;
        annotation.SetCallId(nCall);
        annotation.SetId(nId);
        annotation.SetType(0);
        annotation.SetStartTime(odtStart);
        annotation.SetEndTime(odtEnd);
        return annotation;
    }

    std::shared_ptr<CWorkSocket> m_pOther;
};

TEST_F(CatiMessagesTest, AMessageWithoutAttachmentsReachesItsRecipientAlone)
{
    CMessage message;
    message.SetText(CString(u"hello there"));
    message.AddRecipient(OTHER_AGENT);
    SendMessageFromClient(message, std::string());
    EXPECT_TRUE(m_pSocket->m_strSent.empty()) << "no answer to the sender";
    const auto arrLines = Sent(*m_pOther);
    ASSERT_EQ(arrLines.size(), 1u);
    const std::vector<CString> arrArgs = CInterviewerClient::Arguments(CString::FromUtf8(arrLines[0]));
    // The sender's name, the message as a property list, and the length of the attachments' bytes.
    ASSERT_EQ(arrArgs.size(), 3u);
    EXPECT_EQ(arrArgs[0], CString(u"ann")) << "the sender's display name";
    EXPECT_EQ(arrArgs[2], CString(u"0"));
    CMessage received;
    ASSERT_TRUE(received.SetFromPropertyListString(arrArgs[1], true));
    EXPECT_EQ(received.GetText(), CString(u"hello there"));
    // The client's message named no sender; the id is filled in from the agent of the connection.
    EXPECT_EQ(received.GetSenderId(), AGENT);

    CMessage none;
    none.SetText(CString(u"to nobody"));
    SendMessageFromClient(none, std::string());
    // The earlier call to Sent emptied this stream, so anything found here would come from the
    // second message.
    EXPECT_TRUE(Sent(*m_pOther).empty()) << "a message without recipients goes nowhere";
}

TEST_F(CatiMessagesTest, AttachmentsFollowTheLineInPiecesOfAtMost10240Bytes)
{
    CMessage message;
    message.SetText(CString(u"files"));
    message.AddRecipient(OTHER_AGENT);
    message.AddRecipient(99);          // no agent
    message.AddRecipient(OTHER_AGENT); // twice in the list
    // The sizes show both rules of the cutting: 25000 bytes go out as 10240, 10240 and 4520, and
    // the 3 bytes of the next attachment form a piece of their own instead of filling up the 4520.
    message.AddAttachment(Announced(u"big.bin", 25000));
    message.AddAttachment(Announced(u"small.txt", 3));
    std::string strBytes(25000, 'x');
    strBytes += "abc";
    SendMessageFromClient(message, strBytes);
    const std::string strStream = m_pOther->m_strSent;
    const std::vector<int> arrSizes = m_pOther->m_arrSendSizes;
    const size_t nLineEnd = strStream.find('\r');
    ASSERT_NE(nLineEnd, std::string::npos);
    // 25000 and 3 bytes together; the space and five digits are the last six characters of the
    // line.
    EXPECT_EQ(strStream.substr(nLineEnd - 6, 6), " 25003");
    EXPECT_EQ(strStream.substr(nLineEnd + 1, 25003), strBytes);
    ASSERT_GE(arrSizes.size(), 5u);
    // Entry 0 is the command line itself, so the pieces of the first copy are entries 1 to 4. The
    // check for five entries above keeps this range inside the vector.
    EXPECT_EQ(std::vector<int>(arrSizes.begin() + 1, arrSizes.begin() + 5), (std::vector<int>{10240, 10240, 4520, 3}));
    // The agent listed twice got the message once per entry, and no more for the id that is no agent.
    size_t nLines = 0;
    // The attachments hold only x and abc, so the command word can match nowhere but at the start
    // of a message. The step by one keeps a match from being found again.
    for (size_t nAt = 0; (nAt = strStream.find("SNDMSG ", nAt)) != std::string::npos; ++nAt) ++nLines;
    EXPECT_EQ(nLines, 2u);
}

TEST_F(CatiMessagesTest, AnAttachmentShorterThanItsSizeIsFilledUpToKeepTheStreamInStep)
{
    CMessage message;
    message.SetSenderId(77);  // no agent
    const BYTE data[] = {'a', 'b', 'c', 'd'};
    message.AddAttachment(new CMemFile(data, sizeof(data)), CString(u"short.bin"));
    // Announces 10 bytes for a file of 4, as if the file had shrunk after its size was taken.
    message.GetAttachment(0)->SetSize(10);
    m_pSocket->SendMessageWithAttachments(message);
    const std::string& s = m_pSocket->m_strSent;
    const size_t nLineEnd = s.find('\r');
    ASSERT_NE(nLineEnd, std::string::npos);
    EXPECT_EQ(s.rfind("SNDMSG Unknown ", 0), 0u) << "a sender that is no agent";
    EXPECT_EQ(s.substr(nLineEnd - 3, 3), " 10");
    // The receiver counts off the 10 bytes the line promised. Without the 6 zero bytes it would
    // take the start of the next command for attachment data.
    EXPECT_EQ(s.substr(nLineEnd + 1), std::string("abcd") + std::string(6, '\0'));
}

TEST_F(CatiMessagesTest, AMailToTheContactOfACallNamesItsValues)
{
    CContactListBase& list = const_cast<CContactList&>(*CContactList::GetObject(LIST));
    std::vector<CContactListField> vecFields(2);
    vecFields[0].SetName(CString(u"Name"));
    vecFields[0].SetType(CContactListField::TYPE_TEXT);
    vecFields[1].SetName(CString(u"Mail"));
    vecFields[1].SetType(CContactListField::TYPE_TEXT);
    // The position in this vector is the index used by SetFieldValue below: 0 is Name, 1 is Mail.
    list.SetFields(vecFields, false);
    auto pContact = std::make_shared<CContact>();
    pContact->SetId(5);
    pContact->SetListId(LIST);
    pContact->SetTaskId(TASK);
    pContact->SetVocatraCallId(321);
    pContact->SetFieldValue(0, _variant_t(CString(u"Eve")));
    pContact->SetFieldValue(1, _variant_t(CString(u"eve@example.org")));
    // The mail command names only call 321; the values are found through the contact this
    // connection holds for it.
    m_pSocket->AddContact(pContact);

    CMailMessage mail;
    mail.SetSubject(CString(u"For [name]"));
    // The list has no field Other, so that placeholder must come through unchanged while [Name] is
    // replaced.
    mail.SetText(CString(u"Dear [Name], [Other] stays"));
    mail.SetFrom(CString(u"desk@example.org"));
    // Placeholders are filled in for recipients too, not just in the subject and text.
    mail.AddTo(CString(u"[Mail]"));
    mail.AddCc(CString(u"boss@example.org"));
    // The size of 2 matches the two bytes "hi" sent after the line.
    mail.AddAttachment(Announced(u"a.txt", 2));
    EXPECT_TRUE(Ask("SNDMAI 321 " + CAsyncSocketEx::EncodeParameter(mail.GetPropertyListString(true)).ToUtf8() +
                    " 2\rhi")
                    .empty());
    const std::unique_ptr<CMySMTPMessage> pQueued = TakeQueuedMail();
    ASSERT_TRUE(pQueued);
    EXPECT_EQ(pQueued->GetSubject(), CString(u"For Eve")) << "field names ignore letter case";
    EXPECT_NE(pQueued->GetHTMLBody().Find(u"Dear Eve, [Other] stays"), -1);
    EXPECT_EQ(pQueued->GetRecipients(CNoxSMTPMessage::RECIPIENT_TO), std::vector<CString>{CString(u"eve@example.org")});
    EXPECT_EQ(pQueued->GetRecipients(CNoxSMTPMessage::RECIPIENT_CC), std::vector<CString>{CString(u"boss@example.org")});
    // These ids come from the contact and tie the queued mail to it.
    EXPECT_EQ(pQueued->GetContactId(), 5);
    EXPECT_EQ(pQueued->GetListId(), LIST);
    EXPECT_EQ(pQueued->GetSurveyId(), TASK);

    // No contact here has call 999, so there are no values to fill in and [name] stays as written.
    // The length 0 means that no bytes follow the line.
    Ask("SNDMAI 999 " + CAsyncSocketEx::EncodeParameter(mail.GetPropertyListString(false)).ToUtf8() + " 0");
    const std::unique_ptr<CMySMTPMessage> pPlain = TakeQueuedMail();
    ASSERT_TRUE(pPlain) << "a mail without its call is still sent";
    EXPECT_EQ(pPlain->GetSubject(), CString(u"For [name]"));
}

TEST_F(CatiMessagesTest, AnnotationSavesAreCheckedAgainstWhatTheClientWasTold)
{
    EXPECT_EQ(UpdateAnnotation(1, 50, 0, -1, false), "") << "a new annotation is queued without an answer";
    ASSERT_EQ(m_pApp->m_vecSaves.size(), 1u);
    const CWorkApp::CSave& save = m_pApp->m_vecSaves[0];
    EXPECT_EQ(save.nRequestId, 1);
    EXPECT_EQ(save.nKind, 2);
    EXPECT_EQ(save.nSourceId, 501);
    EXPECT_EQ(save.annotation.GetCallId(), 50);
    // The request carries no agent; both ids are those of the agent logged on at the connection.
    EXPECT_EQ(save.annotation.GetCreatedBy(), AGENT);
    EXPECT_EQ(save.annotation.GetModifiedBy(), AGENT);
    EXPECT_EQ(save.annotation.GetChannelId(), 2);
    EXPECT_EQ(save.annotation.GetName(), CString(u"mark"));
    EXPECT_EQ(save.annotation.GetSource(), CAnnotation::SOURCE_MANUAL);
    // Equal times mark the new annotation as open.
    EXPECT_EQ(save.annotation.GetStartTime(), save.annotation.GetEndTime());

    // The save queued above was for call 50 too, but it has not been confirmed, and only a
    // confirmed save makes a call known.
    EXPECT_EQ(UpdateAnnotation(2, 50, 0, 8, true), "UPDANO 2 50 0 8 -2") << "the call is not known to the client";
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    // Plays the confirmation of a save: from here on the client knows call 50 and its open
    // annotation 7.
    m_pSocket->SendAnnotationUpdate(true, 1, Annotation(50, 7, odtNow, odtNow));
    Sent(*m_pSocket);
    EXPECT_EQ(UpdateAnnotation(3, 50, 0, 8, true), "UPDANO 3 50 0 8 -3") << "nor the annotation";
    EXPECT_EQ(UpdateAnnotation(4, 50, 0, 7, false), "UPDANO 4 50 0 7 -4") << "an open one may only be switched off";
    EXPECT_EQ(UpdateAnnotation(5, 50, 3, 7, true), "UPDANO 5 50 3 7 -4") << "and only of type 0";
    // Requests 2 to 5 were all refused, so nothing was added to the first save.
    EXPECT_EQ(m_pApp->m_vecSaves.size(), 1u);
    EXPECT_EQ(UpdateAnnotation(6, 50, 0, 7, true), "");
    ASSERT_EQ(m_pApp->m_vecSaves.size(), 2u);
    // The client sent no time with its request; the end is set on the server when the annotation
    // is switched off.
    EXPECT_EQ(m_pApp->m_vecSaves[1].annotation.GetEndTime().GetStatus(), COleDateTime::valid);
    // From now on queuing fails, and its -1 comes back as the last number of the answer. The -1
    // before it is the id of a new annotation.
    m_pApp->m_nQueueResult = -1;
    EXPECT_EQ(UpdateAnnotation(7, 51, 2, -1, false), "UPDANO 7 51 2 -1 -1") << "the save could not be queued";
}

TEST_F(CatiMessagesTest, TheOpenAnnotationsFollowTheConfirmedSaves)
{
    CTestClock clock(2026, 3, 2, 10, 0, 0);
    const COleDateTime odtFirst = CTimeTools::GetCurrentTimeUTC();
    m_pSocket->SendAnnotationUpdate(true, 1, Annotation(50, 7, odtFirst, odtFirst));
    // Request, call, type, annotation and result, where 0 is a save that worked and -1 one that
    // failed.
    EXPECT_EQ(Sent(*m_pSocket), std::vector<std::string>{"UPDANO 1 50 0 7 0"});
    EXPECT_TRUE(m_pSocket->IsOpenAnnotation(50, 7));
    clock.Advance(60000);
    const COleDateTime odtLater = CTimeTools::GetCurrentTimeUTC();
    // A confirmed save with equal times leaves the annotation open, even though the times
    // themselves have moved on.
    m_pSocket->SendAnnotationUpdate(true, 2, Annotation(50, 7, odtLater, odtLater));
    m_pSocket->SendAnnotationUpdate(false, 3, Annotation(50, 9, odtLater, odtLater));
    EXPECT_EQ(Sent(*m_pSocket), (std::vector<std::string>{"UPDANO 2 50 0 7 0", "UPDANO 3 50 0 9 -1"}));
    EXPECT_FALSE(m_pSocket->IsOpenAnnotation(50, 9)) << "a failed save changes nothing";
    // The end is now 5 minutes after the start, which takes annotation 7 off the open ones.
    m_pSocket->SendAnnotationUpdate(true, 4, Annotation(50, 7, odtLater, odtLater + COleDateTimeSpan(0, 0, 5, 0)));
    EXPECT_FALSE(m_pSocket->IsOpenAnnotation(50, 7)) << "closed";
    // Another type is not the client's to close.
    CAnnotation other = Annotation(52, 3, odtLater, odtLater);
    // Start and end are equal here as well, so the type alone keeps it from being recorded as
    // open.
    other.SetType(2);
    m_pSocket->SendAnnotationUpdate(true, 5, other);
    EXPECT_FALSE(m_pSocket->IsOpenAnnotation(52, 3));

    m_pSocket->SendAnnotationUpdate(true, 6, Annotation(60, 1, odtLater, odtLater));
    // In milliseconds, 32400000. The test fixes no exact limit, only that an entry 9 hours old is
    // dropped and a fresh one stays.
    clock.Advance(9 * 3600 * 1000);
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    m_pSocket->SendAnnotationUpdate(true, 7, Annotation(61, 1, odtNow, odtNow));
    EXPECT_FALSE(m_pSocket->IsOpenAnnotation(60, 1)) << "opened 9 hours ago: forgotten";
    EXPECT_TRUE(m_pSocket->IsOpenAnnotation(61, 1));
    // The code is -2 and not -3: once its only annotation is forgotten, the call itself is unknown
    // again.
    EXPECT_EQ(UpdateAnnotation(8, 60, 0, 1, true), "UPDANO 8 60 0 1 -2") << "its call entry went with it";
}

TEST_F(CatiMessagesTest, ACallHistoryIsABlockWithItsCountLengthAndChecksum)
{
    // A failed request is answered with the call first, then -1 twice and a zero length and
    // checksum. A history that was read starts with the 3 and 4 of the request instead.
    EXPECT_EQ(Ask("CALLHY 3 4 777"), std::vector<std::string>{"CALLHY 777 -1 -1 0 0"}) << "no such call";
    auto pContact = std::make_shared<CContact>();
    pContact->SetListId(LIST);
    pContact->SetVocatraCallId(778);
    m_pSocket->AddContact(pContact);
    EXPECT_EQ(Ask("CALLHY 3 4 778"), std::vector<std::string>{"CALLHY 778 -1 -1 0 0"}) << "the list cannot read it";
    // Empties the buffer, since the next step reads it raw and searches for its first carriage
    // return.
    Sent(*m_pSocket);

    std::vector<CCall> arrCalls(2);
    arrCalls[0].SetResult(3);
    arrCalls[1].SetResult(9);
    arrCalls[1].SetTelephone(CString(u"0612"));
    m_pSocket->SendCallHistory(778, 3, 4, &arrCalls);
    // Read as raw bytes, because the block is binary and may itself contain a carriage return;
    // only the first one ends the line.
    const std::string s = m_pSocket->m_strSent;
    const size_t nLineEnd = s.find('\r');
    const std::string strBlock = s.substr(nLineEnd + 1);
    // Length and checksum cover the whole block, including the count at its start.
    const std::string strExpected = "CALLHY 3 4 778 " + std::to_string(strBlock.size()) + " " +
                                    std::to_string(CStaticTools::GetChecksumForMemory(strBlock.data(), strBlock.size()));
    EXPECT_EQ(s.substr(0, nLineEnd), strExpected);
    ASSERT_GE(strBlock.size(), 4u);
    // The count of 2 has its lowest byte first. The explicit length 4 is needed because the text
    // would otherwise end at its first zero byte.
    EXPECT_EQ(strBlock.substr(0, 4), std::string("\x02\x00\x00\x00", 4)) << "a 32-bit count first";
    // Skips the 4 bytes of the count; the calls follow one after another.
    CMemFile file(reinterpret_cast<const BYTE*>(strBlock.data()) + 4, static_cast<UINT>(strBlock.size() - 4));
    CArchive ar(&file, CArchive::load);
    std::vector<CCall> arrRead(2);
    for (CCall& call : arrRead) call.Serialize(ar);
    // Checking the second call also proves that the first was read to exactly its end.
    EXPECT_EQ(arrRead[1].GetResult(), 9);
    EXPECT_EQ(arrRead[1].GetTelephone(), CString(u"0612"));
    Sent(*m_pSocket);

    // An empty vector and a null pointer are different cases: the first sends a block holding a
    // count of 0, the second no block at all, with length and checksum 0.
    const std::vector<CCall> arrNone;
    m_pSocket->SendCallHistory(778, 3, 4, &arrNone);
    const std::string strEmpty = m_pSocket->m_strSent.substr(m_pSocket->m_strSent.find('\r') + 1);
    EXPECT_EQ(strEmpty, std::string("\0\0\0\0", 4)) << "a contact without calls: a count of 0";
    Sent(*m_pSocket);
    m_pSocket->SendCallHistory(778, 3, 4, nullptr);
    EXPECT_EQ(Sent(*m_pSocket), std::vector<std::string>{"CALLHY 3 4 778 0 0"});
}

}  // namespace

}  // namespace catimessagestest
