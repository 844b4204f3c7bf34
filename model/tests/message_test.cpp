/*
 * Checks how a message and its mail variant turn into property-list text and back, how attachment
 * bytes follow that text, and what copying and comparing keep. The path through most tests is the
 * same: fill a message, write its text, read that text into a second message, then hand over the
 * raw attachment bytes. The text must be read first, because it brings the sizes by which the byte
 * buffer is later divided. Attachment contents are compared through a small helper that tells a
 * missing file from an empty one. A shared assertion counter shows which failures also raise a
 * debug assertion.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/messages/message.h"
#include "model/tests/modeltestutil.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

using modeltest::IdsOf;

std::string Bytes(CFile* pFile)
{
    if (pFile == nullptr || !pFile->IsOpen())
        return "<none>";
    std::string str(static_cast<size_t>(pFile->GetLength()), '\0');
    pFile->SeekToBegin();
    pFile->Read(str.data(), static_cast<UINT>(str.size()));
    return str;
}

// The argument is usually a temporary that dies with the calling statement, while the bytes are
// read much later, so this relies on CMemFile holding its own bytes. The tests hand the result to
// a message and do not delete it themselves.
CMemFile* MemFile(const std::string& str)
{
    return new CMemFile(reinterpret_cast<const BYTE*>(str.data()), static_cast<UINT>(str.size()));
}

// The order of the members matters: str is initialised from dir and pszName, so both must be
// declared before it. The constructor body runs after all member initialisers and therefore finds
// the path complete when it writes the content.
struct TempFile {
    explicit TempFile(const std::string& strContent) { WriteBytes(str, strContent); }
    CString Path() const { return CString::FromUtf8(str); }
    bool Exists() const { return FileExists(str); }
    CTempDir dir;
    const char* pszName = "attachment.bin";
    std::string str = dir.Utf8(pszName);
};

class MessageTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(MessageTest, PropertyListRoundTripWithAndWithoutAttachments)
{
    CMessage message;
    // A new message has -1 for both ids and a null time, which is how the tests below recognise
    // fields that were not set.
    EXPECT_EQ(-1, message.GetId());
    EXPECT_EQ(-1, message.GetSenderId());
    EXPECT_EQ(COleDateTime::null, message.GetTime().GetStatus());

    message.SetId(42);
    // The text contains the section sign, which separates ids in "rcpts", and the percent sign,
    // which starts an escape. The round trip fails if either is written unescaped and then
    // misread.
    message.SetText(u"Hello\r\nworld \u00A7 100%");
    message.SetTime(COleDateTime(2026, 3, 4, 5, 6, 7));
    message.SetUTCOffset(60);
    message.SetSenderId(-2);
    message.SetRep(true);
    message.SetSubject(u"Lunch");
    message.AddRecipient(3);
    message.AddRecipient(7);
    message.AddAttachment(MemFile("abc"), u"a.txt");
    message.AddAttachment(MemFile("defgh"), u"b.bin");

    CPropertyList list;
    message.ToPropertyList(list, true);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::vector<std::u16string> vecNames;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        vecNames.emplace_back(arrNames[i].GetString());
    EXPECT_EQ((std::vector<std::u16string>{u"id", u"text", u"time", u"off", u"sid", u"rep", u"sub", u"rcpts", u"attcnt",
                                            u"attfn0", u"attsz0", u"attfn1", u"attsz1"}),
              vecNames);
    EXPECT_EQ(CString(u"3\u00A77"), list.GetPropertyString(u"rcpts"));

    // Receiving side: the text, then the attachments' bytes in order.
    CMessage received;
    received.SetFromPropertyListString(message.GetPropertyListString(true), true);
    const std::string strData = "abcdefgh";
    // The sizes 3 and 5 read from the text divide the eight bytes: offsets 0 to 2 go to the first
    // attachment and 3 to 7 to the second.
    EXPECT_TRUE(received.ReadAttachmentsData(reinterpret_cast<const BYTE*>(strData.data()), 8));
    // Compared in both directions because IsEqual is one-sided on recipients; one call alone would
    // miss an extra id on one side.
    EXPECT_TRUE(received.IsEqual(message));
    EXPECT_TRUE(message.IsEqual(received));
    EXPECT_EQ(message.GetText(), received.GetText());
    EXPECT_EQ((std::vector<LONG>{3, 7}), IdsOf(received.GetRecipients()));
    ASSERT_EQ(2, received.GetAttachmentCount());
    EXPECT_EQ("abc", Bytes(received.GetAttachment(0)->GetFile()));
    EXPECT_EQ("defgh", Bytes(received.GetAttachment(1)->GetFile()));
    // The sender's path is not among the keys written, so a received attachment has none.
    EXPECT_TRUE(received.GetAttachment(1)->GetPath().IsEmpty());

    // Without the flag no attachment key is written or read.
    CPropertyList plain;
    message.ToPropertyList(plain, false);
    EXPECT_FALSE(plain.HasProperty(u"attcnt"));
    CMessage noAttachments;
    // The text does contain the attachment keys here; it is the reader's flag that makes them
    // ignored.
    noAttachments.SetFromPropertyListString(message.GetPropertyListString(true), false);
    EXPECT_EQ(0, noAttachments.GetAttachmentCount());
}

TEST_F(MessageTest, MissingKeysLeaveFieldsButRecipientsAreAlwaysReread)
{
    CMessage empty;
    CPropertyList list;
    empty.ToPropertyList(list, false);
    // An empty subject and an empty recipient list are left out of the text rather than written as
    // empty values.
    EXPECT_FALSE(list.HasProperty(u"sub"));
    EXPECT_FALSE(list.HasProperty(u"rcpts"));

    CMessage target;
    target.SetSubject(u"kept");
    target.AddRecipient(5);
    // The text has neither "sub" nor "rcpts". The missing subject leaves "kept" in place, but the
    // missing recipients mean an empty list, so id 5 is dropped.
    target.SetFromPropertyListString(list.GetString(), false);
    EXPECT_EQ(CString(u"kept"), target.GetSubject());
    EXPECT_TRUE(target.GetRecipients().IsEmpty());

    // Only the keys present change anything.
    CMessage partial;
    partial.SetText(u"old");
    partial.SetSenderId(9);
    partial.SetFromPropertyListString(CPropertyList().GetString() + CString(), false);
    EXPECT_EQ(CString(u"old"), partial.GetText());
    EXPECT_EQ(9, partial.GetSenderId());
}

// U+0000 would end the text wherever it is passed on: such a message is refused when read, whole, and
// every other character comes through.
TEST_F(MessageTest, TextsWithNulAreRefusedWhole)
{
    // The length 3 is given explicitly because a conversion from a plain pointer would stop at the
    // zero and yield just "a".
    const CString strNul(std::u16string_view(u"a\u0000b", 3));
    for (const char16_t* pszKey : {u"text", u"sub", u"attfn0", u"emFrom", u"emTo"}) {
        CPropertyList list;
        list.SetProperty(u"id", int32_t{7});
        // With a count of 1, "attfn0" lies within the announced attachments, and a reader that did
        // not refuse the text would add one; the count of 0 checked below shows that it did not.
        list.SetProperty(u"attcnt", int32_t{1});
        list.SetProperty(pszKey, strNul);
        // Makes sure the zero really reaches the text as "%00"; if it were lost on writing, the
        // refusals below would prove nothing.
        EXPECT_NE(-1, list.GetString().Find(u"%00"));
        CMailMessage target;
        target.SetText(u"kept");
        target.AddRecipient(3);
        EXPECT_FALSE(target.SetFromPropertyListString(list.GetString(), true)) << CString(pszKey).ToUtf8();
        // The id 7 in the same text is valid, so -1 here shows that the refusal comes before any
        // field is changed.
        EXPECT_EQ(-1, target.GetId());
        EXPECT_EQ(CString(u"kept"), target.GetText());
        // The text has no "rcpts", which would normally empty the list. That id 3 survives shows
        // that a refused text does not even do that.
        EXPECT_EQ((std::vector<LONG>{3}), IdsOf(target.GetRecipients()));
        EXPECT_EQ(0, target.GetAttachmentCount());
        CMessage plain;
        // A plain message refuses the list as well, even for "emFrom" and "emTo", which belong to
        // the mail variant. The check is therefore not limited to the keys a plain message writes
        // itself.
        EXPECT_FALSE(plain.FromPropertyList(list, true)) << CString(pszKey).ToUtf8();
    }
    // Not a property list at all: refused too.
    CMessage bad;
    bad.SetText(u"kept");
    EXPECT_FALSE(bad.SetFromPropertyListString(u"text=%zz", false));
    EXPECT_EQ(CString(u"kept"), bad.GetText());

    CMessage sent;
    // Covers a control character, a character that needs two UTF-16 units, and the three
    // characters that have a meaning in the text format itself.
    sent.SetText(u"line 1\r\nline 2 \u00e9\U0001F600 %=&\u0001");
    CMessage received;
    EXPECT_TRUE(received.SetFromPropertyListString(sent.GetPropertyListString(false), false));
    EXPECT_EQ(sent.GetText(), received.GetText());
}

TEST_F(MessageTest, AttachmentsFromTheTextFollowThoseAlreadyHeld)
{
    CMessage target;
    target.AddAttachment(MemFile("1"), u"one");
    target.AddAttachment(MemFile("2"), u"two");
    CPropertyList list;
    // Two attachments are announced but described incompletely: number 0 has just a name and
    // number 1 just a size. The missing size becomes 0 and the missing name an empty string.
    list.SetProperty(u"attcnt", int32_t{2});
    list.SetProperty(u"attfn0", u"three");
    list.SetProperty(u"attsz1", int32_t{4});
    target.FromPropertyList(list, true);
    ASSERT_EQ(4, target.GetAttachmentCount());
    EXPECT_EQ(CString(u"one"), target.GetAttachment(0)->GetName());
    EXPECT_EQ(CString(u"two"), target.GetAttachment(1)->GetName());
    // Numbers in the text count from 0 regardless of what the message holds: "attfn0" lands at
    // index 2, after the two attachments already there.
    EXPECT_EQ(CString(u"three"), target.GetAttachment(2)->GetName());
    EXPECT_EQ(0, target.GetAttachment(2)->GetSize());
    EXPECT_EQ(CString(), target.GetAttachment(3)->GetName());
    EXPECT_EQ(4, target.GetAttachment(3)->GetSize());
    // Reading the text creates the entry with its size but no file; the file comes with
    // ReadAttachmentsData.
    EXPECT_EQ(nullptr, target.GetAttachment(3)->GetFile());

    // A peer's count beyond what its text describes is cut to the text's size.
    CPropertyList hostile;
    // No name or size accompanies this count, so two billion must shrink to at most one. Taken at
    // its word, a few characters of text would make the reader create that many objects.
    hostile.SetProperty(u"attcnt", int32_t{2000000000});
    CMessage victim;
    victim.FromPropertyList(hostile, true);
    EXPECT_LE(victim.GetAttachmentCount(), 1);
}

TEST_F(MessageTest, ShortAttachmentDataFillsThoseBeforeAndFails)
{
    // With sizes 2 and 3 and four bytes, the first attachment takes two, and the two left are too
    // few for the second, which gets no file. Size 0 still gives an open, empty file. After the
    // size -1 reading stops, so the second attachment stays without a file although its one byte
    // is there.
    const struct {
        std::vector<LONG> sizes;
        std::string data;
        bool bResult;
        std::vector<std::string> contents;
        int nAsserts;
    } s_cases[] = {
        {{}, "", true, {}, 0},
        {{2, 3}, "abcde", true, {"ab", "cde"}, 0},
        {{2, 3}, "abcd", false, {"ab", "<none>"}, 1},
        {{0, 2}, "xy", true, {"", "xy"}, 0},
        // A negative size never reads before or past the buffer.
        {{-1, 1}, "z", false, {"<none>", "<none>"}, 1},
    };
    for (const auto& c : s_cases) {
        // The counter is shared by all rows, so it is reset to let each row be checked against its
        // own number.
        g_nAsserts = 0;
        CMessage message;
        for (LONG nSize : c.sizes) {
            auto* pAttachment = new CMessage::CMessageAttachment;
            // A size without a file is the state an attachment has after the text was read and
            // before its bytes arrive.
            pAttachment->SetSize(nSize);
            message.AddAttachment(pAttachment);
        }
        EXPECT_EQ(c.bResult, message.ReadAttachmentsData(reinterpret_cast<const BYTE*>(c.data.data()),
                                                         static_cast<DWORD>(c.data.size())));
        std::vector<std::string> contents;
        for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i)
            contents.push_back(Bytes(message.GetAttachment(i)->GetFile()));
        EXPECT_EQ(c.contents, contents);
        EXPECT_EQ(AssertsInDebug(c.nAsserts), g_nAsserts);
    }
    CMessage message;
    // The casts select the overload. Neither call adds an entry, and the one taking an attachment
    // reports this with -1.
    EXPECT_EQ(-1, message.AddAttachment(static_cast<CMessage::CMessageAttachment*>(nullptr)));
    message.AddAttachment(static_cast<CFile*>(nullptr), u"x");
    EXPECT_EQ(0, message.GetAttachmentCount());
}

TEST_F(MessageTest, DeepCopiesOwnTheirDataShallowCopiesHaveNone)
{
    TempFile disk("disk data");
    CMessage message;
    message.SetId(1);
    message.AddRecipient(4);
    // An empty name makes the attachment take the name from its file: the disk file yields the
    // last part of its path, while the memory file leaves it empty.
    message.AddAttachment(MemFile("memory"), u"");
    message.AddAttachment(new CFile(disk.Path(), CFile::modeRead), u"");
    EXPECT_EQ(CString(), message.GetAttachment(0)->GetName());  // a memory file has no name of its own
    EXPECT_EQ(disk.Path(), message.GetAttachment(1)->GetPath());
    EXPECT_EQ(CString::FromUtf8(disk.pszName), message.GetAttachment(1)->GetName());
    EXPECT_EQ(9, message.GetAttachment(1)->GetSize());

    CMessage deep(message, true);
    CMessage shallow(message, false);
    message.GetAttachment(0)->GetFile()->Write("XX", 2);
    message.GetAttachment(1)->GetFile()->Abort();

    EXPECT_EQ("memory", Bytes(deep.GetAttachment(0)->GetFile()));
    EXPECT_EQ("disk data", Bytes(deep.GetAttachment(1)->GetFile()));
    EXPECT_EQ(nullptr, shallow.GetAttachment(0)->GetFile());
    EXPECT_EQ(nullptr, shallow.GetAttachment(1)->GetFile());
    // Equality holds although the shallow copy has no files and the source's bytes were
    // overwritten: contents are not compared.
    EXPECT_TRUE(shallow.IsEqual(message));
    EXPECT_TRUE(deep.IsEqual(message));
    EXPECT_EQ((std::vector<LONG>{4}), IdsOf(deep.GetRecipients()));

    // Deleting a message closes the files but leaves disk files; DeleteAttachmentFiles removes them.
    EXPECT_EQ(0, g_nAsserts);
    {
        // The source's disk file was closed: it cannot be duplicated, and the copy holds no file.
        CMessage gone(message, true);
        EXPECT_EQ(nullptr, gone.GetAttachment(1)->GetFile());
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
        // Gives the copy an open disk file, so that its destruction at the closing brace has one
        // to close. The file must still exist afterwards.
        gone.GetAttachment(0)->SetFile(new CFile(disk.Path(), CFile::modeRead));
    }
    EXPECT_TRUE(disk.Exists());
    // The deep copy's second attachment still stands for the same path as the source's, so
    // deleting through the copy removes the original disk file.
    deep.DeleteAttachmentFiles();
    EXPECT_EQ(0, deep.GetAttachmentCount());
    EXPECT_FALSE(disk.Exists());
}

TEST_F(MessageTest, EqualityIsOneSidedOnRecipientsAndMatchesAttachmentsInAnyOrder)
{
    CMessage a, b;
    a.AddRecipient(3);
    a.AddRecipient(7);
    b.AddRecipient(3);
    // The recipients of the argument must all be found in the object itself: 3 is in {3, 7}, so
    // this holds, but 7 is not in {3}, so the reverse fails.
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(b.IsEqual(a));

    CMessage x, y;
    x.AddAttachment(MemFile("1"), u"one");
    x.AddAttachment(MemFile("22"), u"two");
    y.AddAttachment(MemFile("22"), u"two");
    y.AddAttachment(MemFile("1"), u"one");
    EXPECT_TRUE(x.IsEqual(y));
    // Attachment names are compared with regard to case. The name is restored afterwards so that
    // the subject is the sole difference in the next check.
    y.GetAttachment(0)->SetName(u"TWO");
    EXPECT_FALSE(x.IsEqual(y));
    y.GetAttachment(0)->SetName(u"two");
    y.SetSubject(u"s");
    EXPECT_FALSE(x.IsEqual(y));

    CMessage z;
    z.AddAttachment(MemFile("1"), u"one");
    EXPECT_FALSE(x.IsEqual(z));
}

TEST_F(MessageTest, RecipientsAndTimeNow)
{
    CMessage message;
    for (LONG n : {5, 6, 5})
        message.AddRecipient(n);
    // Removes one occurrence, the first: {5, 6, 5} becomes {6, 5}. An id that is not in the list
    // changes nothing.
    message.RemoveRecipient(5);
    EXPECT_EQ((std::vector<LONG>{6, 5}), IdsOf(message.GetRecipients()));
    message.RemoveRecipient(9);
    EXPECT_EQ((std::vector<LONG>{6, 5}), IdsOf(message.GetRecipients()));

    message.SetTimeNow();
    EXPECT_EQ(COleDateTime::valid, message.GetTime().GetStatus());
    EXPECT_GE(message.GetTime().GetYear(), 2024);
}

TEST_F(MessageTest, MailMessageAddressesTravelButDoNotCompare)
{
    CMailMessage mail;
    mail.SetText(u"Dear customer");
    mail.AddTo(u"a@x.org");
    mail.AddTo(u"b@x.org");
    mail.AddTo(u"a@x.org");
    mail.AddCc(u"c@x.org");
    mail.SetFrom(u"me@x.org");
    mail.SetMailType(3);
    mail.SetContactId(11);
    mail.SetListId(12);
    mail.SetTaskId(13);

    // Addresses are compared with regard to case, so the capital A matches nothing and all three
    // entries stay, the duplicate included.
    mail.RemoveTo(u"A@x.org");
    EXPECT_EQ(3, mail.GetTo().GetSize());
    // Here the last occurrence goes: a, b, a becomes a, b. Message recipients behave the other way
    // round and lose the first one.
    mail.RemoveTo(u"a@x.org");
    ASSERT_EQ(2, mail.GetTo().GetSize());
    EXPECT_EQ(CString(u"a@x.org"), mail.GetTo()[0]);
    EXPECT_EQ(CString(u"b@x.org"), mail.GetTo()[1]);

    CMailMessage received;
    received.AddBcc(u"kept@x.org");
    received.SetFromPropertyListString(mail.GetPropertyListString(true), true);
    EXPECT_EQ(CString(u"me@x.org"), received.GetFrom());
    EXPECT_EQ(3, received.GetMailType());
    ASSERT_EQ(2, received.GetTo().GetSize());
    EXPECT_EQ(CString(u"b@x.org"), received.GetTo()[1]);
    ASSERT_EQ(1, received.GetCc().GetSize());
    EXPECT_EQ(0, received.GetBcc().GetSize());  // present but empty: emptied
    EXPECT_EQ(0, received.GetContactId());      // the ids never travel

    // A text without the mail keys leaves them alone.
    CMailMessage untouched;
    untouched.AddTo(u"t@x.org");
    untouched.SetFrom(u"f@x.org");
    untouched.SetMailType(8);
    CMessage plain;
    // A plain message writes no mail keys, so this text leaves the addresses and the mail type as
    // they are.
    untouched.SetFromPropertyListString(plain.GetPropertyListString(true), true);
    EXPECT_EQ(1, untouched.GetTo().GetSize());
    EXPECT_EQ(CString(u"f@x.org"), untouched.GetFrom());
    EXPECT_EQ(8, untouched.GetMailType());

    // The three ids that are not written to the text are still carried over by a copy.
    CMailMessage copy(mail, true);
    EXPECT_EQ(13, copy.GetTaskId());
    EXPECT_EQ(2, copy.GetTo().GetSize());
    copy.SetFrom(u"other@x.org");
    copy.AddBcc(u"z@x.org");
    copy.SetContactId(99);
    // Sender address, blind copies and contact id now differ, yet the messages count as equal, so
    // equality says nothing about these mail fields.
    EXPECT_TRUE(copy.IsEqual(mail));
}

// The bytes a peer sees: the property-list text with its keys in order, then the attachments' bytes.
TEST_F(MessageTest, WireFormsOfMessageMailMessageAndTransport)
{
    CMailMessage mail;
    mail.SetId(12);
    mail.SetText(u"Hello world");
    mail.SetTime(COleDateTime(2026, 5, 6, 7, 8, 9));
    mail.SetUTCOffset(60);
    mail.SetSenderId(4);
    mail.SetRep(true);
    mail.SetSubject(u"Hi");
    mail.AddRecipient(3);
    mail.AddRecipient(7);
    mail.AddAttachment(MemFile("xyz"), u"a b.txt");
    const std::string strMessage =
        "id=12&text=Hello%20world&time=2026-05-06T07:08:09&off=60&sid=4&rep=1&sub=Hi&rcpts=3%u00A77";
    // Just the beginning is compared, so whatever the call appends after these keys plays no part
    // in this check.
    EXPECT_EQ(strMessage, mail.CMessage::GetPropertyListString(false).ToUtf8().substr(0, strMessage.size()));
    // Copying into a plain CMessage drops the mail part, so the text ends with the attachment
    // keys.
    EXPECT_EQ(strMessage + "&attcnt=1&attfn0=a%20b.txt&attsz0=3", CMessage(mail).GetPropertyListString(true).ToUtf8());

    mail.SetFrom(u"me@example.org");
    mail.SetMailType(2);
    mail.AddTo(u"a@example.org");
    mail.AddTo(u"b@example.org");
    mail.AddBcc(u"c@example.org");
    const CString strText = mail.GetPropertyListString(true);
    // Empty address lists are written as "emCc=" with no value, unlike an empty subject or
    // recipient list. This is what lets the receiver empty a list it already holds.
    EXPECT_EQ(strMessage + "&attcnt=1&attfn0=a%20b.txt&attsz0=3&emFrom=me@example.org&emTP=2"
                           "&emTo=a@example.org%u00A7b@example.org&emCc=&emBcc=c@example.org",
              strText.ToUtf8());

    // The receiver reads the text, then hands it the bytes that follow on the connection.
    const std::string strBytes = "xyz";
    CMailMessage back;
    ASSERT_TRUE(back.SetFromPropertyListString(strText, true));
    ASSERT_TRUE(back.ReadAttachmentsData(reinterpret_cast<const BYTE*>(strBytes.data()), 3));
    EXPECT_TRUE(back.IsEqual(mail));
    // Writing the received message again must give the identical text, which also covers the mail
    // fields that IsEqual passes over.
    EXPECT_EQ(strText, back.GetPropertyListString(true));
    EXPECT_EQ("xyz", Bytes(back.GetAttachment(0)->GetFile()));
    EXPECT_EQ(2, back.GetTo().GetSize());
    EXPECT_EQ(0, back.GetCc().GetSize());
}
