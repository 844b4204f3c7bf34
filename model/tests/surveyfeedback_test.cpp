// Survey feedback in the archive form the web-interviewing server sends and in XML, and the XML of the
// feedback search conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archivebytes.h"
#include "model/tasks/surveyfeedback.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;

namespace {

// Shared by the sample, the hand-built archive bytes and the checks, so all of them speak of one
// interview.
const char16_t* const kGuidText = u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

std::vector<BYTE> Store(CSurveyFeedback& feedback)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    feedback.Serialize(ar);
    return file.GetData();
}

// Fields the archive does not reach keep what the caller put there, so tests pass in a filled
// record to see what a read clears or leaves. An archive error does not come out of here; it shows
// up as an assert.
void Load(CSurveyFeedback& feedback, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    feedback.Serialize(ar);
}

// The two attachments differ in length and content, so swapping them would show. The feedback id
// is set as well, although only the XML carries it.
CSurveyFeedback Sample()
{
    CSurveyFeedback feedback;
    feedback.SetFeedbackId(77);
    feedback.SetEmailAddress(CString(u"a@b.example"));
    feedback.SetSurveyId(12);
    feedback.SetSeed(-5);
    feedback.SetGuidInterview(CGuid(kGuidText));
    feedback.SetTimeStampUTC(COleDateTime(2026, 3, 4, 5, 6, 7));
    feedback.SetType(3);
    feedback.SetComment(CString(u"Too long"));
    feedback.SetWebIdentity(CString(u"resp-9"));
    feedback.SetInterviewPosition(14);
    feedback.SetSurveyRevisionID(2);
    feedback.SetInterviewData({1, 2, 3});
    feedback.SetScreenshotData({0xFF});
    return feedback;
}

// The sample's fields 1 to 10 in their archive forms.
CArchiveBytes SampleHead()
{
    CArchiveBytes bytes;
    bytes.Text(u"a@b.example").Long(12).Long(-5).Text(kGuidText);
    // The first argument is the status stored with the date: 0 for a valid one here, while the 2
    // in a later test reads back as null.
    bytes.Time(0, static_cast<DATE>(COleDateTime(2026, 3, 4, 5, 6, 7)));
    bytes.Long(3).Text(u"Too long").Text(u"resp-9").Long(14).Long(2);
    return bytes;
}

// The tests compare g_nAsserts with fixed numbers, so they depend on it starting from 0 in each
// test.
class SurveyFeedbackTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(SurveyFeedbackTest, ArchiveFormFollowsTheFieldOrderWithoutTheId)
{
    CSurveyFeedback feedback = Sample();
    CArchiveBytes expected = SampleHead();
    // Each attachment is its length followed by that many raw bytes, the interview data before the
    // screenshot.
    expected.Long(3).Raw({1, 2, 3}).Long(1).Raw({0xFF});
    EXPECT_EQ(Store(feedback), expected.Get());

