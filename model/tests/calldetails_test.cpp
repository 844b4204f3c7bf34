/*
 * Checks a call record and its agent entries through their text forms and their comparisons. Most
 * tests build records with Fill, send them through property list text or XML and compare the
 * result with the source, or change one of two equal records and expect the comparison to notice.
 * The agent entry also goes through a binary archive. Narrower serializers that look at only part
 * of a record are compared on the same data. Because the expected strings, positions and numbers
 * in the tests come from Fill and Agent, a value changed there has to be followed up in the tests
 * that quote it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/contacts/calldetails.h"
#include "model/tests/xmltestutil.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"

namespace {

using xmltest::U8;

COleDateTime Time(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    return COleDateTime(nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

// The address and both offsets are the same for every agent built here. The offsets differ in
// value and sign, so a reader or writer that mixed them up would fail the key checks in
// PropertyListRoundTrip.
CCallDetailsAgentEntry Agent(LONG nId, LONG nLocation, const char16_t* pszHost, bool bDisconnected)
{
    CCallDetailsAgentEntry agent;
    agent.SetAgentId(nId);
    agent.SetLocationId(nLocation);
    agent.SetHostName(pszHost);
    agent.SetIPAddress(u"10.0.0.7");
    agent.SetOffsetAgent(3600);
    agent.SetOffsetRespondent(-18000);
    agent.SetDisconnectedByAgent(bDisconnected);
    return agent;
}

// A record with every part set to something other than its default.
void Fill(CCallDetails& d)
{
    d.SetStatus(CCallDetails::STATUS_ENDED);
    d.SetInbound(true);
    d.SetCallId(4711);
    // This id, the caller number, the recording path and the second agent's host contain spaces on
    // purpose. Without them the check that the property list text has no space would prove little.
    d.SetExternalCallId(u"ext-77 A");
    d.SetDID(u"0301234");
    d.SetCLI(u"+49 30 999");
    d.SetRecordingFileLocation(u"/rec/4711 call.wav");
    d.SetDialingMethod(CCallDetails::DIALING_METHOD_IVR);
    d.SetResult(12);
    d.SetSubResult(-3);
    d.SetDisconnectCause(16);
    d.SetStartTime(Time(2026, 12, 18, 9, 30, 5));
    d.SetNumberEnteringTime(1);
    d.SetQueueTime(2);
    d.SetScenarioTime(3);
    d.SetRingingTime(4);
    d.SetSpeakingTime(5);
    d.SetClericalTime(6);
    d.SetProcessingTime(7);
    d.SetOnHoldTime(8);
    d.SetCallTime(9);
    d.SetTotalTime(10);
    d.SetInboundNumberId(14);
    // The order matters: the tests address these agents by position, 0 for id 7 and 1 for id 9,
    // and swapping them has to make two records unequal.
    d.GetAgents().push_back(Agent(7, 3, u"ws-7", false));
    d.GetAgents().push_back(Agent(9, 4, u"ws 9", true));
    d.GetInboundGroupIds() = {1, 5, 8};
    d.GetOutboundGroupIds() = {2};
    // The bare ampersand means this is not well-formed XML, so the value only survives a round
    // trip if it is carried as plain text and escaped.
    d.SetExtraInfo(u"<Extra><Campaign>Winter & more</Campaign></Extra>");
    d.SetTaskId(21);
    d.SetTaskType(2);
    d.SetSurveyInterviewId(300);
    d.SetInterviewFiltered(true);
    d.SetInterviewId(CGuid(u"0F8FAD5B-D9CB-469F-A165-70867728950E"));
    d.SetListId(10);
    d.SetContactId(55);
    d.SetContactStatus(CCallDetails::CONTACT_STATUS_IN_CALL);
    d.SetContactMode(CCallDetails::CONTACT_MODE_IN_CALL);
    d.SetDerivation(2);
    d.SetLastRecoverTime(Time(2026, 11, 1, 0, 0, 0));
    // The five fields cover a string, an integer, a double, a boolean and a date. Tests rely on
    // the positions, for example "Age" at 1 and the date at 4.
    d.AddField(u"Name", COleVariant(u"Smith \"Jr\" <&>"));
    d.AddField(u"Age", COleVariant(static_cast<int32_t>(42)));
    d.AddField(u"Score", COleVariant(2.5));
    d.AddField(u"Member", COleVariant(true));
    d.AddField(u"Born", COleVariant(COleDateTime(1980, 5, 17, 0, 0, 0)));
    // The three indexes are positions in the field list above. They differ from each other and
    // from the default of -1, so a lost or exchanged index shows up.
    d.SetExternalUniqueIdFieldIndex(0);
    d.SetPhoneNumberFieldIndex(1);
    d.SetEmailAddressFieldIndex(2);
}

void LoadXml(const CString& strXml, CCallDetails& d)
{
    // The parsed tree stays in a local for the whole load, as LoadFromXml receives only a raw
    // pointer into it.
    auto pNode = xmltest::Parse(strXml);
    d.LoadFromXml(pNode.get());
}

}  // namespace

TEST(CallDetails, DefaultPropertyListCarriesTheNoneValues)
{
    const CCallDetails d;
    const CPropertyList list(d.ToPropertyList());
    // The fallback of 0 differs from the expected -1, so a key missing from the text fails here as
    // well.
    for (const char16_t* pszKey : {u"MCR", u"SCR", u"DCC", u"TTP", u"EXF", u"PHF", u"EMF"})
        EXPECT_EQ(-1, list.GetPropertyLong(pszKey, 0)) << U8(pszKey);
    // The fallback of -5 ensures that the zero counts are really written and not merely assumed.
    EXPECT_EQ(0, list.GetPropertyLong(u"FLC", -5));
    EXPECT_EQ(0, list.GetPropertyLong(u"VAC", -5));
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        const std::string strName = U8(arrNames[i]);
        // With both counts at zero no indexed key may appear; rfind with position 0 tests whether
        // the name starts with the prefix.
        EXPECT_FALSE(strName.rfind("FN", 0) == 0 || strName.rfind("FV", 0) == 0 || strName.rfind("VAA", 0) == 0) << strName;
    }
    // The scalars first in their order, then the counts, the group ids last.
    ASSERT_GE(arrNames.GetSize(), 3);
    EXPECT_EQ("STA", U8(arrNames[0]));
    EXPECT_EQ("VECOG", U8(arrNames[arrNames.GetSize() - 1]));
}

TEST(CallDetails, PropertyListRoundTrip)
{
    CCallDetails d;
    Fill(d);
    const CString strText = d.ToPropertyList();
    // One protocol argument as it stands.
    EXPECT_EQ(-1, strText.Find(u' '));
    EXPECT_EQ(-1, strText.Find(u'\r'));

    CCallDetails back;
    back.FromPropertyList(strText);
    EXPECT_TRUE(back.IsEqualTo(d));
    EXPECT_TRUE(d.IsEqual(&back));
    // This has to be an ASSERT, because the next check reads element 4.
    ASSERT_EQ(5u, back.GetFieldValues().size());
    EXPECT_EQ(VT_DATE, back.GetFieldValues()[4].vt);

    // The indexed keys use the decimal position after their prefix.
    const CPropertyList list(strText);
    EXPECT_EQ(7, list.GetPropertyLong(u"VAA0"));
    EXPECT_EQ(9, list.GetPropertyLong(u"VAA1"));
    // The key is the prefix "VAT1" plus position 0, not "VAT" plus 10: the agent offset of the
    // first agent. Likewise "VAT21" is "VAT2" plus position 1, the respondent offset of the second
    // agent.
    EXPECT_EQ(3600, list.GetPropertyLong(u"VAT10"));
    EXPECT_EQ(-18000, list.GetPropertyLong(u"VAT21"));
    EXPECT_EQ("Age", U8(list.GetPropertyString(u"FN1")));
    EXPECT_EQ(VT_I4, list.GetPropertyLong(u"FT1"));
    EXPECT_EQ("1,5,8", U8(list.GetPropertyString(u"VECIG")));
}

TEST(CallDetails, PropertyListReadingOfMissingAndForgedCounts)
{
    CCallDetails d;
    Fill(d);
    CPropertyList list(d.ToPropertyList());
    CPropertyList bare;
    bare.SetProperty(u"CID", static_cast<int32_t>(12));
    // Without "VAC" the agents go, without "VECIG" the inbound groups; the fields read are appended.
    d.FromPropertyList(bare.GetString());
    EXPECT_EQ(12, d.GetCallId());
    EXPECT_TRUE(d.GetAgents().empty());
    EXPECT_TRUE(d.GetInboundGroupIds().empty());
    EXPECT_TRUE(d.GetOutboundGroupIds().empty());
    // The bare list brings no fields, so nothing is appended and the five from Fill stay. Loading
    // does not reset the record first, which is also why the status below is still the old one.
    EXPECT_EQ(5u, d.GetFieldNames().size());
    EXPECT_EQ(CCallDetails::STATUS_ENDED, d.GetStatus());

    // A count beyond what the text holds reads no further than the text's size.
    CPropertyList forged;
    forged.SetProperty(u"FLC", static_cast<int64_t>(2000000000));
    forged.SetProperty(u"VAC", static_cast<int32_t>(2000000000));
    forged.SetProperty(u"FN0", u"Only");
    CCallDetails fresh;
    fresh.FromPropertyList(forged.GetString());
    // The forged text holds three properties, which makes 3 the upper bound for both lists despite
    // counts of two billion.
    EXPECT_LE(fresh.GetFieldNames().size(), 3u);
    // Names and values are parallel lists, so a field whose value is absent from the text must
    // still get an entry in both.
    EXPECT_EQ(fresh.GetFieldNames().size(), fresh.GetFieldValues().size());
    EXPECT_EQ("Only", U8(fresh.GetFieldNames()[0]));
    EXPECT_LE(fresh.GetAgents().size(), 3u);

    CPropertyList negative;
    negative.SetProperty(u"VAC", static_cast<int32_t>(-4));
    // The same record is reused, so a negative count must also drop whatever agents the previous
    // load left behind.
    fresh.FromPropertyList(negative.GetString());
    EXPECT_TRUE(fresh.GetAgents().empty());
}

TEST(CallDetails, Equality)
{
    struct Case {
        const char* pszName;
        std::function<void(CCallDetails&)> fnChange;
        bool bEqual;
    };
    // Each row changes the second of two equal records. Dates count in days, hence the division by
    // 86400 to get seconds. Start times are compared with a tolerance: 0.4 s apart still counts as
    // equal, 0.6 s does not.
    const Case cases[] = {
        {"start 0.4 s later", [](CCallDetails& d) { d.SetStartTime(d.GetStartTime() + COleDateTimeSpan(0.4 / 86400.0)); }, true},
        {"start 0.6 s later", [](CCallDetails& d) { d.SetStartTime(d.GetStartTime() + COleDateTimeSpan(0.6 / 86400.0)); }, false},
        {"external id in other case", [](CCallDetails& d) { d.SetExternalCallId(u"EXT-77 a"); }, false},
        {"agents swapped", [](CCallDetails& d) { std::swap(d.GetAgents()[0], d.GetAgents()[1]); }, false},
        {"agent host differs", [](CCallDetails& d) { d.GetAgents()[1].SetHostName(u"WS 9"); }, false},
        {"one group id differs", [](CCallDetails& d) { d.GetInboundGroupIds()[2] = 9; }, false},
        {"a field value differs", [](CCallDetails& d) {
             // The lists are copied before RemoveAllFields empties the record; then all fields are
             // added again in their old order with only the value at 1 changed from 42 to 43.
             auto names = d.GetFieldNames();
             auto values = d.GetFieldValues();
             values[1] = COleVariant(static_cast<int32_t>(43));
             d.RemoveAllFields();
             for (size_t i = 0; i < names.size(); ++i) d.AddField(names[i], values[i]);
         }, false},
        {"extra info differs", [](CCallDetails& d) { d.SetExtraInfo(u""); }, false},
        {"interview guid differs", [](CCallDetails& d) { d.SetInterviewId(CGuid()); }, false},
        {"recovery time null", [](CCallDetails& d) {
             COleDateTime odt;
             odt.SetStatus(COleDateTime::null);
             d.SetLastRecoverTime(odt);
         }, false},
    };
    for (const Case& c : cases) {
        CCallDetails a, b;
        Fill(a);
        Fill(b);
        c.fnChange(b);
        EXPECT_EQ(c.bEqual, a.IsEqualTo(b)) << c.pszName;
        // Comparing from the other side, through the pointer variant, shows that the result does
        // not depend on which record is asked.
        EXPECT_EQ(c.bEqual, b.Equals(&a)) << c.pszName;
    }

    // Two null start times are the same; a null one and a valid one are not.
    CCallDetails withNull, alsoNull, withTime;
    withTime.SetStartTime(Time(2026, 1, 1, 0, 0, 0));
    EXPECT_TRUE(withNull.IsEqualTo(alsoNull));
    EXPECT_FALSE(withNull.IsEqualTo(withTime));
    const CCallDetailsAgentEntry entry;
    // An object of another class gives false instead of being read as a call record.
    EXPECT_FALSE(withNull.IsEqual(&entry));
}

TEST(CallDetails, ContactSerializerIgnoresFieldValues)
{
    CCallDetails a, b;
    Fill(a);
    Fill(b);
    b.RemoveAllFields();
    for (size_t i = 0; i < a.GetFieldNames().size(); ++i) b.AddField(a.GetFieldNames()[i], COleVariant(u"other"));
    b.SetExternalUniqueIdFieldIndex(4);
    EXPECT_FALSE(a.IsEqualTo(b));
    // The serializers read the records through the pointers at the time of comparison. The later
    // changes to b are therefore seen without building new ones, and both records must outlive
    // them.
    const CCallDetailsContactSerializer sa(&a), sb(&b);
    EXPECT_TRUE(sa == sb);
    EXPECT_TRUE(sa.Equals(&sb));
    b.SetPhoneNumberFieldIndex(3);
    EXPECT_FALSE(sa.IsEqualTo(sb));

    // The times still match although fields and phone index already differ; a shift of one second
    // in the recovery time is enough to break that.
    const CCallDetailsTimeSerializer ta(&a), tb(&b);
    EXPECT_TRUE(ta == tb);
    b.SetLastRecoverTime(b.GetLastRecoverTime() + COleDateTimeSpan(1.0 / 86400.0));
    EXPECT_FALSE(ta == tb);
    // By now the records differ in fields and times, yet the interview part is equal until the
    // task type goes from 2 to 0.
    const CCallDetailsInterviewSerializer ia(&a), ib(&b);
    EXPECT_TRUE(ia == ib);
    b.SetTaskType(0);
    EXPECT_FALSE(ia == ib);
}

TEST(CallDetails, FindLastAgentIndex)
{
    struct Case {
        std::vector<LONG> ids;
        int nExpected;
    };
    // Only ids above zero count as an agent, and the last such position wins. In {-1, 5, 0} the 0
    // at the end is passed over and 5 gives 1; with no such id the result is -1.
    const Case cases[] = {{{}, -1}, {{0, -1}, -1}, {{7, -1}, 0}, {{7, 8}, 1}, {{-1, 5, 0}, 1}};
    for (const Case& c : cases) {
        CCallDetails d;
        for (LONG nId : c.ids) d.GetAgents().push_back(Agent(nId, 1, u"h", false));
        EXPECT_EQ(c.nExpected, d.FindLastAgentIndex()) << c.ids.size();
    }
}

TEST(CallDetails, XmlRoundTrip)
{
    CCallDetails d;
    Fill(d);
    const CString strXml = CXmlSerializable::ObjectToXml(&d);
    const std::string strText = U8(strXml);
    EXPECT_EQ(0u, strText.find("<CallDetails ")) << strText;
    // The start time fragment has no closing quote, which leaves open what follows the seconds.
    // Type 8 is the variant type number of a string.
    for (const char* psz : {"CallId=\"4711\"", "InboundGroupIds=\"1,5,8\"", "<Agents><Agent ", "<TimeDetails ",
                            "<InterviewDetails ", "<ContactDetails ", "<Fields><Field Name=\"Name\" Type=\"8\" Value=\"Smith &quot;Jr&quot; &lt;&amp;&gt;\" />",
                            "TaskType=\"2\"", "StartTime=\"2026-12-18T09:30:05"})
        EXPECT_NE(std::string::npos, strText.find(psz)) << psz << "\n" << strText;
    // The recovery time travels with the times, not with the contact.
    const size_t nContact = strText.find("<ContactDetails ");
    // Cutting at the first '>' limits the search to the attributes of the opening tag.
    EXPECT_EQ(std::string::npos, strText.substr(nContact, strText.find('>', nContact) - nContact).find("LastRecoverTime"));

    CCallDetails back;
    LoadXml(strXml, back);
    EXPECT_TRUE(back.IsEqualTo(d)) << U8(CXmlSerializable::ObjectToXml(&back));
}

TEST(CallDetails, XmlOfAnEmptyRecordAndDeltas)
{
    CCallDetails empty;
    const std::string strText = U8(CXmlSerializable::ObjectToXml(&empty));
    // The wrappers are written even when empty, and the reload below depends on it: they are what
    // tells the reader to clear the lists.
    EXPECT_NE(std::string::npos, strText.find("<Agents></Agents>")) << strText;
    EXPECT_NE(std::string::npos, strText.find("<Fields></Fields>")) << strText;

    // Reading an empty "Fields" wrapper empties the fields.
    CCallDetails d;
    Fill(d);
    LoadXml(CXmlSerializable::ObjectToXml(&empty), d);
    EXPECT_TRUE(d.GetFieldNames().empty());
    EXPECT_TRUE(d.GetFieldValues().empty());
    EXPECT_TRUE(d.GetAgents().empty());

    CCallDetails a, b;
    Fill(a);
    Fill(b);
    EXPECT_TRUE(CXmlSerializable::WriteDeltaXml(&a, &b).IsEmpty());
    b.SetStatus(1);
    // The delta takes its values from the first argument: Status is 3 from a, not the 1 set in b.
    // The call id comes along although it is equal, while other unchanged values such as the DID
    // are left out.
    const std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&a, &b));
    EXPECT_NE(std::string::npos, strDelta.find("CallId=\"4711\"")) << strDelta;
    EXPECT_NE(std::string::npos, strDelta.find("Status=\"3\"")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("DID=")) << strDelta;
}

TEST(CallDetails, FieldElementsAreReadByTheirThreeAttributes)
{
    // Five elements go in and three fields come out. The first shows that attribute names match in
    // any case and order. The second and third are dropped because "Hint" and "Label" are not
    // among the accepted attributes, even though the second has all three it needs.
    const CString strXml =
        u"<CallDetails CallId=\"1\"><ContactDetails ListId=\"3\"><Fields>"
        u"<Field TYPE=\"3\" value=\"12\" name=\"Count\" />"
        u"<Field Name=\"Extra\" Type=\"8\" Value=\"x\" Hint=\"y\" />"
        u"<Field Label=\"Bad\" Type=\"8\" Value=\"x\" />"
        u"<Item Value=\"a &amp; b\" Name=\"Both\" Type=\"8\" />"
        u"<Field Name=\"Twice\" Name=\"Again\" Value=\"v\" />"
        u"</Fields></ContactDetails></CallDetails>";
    CCallDetails d;
    LoadXml(strXml, d);
    ASSERT_EQ(3u, d.GetFieldNames().size());
    EXPECT_EQ(3, d.GetListId());
    EXPECT_EQ("Count", U8(d.GetFieldNames()[0]));
    EXPECT_EQ(VT_I4, d.GetFieldValues()[0].vt);
    EXPECT_EQ(12, d.GetFieldValues()[0].lVal);
    // The element's own name is not looked at; the value is unescaped.
    EXPECT_EQ("Both", U8(d.GetFieldNames()[1]));
    EXPECT_EQ("a & b", U8(d.GetFieldValues()[1].GetString()));
    // Of a repeated name the first wins; a missing type gives type 0 (an empty value).
    EXPECT_EQ("Twice", U8(d.GetFieldNames()[2]));
    EXPECT_EQ(VT_EMPTY, d.GetFieldValues()[2].vt);
}

TEST(CallDetailsAgentEntry, DefaultsArchiveAndXml)
{
    const CCallDetailsAgentEntry def;
    EXPECT_EQ(0, def.GetAgentId());
    EXPECT_EQ(0, def.GetOffsetAgent());
    EXPECT_EQ(0, def.GetOffsetRespondent());
    EXPECT_TRUE(def.GetHostName().IsEmpty());
    EXPECT_TRUE(def.GetIPAddress().IsEmpty());
    EXPECT_EQ(0, def.GetLocationId());
    EXPECT_FALSE(def.IsDisconnectedByAgent());

    CCallDetailsAgentEntry stored = Agent(12, 5, u"host-ä", true);
    CMemFile file;
    {
        // The inner scope ends the storing archive before the bytes are fetched, since its
        // destructor flushes what is still buffered into the file.
        CArchive ar(&file, CArchive::store);
        stored.Serialize(ar);
    }
    const std::vector<BYTE> bytes = file.GetData();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CCallDetailsAgentEntry loaded;
    loaded.Serialize(ar);
    EXPECT_TRUE(loaded == stored);
    loaded.SetIPAddress(u"10.0.0.8");
    // The address is the only difference, so this shows that it takes part in the comparison.
    EXPECT_FALSE(loaded.Equals(&stored));

    CCallDetailsAgentEntry copy;
    copy = stored;
    EXPECT_TRUE(copy.IsEqualTo(stored));
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&stored));
    EXPECT_EQ(0u, strXml.find("<Agent ")) << strXml;
    EXPECT_NE(std::string::npos, strXml.find("DisconnectedByAgent=\"true\"")) << strXml;
}
