// The statistics call records: the XML form with its adapter children and agents, the comparison, and the
// archive form.
#include <gtest/gtest.h>

#include <functional>

#include "model/contacts/statcall.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "xmltestutil.h"

namespace {

// Only the id and host vary between agents, so two entries differ in just those fields. The
// respondent offset is negative to make sure the sign survives both stored forms.
CStatCallAgentEntry Agent(LONG nId, const char16_t* pszHost)
{
    CStatCallAgentEntry agent;
    agent.AgentId = nId;
    agent.OffsetAgent = 3600;
    agent.OffsetRespondent = -18000;
    agent.HostName = pszHost;
    agent.IPAddress = u"10.0.0.7";
    agent.LocationId = 4;
    return agent;
}

// Gives the fields values that differ from the defaults, so one dropped on the way through XML or
// the archive shows up in Equals. The external id and the file path hold <, > and quotes, which
// the XML writer has to escape. Tests call this again whenever they need a fresh, equal record.
CStatCall FullCall()
{
    CStatCall call;
    call.CallId = 812;
    call.ExternalCallId = u"ext-<1>";
    call.StartTime = COleDateTime(2026, 3, 29, 1, 30, 15);
    call.TotalTime = 95;
    call.Result = 7;
    call.SubResult = 2;
    call.CLI = u"+33 1 23";
    call.DID = u"0800";
    call.RecordingFileLocation = u"/rec/812 \"a\".wav";
    call.ListId = 12;
    call.TaskId = 5;
    call.Inbound = true;
    call.InboundNumberId = 3;
    call.DisconnectCause = 16;
    call.Agents = {Agent(21, u"ws-1"), Agent(22, u"ws-2")};
    call.InboundGroups = {4, 9};
    call.OutboundGroups = {1};
    return call;
}

std::vector<BYTE> Store(CStatCall& call)
{
    CMemFile file;
    {
        // The archive lives in its own scope and is gone before the bytes are taken, so anything
        // its destructor still writes is included.
        CArchive ar(&file, CArchive::store);
        call.Serialize(ar);
    }
    return file.GetData();
}

// Reads into the record as it stands, so a caller can see which old values survive. An exception
// from Serialize passes straight through, which the tests on damaged data rely on.
void Load(CStatCall& call, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    call.Serialize(ar);
}

}  // namespace

TEST(StatCall, DefaultRecordWritesEveryAttributeAndItsChildren)
{
    CStatCall call;
    const std::string strXml = xmltest::U8(CXmlSerializable::ObjectToXml(&call));
    // Attributes and children come in alphabetical order regardless of case: CallId precedes CLI,
    // which plain ASCII order would swap. ListId, TaskId and the two times do not appear on the
    // root but on the adapter children. An unset start time is written as year 1, and both results
    // default to -1.
    EXPECT_EQ("<StatCall CallId=\"0\" CLI=\"\" DID=\"\" DisconnectCause=\"0\" ExternalCallId=\"\" Inbound=\"false\" "
              "InboundGroups=\"\" InboundNumberId=\"0\" OutboundGroups=\"\" RecordingFileLocation=\"\" Result=\"-1\" "
              "SubResult=\"-1\"><Agents></Agents><ContactDetails ListId=\"0\" /><InterviewDetails TaskId=\"0\" />"
              "<TimeDetails StartTime=\"0001-01-01T00:00:00.000\" TotalTime=\"0\" /></StatCall>",
              strXml);
}