    CSurveyFeedback read;
    // Four old bytes against three new ones show that a read replaces the buffer and neither
    // appends to it nor leaves a tail.
    read.SetInterviewData({9, 9, 9, 9});
    Load(read, expected.Get());
    // The id is not part of the archive form, so the new record keeps its default.
    EXPECT_EQ(read.GetFeedbackId(), -1);
    EXPECT_EQ(read.GetEmailAddress(), CString(u"a@b.example"));
    EXPECT_EQ(read.GetSurveyId(), 12);
    EXPECT_EQ(read.GetSeed(), -5);
    EXPECT_EQ(read.GetGuidInterview(), CGuid(kGuidText));
    EXPECT_EQ(static_cast<DATE>(read.GetTimeStampUTC()), static_cast<DATE>(COleDateTime(2026, 3, 4, 5, 6, 7)));
    EXPECT_EQ(read.GetType(), 3);
    EXPECT_EQ(read.GetComment(), CString(u"Too long"));
    EXPECT_EQ(read.GetWebIdentity(), CString(u"resp-9"));
    EXPECT_EQ(read.GetInterviewPosition(), 14);
    EXPECT_EQ(read.GetSurveyRevisionID(), 2);
    EXPECT_EQ(read.GetInterviewData(), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(read.GetScreenshotData(), (std::vector<BYTE>{0xFF}));
    EXPECT_EQ(xmltest::g_nAsserts, 0);
}

TEST_F(SurveyFeedbackTest, FeedbackWithoutAttachmentsWritesTwoZeroLengths)
{
    CSurveyFeedback feedback = Sample();
    feedback.SetInterviewData({});
    feedback.SetScreenshotData({});
    CArchiveBytes expected = SampleHead();
    // A missing attachment is still written as a length of 0, which keeps the layout the same for
    // the reader.
    expected.Long(0).Long(0);
    EXPECT_EQ(Store(feedback), expected.Get());

    // Starts with both attachments filled, so finding them empty proves that the read cleared
    // them.
    CSurveyFeedback read = Sample();
    Load(read, expected.Get());
    EXPECT_TRUE(read.GetInterviewData().empty());
    EXPECT_TRUE(read.GetScreenshotData().empty());
    EXPECT_EQ(xmltest::g_nAsserts, 0);
}

TEST_F(SurveyFeedbackTest, AttachmentShorterThanItsLengthStaysEmpty)
{
    struct Case {
        const char* pszWhat;
        uint32_t nClaimed;
    };
    // A length far beyond the archive must not be allocated up front.
    for (const Case& c : {Case{"a few bytes short", 6}, Case{"beyond every piece", 200000}, Case{"the largest", 0xFFFFFFFFu}}) {
        CArchiveBytes bytes = SampleHead();
        // The interview data is whole, but the screenshot claims more than the five bytes that
        // follow; the first case is short by a single byte.
        bytes.Long(1).Raw({7}).Long(static_cast<int64_t>(c.nClaimed)).Raw({1, 2, 3, 4, 5});
        CSurveyFeedback read = Sample();
        // The counter runs on across the cases, so each one is measured from its own start.
        const int nBefore = xmltest::g_nAsserts;
        Load(read, bytes.Get());
        // An attachment read before the short one is kept.
        EXPECT_EQ(read.GetInterviewData(), (std::vector<BYTE>{7})) << c.pszWhat;
        EXPECT_TRUE(read.GetScreenshotData().empty()) << c.pszWhat;
        // An empty vector could still hold a large buffer; zero capacity shows that none remains.
        EXPECT_EQ(read.GetScreenshotData().capacity(), 0u) << c.pszWhat;
        EXPECT_EQ(xmltest::g_nAsserts - nBefore, AssertsInDebug(1)) << c.pszWhat;
    }
}

TEST_F(SurveyFeedbackTest, ArchiveErrorKeepsWhatWasRead)
{
    // Cut inside the comment: the fields before it are read, the attachments were released.
    CArchiveBytes cut;
    // The comment announces 20 characters and the data ends after one of them.
    cut.Text(u"x@y.example").Long(40).Long(1).Text(kGuidText).Time(2).Long(6).Raw({0xFF, 0xFE, 0xFF, 20, 'a', 0});
    CSurveyFeedback read = Sample();
    Load(read, cut.Get());
    EXPECT_EQ(read.GetEmailAddress(), CString(u"x@y.example"));
    EXPECT_EQ(read.GetSurveyId(), 40);
    EXPECT_EQ(read.GetType(), 6);
    EXPECT_EQ(read.GetTimeStampUTC().GetStatus(), COleDateTime::null);
    // The web identity comes after the comment in the archive, so the sample's old value is still
    // there.
    EXPECT_EQ(read.GetWebIdentity(), CString(u"resp-9"));
    // Empty although the read never got that far: the attachments are dropped before the fields
    // are read, so old ones cannot end up beside new values.
    EXPECT_TRUE(read.GetInterviewData().empty());
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));
}

