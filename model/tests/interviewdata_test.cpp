// Interview data: answers by key, and the archive, property-list and compact forms.
#include <gtest/gtest.h>

#include "model/contacts/interviewdata.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"

namespace {

// Sample record shared by the round-trip tests. Its keys have one, two and three numbers, one of
// them negative, and its texts hold commas, blanks, a semicolon and a non-ASCII letter, which a
// text form must not confuse with its own separators.
CInterviewData Filled()
{
    CInterviewData data;
    data.SetInterviewId(12);
    data.SetSeed(5);
    data.SetCompleted(true);
    data.SetOrdinal(2);
    data.SetValue(7, u"1,3");
    data.SetValue({3, 7}, u"open text with blanks; and \u00e9");
    data.SetValue({-2, 4, 9}, u"0.25");
    return data;
}

// Compares field by field with EXPECT, so one run reports each field that differs. The answers are
// compared as a whole, keys and texts together.
void ExpectSame(const CInterviewData& expected, const CInterviewData& actual)
{
    EXPECT_EQ(expected.GetInterviewId(), actual.GetInterviewId());
    EXPECT_EQ(expected.GetSeed(), actual.GetSeed());
    EXPECT_EQ(expected.IsCompleted(), actual.IsCompleted());
    EXPECT_EQ(expected.GetOrdinal(), actual.GetOrdinal());
    EXPECT_EQ(expected.GetValues(), actual.GetValues());
}

}  // namespace

TEST(InterviewData, AnswersByKey)
{
    CInterviewData data;
    EXPECT_EQ(-1, data.GetInterviewId());
    EXPECT_EQ(0, data.GetOrdinal());
    EXPECT_FALSE(data.IsCompleted());
    EXPECT_EQ(0, data.GetSeed());
    EXPECT_TRUE(data.GetValue(7).IsEmpty());

    data.SetValue(7, u"a");
    // A plain number is shorthand for a key of length one. The key {3, 7} is a different answer
    // from 7, even though both end in 7.
    EXPECT_EQ(CString(u"a"), data.GetValue(CInterviewData::CKey{7}));
    EXPECT_TRUE(data.GetValue({3, 7}).IsEmpty());
    data.SetValue({3, 7}, u"b");
    data.SetValue(7, u"c");
    EXPECT_EQ(CString(u"c"), data.GetValue(7));
    EXPECT_EQ(CString(u"b"), data.GetValue({3, 7}));
    // An answer with an empty key is dropped, which leaves the two entries for 7 and {3, 7}.
    data.SetValue(CInterviewData::CKey{}, u"none");
    EXPECT_EQ(2u, data.GetValues().size());

    // Keys order number by number, a key before the longer ones it starts.
    std::vector<CInterviewData::CKey> keys;
    data.SetValue(3, u"d");
    data.SetValue({3, 7, 1}, u"e");
    for (const auto& entry : data.GetValues())
        keys.push_back(entry.first);
    EXPECT_EQ((std::vector<CInterviewData::CKey>{{3}, {3, 7}, {3, 7, 1}, {7}}), keys);
}

TEST(InterviewData, ArchiveForm)
{
    CInterviewData empty;
    empty.SetInterviewId(0x01020304);
    CMemFile file;
    {
        // The inner block destroys the archive before the file is looked at, because a storing
        // archive may hold bytes in its buffer until it is closed.
        CArchive ar(&file, CArchive::store);
        empty.Serialize(ar);
    }
    // The id 0x01020304 is stored low byte first as 4, 3, 2, 1. The rest is zero since nothing
    // else was set, and the exact bytes pin the format for data already stored.
    EXPECT_EQ((std::vector<BYTE>{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), file.GetData());

    CInterviewData data = Filled();
    CMemFile full;
    {
        CArchive ar(&full, CArchive::store);
        data.Serialize(ar);
    }
    // Answers already there stay unless the archive has their key.
    full.SeekToBegin();
    CInterviewData back;
    back.SetValue(99, u"kept");
    back.SetValue(7, u"replaced");
    {
        CArchive ar(&full, CArchive::load);
        back.Serialize(ar);
    }
    EXPECT_EQ(CString(u"kept"), back.GetValue(99));
    // Loading merges into the object: the expected result is the sample plus answer 99, and key 7
    // must hold the archived 1,3 instead of the earlier text.
    CInterviewData expected = Filled();
    expected.SetValue(99, u"kept");
    ExpectSame(expected, back);

    // The extended record's own fields are not in the archive.
    CInterviewDataEx ex;
    const CGuid guid = CGuid::Create();
    ex.SetGuid(guid);
    ex.SetStart(COleDateTime(2026, 3, 1, 9, 0, 0));
    ex.SetStartOffset(3600);
    ex.SetEndOffset(7200);
    // The previous load moved the file position, so the file is rewound before it is read a second
    // time.
    full.SeekToBegin();
    {
        CArchive ar(&full, CArchive::load);
        ex.Serialize(ar);
    }
    EXPECT_EQ(guid, ex.GetGuid());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 9, 0, 0), ex.GetStart());
    // The end time was never set and must still be null, while the interview id below does come
    // from the archive.
    EXPECT_EQ(COleDateTime::null, ex.GetEnd().GetStatus());
    EXPECT_EQ(3600, ex.GetStartOffset());
    EXPECT_EQ(7200, ex.GetEndOffset());
    EXPECT_EQ(12, ex.GetInterviewId());

    // A count the data does not back ends at the data's end.
    CMemFile truncated;
    truncated.SetData({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xFE, 0xFF, 1, 0});
    CArchive ar(&truncated, CArchive::load);
    CInterviewData partial;
    // The load throws when the data runs out, but fields read before that point keep their new
    // values. A caller that catches the exception holds a partly loaded object.
    EXPECT_THROW(partial.Serialize(ar), CArchiveException);
    EXPECT_EQ(1, partial.GetInterviewId());
}