TEST(StatCall, XmlRoundTripKeepsEveryField)
{
    CStatCall call = FullCall();
    const CString strXml = CXmlSerializable::ObjectToXml(&call);
    EXPECT_NE(std::string::npos, xmltest::U8(strXml).find("InboundGroups=\"4,9\""));
    EXPECT_NE(std::string::npos, xmltest::U8(strXml).find("<TimeDetails StartTime=\"2026-03-29T01:30:15.000\" TotalTime=\"95\" />"))
        << xmltest::U8(strXml);

    CStatCall back;
    // The target starts from defaults, so whatever matches afterwards came out of the XML.
    back.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(back.Equals(call)) << xmltest::U8(CXmlSerializable::ObjectToXml(&back));
    EXPECT_EQ(CString(u"ws-2"), back.Agents[1].HostName);
    EXPECT_EQ(-18000, back.Agents[0].OffsetRespondent);

    // A live record writes its state beside the call's attributes, under its own name.
    CStatLiveCall live;
    // Assigns the call part only; the live record's own two fields keep their defaults until they
    // are set below.
    static_cast<CStatCall&>(live) = call;
    live.Status = 16;
    live.StatusStartTime = COleDateTime(2026, 3, 29, 1, 31, 0);
    const CString strLive = CXmlSerializable::ObjectToXml(&live);
    // Position 0 means the root element carries the derived record's name although the attribute
    // comes from the base.
    EXPECT_EQ(0u, xmltest::U8(strLive).find("<StatLiveCall CallId=\"812\""));
    EXPECT_NE(std::string::npos, xmltest::U8(strLive).find("Status=\"16\" StatusStartTime=\"2026-03-29T01:31:00.000\""));
    CStatLiveCall liveBack;
    liveBack.LoadFromXml(xmltest::Parse(strLive).get());
    // Checked one by one because Equals ignores the live state and would pass even if both were
    // lost.
    EXPECT_EQ(16, liveBack.Status);
    EXPECT_TRUE(liveBack.StatusStartTime == live.StatusStartTime);
    EXPECT_TRUE(liveBack.Equals(live));
}

TEST(StatCall, ReadingReplacesAgentsOnlyWhenTheElementIsThere)
{
    CStatCall call;
    call.Agents = {Agent(1, u"a"), Agent(2, u"b"), Agent(3, u"c"), Agent(4, u"d"), Agent(5, u"e")};
    // Attributes that are present overwrite, and an absent Agents element leaves the list alone:
    // CallId becomes 9 while all five agents stay.
    call.LoadFromXml(xmltest::Parse(u"<StatCall CallId=\"9\"/>").get());
    EXPECT_EQ(5u, call.Agents.size());
    EXPECT_EQ(9, call.CallId);

    // A present element replaces the list instead of adding to it, so five agents become three.
    // The bare Agent still makes an entry, with id 0.
    call.LoadFromXml(
        xmltest::Parse(u"<StatCall><Agents><Agent AgentId=\"7\"/><Agent AgentId=\"8\" HostName=\"h\"/><Agent/></Agents></StatCall>")
            .get());
    ASSERT_EQ(3u, call.Agents.size());
    EXPECT_EQ(7, call.Agents[0].AgentId);
    EXPECT_EQ(CString(u"h"), call.Agents[1].HostName);
    EXPECT_EQ(0, call.Agents[2].AgentId);

    // Present but empty is not the same as absent: it clears the list.
    call.LoadFromXml(xmltest::Parse(u"<StatCall><Agents/></StatCall>").get());
    EXPECT_TRUE(call.Agents.empty());

    // The null forms of a start time.
    for (const char16_t* psz : {u"", u"0001-01-01T00:00:00"}) {
        // Starting from a full call means the null status must come from the read, while
        // TotalTime, missing from the element, keeps its 95.
        CStatCall timed = FullCall();
        timed.LoadFromXml(xmltest::Parse(CString(u"<StatCall><TimeDetails StartTime=\"") + psz + u"\"/></StatCall>").get());
        EXPECT_EQ(COleDateTime::null, timed.StartTime.GetStatus()) << xmltest::U8(CString(psz));
        EXPECT_EQ(95, timed.TotalTime);
    }
}