TEST_F(SurveyFeedbackTest, XmlCarriesTheFieldsButNeverTheAttachments)
{
    const CSurveyFeedback feedback = Sample();
    const std::string s = xmltest::Xml(feedback);
    EXPECT_EQ(s.find("<SurveyFeedback "), 0u) << s;
    // The time stamp part has no closing quote, so it matches whatever follows the seconds.
    for (const char* pszPart : {"EmailAddress=\"a@b.example\"", "FeedbackId=\"77\"", "SurveyId=\"12\"", "Seed=\"-5\"",
                                "GuidInterview=\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\"", "TimeStampUTC=\"2026-03-04T05:06:07",
                                "Type=\"3\"", "Comment=\"Too long\"", "WebIdentity=\"resp-9\"", "InterviewPosition=\"14\"",
                                "SurveyRevisionID=\"2\""})
        EXPECT_NE(s.find(pszPart), std::string::npos) << pszPart << " in " << s;
    for (const char* pszAbsent : {"InterviewData", "ScreenshotData"})
        EXPECT_EQ(s.find(pszAbsent), std::string::npos) << s;

    CSurveyFeedback read;
    read.LoadFromXml(xmltest::Parse(CString::FromUtf8(s.c_str())).get());
    // Unlike the archive form, the XML carries the feedback id.
    EXPECT_EQ(read.GetFeedbackId(), 77);
    EXPECT_EQ(read.GetGuidInterview(), CGuid(kGuidText));
    EXPECT_EQ(read.GetComment(), CString(u"Too long"));
    // Writing the record again and comparing the whole text covers the fields not checked one by
    // one.
    EXPECT_EQ(xmltest::Xml(read), s);
}

TEST_F(SurveyFeedbackTest, ConditionsXmlRoundTripsWithBothLists)
{
    CFindSurveyFeedbackConditions conditions;
    // An empty list is still written, as an empty attribute.
    EXPECT_NE(xmltest::Xml(conditions).find("SurveyIds=\"\""), std::string::npos);
    EXPECT_NE(xmltest::Xml(conditions).find("FeedbackTypes=\"\""), std::string::npos);
    // The repeated 12 must come through with its order intact: the list is not treated as a set.
    for (LONG n : {12, 4, 12}) conditions.GetSurveyIds().AddTail(n);
    for (LONG n : {1, 5}) conditions.GetFeedbackTypes().AddTail(n);
    conditions.SetMinimumTime(COleDateTime(2026, 1, 2, 3, 4, 5));
    conditions.SetMinimumSurveyRevisionID(0);
    conditions.SetMaximumSurveyRevisionID(9);
    const std::string s = xmltest::Xml(conditions);
    EXPECT_EQ(s.find("<FindSurveyFeedbackConditions "), 0u) << s;
    EXPECT_NE(s.find("SurveyIds=\"12,4,12\""), std::string::npos) << s;
    EXPECT_NE(s.find("FeedbackTypes=\"1,5\""), std::string::npos) << s;

    CFindSurveyFeedbackConditions read;
    // Entries already present must go when the XML is read; if they stayed, the counts below would
    // be 4 and 3 instead of 3 and 2.
    read.GetSurveyIds().AddTail(99);
    read.GetFeedbackTypes().AddTail(98);
    read.LoadFromXml(xmltest::Parse(CString::FromUtf8(s.c_str())).get());
    EXPECT_EQ(xmltest::Xml(read), s);
    EXPECT_EQ(read.GetSurveyIds().GetCount(), 3);
    EXPECT_EQ(read.GetFeedbackTypes().GetCount(), 2);
    EXPECT_EQ(read.GetMinimumSurveyRevisionID(), 0);
    // The maximum time was never set, so it must come back as null and not as a real date.
    EXPECT_EQ(read.GetMaximumTime().GetStatus(), COleDateTime::null);

    // The lists take no part in a difference.
    read.GetSurveyIds().RemoveAll();
    // Both lists now differ from the other side, one emptied and one longer, yet neither name may
    // appear in the delta.
    read.GetFeedbackTypes().AddTail(7);
    const std::string strDelta = testsupport::U8(CXmlSerializable::WriteDeltaXml(&read, &conditions));
    EXPECT_EQ(strDelta.find("SurveyIds"), std::string::npos) << strDelta;
    EXPECT_EQ(strDelta.find("FeedbackTypes"), std::string::npos) << strDelta;
}
