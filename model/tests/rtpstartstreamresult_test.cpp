// The results of starting media streams for a call: equality by stream id and port, and the XML form.
#include <gtest/gtest.h>

#include "model/contacts/rtpstartstreamresult.h"
#include "platform/clist.h"
#include "xmltestutil.h"

// A fresh result has port -1, and its empty texts are still written as attributes, so the XML
// always carries the same three names. Reading is looser and takes only what is there.
TEST(RTPStartStreamResult, XmlFormWritesEveryAttributeAndReadsWhatIsPresent)
{
    CRTPStartStreamResult empty;
    EXPECT_EQ("<RTPStartStreamResult Port=\"-1\" ServerAddress=\"\" StreamId=\"\" />",
              xmltest::U8(CXmlSerializable::ObjectToXml(&empty)));

    CRTPStartStreamResult result;
    // MakeStreamId joins the call id and the number with a hyphen, so "call<7>" and 2 give
    // "call<7>-2". The angle brackets force the writer to escape and the reader to undo it.
    result.SetStreamId(CRTPStartStreamResult::MakeStreamId(u"call<7>", 2));
    result.SetServerAddress(u"10.0.0.5");
    result.SetPort(40002);
    const CString strXml = CXmlSerializable::ObjectToXml(&result);
    EXPECT_EQ("<RTPStartStreamResult Port=\"40002\" ServerAddress=\"10.0.0.5\" StreamId=\"call&lt;7&gt;-2\" />",
              xmltest::U8(strXml));

    CRTPStartStreamResult back;
    back.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_EQ(CString(u"call<7>-2"), back.GetStreamId());
    EXPECT_EQ(CString(u"10.0.0.5"), back.GetServerAddress());
    EXPECT_EQ(40002, back.GetPort());

    // Absent attributes leave their members alone.
    back.LoadFromXml(xmltest::Parse(u"<RTPStartStreamResult Port=\"9\"/>").get());
    EXPECT_EQ(CString(u"call<7>-2"), back.GetStreamId());
    EXPECT_EQ(9, back.GetPort());
}

TEST(RTPStartStreamResult, EqualByStreamIdAndPort)
{
    CRTPStartStreamResult a;
    a.SetStreamId(u"abc-1");
    a.SetServerAddress(u"host1");
    a.SetPort(5000);
    // The copy then differs from a in its server address alone, so equality here shows that the
    // address is not compared.
    CRTPStartStreamResult b(a);
    b.SetServerAddress(u"host2");
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.IsEqual(&a));

    const struct {
        const char16_t* pszStreamId;
        LONG nPort;
        bool bEqual;
    } s_cases[] = {{u"abc-1", 5000, true}, {u"ABC-1", 5000, false}, {u"abc-1", 5001, false}};
    // Each round starts from a copy of a and changes only the compared members. "ABC-1" against
    // "abc-1" shows that stream ids differ by case.
    for (const auto& c : s_cases) {
        CRTPStartStreamResult other;
        other = a;
        other.SetStreamId(c.pszStreamId);
        other.SetPort(c.nPort);
        EXPECT_EQ(c.bEqual, a.Equals(other)) << CString(c.pszStreamId).ToUtf8() << c.nPort;
    }
    // IsEqual accepts any CXmlSerializable, so an object of another class must compare as
    // different instead of being read as a result.
    CXmlSerializable unrelated;
    EXPECT_FALSE(a.IsEqual(&unrelated));

    // The call handling keeps the results of one call in a list of values.
    CList<CRTPStartStreamResult> listResults;
    listResults.AddTail(a);
    listResults.AddTail(b);
    // The reference and GetHead name the same element, so the next line assigns it to itself; its
    // address must survive that.
    CRTPStartStreamResult& self = listResults.GetHead();
    self = listResults.GetHead();
    EXPECT_EQ(CString(u"host1"), listResults.GetHead().GetServerAddress());
    EXPECT_EQ(2, listResults.GetCount());
}
