// SLAs with their last values, blacklist entries, CAPI group states and desktop events.
#include <gtest/gtest.h>

#include <memory>

#include "model/agents/blacklist.h"
#include "model/agents/fexaevent.h"
#include "model/groups/capigroup.h"
#include "model/rights/sla.h"
#include "model/tests/xmltestutil.h"
#include "testsupport/assertcount.h"
#include "tevcmn/propertylist.h"

namespace {

// Returns the names in the order the list gives them, so the tests fix both the set of properties
// and their sequence.
std::vector<CString> KeyStrings(const CString& strPropertyList)
{
    CPropertyList list;
    list.SetString(strPropertyList);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    return std::vector<CString>(arrNames.begin(), arrNames.end());
}

}  // namespace

TEST(SLA, ValuesAreKeptApartFromTheConfiguration)
{
    CSLA sla;
    EXPECT_EQ(26, sla.GetObjectType());
    EXPECT_FALSE(sla.UsesSharedState());
    // A value that was never set reads as 100, and such defaults do not appear in the values text.
    EXPECT_EQ(100, sla.GetSlaValue(0));
    EXPECT_EQ(100, sla.GetSlaValue(12));
    EXPECT_TRUE(KeyStrings(sla.GetSlaValuesText()).empty());

    sla.SetSlaValue(0, 95);
    sla.SetSlaValue(12, 80);
    // Out of range above 100, so index 12 keeps its 80. The -1 on the next line is refused too and
    // leaves index 13 at the default, whereas 0 and 100 are the allowed limits.
    sla.SetSlaValue(12, 101);
    sla.SetSlaValue(13, -1);
    sla.SetSlaValue(14, 0);
    sla.SetSlaValue(15, 100);
    EXPECT_EQ(95, sla.GetSlaValue(0));
    EXPECT_EQ(80, sla.GetSlaValue(12));
    EXPECT_EQ(100, sla.GetSlaValue(13));
    EXPECT_EQ(0, sla.GetSlaValue(14));

    // The values text carries them to another SLA, which keeps values the text does not name.
    CPropertyList values;
    values.SetString(sla.GetSlaValuesText());
    EXPECT_EQ(95, values.GetPropertyLong(u"0", -1));
    EXPECT_EQ(80, values.GetPropertyLong(u"12", -1));
    CSLA other;
    // Not named in the text that follows, so it must survive SetSlaValuesText.
    other.SetSlaValue(40, 50);
    // The range check holds for values from a text as well: 120 is dropped and index 41 stays at
    // 100.
    values.SetProperty(u"41", static_cast<int32_t>(120));
    other.SetSlaValuesText(values.GetString());
    EXPECT_EQ(80, other.GetSlaValue(12));
    EXPECT_EQ(50, other.GetSlaValue(40));
    EXPECT_EQ(100, other.GetSlaValue(41));

    // A copy has no values and still compares equal; an assignment keeps the target's values.
    sla.SetStoredProcedure(u"spServiceLevel");
    CSLA copy(sla);
    EXPECT_EQ(100, copy.GetSlaValue(0));
    EXPECT_TRUE(copy.IsEqualTo(sla));
    EXPECT_TRUE(copy.IsEqual(&sla));
    // Copies the stored procedure but no values: index 40 still reads 50.
    other = sla;
    EXPECT_EQ(50, other.GetSlaValue(40));
    EXPECT_EQ(CString(u"spServiceLevel"), other.GetStoredProcedure());
    copy.SetStoredProcedure(u"spOther");
    EXPECT_FALSE(copy.IsEqualTo(sla));
}

TEST(SLA, XmlAndPropertyList)
{
    CSLA sla;
    sla.SetId(4);
    sla.SetName(u"Answered in 20 s");
    sla.SetDescription(u"d");
    sla.SetStoredProcedure(u"sp20");
    // The value is set so that the XML can be checked for its absence. No other field contains
    // "90", so finding it would mean that the value was written.
    sla.SetSlaValue(0, 90);
    const CString strXml = CXmlSerializable::ObjectToXml(&sla);
    EXPECT_EQ(0, strXml.Find(u"<Sla "));
    EXPECT_GE(strXml.Find(u" StoredProcedure=\"sp20\""), 0);
    EXPECT_LT(strXml.Find(u"90"), 0);
    CSLA read;
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsEqualTo(sla));

    EXPECT_EQ((std::vector<CString>{u"Id", u"Name", u"Description", u"StoredProcedure", u"Deleted"}),
              KeyStrings(sla.ToPropertyList()));
    CSLA fromList;
    fromList.FromPropertyList(sla.ToPropertyList());
    EXPECT_TRUE(fromList.IsEqualTo(sla));
}