TEST(StatCall, ComparisonCoversEveryFieldAndOrder)
{
    const CStatCall base = FullCall();
    EXPECT_TRUE(base.Equals(FullCall()));
    EXPECT_TRUE(base.IsEqual(&base));

    // Each row makes one change to a fresh copy, and the name identifies the row when it fails.
    // The external id changes only in letter case, so that comparison must be case-sensitive. The
    // swaps keep the same elements, so lists must be compared by position.
    const std::pair<const char*, std::function<void(CStatCall&)>> changes[] = {
        {"CallId", [](CStatCall& c) { c.CallId = 813; }},
        {"ExternalCallId", [](CStatCall& c) { c.ExternalCallId = u"EXT-<1>"; }},
        {"StartTime", [](CStatCall& c) { c.StartTime = COleDateTime(2026, 3, 29, 1, 30, 16); }},
        {"StartTime null", [](CStatCall& c) { c.StartTime.SetStatus(COleDateTime::null); }},
        {"TotalTime", [](CStatCall& c) { c.TotalTime = 96; }},
        {"Result", [](CStatCall& c) { c.Result = -1; }},
        {"SubResult", [](CStatCall& c) { c.SubResult = 3; }},
        {"CLI", [](CStatCall& c) { c.CLI = u"+33 1 24"; }},
        {"DID", [](CStatCall& c) { c.DID = u"0801"; }},
        {"RecordingFileLocation", [](CStatCall& c) { c.RecordingFileLocation.Empty(); }},
        {"ListId", [](CStatCall& c) { c.ListId = 13; }},
        {"TaskId", [](CStatCall& c) { c.TaskId = 6; }},
        {"Inbound", [](CStatCall& c) { c.Inbound = false; }},
        {"InboundNumberId", [](CStatCall& c) { c.InboundNumberId = 0; }},
        {"DisconnectCause", [](CStatCall& c) { c.DisconnectCause = 17; }},
        {"agent host", [](CStatCall& c) { c.Agents[1].HostName = u"ws-3"; }},
        {"agent location", [](CStatCall& c) { c.Agents[0].LocationId = 5; }},
        {"agent order", [](CStatCall& c) { std::swap(c.Agents[0], c.Agents[1]); }},
        {"agent count", [](CStatCall& c) { c.Agents.pop_back(); }},
        {"group order", [](CStatCall& c) { std::swap(c.InboundGroups[0], c.InboundGroups[1]); }},
        {"outbound groups", [](CStatCall& c) { c.OutboundGroups.push_back(2); }},
    };
    for (const auto& [pszName, fnChange] : changes) {
        CStatCall other = FullCall();
        fnChange(other);
        // Tested both ways round, since a comparison that walks only its own list could miss an
        // extra element in the other. In the agent count row one side has two agents and the other
        // has one.
        EXPECT_FALSE(base.Equals(other)) << pszName;
        EXPECT_FALSE(other.Equals(base)) << pszName;
    }

    // Less than half a second apart is the same time.
    CStatCall near = FullCall();
    // OLE dates count in days, so 0.4 / 86400 is four tenths of a second and falls inside the
    // tolerance. The 0.6 seconds below falls outside it, and goes backwards to cover the other
    // sign.
    near.StartTime = COleDateTime(base.StartTime.m_dt + 0.4 / 86400.0);
    EXPECT_TRUE(base.Equals(near));
    near.StartTime = COleDateTime(base.StartTime.m_dt - 0.6 / 86400.0);
    EXPECT_FALSE(base.Equals(near));

    // The state of a live record takes no part.
    CStatLiveCall a, b;
    static_cast<CStatCall&>(a) = base;
    static_cast<CStatCall&>(b) = base;
    a.Status = 2;
    b.Status = 4;
    b.StatusStartTime = COleDateTime(2026, 1, 1, 0, 0, 0);
    EXPECT_TRUE(a.Equals(b));
}

