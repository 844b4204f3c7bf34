/*
 * Checks that settings objects survive the trip to XML and back, and that differences and
 * comparisons behave as expected. Small owner classes keep plain values, and the serializers carry
 * these to and from the XML: a preparing step copies the owner's values into entries before a
 * write, and a finishing step applies the loaded entries to the owner afterwards. Some tests reach
 * a serializer through an owner's child entry, others call its steps directly. Expected texts are
 * compared literally, so attribute names, order and number formats count. Several tests also
 * compare a shared assert counter with the number of entries that should be rejected.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "model/blocks/alarmsettingsserializer.h"
#include "model/blocks/agentalarmsettingsserializer.h"
#include "model/blocks/agentpausealarmsettingsserializer.h"
#include "model/blocks/pausealarmsettingsowner.h"
#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/codinggroupcontext.h"
#include "model/blocks/emailboxalarmsettingsserializer.h"
#include "model/blocks/inboundgroupalarmsettingsserializer.h"
#include "model/blocks/inboundnumberalarmsettingsserializer.h"
#include "model/blocks/outboundgroupalarmsettingsserializer.h"
#include "model/callresults/diallingproperties.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

namespace {

// An owner with one span alarm (kind 101) and one count alarm (kind 311), declared as "AlarmSettings".
class CAlarmOwner : public CXmlSerializable {
public:
    // Defined below CTestAlarmSerializer, because its body names that class as a template argument
    // while the serializer itself needs the complete CAlarmOwner.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Owner"; }

    bool m_bSpanOn = false;
    COleDateTimeSpan m_spanThreshold;
    bool m_bCountOn = false;
    LONG m_nCount = 0;
    // Counts FinishWrite calls, which lets a test tell a full write from a difference: the former
    // adds one, the latter must add none.
    mutable int m_nFinishWrites = 0;
};

class CTestAlarmSerializer : public CAlarmSettingsSerializer {
public:
    // Copies the owner's current values into entries in the order in which they appear in the XML.
    // An owner of another type adds nothing.
    void PrepareWrite(CXmlSerializable* pOwner) override
    {
        auto p = dynamic_cast<CAlarmOwner*>(pOwner);
        if (!p) return;
        AddAlarm(101, p->m_bSpanOn, p->m_spanThreshold);
        AddAlarm(311, p->m_bCountOn, p->m_nCount);
    }
    void FinishWrite(CXmlSerializable* pOwner) override { ++dynamic_cast<CAlarmOwner*>(pOwner)->m_nFinishWrites; }
    // Applies the loaded entries to the owner. The callback's result says whether the kind was
    // known, so a new kind needs a branch here as well as an AddAlarm call in PrepareWrite.
    void FinishLoad(CXmlSerializable* pOwner) override
    {
        auto p = dynamic_cast<CAlarmOwner*>(pOwner);
        if (!p) return;
        ApplyAlarms([&](LONG nKind, const CAlarmSerializer& entry) {
            LONG nThreshold = 0;
            if (nKind == 101) {
                entry.GetEnabled(p->m_bSpanOn);
                // The XML holds whole seconds while the owner holds a span, so the value passes
                // through a local. Converting only when a threshold was present keeps an absent
                // one from resetting the span to 0.
                if (entry.GetThreshold(nThreshold)) p->m_spanThreshold = SecondsToSpan(nThreshold);
                return true;
            }
            if (nKind == 311) {
                entry.GetEnabled(p->m_bCountOn);
                // The member can be passed directly because GetThreshold leaves its argument
                // untouched when the entry has no threshold.
                entry.GetThreshold(p->m_nCount);
                return true;
            }
            return false;
        });
    }
};

void CAlarmOwner::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The child map may be null, in which case there is nothing to register. The key and the
    // entry's own name must both match the element name in the XML.
    if (pChildren)
        (*pChildren)[u"AlarmSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CTestAlarmSerializer>>(this, u"AlarmSettings");
}

// Owner whose questions travel through three parallel arrays: the same index in each array
// describes one question.
class CTestCodingGroup : public CXmlSerializable, public CCodingGroupContextOwner {
public:
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
        if (pChildren)
            (*pChildren)[u"CodingGroupContext"] =
                std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CodingGroupContext>>(this, u"CodingGroupContext");
    }
    CString GetXmlClassName() const override { return u"CodingGroup"; }
    // Appends without clearing, so the arrays should arrive empty if they are to hold just this
    // group's questions.
    void GetContextQuestions(CArray<LONG, LONG>& arrIds, CStringArray& arrShortcuts, CArray<LONG, LONG>& arrRoles) const override
    {
        for (const auto& q : m_arrQuestions) {
            arrIds.Add(q.m_nId);
            arrShortcuts.Add(q.m_strShortcut);
            arrRoles.Add(q.m_nType);
        }
    }
    // Replaces the whole list. The length comes from arrIds, so the other two arrays must have at
    // least as many items. Empty arrays would clear the list, which is why an empty XML block must
    // not lead to this call.
    void SetContextQuestions(const CArray<LONG, LONG>& arrIds, const CStringArray& arrShortcuts,
                             const CArray<LONG, LONG>& arrRoles) override
    {
        m_arrQuestions.clear();
        for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) m_arrQuestions.emplace_back(arrIds[i], arrShortcuts[i], arrRoles[i]);
    }

    std::vector<CodingGroupContext::Question> m_arrQuestions;
};

// The assert totals expected in the tests count from the start of each test, so they rely on the
// counter being zero at that point.
class SettingsSerializers : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(SettingsSerializers, DiallingBlocksRoundTripAndDiffer)
{
    CDiallingProperties props;
    // A freshly constructed object is written with all its defaults, so this text pins the default
    // values as well as the names and the alphabetical attribute order.
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&props)),
              "<DialingSettings Brief=\"false\" DialingMethod=\"1\">"
              "<PredictiveSettings AnsweringMachineMessage=\"\" DetectAnsweringMachine=\"true\" GroupBased=\"false\" "
              "MaxAbandonedCallLevel=\"0.1\" MaxNuisanceCallLevel=\"0.01\" MaxSimultaneousCalls=\"15\" NuisanceCeiling=\"5\" "
              "NuisanceMessage=\"\" NuisanceMessageInterruptable=\"false\" OptimalWrapUpTime=\"5\" TriggersEnabled=\"true\" />"
              "<PreviewSettings AllowChangeNumber=\"false\" AllowFindNumber=\"true\" AllowRefuseNumber=\"false\" MaxVisibleCalls=\"10\" />"
              "<TelephonySettings AllowInterruptRecording=\"false\" NoAnswerTime=\"30\" RecordWholeInterview=\"false\" "
              "RecordWholeInterviewInStereo=\"false\" /></DialingSettings>");

    // Values in the root element and all three child blocks move away from their defaults, for
    // example 15 to 40 simultaneous calls. A member lost on the way would keep its default in the
    // loaded object and break the comparison.
    props.m_nDialingMethod = 4;
    props.m_nMaxVisibleCalls = 3;
    props.m_bAllowRefuseNumber = true;
    props.m_nMaxSimultaneousCalls = 40;
    props.m_dMaxNuisanceCallLevel = 0.025;
    // Contains the characters that XML must escape in an attribute value, so the round trip covers
    // escaping and unescaping.
    props.m_strNuisanceMessage = u"Sorry <we> \"called\" & hung up";
    props.m_nNoAnswerTime = 45;
    props.m_bRecordWholeInterviewInStereo = true;
    CString strXml = CXmlSerializable::ObjectToXml(&props);
    CDiallingProperties loaded;
    loaded.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(loaded.IsEqual(&props)) << U8(strXml);

    // Names match without regard to case; absent attributes leave their members alone.
    CDiallingProperties partial;
    // 9 differs from the default of 5, so a load that wrongly reset absent attributes would show.
    partial.m_nOptimalWrapUpTime = 9;
    partial.LoadFromXml(Parse(u"<DialingSettings><predictivesettings MaxSimultaneousCalls=\"7\"/></DialingSettings>").get());
    EXPECT_EQ(partial.m_nMaxSimultaneousCalls, 7);
    EXPECT_EQ(partial.m_nOptimalWrapUpTime, 9);
    EXPECT_EQ(xmltest::g_nAsserts, 0);

    // A difference holds the changed block complete and nothing of the unchanged ones.
    CDiallingProperties a, b;
    // The default is true, so this single change makes the two objects differ in the preview block
    // alone.
    b.m_bAllowFindNumber = false;
    // The first argument supplies the values written and the second is the base compared against,
    // so the output shows the false held by b.
    std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&b, &a));
    EXPECT_NE(strDelta.find("<PreviewSettings AllowChangeNumber=\"false\" AllowFindNumber=\"false\" "
                            "AllowRefuseNumber=\"false\" MaxVisibleCalls=\"10\" />"),
              std::string::npos)
        << strDelta;
    EXPECT_EQ(strDelta.find("PredictiveSettings"), std::string::npos) << strDelta;
    EXPECT_EQ(strDelta.find("TelephonySettings"), std::string::npos) << strDelta;
    // Compared with itself, an object yields not even its root name, as DialingSettings would also
    // match this search.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &a)).find("Settings"), std::string::npos);
}

TEST_F(SettingsSerializers, AlarmBlockRoundTripsAndAppliesOnlyWhatIsSet)
{
    CAlarmOwner owner;
    // A span is a fraction of a day, so this is 89.6 seconds. It is written as 90, which shows
    // rounding to the nearest second; truncation would give 89.
    owner.m_spanThreshold = COleDateTimeSpan(89.6 / 86400.0);
    owner.m_bCountOn = true;
    owner.m_nCount = 3;
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&owner)),
              "<Owner><AlarmSettings><AlarmSetting Enabled=\"false\" Id=\"101\" Threshold=\"90\" />"
              "<AlarmSetting Enabled=\"true\" Id=\"311\" Threshold=\"3\" /></AlarmSettings></Owner>");
    EXPECT_EQ(owner.m_nFinishWrites, 1);

    CAlarmOwner loaded;
    loaded.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&owner)).get());
    // The fraction was lost in writing, so the loaded span is exactly 90 seconds and not 89.6.
    EXPECT_EQ(loaded.m_spanThreshold.GetTotalSeconds(), 90.0);
    EXPECT_TRUE(loaded.m_bCountOn);
    EXPECT_EQ(loaded.m_nCount, 3);

    // Only the attributes present change the owner; unknown kinds and entries without an Id are skipped.
    loaded.LoadFromXml(Parse(u"<Owner><AlarmSettings><AlarmSetting Id=\"101\" Enabled=\"true\"/>"
                             u"<AlarmSetting Id=\"999\" Threshold=\"1\"/><AlarmSetting Threshold=\"8\"/>"
                             u"</AlarmSettings></Owner>")
                           .get());
    EXPECT_TRUE(loaded.m_bSpanOn);
    EXPECT_EQ(loaded.m_spanThreshold.GetTotalSeconds(), 90.0);
    EXPECT_EQ(loaded.m_nCount, 3);
    // The total of two matches the two skipped entries, kind 999 and the one without an Id.
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(2));

    // The difference holds the block only when it changed, and never finishes a write.
    CAlarmOwner other = owner;
    // The full writes above already raised the owner's counter and the copy took it over, so both
    // start again from 0 before the differences are written.
    owner.m_nFinishWrites = other.m_nFinishWrites = 0;
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&owner, &other)).find("AlarmSettings"), std::string::npos);
    // Changing one count from 3 to 4 is enough to bring the block into the difference.
    other.m_nCount = 4;
    EXPECT_NE(U8(CXmlSerializable::WriteDeltaXml(&owner, &other)).find("<AlarmSettings><AlarmSetting"), std::string::npos);
    EXPECT_EQ(owner.m_nFinishWrites + other.m_nFinishWrites, 0);
}

TEST_F(SettingsSerializers, AlarmEntriesCompareAndCollectById)
{
    CAlarmSettingsSerializer a, b;
    // Kind 1 is added twice with different values, and b receives the same three entries in
    // reverse. Equality must therefore ignore order yet still pair up entries that share an Id.
    // The LONG casts select the count form of AddAlarm.
    a.AddAlarm(1, true, LONG(5));
    a.AddAlarm(2, false);
    a.AddAlarm(1, false, LONG(6));
    b.AddAlarm(1, false, LONG(6));
    b.AddAlarm(2, false);
    b.AddAlarm(1, true, LONG(5));
    EXPECT_TRUE(a.Equals(b));
    b.AddAlarm(3, false);
    EXPECT_FALSE(a.Equals(b));
    // Two blocks without entries count as equal.
    EXPECT_TRUE(CAlarmSettingsSerializer().Equals(CAlarmSettingsSerializer()));

    // Id 1 is listed twice and id 7 matches no entry, so three listed ids give two results.
    CDWordArray ids;
    ids.Add(1);
    ids.Add(7);
    ids.Add(1);
    XmlSharedObjectList list;
    XmlChildArgs args;
    args.pIds = &ids;
    args.pSharedList = &list;
    a.CollectAlarmSettings(args);
    // Per listed id, each time it is listed, the last entry of that Id; an id no entry has writes nothing.
    ASSERT_EQ(list.size(), 2u);
    // Entries 0 and 2 both have Id 1, and the later one wins. Comparing pointers shows that the
    // list shares the entry and does not hold a copy.
    EXPECT_EQ(list[0].get(), a.GetEntries()[2].get());
    EXPECT_EQ(list[1].get(), a.GetEntries()[2].get());

    // The filter matches the Id as held, even when it was never set (0 after construction).
    CAlarmSettingsSerializer c;
    // This entry only provides a slot; the next statement overwrites it with a default-constructed
    // one, whose Id was never assigned.
    c.AddAlarm(0, true);
    *c.GetEntries()[0] = CAlarmSettingsSerializer::CAlarmSerializer();
    CDWordArray zero;
    zero.Add(0);
    list.clear();
    args.pIds = &zero;
    c.CollectAlarmSettings(args);
    ASSERT_EQ(list.size(), 1u);

    // A long client filter costs one look-up per listed id.
    CDWordArray many;
    // The test precedes the decrement, so the body sees 99999 down to 0 without the unsigned
    // counter wrapping inside the loop. The remainder makes each id from 49999 to 0 appear twice,
    // in falling order.
    for (DWORD n = 100000; n-- > 0;) many.Add(n % 50000);
    list.clear();
    args.pIds = &many;
    a.CollectAlarmSettings(args);
    // Ids 2 and 1 are each listed twice, and 2 comes before 1 in each pass. The results are
    // therefore entries 1, 2, 1, 2, following the filter and not the order of the block.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].get(), a.GetEntries()[1].get());
    EXPECT_EQ(list[1].get(), a.GetEntries()[2].get());

    CAlarmSettingsSerializer::CAlarmSerializer entry;
    // The value 77 must survive a failed read, a rule the FinishLoad callback above depends on.
    LONG nValue = 77;
    EXPECT_FALSE(entry.GetThreshold(nValue));
    EXPECT_EQ(nValue, 77);
}

TEST_F(SettingsSerializers, CodingGroupContextRoundTrips)
{
    CTestCodingGroup group;
    // The ids are deliberately unsorted, so the expected text also shows that the owner's order is
    // kept. The other cases are an ampersand, written as an entity, and an empty shortcut, written
    // as an empty attribute.
    group.m_arrQuestions = {{12, u"Q12", 0}, {15, u"brand & co", 2}, {3, u"", 1}};
    CString strXml = CXmlSerializable::ObjectToXml(&group);
    EXPECT_EQ(U8(strXml), "<CodingGroup><CodingGroupContext><CGCQuestion Id=\"12\" Shortcut=\"Q12\" Type=\"0\" />"
                          "<CGCQuestion Id=\"15\" Shortcut=\"brand &amp; co\" Type=\"2\" />"
                          "<CGCQuestion Id=\"3\" Shortcut=\"\" Type=\"1\" /></CodingGroupContext></CodingGroup>");
    CTestCodingGroup loaded;
    loaded.LoadFromXml(Parse(strXml).get());
    ASSERT_EQ(loaded.m_arrQuestions.size(), 3u);
    // Comparing index by index checks the order after loading, which the context's own Equals
    // would not notice.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(loaded.m_arrQuestions[i].Equals(group.m_arrQuestions[i])) << i;

    // An empty block leaves the questions as they were.
    loaded.LoadFromXml(Parse(u"<CodingGroup><CodingGroupContext/></CodingGroup>").get());
    EXPECT_EQ(loaded.m_arrQuestions.size(), 3u);

    CodingGroupContext x, y;
    x.m_arrQuestions = {{1, u"a", 0}, {2, u"b", 1}};
    y.m_arrQuestions = {{2, u"b", 1}, {1, u"a", 0}};
    EXPECT_TRUE(x.Equals(y));
    // Only the letter case changes, from b to B, so shortcuts are compared case-sensitively.
    y.m_arrQuestions[0].m_strShortcut = u"B";
    EXPECT_FALSE(x.Equals(y));
}

namespace {

// An owner of every kind, keeping switches, spans and counts by kind.
class CAlarmsOf : public CXmlSerializable, public CAlarmSettingsOwner {
public:
    // Looks the kind up without inserting it. The getters must leave the maps alone, because the
    // tests use map sizes to see which values a load has set.
    bool GetAlarmEnabled(LONG nKind) const override { return m_mapEnabled.count(nKind) && m_mapEnabled.at(nKind); }
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override { m_mapEnabled[nKind] = bEnabled; }
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override
    {
        return m_mapSpan.count(nKind) ? m_mapSpan.at(nKind) : COleDateTimeSpan();
    }
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override { m_mapSpan[nKind] = span; }
    LONG GetAlarmCount(LONG nKind) const override { return m_mapCount.count(nKind) ? m_mapCount.at(nKind) : 0; }
    void SetAlarmCount(LONG nKind, LONG nCount) override { m_mapCount[nKind] = nCount; }
    bool IsAlarmOverflowReached() const override { return m_bOverflow; }
    // The only member function that resets the flag, so a drop to false during a load proves that
    // the serializer called it.
    void ClearAlarmOverflowReached() override { m_bOverflow = false; }

    std::map<LONG, bool> m_mapEnabled;
    std::map<LONG, COleDateTimeSpan> m_mapSpan;
    std::map<LONG, LONG> m_mapCount;
    bool m_bOverflow = false;
};

// Writes the serializer itself as the root element, so the result has no owner element around it.
// FinishWrite is not called.
template <class T>
std::string WriteBlock(CAlarmsOf& owner)
{
    T serializer;
    serializer.PrepareWrite(&owner);
    return U8(CXmlSerializable::ObjectToXml(&serializer));
}

// Runs the load steps by hand in their required order: PrepareLoad sees the owner before any XML
// is read, and FinishLoad runs once the entries hold their values.
template <class T>
void LoadBlock(CAlarmsOf& owner, const CString& strXml)
{
    T serializer;
    serializer.PrepareLoad(&owner);
    serializer.LoadFromXml(Parse(strXml).get());
    serializer.FinishLoad(&owner);
}

}  // namespace

TEST_F(SettingsSerializers, OwnersAlarmKinds)
{
    CAlarmsOf agent;
    std::string strXml = WriteBlock<CAgentAlarmSettingsSerializer>(agent);
    size_t nPos = 0;
    for (const char* pszKind : {"101", "102", "103", "104", "105", "107", "109", "106"}) {
        // Each search starts at the previous match, so the kinds must appear in the listed order,
        // with 106 after 109. Once one is missing, the later searches start at npos and fail too.
        nPos = strXml.find(std::string("<AlarmSetting Enabled=\"false\" Id=\"") + pszKind + "\" Threshold=\"0\" />", nPos);
        EXPECT_NE(nPos, std::string::npos) << pszKind << " in " << strXml;
    }
    // Stored beforehand so that the load, which names only kind 102, would reveal any span it
    // added for another kind.
    agent.m_mapSpan[104] = COleDateTimeSpan(0, 0, 5, 0);
    LoadBlock<CAgentAlarmSettingsSerializer>(agent, u"<AlarmSettings><AlarmSetting Id=\"102\" Enabled=\"true\"/></AlarmSettings>");
    EXPECT_TRUE(agent.GetAlarmEnabled(102));
    EXPECT_EQ(agent.m_mapSpan.size(), 1u);  // no threshold given, none changed

    CAlarmsOf box;
    box.SetAlarmEnabled(503, true);
    // The owner has no count for 503 and would report 0, yet the written threshold is 1.
    EXPECT_NE(WriteBlock<CEmailBoxAlarmSettingsSerializer>(box).find("<AlarmSetting Enabled=\"true\" Id=\"503\" Threshold=\"1\" />"),
              std::string::npos);
    // Switched off first, so the true found afterwards must come from the XML. A threshold of 0
    // does not keep the alarm from being enabled.
    box.SetAlarmEnabled(503, false);
    LoadBlock<CEmailBoxAlarmSettingsSerializer>(box, u"<AlarmSettings><AlarmSetting Id=\"503\" Enabled=\"true\" Threshold=\"0\"/></AlarmSettings>");
    EXPECT_TRUE(box.GetAlarmEnabled(503));

    CAlarmsOf group;
    // The same Threshold attribute ends up as a count for kind 210 and as a span in seconds for
    // kind 208.
    LoadBlock<CInboundGroupAlarmSettingsSerializer>(group, u"<AlarmSettings><AlarmSetting Id=\"210\" Threshold=\"3\"/>"
                                                           u"<AlarmSetting Id=\"208\" Threshold=\"60\"/></AlarmSettings>");
    EXPECT_EQ(group.GetAlarmCount(210), 3);
    EXPECT_EQ(group.GetAlarmSpan(208).GetTotalSeconds(), 60.0);
    const std::string strGroup = WriteBlock<CInboundGroupAlarmSettingsSerializer>(group);
    // The kinds are written in falling order here, so 212 precedes 211, and 210 precedes 209 and
    // 208.
    EXPECT_LT(strGroup.find("Id=\"212\""), strGroup.find("Id=\"211\""));
    EXPECT_LT(strGroup.find("Id=\"210\" Threshold=\"3\""), strGroup.find("Id=\"209\""));
    EXPECT_LT(strGroup.find("Id=\"209\""), strGroup.find("Id=\"208\" Threshold=\"60\""));
    // A missing text gives npos, the largest size_t, which would satisfy the comparison above as
    // its right-hand side. The presence of 208 is therefore checked separately.
    EXPECT_NE(strGroup.find("Id=\"208\" Threshold=\"60\""), std::string::npos);

    CAlarmsOf outbound;
    LoadBlock<COutboundGroupAlarmSettingsSerializer>(outbound, u"<AlarmSettings><AlarmSetting Id=\"999\" Threshold=\"1\"/></AlarmSettings>");
    EXPECT_TRUE(outbound.m_mapCount.empty());
    // The total covers all loads so far in this test, so the unknown kind 999 is the only entry
    // that raised an assert.
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));

    CAlarmsOf number;
    // Kind 413 has a switch but no threshold, so the attribute is left out instead of being
    // written as 0.
    EXPECT_NE(WriteBlock<CInboundNumberAlarmSettingsSerializer>(number).find("<AlarmSetting Enabled=\"false\" Id=\"413\" />"),
              std::string::npos);
    number.m_bOverflow = true;
    // Enabling 413 leaves the overflow flag set, and the threshold given with it reaches neither
    // the spans nor the counts.
    LoadBlock<CInboundNumberAlarmSettingsSerializer>(number, u"<AlarmSettings><AlarmSetting Id=\"413\" Enabled=\"true\" Threshold=\"5\"/></AlarmSettings>");
    EXPECT_TRUE(number.m_bOverflow);
    EXPECT_TRUE(number.m_mapSpan.empty() && number.m_mapCount.empty());
    // Only an explicit false clears the overflow flag.
    LoadBlock<CInboundNumberAlarmSettingsSerializer>(number, u"<AlarmSettings><AlarmSetting Id=\"413\" Enabled=\"false\"/></AlarmSettings>");
    EXPECT_FALSE(number.m_bOverflow);
}

namespace {

// Pauses 4 and 9 exist (9 deleted, so not listed); the agent has settings for 4 and 9.
class CPauseAgent : public CXmlSerializable, public CPauseAlarmSettingsOwner {
public:
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
        if (pChildren)
            (*pChildren)[u"PauseAlarmSettings"] = std::make_shared<
                CXmlChildCustomSeriliazerSerializationEntry<CAgentPauseAlarmSettingsSerializer>>(this, u"PauseAlarmSettings");
    }
    CString GetXmlClassName() const override { return u"Agent"; }
    // Returns false and leaves both outputs untouched when the agent has no setting for the pause,
    // which differs from a setting that is switched off.
    bool GetPauseAlarm(LONG nPauseId, bool& bEnabled, COleDateTimeSpan& span) const override
    {
        auto it = m_mapSettings.find(nPauseId);
        if (it == m_mapSettings.end()) return false;
        bEnabled = it->second.first;
        span = it->second.second;
        return true;
    }
    void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& span) override
    {
        m_mapSettings[nPauseId] = {bEnabled, span};
    }
    // Lists fewer pauses than PauseExists accepts: 9 exists but is absent here. Writing and
    // loading can thus be tested against different sets.
    void GetPauseIds(CList<LONG, LONG>& listIds) const override
    {
        listIds.RemoveAll();
        listIds.AddTail(2);
        listIds.AddTail(4);
    }
    bool PauseExists(LONG nPauseId) const override { return nPauseId == 2 || nPauseId == 4 || nPauseId == 9; }

    std::map<LONG, std::pair<bool, COleDateTimeSpan>> m_mapSettings;
};

}  // namespace

TEST_F(SettingsSerializers, PauseAlarmBlock)
{
    CPauseAgent agent;
    agent.SetPauseAlarm(4, true, COleDateTimeSpan(0, 0, 2, 0));
    agent.SetPauseAlarm(9, true, COleDateTimeSpan(0, 0, 3, 0));
    const CString strXml = CXmlSerializable::ObjectToXml(&agent);
    // Pause 2 is listed but has no setting, and pause 9 has a setting but is not listed, so only
    // pause 4 is written, its two minutes as 120 seconds.
    EXPECT_EQ(U8(strXml), "<Agent><PauseAlarmSettings><AlarmSetting Enabled=\"true\" Id=\"4\" Threshold=\"120\" />"
                          "</PauseAlarmSettings></Agent>");

    CPauseAgent loaded;
    loaded.LoadFromXml(Parse(u"<Agent><PauseAlarmSettings><AlarmSetting Id=\"2\" Threshold=\"30\"/>"
                             u"<AlarmSetting Id=\"4\" Enabled=\"true\" Threshold=\"120\"/><AlarmSetting Id=\"77\" Enabled=\"true\"/>"
                             u"</PauseAlarmSettings></Agent>")
                           .get());
    // Asserted before the look-ups below, since operator[] would insert a missing pause with
    // default values.
    ASSERT_EQ(loaded.m_mapSettings.size(), 2u);
    // The entry for pause 2 gave only a threshold and the agent had no earlier setting, so the
    // switch starts as off.
    EXPECT_FALSE(loaded.m_mapSettings[2].first);
    EXPECT_EQ(loaded.m_mapSettings[2].second.GetTotalSeconds(), 30.0);
    EXPECT_TRUE(loaded.m_mapSettings[4].first);
    EXPECT_EQ(loaded.m_mapSettings[4].second.GetTotalSeconds(), 120.0);
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));  // pause 77 does not exist
}