TEST(InterviewData, PropertyListForm)
{
    const CInterviewData data = Filled();
    const CPropertyList properties(data.ToPropertyListString());
    // The four fixed fields have short names of their own, and each answer is stored under its
    // key's numbers joined by commas, such as -2,4,9.
    EXPECT_EQ(12, properties.GetPropertyLong(u"IID"));
    EXPECT_EQ(5, properties.GetPropertyLong(u"SD"));
    EXPECT_TRUE(properties.GetPropertyBool(u"COM"));
    EXPECT_EQ(2, properties.GetPropertyLong(u"ORD"));
    EXPECT_EQ(CString(u"1,3"), properties.GetPropertyString(u"7"));
    EXPECT_EQ(CString(u"0.25"), properties.GetPropertyString(u"-2,4,9"));

    CInterviewData back;
    back.FromPropertyListString(data.ToPropertyListString());
    ExpectSame(data, back);

    // Absent fixed keys leave their fields; names that are not numbers are no answers.
    CPropertyList partial;
    // Reading goes into an object that is already filled. The seed changes to 8, the id stays 12,
    // and 4,5 is added as the key {4, 5}. The name x is skipped, so the number of answers grows by
    // exactly one.
    partial.SetProperty(u"SD", int32_t(8));
    partial.SetProperty(u"x", u"not an answer");
    partial.SetProperty(u"4,5", u"answer");
    back.FromPropertyListString(partial.GetString());
    EXPECT_EQ(12, back.GetInterviewId());
    EXPECT_EQ(8, back.GetSeed());
    EXPECT_EQ(CString(u"answer"), back.GetValue({4, 5}));
    EXPECT_EQ(data.GetValues().size() + 1, back.GetValues().size());
}

TEST(InterviewData, CompactForm)
{
    CInterviewData bare;
    bare.SetInterviewId(12);
    bare.SetSeed(5);
    bare.SetCompleted(true);
    bare.SetOrdinal(2);
    // The compact form is the four numbers, with completed as 1, then a semicolon, the property
    // list of the answers and a closing vertical tab.
    EXPECT_EQ(CString(u"12,5,1,2;") + CPropertyList().GetString() + u"\v", bare.ToCompactString());
    CInterviewData back;
    back.FromCompactString(bare.ToCompactString());
    ExpectSame(bare, back);

    const CInterviewData data = Filled();
    const CString strCompact = data.ToCompactString();
    // The sample has a text with blanks, yet the compact form contains none, and the round trip
    // below brings them back. The vertical tab may occur only as the last character, and extra
    // ones at the end do no harm on reading.
    EXPECT_EQ(-1, strCompact.Find(u' '));
    EXPECT_EQ(strCompact.GetLength() - 1, strCompact.Find(u'\v'));
    CInterviewData full;
    full.FromCompactString(strCompact + u"\v\v");
    ExpectSame(data, full);

    // Input with no answers or a damaged head. Numbers are taken from left to right, and fields
    // not reached keep their defaults: in 8,x,1,1 only the id is read, and empty text leaves the
    // id at -1. A number too large for LONG is clamped to 2147483647.
    const struct {
        const char16_t* pszText;
        LONG nId, nSeed;
        bool bCompleted;
        LONG nOrdinal;
    } s_cases[] = {
        {u"-3,-4,7,9;", -3, -4, true, 9},   // any number but 0 is completed
        {u"8,x,1,1;", 8, 0, false, 0},      // the scan stops at what does not match
        {u"", -1, 0, false, 0},
        {u"99999999999,1,0,1;", 2147483647, 1, false, 1},
    };
    for (const auto& c : s_cases) {
        CInterviewData parsed;
        parsed.FromCompactString(c.pszText);
        // The input text is added to the message because the checks share one loop and would not
        // otherwise show which case failed.
        EXPECT_EQ(c.nId, parsed.GetInterviewId()) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.nSeed, parsed.GetSeed()) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.bCompleted, parsed.IsCompleted()) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.nOrdinal, parsed.GetOrdinal()) << CString(c.pszText).ToUtf8();
        EXPECT_TRUE(parsed.GetValues().empty());
    }
}

TEST(InterviewData, ResponsesByQuestion)
{
    CInterviewDataEx data;
    // The last number of a key is the question and those before it are the loop ids, so {2, 9} is
    // question 9 in loop 2.
    data.SetValue({2, 9}, u"b");
    data.SetValue({1, 9}, u"a");
    data.SetValue(5, u"c");
    std::vector<CInterviewDataEx::CResponse> responses;
    for (const auto& response : data.GetResponsesByQuestion())
        responses.push_back(response);
    ASSERT_EQ(3u, responses.size());
    // Responses are sorted by question first and loop ids second: 5, then 9 in loop 1, then 9 in
    // loop 2. The order of the keys themselves would put {1, 9} and {2, 9} before {5}.
    EXPECT_EQ(5, responses[0].nQuestionId);
    EXPECT_TRUE(responses[0].loopIds.empty());
    EXPECT_EQ(9, responses[1].nQuestionId);
    EXPECT_EQ(CInterviewData::CKey{1}, responses[1].loopIds);
    EXPECT_EQ(CString(u"a"), responses[1].strText);
    EXPECT_EQ(CInterviewData::CKey{2}, responses[2].loopIds);
}
