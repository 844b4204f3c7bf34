// Mails that web-interviewing servers and agents ask for: the queued message carries the recipients by
// kind, the body with its plain-text alternative, the sender as reply-to address, the attachments that have
// content, and who asked for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/messages/message.h"
#include "platform/memfile.h"
#include "server/mail/smtpmessage.h"
#include "server/tests/updatetestenv.h"

namespace {

using updatetest::U8;

// The separator goes in only once the string holds something, so {"a", "b"} gives "a|b" and an
// empty vector gives "". One comparison thus checks the recipients, their number and their order.
std::string Join(const std::vector<CString>& vec)
{
    std::string str;
    for (const CString& s : vec) str += (str.empty() ? "" : "|") + U8(s);
    return str;
}

class OutgoingMailTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // Takes mails until a null pointer comes back, so that a mail left over from before cannot
        // upset the queue count or be taken in place of the test's own.
        while (TakeQueuedMail()) {}
    }
    void TearDown() override
    {
        while (TakeQueuedMail()) {}
        updatetest::CUpdateTest::TearDown();
    }
};

TEST_F(OutgoingMailTest, AWebServersMailIsComposedAndQueued)
{
    // The recipients come as one text split at the semicolon, without the blank after it. The
    // empty third argument is the blind-copy list, and 7, 8 and 9 come out below as survey, list
    // and contact id.
    m_app->SendWebServerMail(CString(u"survey@example.org"), CString(u"ann@example.org; bob@example.org"), CString(),
                             CString(u"Your answers"), CString(u"<p>Thank <b>you</b></p>"), 7, 8, 9);
    m_app->SendWebServerMail(CString(u"survey@example.org"), CString(u"cid@example.org"),
                             CString(u"archive@example.org"), CString(u"Copy"), CString(), 0, 0, 0);
    // An ASSERT, since the mails taken below are dereferenced without a null check.
    ASSERT_EQ(2u, GetQueuedMailCount());

    // The queue hands out the oldest mail first, so this is the one to Ann and Bob.
    std::unique_ptr<CMySMTPMessage> pMail = TakeQueuedMail();
    EXPECT_TRUE(pMail->GetMime());
    EXPECT_EQ("UTF-8", U8(pMail->GetCharset()));
    EXPECT_EQ("ann@example.org|bob@example.org", Join(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_TO)));
    EXPECT_TRUE(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_BCC).empty());
    EXPECT_EQ("Your answers", U8(pMail->GetSubject()));
    EXPECT_EQ("<p>Thank <b>you</b></p>", U8(pMail->GetHTMLBody()));
    // The plain-text alternative is derived from the HTML body: the tags go and the text between
    // them stays.
    EXPECT_EQ("Thank you", U8(pMail->GetPlainTextBody()));
    EXPECT_EQ("survey@example.org", U8(pMail->GetFrom()));
    EXPECT_EQ("survey@example.org", Join(pMail->GetReplyTo()));
    EXPECT_EQ(CMySMTPMessage::ORIGIN_WEB_SERVER, pMail->GetOrigin());
    EXPECT_EQ(7, pMail->GetSurveyId());
    EXPECT_EQ(8, pMail->GetListId());
    EXPECT_EQ(9, pMail->GetContactId());

    pMail = TakeQueuedMail();
    EXPECT_EQ("archive@example.org", Join(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_BCC)));
}

TEST_F(OutgoingMailTest, AnAgentsMailCarriesEveryRecipientKindAndTheAttachmentsWithContent)
{
    CMailMessage mail;
    mail.AddTo(CString(u"ann@example.org"));
    mail.AddTo(CString(u"bob@example.org"));
    mail.AddCc(CString(u"cid@example.org"));
    mail.AddBcc(CString(u"dan@example.org"));
    mail.SetFrom(CString(u"agent@example.org"));
    mail.SetSubject(CString(u"Call"));
    mail.SetText(CString(u"Line one<br>line two"));
    // Three different ids, so that a mix-up between them would show. The task id is expected back
    // as the survey id, 32.
    mail.SetContactId(31);
    mail.SetTaskId(32);
    mail.SetListId(33);
    // No terminating null, so sizeof gives exactly the three bytes expected back.
    const BYTE data[] = {'P', 'D', 'F'};
    auto* pInMemory = new CMessage::CMessageAttachment;
    pInMemory->SetName(CString(u"offer.pdf"));
    pInMemory->SetFile(new CMemFile(data, sizeof(data)));
    mail.AddAttachment(pInMemory);
    // This attachment has a path and no file object; the queued message is expected to carry the
    // path itself.
    auto* pStored = new CMessage::CMessageAttachment;
    pStored->SetName(CString(u"terms.txt"));
    pStored->SetPath(CString(u"/srv/mail/terms.txt"));
    mail.AddAttachment(pStored);
    // Neither a file nor a path is set, so this attachment is left out and two of the three
    // remain.
    auto* pEmpty = new CMessage::CMessageAttachment;
    pEmpty->SetName(CString(u"nothing.bin"));
    mail.AddAttachment(pEmpty);

    m_app->SendAgentMail(mail);
    std::unique_ptr<CMySMTPMessage> pMail = TakeQueuedMail();
    ASSERT_TRUE(pMail);
    EXPECT_EQ("ann@example.org|bob@example.org", Join(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_TO)));
    EXPECT_EQ("cid@example.org", Join(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_CC)));
    EXPECT_EQ("dan@example.org", Join(pMail->GetRecipients(CNoxSMTPMessage::RECIPIENT_BCC)));
    // The line break tag becomes a newline in the plain text.
    EXPECT_EQ("Line one\nline two", U8(pMail->GetPlainTextBody()));
    EXPECT_EQ("agent@example.org", Join(pMail->GetReplyTo()));
    // An ASSERT, because the lines below index the first two elements. They also rely on the
    // attachments keeping the order in which they were added.
    ASSERT_EQ(2u, pMail->GetAttachments().size());
    EXPECT_EQ("offer.pdf", U8(pMail->GetAttachments()[0].strName));
    EXPECT_EQ((std::vector<BYTE>{'P', 'D', 'F'}), pMail->GetAttachments()[0].vecData);
    EXPECT_EQ("/srv/mail/terms.txt", U8(pMail->GetAttachments()[1].strPath));
    EXPECT_EQ(CMySMTPMessage::ORIGIN_AGENT, pMail->GetOrigin());
    EXPECT_EQ(31, pMail->GetContactId());
    EXPECT_EQ(32, pMail->GetSurveyId());
    EXPECT_EQ(33, pMail->GetListId());
}

}  // namespace