TEST(StatCall, AdaptersCompareWhatTheyWrite)
{
    CStatCall a = FullCall(), b = FullCall();
    b.CLI = u"other";
    // Each adapter wraps a pointer to a call and compares only the fields of its own child
    // element. None of the three writes CLI, so the difference in it goes unnoticed here.
    EXPECT_TRUE(CStatCallTimeSerializer(&a).Equals(CStatCallTimeSerializer(&b)));
    EXPECT_TRUE(CStatCallInterviewSerializer(&a).Equals(CStatCallInterviewSerializer(&b)));
    EXPECT_TRUE(CStatCallContactSerializer(&a).Equals(CStatCallContactSerializer(&b)));
    // One changed field for each adapter: the total time, the task and the list.
    b.TotalTime = 1;
    b.TaskId = 1;
    b.ListId = 1;
    EXPECT_FALSE(CStatCallTimeSerializer(&a).Equals(CStatCallTimeSerializer(&b)));
    EXPECT_FALSE(CStatCallInterviewSerializer(&a).Equals(CStatCallInterviewSerializer(&b)));
    EXPECT_FALSE(CStatCallContactSerializer(&a).Equals(CStatCallContactSerializer(&b)));

    // A difference carries the child whose values changed.
    CStatCall changed = FullCall();
    changed.TotalTime = 120;
    // The changed record comes first and the one it is measured against second. Only TotalTime
    // differs, 120 against 95, so the contact child with its ListId is left out.
    const std::string strDelta = xmltest::U8(CXmlSerializable::WriteDeltaXml(&changed, &a));
    EXPECT_NE(std::string::npos, strDelta.find("TotalTime=\"120\"")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("ListId")) << strDelta;
}

TEST(StatCall, ArchiveFormRoundTripsInItsOrder)
{
    CStatCall call = FullCall();
    const std::vector<BYTE> bytes = Store(call);
    // CallId first, little-endian, then the external id's length-prefixed Unicode text.
    ASSERT_GE(bytes.size(), 4u);
    // 812 is 0x032C, so the low byte 2C comes first, then 03 and two zero bytes.
    EXPECT_EQ((std::vector<BYTE>{0x2C, 0x03, 0x00, 0x00}), std::vector<BYTE>(bytes.begin(), bytes.begin() + 4));

    CStatCall back;
    Load(back, bytes);
    EXPECT_TRUE(back.Equals(call));
    // Checked separately because Equals accepts times that differ by less than half a second.
    EXPECT_TRUE(back.StartTime == call.StartTime);

    // The live record archives as a call: its state stays as it was before the read.
    CStatLiveCall live;
    live.Status = 19;
    live.StatusStartTime = COleDateTime(2026, 2, 2, 2, 2, 2);
    Load(live, bytes);
    EXPECT_TRUE(live.Equals(call));
    EXPECT_EQ(19, live.Status);
    EXPECT_TRUE(live.StatusStartTime == COleDateTime(2026, 2, 2, 2, 2, 2));
    // The same bytes come out although this record carries a status and a time, so neither is
    // written.
    EXPECT_EQ(bytes, Store(live));
}

TEST(StatCall, ArchiveCountsBeyondTheDataFail)
{
    CStatCall empty;
    std::vector<BYTE> bytes = Store(empty);
    // The last four bytes are the agent count: a count with no agents behind it, and a negative one.
    for (const std::vector<BYTE>& count : {std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0x7F}, std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}}) {
        // Patches the count in place: first 2147483647, then -2. Neither may be taken as a list
        // size, and the read must throw.
        std::copy(count.begin(), count.end(), bytes.end() - 4);
        CStatCall call = FullCall();
        EXPECT_THROW(Load(call, bytes), CArchiveException);
    }
    // A record cut short.
    bytes = Store(empty);
    // Six bytes take away the whole agent count and the last two bytes of what precedes it.
    bytes.resize(bytes.size() - 6);
    CStatCall call;
    EXPECT_THROW(Load(call, bytes), CArchiveException);
}