TEST(BlackList, PropertyListEqualityAndDifference)
{
    const CBlackList fresh;
    EXPECT_EQ(0, fresh.GetId());
    EXPECT_EQ(25, fresh.GetObjectType());
    EXPECT_FALSE(fresh.UsesSharedState());
    EXPECT_TRUE(fresh.GetCLI().IsEmpty());
    EXPECT_FALSE(fresh.IsDeleted());

    CBlackList entry;
    entry.SetId(9);
    entry.SetCLI(u"0301234567");
    entry.SetDID(u"0800111222");
    entry.SetDescription(u"Nuisance");
    EXPECT_EQ((std::vector<CString>{u"Id", u"CLI", u"DID", u"Description", u"Deleted"}), KeyStrings(entry.ToPropertyList()));
    CBlackList read;
    read.FromPropertyList(entry.ToPropertyList());
    EXPECT_FALSE(read != entry);
    // Starts as a full copy and then reads an empty list. Properties that are not named must keep
    // their contents.
    CBlackList kept(entry);
    kept.FromPropertyList(CPropertyList().GetString());
    EXPECT_FALSE(kept != entry);

    CBlackList otherDid(entry);
    otherDid.SetDID(u"0800999999");
    // IsEqual does not look at the DID, whereas the != operator does, so the two may not be
    // exchanged for each other.
    EXPECT_TRUE(otherDid.IsEqual(&entry));
    EXPECT_TRUE(otherDid != entry);
    CBlackList otherCase(entry);
    // Differs in the case of one letter, which already counts as a difference.
    otherCase.SetDescription(u"nuisance");
    EXPECT_TRUE(otherCase != entry);
    CBlackList otherDate(entry);
    // The modification date alone does not make two entries different.
    otherDate.SetDateModified(COleDateTime(2.0));
    EXPECT_FALSE(otherDate != entry);
    otherDid = entry;
    EXPECT_FALSE(otherDid != entry);

    const CString strXml = CXmlSerializable::ObjectToXml(&entry);
    // The entry has no XML element name of its own, and its XML has the CLI but lacks the DID, so
    // unlike the property list it does not carry the whole entry.
    EXPECT_EQ(0, strXml.Find(u"<UnknownObject "));
    EXPECT_LT(strXml.Find(u"0800111222"), 0);
    EXPECT_GE(strXml.Find(u"0301234567"), 0);
}

TEST(CapiGroup, StoredGroupsGetTheirStateOnLock)
{
    CCapiGroup fresh;
    // A group without a stored id can be locked, but gets no state.
    fresh.Lock();
    EXPECT_TRUE(fresh.IsLocked());
    EXPECT_EQ(nullptr, fresh.GetState());

    CCapiGroup stored;
    // The id must be set before Lock, which creates the state and passes the id on as its parent
    // id.
    stored.SetId(5);
    stored.Lock();
    auto pState = std::dynamic_pointer_cast<CCapiGroupState>(stored.GetState());
    ASSERT_NE(nullptr, pState);
    EXPECT_EQ(5, pState->GetParentId());
    const CCapiGroup version(stored);
    // Copies share one state object, so what one version learns is visible through the others.
    EXPECT_EQ(stored.GetState(), version.GetState());

    CScopedAssertCount asserts;
    // Comparing states is a programming error: both calls assert and return false, even for an
    // object compared with itself.
    EXPECT_FALSE(pState->Equals(*pState));
    // The cast picks the overload that takes the base class.
    EXPECT_FALSE(pState->IsEqual(static_cast<const CCapiGroupSharedState&>(*pState)));
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

TEST(CapiGroup, OwnerIdChangesAreNotified)
{
    // Overrides the notification to record old and new id in the order of the calls.
    struct CWatched : CQelObjectState {
        explicit CWatched(LONG nId) : CQelObjectState(nId) {}
        void OnNotify(LONG nOld, LONG nNew) override { m_vecCalls.emplace_back(nOld, nNew); }
        std::vector<std::pair<LONG, LONG>> m_vecCalls;
    } state(-3);
    // Setting the id it already has must not notify.
    state.SetParentId(-3);
    EXPECT_TRUE(state.m_vecCalls.empty());
    state.SetParentId(12);
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{-3, 12}}), state.m_vecCalls);
    EXPECT_EQ(12, state.GetParentId());
}

TEST(FexaEvent, PropertyString)
{
    CFexaEvent read;
    read.SetType(3);
    read.SetAgentId(8);
    read.SetTime(COleDateTime(46000.5));
    // The default event writes its values out instead of leaving them away, so reading them resets
    // type and agent to -1 and the time to 0.0.
    read.FromPropertyString(CFexaEvent().ToPropertyString());
    EXPECT_EQ(-1, read.GetType());
    EXPECT_EQ(-1, read.GetAgentId());
    EXPECT_EQ(COleDateTime(0.0), read.GetTime());
    EXPECT_EQ((std::vector<CString>{u"Type", u"AgentId", u"Time"}), KeyStrings(CFexaEvent().ToPropertyString()));

    CFexaEvent event;
    event.SetType(7);
    event.SetAgentId(21);
    // A quarter of a day has an exact binary form, so the time can be compared for equality after
    // the trip through text.
    event.SetTime(COleDateTime(46000.25));
    const CFexaEvent copy(event);
    CFexaEvent back;
    back.FromPropertyString(copy.ToPropertyString());
    EXPECT_EQ(7, back.GetType());
    EXPECT_EQ(21, back.GetAgentId());
    EXPECT_EQ(COleDateTime(46000.25), back.GetTime());
}
