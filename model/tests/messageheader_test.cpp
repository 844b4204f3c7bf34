/*
 * Checks the short header kept for a message: its one-line preview, the texts for sender and
 * recipients, its property-list form, comparison, and its place in a registry keyed by message id.
 * A header can hold a message, as its own deep copy or shared through a pointer, but its text does
 * not carry that message. Names of agents come through a replaceable static function, which the
 * fixture points at a small fixed table. That function and the registry outlive a single test, so
 * both are reset around each one. A registered header is changed through an edit object that puts
 * a new version in its place.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "model/registry/lfobjectedit.h"
#include "model/agents/agent.h"
#include "model/messages/messageheader.h"
#include "model/core/stringtable.h"
#include "model/tests/modeltestutil.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"
#include "testapp.h"
#include "xmltestutil.h"

namespace {

// Agent 4 "jdoe" (display "John Doe"), agent 5 deleted but still in the registry.
bool FakeAgentName(LONG nId, bool bDisplayName, CString& strName)
{
    static const std::map<LONG, std::pair<const char16_t*, const char16_t*>> s_agents = {
        {4, {u"jdoe", u"John Doe"}}, {5, {u"gone", u"Gone Agent"}}};
    // An id that is not in the table returns false and leaves strName untouched; the header then
    // counts the agent as unknown.
    auto it = s_agents.find(nId);
    if (it == s_agents.end())
        return false;
    strName = bDisplayName ? it->second.second : it->second.first;
    return true;
}

using modeltest::IdsOf;

// Builds the expected text from the same string resource the header uses, so the tests do not
// depend on its wording. The cast matters because Format takes variable arguments and does not
// convert them to the type its format string expects.
CString Text(UINT nId, LONG nCount)
{
    CString str;
    str.Format(LoadStringText(nId).GetString(), static_cast<int>(nCount));
    return str;
}

class MessageHeaderTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last. The registry is also emptied beforehand, so
        // headers left by other code cannot disturb a test.
        CAssertCounter::SetUp();
        CMessageHeader::SetAgentNameSource(&FakeAgentName);
        CMessageHeader::EraseAll();
    }
    void TearDown() override
    {
        CMessageHeader::EraseAll();
        CMessageHeader::SetAgentNameSource(nullptr);
        CAssertCounter::TearDown();
    }
};

}  // namespace

TEST_F(MessageHeaderTest, PreviewIsOneShortTrimmedLine)
{
    // Up to 25 characters stay whole. With 26, the first 24 are kept and three dots added, so a
    // cut preview has 27 characters. A line break, "\r\n" or "\n", becomes one space and
    // successive breaks are not merged, which is why "b" and "c" end up two spaces apart.
    const struct {
        const char16_t* pszText;
        const char16_t* pszPreview;
    } s_cases[] = {
        {u"abcdefghijklmnopqrstuvwxy", u"abcdefghijklmnopqrstuvwxy"},     // 25: whole
        {u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrstuvwx..."},  // 26: cut
        {u"  \r\n \n\t ", u""},
        {u"a\r\nb", u"a b"},
        {u"a\nb\r\n\r\nc", u"a b  c"},
        {u"   padded   ", u"padded"},
    };
    // One header serves all rows, so the check also shows that a new preview replaces the previous
    // one.
    CMessageHeader header(CMessageHeader::TYPE_SENT);
    for (const auto& c : s_cases) {
        header.SetTextPreview(c.pszText);
        EXPECT_EQ(CString(c.pszPreview), header.GetTextPreview()) << CString(c.pszText).ToUtf8();
    }
}

TEST_F(MessageHeaderTest, BuiltFromAMessageCopiesOrSharesIt)
{
    CMessage message;
    message.SetId(17);
    message.SetSenderId(4);
    message.SetText(u"Please call back");
    message.SetTime(COleDateTime(2026, 1, 2, 3, 4, 5));
    message.SetUTCOffset(-300);
    message.AddRecipient(8);
    message.AddAttachment(new CMemFile(reinterpret_cast<const BYTE*>("xy"), 2), u"f");

    // A message passed by reference is copied deeply, so the header does not depend on the
    // caller's object.
    CMessageHeader header(message, CMessageHeader::TYPE_RECEIVED);
    EXPECT_EQ(17, header.GetId());
    EXPECT_EQ(4, header.GetSenderId());
    EXPECT_EQ(CString(u"Please call back"), header.GetTextPreview());
    EXPECT_EQ(message.GetTime(), header.GetTime());
    EXPECT_EQ(-300, header.GetUTCOffset());
    EXPECT_EQ(1, header.GetAttachmentCount());
    // The message's recipient 8 is not taken over into the header; recipients have to be added to
    // it separately.
    EXPECT_TRUE(header.GetRecipients().IsEmpty());
    EXPECT_FALSE(header.IsRead());
    ASSERT_TRUE(header.HasMessage());
    EXPECT_NE(&message, header.GetMessage().get());
    EXPECT_NE(nullptr, header.GetMessage()->GetAttachment(0)->GetFile());  // a deep copy

    auto pShared = std::make_shared<const CMessage>(message, true);
    CMessageHeader shared(pShared, CMessageHeader::TYPE_SENT);
    // A message passed as a shared pointer is not copied, and copies of the header go on sharing
    // it. The pointer is to const, so no holder can change it through the header for the others.
    EXPECT_EQ(pShared.get(), shared.GetMessage().get());
    CMessageHeader copy(shared);
    EXPECT_EQ(pShared.get(), copy.GetMessage().get());

    // Registry accessors of a kind without name or deletion.
    EXPECT_EQ(CString(), header.GetName());
    EXPECT_FALSE(header.IsDeleted());
    EXPECT_EQ(-1, CMessageHeader().GetId());
    int nError = 7;
    // The call returns false and leaves the error code alone; the 7 set before makes an unwanted
    // write visible.
    EXPECT_FALSE(header.ValidateAgainst(copy, nError));
    EXPECT_EQ(7, nError);
}

TEST_F(MessageHeaderTest, SenderAndRecipientTexts)
{
    CMessageHeader header(CMessageHeader::TYPE_RECEIVED);
    const struct {
        LONG nSender;
        CString strName;
    } s_senders[] = {
        {-2, LoadStringText(IDS_MESSAGE_SERVER_SENDER)},
        {4, u"jdoe"},
        {5, u"gone"},  // deleted agents keep their name
        {77, LoadStringText(IDS_UNKNOWN)},
    };
    // The sender is shown by the short name, "jdoe", not the display name. The id -2 has a fixed
    // text of its own, and 77, which is in no table, gets the text for unknown agents.
    for (const auto& c : s_senders) {
        header.SetSenderId(c.nSender);
        EXPECT_EQ(c.strName, header.GetSenderName()) << c.nSender;
    }

    header.AddRecipient(4);
    header.AddRecipient(9);
    header.SetHiddenRecipients(2);
    // Agent 9 has no name and is counted with the unknown ones when the text is built: one added
    // here plus agent 9 gives the 2 expected below.
    header.AddUnknownRecipients(1);
    EXPECT_EQ(u"John Doe (+ " + Text(IDS_MESSAGE_HIDDEN_RECIPIENTS, 2) + u", " +
                  Text(IDS_MESSAGE_UNKNOWN_RECIPIENTS, 2) + u")",
              header.GetRecipientsText());

    CMessageHeader names(CMessageHeader::TYPE_SENT);
    names.AddRecipient(4);
    names.AddRecipient(5);
    EXPECT_EQ(CString(u"John Doe, Gone Agent"), names.GetRecipientsText());

    CMessageHeader nobody(CMessageHeader::TYPE_SENT);
    EXPECT_EQ(CString(), nobody.GetRecipientsText());
    nobody.AddRecipient(9);
    // Without a single known name, the count stands alone, with no parentheses or plus sign.
    EXPECT_EQ(Text(IDS_MESSAGE_UNKNOWN_RECIPIENTS, 1), nobody.GetRecipientsText());

    // By default the names come from the agent registry, deleted agents included.
    CMessageHeader::SetAgentNameSource(nullptr);
    // The fixture clears the headers but not the agents, so this test empties the agent registry
    // before and after using it.
    CAgent::EraseAll();
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(4);
    pAgent->SetUserName(u" rdoe ");
    pAgent->SetName(u"Registry Name");
    pAgent->SetDeleted(true);
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    header.SetSenderId(4);
    // The sender by the registry's name, the recipients by their display names.
    EXPECT_EQ(CString(u"Registry Name"), header.GetSenderName());
    // The user name was set with blanks around it and comes out trimmed. Agent 9 is not in the
    // registry either, so the unknown count is still 2.
    EXPECT_EQ(u"rdoe (+ " + Text(IDS_MESSAGE_HIDDEN_RECIPIENTS, 2) + u", " +
                  Text(IDS_MESSAGE_UNKNOWN_RECIPIENTS, 2) + u")",
              header.GetRecipientsText());
    // Agent 5 was known to the fixed table but is not in the registry, which shows that the table
    // is no longer asked.
    header.SetSenderId(5);
    EXPECT_EQ(LoadStringText(IDS_UNKNOWN), header.GetSenderName());
    CAgent::EraseAll();
}

TEST_F(MessageHeaderTest, PropertyListTextAndMissingKeys)
{
    CMessageHeader header(CMessageHeader::TYPE_SENT_TO_SELF);
    header.SetId(12);
    header.SetTextPreview(u"Hi there");
    header.SetTime(COleDateTime(2026, 5, 6, 7, 8, 9));
    header.SetUTCOffset(120);
    header.SetSenderId(4);
    header.AddRecipient(4);
    header.AddRecipient(6);
    header.SetHiddenRecipients(1);
    header.SetUnknownRecipients(2);
    header.SetRead(true);
    // The count is larger than 32 bits can hold, so a narrower type anywhere on the way to the
    // text and back would change it.
    header.SetAttachmentCount(5000000000LL);

    const CString strText = header.GetPropertyListString();
    // Recipient ids are joined with ";" here, not with the section sign that full messages use,
    // and neither ";" nor ":" is escaped.
    EXPECT_EQ("tp=3&id=12&txt=Hi%20there&tsu=2026-05-06T07:08:09&tso=120&sid=4&rec=4;6&rna=1&ruk=2&rd=1&atc=5000000000",
              strText.ToUtf8());
    CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::vector<std::u16string> vecNames;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        vecNames.emplace_back(arrNames[i].GetString());
    EXPECT_EQ((std::vector<std::u16string>{u"tp", u"id", u"txt", u"tsu", u"tso", u"sid", u"rec", u"rna", u"ruk", u"rd",
                                            u"atc"}),
              vecNames);
    EXPECT_EQ(CString(u"4;6"), list.GetPropertyString(u"rec"));

    CMessageHeader back;
    back.SetFromPropertyListString(strText);
    EXPECT_EQ(strText, back.GetPropertyListString());
    EXPECT_EQ(5000000000LL, back.GetAttachmentCount());
    EXPECT_FALSE(back.HasMessage());

    // No "tp": type 0; other missing keys leave the fields alone.
    CPropertyList partial;
    partial.SetProperty(u"id", int32_t{3});
    // Unlike a full message, a header keeps its recipients when their key is missing; the type
    // alone falls back to 0.
    back.SetFromPropertyListString(partial.GetString());
    EXPECT_EQ(0, back.GetType());
    EXPECT_EQ(3, back.GetId());
    EXPECT_EQ(CString(u"Hi there"), back.GetTextPreview());
    EXPECT_EQ((std::vector<LONG>{4, 6}), IdsOf(back.GetRecipients()));
    EXPECT_TRUE(back.IsRead());

    // A preview with U+0000 could not be passed on whole: the header is refused and stays as it was.
    CPropertyList nul;
    // The valid type 2 stands before the refused preview. That the type is still 0 afterwards
    // shows that nothing is applied before the whole text has been accepted.
    nul.SetProperty(u"tp", int32_t{2});
    nul.SetProperty(u"txt", CString(std::u16string_view(u"a\u0000b", 3)));
    EXPECT_FALSE(back.SetFromPropertyListString(nul.GetString()));
    EXPECT_FALSE(back.SetFromPropertyListString(u"tp=%"));
    EXPECT_EQ(0, back.GetType());
    EXPECT_EQ(CString(u"Hi there"), back.GetTextPreview());
}

TEST_F(MessageHeaderTest, EqualityNeedsMessagesOnBothSides)
{
    CMessageHeader a(CMessageHeader::TYPE_SENT), b(CMessageHeader::TYPE_SENT);
    EXPECT_FALSE(a.IsEqual(b));  // read from the statistics store: no messages

    auto pMessage = std::make_shared<const CMessage>();
    a.SetMessage(pMessage);
    // A separate deep copy, so the equality below must come from the contents and not from both
    // headers holding the same pointer.
    b.SetMessage(std::make_shared<const CMessage>(*pMessage, true));
    EXPECT_TRUE(a.IsEqual(b));
    a.AddRecipient(1);
    a.AddRecipient(2);
    b.AddRecipient(2);
    // One-sided as with messages: the 2 in b is found in a, but the 1 in a is not found in b.
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(b.IsEqual(a));
    b.SetRead(true);
    EXPECT_FALSE(a.IsEqual(b));

    // Copies carry every field, the message and the state flag; self-assignment changes nothing.
    a.Lock();
    CMessageHeader c(CMessageHeader::TYPE_RECEIVED);
    c = a;
    EXPECT_TRUE(c.IsEqual(a));
    EXPECT_TRUE(c.IsLocked());
    EXPECT_EQ(pMessage.get(), c.GetMessage().get());
    // The reference makes this a self-assignment. An operator that emptied its recipient list
    // before filling it from the source would lose both ids here.
    CMessageHeader& self = c;
    c = self;
    EXPECT_EQ((std::vector<LONG>{1, 2}), IdsOf(c.GetRecipients()));
}

TEST_F(MessageHeaderTest, RegistryKeepsHeadersByMessageIdAndEditsThemCopyOnWrite)
{
    CTestSharedApp app;
    // Added out of order on purpose: the ids must come back sorted as 10, 20, 30.
    for (LONG nId : {30, 10, 20}) {
        auto pHeader = std::make_shared<CMessageHeader>(CMessageHeader::TYPE_RECEIVED);
        pHeader->SetId(nId);
        EXPECT_TRUE(CMessageHeader::Add(pHeader, true));
    }
    std::shared_ptr<const CMessageHeader> pTen = CMessageHeader::GetObject(10);
    ASSERT_TRUE(pTen);
    // Adding a header to the registry locks it, which is why the change further down goes through
    // an edit object.
    EXPECT_TRUE(pTen->IsLocked());
    // The empty name finds no header, although the registry reports that same name as in use
    // below.
    EXPECT_EQ(nullptr, CMessageHeader::GetObjectByName(u""));
    EXPECT_EQ(CString(), CMessageHeader::GetName(10, false));

    CList<LONG, LONG> listIds;
    CMessageHeader::GetIds(listIds, false);
    EXPECT_EQ((std::vector<LONG>{10, 20, 30}), IdsOf(listIds));
    // Nameless and never deleted: every header is active, only the empty name is in use, and a
    // wanted name comes back unchanged.
    EXPECT_TRUE(CMessageHeader::ExistsNotDeleted(20));
    EXPECT_TRUE(CMessageHeader::IsNameUsed(u""));
    EXPECT_FALSE(CMessageHeader::IsNameUsed(u"x"));
    EXPECT_TRUE(CMessageHeader::IsNameUsedByOther(u"", 10));
    EXPECT_EQ(CString(u"x"), CMessageHeader::GetUniqueName(u"x"));
    int nError = 0;
    EXPECT_FALSE(CMessageHeader::ValidateObject(*pTen, nError));
    EXPECT_EQ(0, nError);

    CLFObjectEdit<CMessageHeader> edit(pTen);
    do {
        // The change stands inside the loop because the body runs again whenever Save returns
        // false, and must then be made anew.
        edit->SetRead(true);
    } while (!edit.Save(true));
    // Looked up again because pTen still points to the version from before the edit.
    EXPECT_TRUE(CMessageHeader::GetObject(10)->IsRead());
    EXPECT_FALSE(pTen->IsRead());  // the old version stays as it was

    CMessageHeader::EraseAll();
    EXPECT_FALSE(CMessageHeader::Exists(10));
    EXPECT_EQ(0, xmltest::g_nAsserts);
}
