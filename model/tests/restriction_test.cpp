// Whole rights profiles: defaults and allowed modules, comparison and copies, the XML element and the
// property list of the supervisor protocol, and the names of the objects a profile refers to.
#include <gtest/gtest.h>

#include <cstring>

#include "model/core/objecttype.h"
#include "model/rights/restriction.h"
#include "model/tests/modeltestutil.h"
#include "tevcmn/propertylist.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::Ids;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

// A profile with something in every part.
CRestriction FilledRestriction()
{
    // The values differ from the defaults where it matters, so that a part lost in a copy or a
    // round trip shows up as an inequality or a missing text.
    CRestriction restriction;
    restriction.SetId(12);
    restriction.SetName(u"Team leads");
    // Given out of order on purpose: the modules are held as a sorted set and come out as "1,4" in
    // both the property list and the XML.
    restriction.SetAllowedModules({4, 1});
    CRestrictionCati& cati = restriction.GetCati();
    cati.SetAllowExternalCalls(true);
    // 0 is a value of its own here, distinct from the default -2, so reading must not take it for
    // "absent".
    cati.SetStartupPauseId(0);
    cati.SetLocationSelectionMode(1);
    auto pDestination = std::make_shared<CForbiddenDestination>();
    pDestination->SetId(3);
    pDestination->SetName(u"0900 *");
    pDestination->SetDescription(u"premium; costly");
    cati.AddForbiddenDestination(pDestination);
    cati.AddAllowedOutboundGroupId(8);
    // 8 before 6 keeps insertion order visible: the property list numbers the groups as added,
    // while equality disregards their order.
    cati.AddAllowedOutboundGroupId(6);
    // The arguments are option, kind, own-restriction flag, default and the listed ids. The ids
    // are exceptions to the default; the entry is written as "1:0:1:4,9;".
    cati.SetOptionSettings(1, 17, false, true, Ids({4, 9}));
    CRestrictionManagement& management = restriction.GetManagement();
    management.SetAllowGeneralChanges(true);
    management.SetEnvironmentEnableWeb(false);
    management.GetSupervisor().SetFileTransferQelRootPath(u"/srv/qel files");
    management.GetSupervisor().SetAllowViewQueueOccupation(true);
    management.SetObjectSettings(2, true, false, true, false);
    management.SetOptionSettings(5, 2, true, false, Ids({11, 12}));
    management.SetOptionSettings(1, 7, false, true, Ids({}));
    // Setting options or object flags leaves the change mark off, so it is set by hand for kind 7.
    // Kind 2 stays unmarked, which gives the tests one entry of each sort.
    management.SetChanged(7, true);
    restriction.GetCapiRights().SetAllowSeeDesktop(true);
    restriction.GetCoding().SetSupervisorByDefault(true);
    return restriction;
}


// The profile registry belongs to the class and outlives a test, so it is emptied after each one.
// Otherwise profile 12 or the name "Team leads" could still be found by a later test.
class RestrictionTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        CRestriction::EraseAll();
        CAssertCounter::TearDown();
    }
};

}  // namespace

TEST_F(RestrictionTest, DefaultProfileAllowsNoModule)
{
    CRestriction restriction;
    EXPECT_EQ(4, restriction.GetObjectType());
    EXPECT_EQ(-1, restriction.GetId());
    EXPECT_FALSE(restriction.UsesSharedState());
    for (LONG nModule : {1, 2, 4, 100})
        EXPECT_FALSE(restriction.IsModuleAllowed(nModule)) << nModule;
    // Modules are matched as exact members of the set: 1 and 100 do not bring in 4, and the empty
    // default set allows none of those tried.
    restriction.SetAllowedModules({1, 100});
    EXPECT_TRUE(restriction.IsModuleAllowed(100));
    EXPECT_FALSE(restriction.IsModuleAllowed(4));
}

TEST_F(RestrictionTest, PropertyListOfADefaultProfile)
{
    CRestriction restriction;
    const CString strList = restriction.ToPropertyList(false);
    // The flag makes no difference for a default profile, so both calls must give the same text.
    EXPECT_EQ(strList, restriction.ToPropertyList(true));
    const std::vector<std::string> expectedKeys = {
        "Id", "Name", "Modules", "Internal", "External", "General", "ChangeGroup", "ChangeGroupAllowAll",
        "ChangeGroupAllowNone", "StartUpState", "InternalPause", "ExternalPause", "CatiShowToolbar",
        "CatiAllowSendMessage", "ChangeLoggingSettings", "ViewLoggingSettings", "VFSRootPath", "EnableFTP",
        "StopAnyReport", "CodingSupervisor", "Deleted", "CatiLocationSelectionMode",
        "SupervisorLocationSelectionMode", "TevraClientFullScreen", "TevraClientHideCati",
        "CatiAllowManualAnonymization", "CatiAllowStartRecording", "FexaAllowManage", "FexaAllowModify",
        "FexaAllowDesktop", "BasedType", "AllowOpenAlarmView", "AllowOpenRecordView", "AllowDeleteRecording",
        "AllowOpenCallView", "AllowOpenWebConView", "AllowOpenQueueView", "AllowViewEditModules",
        "AllowViewAuthTokens", "AllowEditAuthTokens", "AllowViewEditDatabaseConnectionConfigurations",
        "AllowDirectAccessTaskData", "EnvEnableCapi", "EnvEnableInbound", "EnvEnableOutbound", "EnvEnableCoding",
        "EnvEnableWeb", "ObjectCount", "AgtObjCount", "AgtObj0", "FbDestCnt", "AOGCnt"};
    // Compared as a sequence, so a key that moves, disappears or is added fails the test, even if
    // its value is right.
    EXPECT_EQ(expectedKeys, modeltest::PropertyKeys(strList));
    CPropertyList list(strList);
    // The fallback "x" tells an empty value from a missing key: "Modules" is written even when no
    // module is allowed.
    EXPECT_EQ("", U8(list.GetPropertyString(u"Modules", u"x")));
    EXPECT_EQ(0, list.GetPropertyLong(u"ObjectCount", -1));
    // The one entry is the default for pauses, kind 17. The management table is empty, so
    // ObjectCount is 0 and no "Object0" key follows it.
    EXPECT_EQ(1, list.GetPropertyLong(u"AgtObjCount", -1));
    // First comes the kind, its change mark and four object flags, then for each option its
    // number, own-restriction flag, default and ids. Here option 1 is allowed by default with no
    // exceptions, and the kind is unmarked.
    EXPECT_EQ("17:0:1:1:1:1;1:1:1:;", U8(list.GetPropertyString(u"AgtObj0")));
    EXPECT_EQ(-2, list.GetPropertyLong(u"StartUpState"));
    EXPECT_TRUE(list.GetPropertyBool(u"Internal"));
    EXPECT_TRUE(list.GetPropertyBool(u"EnvEnableWeb"));
}

TEST_F(RestrictionTest, PropertyListRoundTrip)
{
    const CRestriction filled = FilledRestriction();
    const CString strList = filled.ToPropertyList(false);
    CPropertyList list(strList);
    EXPECT_EQ("1,4", U8(list.GetPropertyString(u"Modules")));
    // Kind 2 is unmarked with its flags on, off, on, off; option 5 has its own restriction, denies
    // by default and lists 11 and 12. Kind 7 in the next entry shows the mark as 1.
    EXPECT_EQ("2:0:1:0:1:0;5:1:0:11,12;", U8(list.GetPropertyString(u"Object0")));
    EXPECT_EQ("7:1:0:0:0:0;1:0:1:;", U8(list.GetPropertyString(u"Object1")));
    EXPECT_EQ("17:0:1:1:1:1;1:0:1:4,9;", U8(list.GetPropertyString(u"AgtObj0")));
    EXPECT_EQ("0900 *", U8(list.GetPropertyString(u"FDNUMBER0")));
    // The numbered keys start at 0, so this is the second group added.
    EXPECT_EQ(6, list.GetPropertyLong(u"AOGID1"));

    CRestriction read;
    // "ChangeManag" is not among the keys written, and reading treats its absence as false.
    // Setting the flag first shows that the reading resets it; the equality below would fail if it
    // stayed true.
    read.GetCati().SetSendChangesToManager(true);
    read.FromPropertyList(strList);
    EXPECT_TRUE(read == filled);
    EXPECT_EQ(strList, read.ToPropertyList(false));
}

TEST_F(RestrictionTest, PropertyListReadingRebuildsListsAndTables)
{
    CRestriction restriction = FilledRestriction();
    // A bare word without a value does not count as a list. Were it read as an empty one, the
    // lists and tables would be cleared.
    restriction.FromPropertyList(u"Name");  // no property list at all: nothing changes
    EXPECT_TRUE(restriction == FilledRestriction());

    CPropertyList list;
    list.SetProperty(u"Name", CString(u"Renamed"));
    list.SetProperty(u"Modules", CString(u"4,1"));
    list.SetProperty(u"AgtObjCount", 1);
    list.SetProperty(u"AgtObj0", CString(u"17:1:0:0:0:0;1:0:0:3;"));
    // The count promises three groups but number 1 is left out. The gap is skipped and creates no
    // entry, so 31 and 33 move together and 33 ends up at index 1.
    list.SetProperty(u"AOGCnt", 3);
    list.SetProperty(u"AOGID0", 31);
    list.SetProperty(u"AOGID2", 33);
    // Set to 1 beforehand so that the fall back to mode 0 can be seen when the key is absent.
    restriction.GetManagement().SetObjectRestrictionType(1);
    restriction.FromPropertyList(list.GetString());
    EXPECT_EQ("Renamed", U8(restriction.GetName()));
    EXPECT_EQ(12, restriction.GetId());                              // absent: kept
    EXPECT_TRUE(restriction.GetCati().GetAllowExternalCalls());       // absent: kept
    EXPECT_EQ((std::set<LONG>{1, 4}), restriction.GetAllowedModules());
    EXPECT_EQ(0, restriction.GetManagement().GetObjectRestrictionType());  // absent: mode 0
    // Tables and lists are rebuilt from their counts, so a missing count empties them, unlike the
    // name, id and call flags, which keep their values when absent. A partial list therefore loses
    // the forbidden destinations.
    EXPECT_EQ(0, restriction.GetManagement().GetObjectTypeCount());
    EXPECT_EQ(0, restriction.GetCati().GetForbiddenDestinationCount());
    EXPECT_EQ(2, restriction.GetCati().GetAllowedOutboundGroupCount());
    EXPECT_EQ(33, restriction.GetCati().GetAllowedOutboundGroupId(1));
    // The pause entry read replaces the default one.
    EXPECT_FALSE(restriction.GetCati().HasObjectRight(1, 17, 5));
    // The entry read denies by default and lists 3, so pause 3 is the exception that is allowed
    // while 5 is refused.
    EXPECT_TRUE(restriction.GetCati().HasObjectRight(1, 17, 3));
    EXPECT_TRUE(restriction.GetCati().IsChanged(17));

    // Without the pause count only the default pause entry is left.
    CPropertyList empty;
    // One key is enough to make this a valid list; with none it might not be read at all and the
    // test would show nothing.
    empty.SetProperty(u"Id", 12);
    restriction.FromPropertyList(empty.GetString());
    EXPECT_TRUE(restriction.GetCati().HasObjectRight(1, 17, 5));
    EXPECT_FALSE(restriction.GetCati().IsChanged(17));
    // The modules behave like the lists: without their key the set becomes empty, which leaves the
    // profile without any module.
    EXPECT_TRUE(restriction.GetAllowedModules().empty());
}

TEST_F(RestrictionTest, EncodedTableEntries)
{
    struct {
        const char* pszValue;
        // Says whether the text yields an entry at all. An empty text or a kind that is not a
        // number is dropped, whereas a short one is stored: "5:1:1;" lacks fields, so its flags
        // all fall back to 0, and a lone option "2;" becomes "2:0:0:;".
        bool bStored;
        const char* pszBack;  // the entry written again
    } const cases[] = {
        {"5:1:1;", true, "5:0:0:0:0:0;"},
        {"5:0:1:0:1:0;2;", true, "5:0:1:0:1:0;2:0:0:;"},
        {"5:0:0:0:0:0;3:1:0:7,9;", true, "5:0:0:0:0:0;3:1:0:7,9;"},
        {"5:0:0:0:0:0;3:1:1;", true, "5:0:0:0:0:0;3:1:1:;"},
        {"65541:1:1:1:1:1;", true, "5:1:1:1:1:1;"},  // 16-bit type code
        {"", false, ""},
        {"x:1:1:1:1:1;", false, ""},
    };
    for (const auto& c : cases) {
        // A new table for each row, so that an entry left by the row before cannot satisfy the
        // count.
        rightstest::CTable table;
        CRestrictionBase::DecodeObjectSettings(CString::FromUtf8(c.pszValue), table);
        EXPECT_EQ(c.bStored ? 1 : 0, table.GetObjectTypeCount()) << c.pszValue;
        // A rejected text leaves no settings for kind 5, so there would be nothing to dereference
        // below.
        if (!c.bStored)
            continue;
        // Writing the entry again shows what was understood: 65541 is cut to 16 bits, 65541 -
        // 65536 = 5, and so is found and written as kind 5.
        EXPECT_EQ(c.pszBack, U8(CRestrictionBase::EncodeObjectSettings(5, *table.FindObjectSettings(5))))
            << c.pszValue;
    }
}

TEST_F(RestrictionTest, ChangeManagIsReadByTheServerClassAlone)
{
    CPropertyList list;
    list.SetProperty(u"Name", CString(u"P"));
    CRestriction restriction;
    restriction.GetCati().SetSendChangesToManager(true);
    // The qualified call runs the base class's own reading and not the one of CRestriction. It
    // does not touch the flag, which is why true survives here and is lost in the next call.
    static_cast<CRestrictionBase&>(restriction).CRestrictionBase::FromPropertyList(list.GetString());
    EXPECT_TRUE(restriction.GetCati().GetSendChangesToManager());
    restriction.FromPropertyList(list.GetString());
    EXPECT_FALSE(restriction.GetCati().GetSendChangesToManager());
    list.SetProperty(u"ChangeManag", true);
    restriction.FromPropertyList(list.GetString());
    EXPECT_TRUE(restriction.GetCati().GetSendChangesToManager());
    // The key is read but not written, so this setting does not survive a trip through the
    // property list.
    EXPECT_EQ(std::string::npos, U8(restriction.ToPropertyList(false)).find("ChangeManag"));
}

TEST_F(RestrictionTest, CountsDoNotOutgrowTheList)
{
    CPropertyList list;
    // Counts come from the text and may be far larger than what it holds. Memory and loops must be
    // bounded by the entries in the list, or this test would run out of either.
    list.SetProperty(u"FbDestCnt", 2000000000);
    list.SetProperty(u"AOGCnt", 2000000000);
    list.SetProperty(u"ObjectCount", 30000);
    list.SetProperty(u"FDNUMBER1", CString(u"110"));
    CRestriction restriction;
    restriction.FromPropertyList(list.GetString());
    EXPECT_LE(restriction.GetCati().GetForbiddenDestinationCount(), list.GetCount());
    // Number 1 is the second destination, so index 0 must exist as well even though the list has
    // no key for it. The assertion also guards the access to index 1 below.
    ASSERT_GE(restriction.GetCati().GetForbiddenDestinationCount(), 2);
    EXPECT_EQ("110", U8(restriction.GetCati().GetForbiddenDestination(1)->GetName()));
    // Groups without an id key are skipped, so the huge count alone creates none, unlike the
    // destinations above.
    EXPECT_EQ(0, restriction.GetCati().GetAllowedOutboundGroupCount());
}

TEST_F(RestrictionTest, EqualityAndCopies)
{
    const CRestriction base = FilledRestriction();
    CRestriction dated = base;
    // Dates take no part in equality: two profiles with the same rights stay equal whenever they
    // were saved.
    dated.SetDateCreated(COleDateTime(2001, 2, 3, 4, 5, 6));
    dated.SetDateModified(COleDateTime(2002, 2, 3, 4, 5, 6));
    EXPECT_TRUE(dated == base);

    struct {
        const char* pszChange;
        // Each lambda captures nothing and so converts to a plain function pointer; it alters one
        // part of a fresh copy.
        void (*pfnChange)(CRestriction&);
        bool bEqual;
    } const changes[] = {
        {"description", [](CRestriction& r) { r.SetDescription(u"x"); }, false},
        {"module", [](CRestriction& r) { r.SetAllowedModules({1}); }, false},
        {"cati", [](CRestriction& r) { r.GetCati().SetClientFullScreen(true); }, false},
        {"capi", [](CRestriction& r) { r.GetCapiRights().SetAllowSeeDesktop(false); }, false},
        {"management", [](CRestriction& r) { r.GetManagement().SetAllowViewAlarms(true); }, false},
        {"supervisor console", [](CRestriction& r) { r.GetManagement().GetSupervisor().SetEnableFileTransferQel(true); }, false},
        {"coding", [](CRestriction& r) { r.GetCoding().SetSupervisorByDefault(false); }, false},
        {"group order", [](CRestriction& r) {
             // Puts back the same two groups in the reverse order, 6 then 8, so the profile must
             // still count as equal.
             r.GetCati().RemoveAllAllowedOutboundGroupIds();
             r.GetCati().AddAllowedOutboundGroupId(6);
             r.GetCati().AddAllowedOutboundGroupId(8);
         }, true},
    };
    for (const auto& c : changes) {
        CRestriction other = base;
        c.pfnChange(other);
        EXPECT_EQ(c.bEqual, other == base) << c.pszChange;
        // Asked through the other method and from the other side, since a comparison that skips a
        // part could differ by direction.
        EXPECT_EQ(c.bEqual, base.Equals(other)) << c.pszChange;
    }

    // Values only, root values kept; or both.
    CRestriction target;
    target.SetId(40);
    target.SetName(u"Other");
    // Takes the rights and modules but leaves id 40 and the name "Other", so the two profiles
    // still differ. CopyValues below brings the root values over as well, and then they match.
    target.CopyValuesFrom(base);
    EXPECT_EQ(40, target.GetId());
    EXPECT_TRUE(target.GetAllowedModules() == base.GetAllowedModules());
    EXPECT_FALSE(target == base);
    target.CopyValues(base);
    EXPECT_TRUE(target == base);
    // The parts are copies: changing them leaves the source alone.
    target.GetCati().GetForbiddenDestinationForEdit(0)->SetName(u"1");
    // Had the copy shared its destination object, the source would now read "1".
    EXPECT_EQ("0900 *", U8(base.GetCati().GetForbiddenDestination(0)->GetName()));
}

TEST_F(RestrictionTest, XmlElementRoundTrip)
{
    const CRestriction filled = FilledRestriction();
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&filled));
    EXPECT_EQ(0u, strXml.find("<Restriction AllowedModuleIds=\"1,4\" DateCreated=\""));
    // The leading bracket pins this element to the end of the root's start tag, which makes it the
    // first child.
    const size_t nCapi = strXml.find("><RestrictionCapi ");
    const size_t nCati = strXml.find("<RestrictionCati ");
    const size_t nCoding = strXml.find("<RestrictionCoding ");
    const size_t nManagement = strXml.find("<RestrictionManagement ");
    // The parts follow each other in alphabetical order of their element names.
    EXPECT_TRUE(nCapi < nCati && nCati < nCoding && nCoding < nManagement) << strXml;
    // The closing tag must be the last text, with nothing written after it.
    EXPECT_EQ(strXml.size() - strlen("</Restriction>"), strXml.rfind("</Restriction>"));

    CRestriction read;
    read.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    // The tables read from XML count as defined.
    EXPECT_TRUE(read.GetCati().IsChanged(17));
    // Reading from XML marks the kinds it finds as defined. The source has pauses unmarked, so the
    // mark is taken off here, and the expected management part gets all of its marks set; without
    // both steps the profiles would differ in marks alone.
    read.GetCati().ResetChanged();
    CRestriction expected = filled;
    expected.GetManagement().SetAllChanged();
    EXPECT_TRUE(read == expected);

    // A missing part keeps its values.
    read.LoadFromXml(Parse(u"<Restriction Name=\"Only\" AllowedModuleIds=\"2\"/>").get());
    EXPECT_EQ("Only", U8(read.GetName()));
    EXPECT_EQ((std::set<LONG>{2}), read.GetAllowedModules());
    EXPECT_TRUE(read.GetCoding().GetSupervisorByDefault());
    EXPECT_EQ(0, g_nAsserts);

    // A profile that changed in one part carries that part whole in its difference.
    CRestriction changed = filled;
    changed.GetCapiRights().SetAllowChangeSettings(true);
    // The difference is taken against the unchanged profile, so a part that is equal on both
    // sides, such as the interviewer part, must not appear.
    const std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&changed, &filled));
    EXPECT_NE(std::string::npos, strDelta.find("<RestrictionCapi AllowChangeSettings=\"true\"")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("RestrictionCati")) << strDelta;
}

TEST_F(RestrictionTest, ProfilesInTheirRegistryAndObjectNames)
{
    auto pRestriction = std::make_shared<CRestriction>(FilledRestriction());
    ASSERT_TRUE(CRestriction::Add(pRestriction, true));
    auto pDeleted = std::make_shared<CRestriction>();
    pDeleted->SetId(13);
    pDeleted->SetName(u"Old");
    // A deleted profile stays in the registry but yields no name, as the lookup for 13 shows.
    pDeleted->SetDeleted(true);
    ASSERT_TRUE(CRestriction::Add(pDeleted, true));
    EXPECT_EQ(pRestriction, CRestriction::GetObject(12));
    EXPECT_TRUE(CRestriction::GetObject(12)->IsModuleAllowed(4));

    // The old text must be overwritten even when no name is found; otherwise a caller would show
    // the name of the object before.
    CString strName = u"stale";
    CRestriction::GetObjectName(strName, 4, 12);
    EXPECT_EQ("Team leads", U8(strName));
    CRestriction::GetObjectName(strName, 4, 13);
    EXPECT_EQ("", U8(strName));
    // A kind this build does not hold yet has no names.
    CRestriction::GetObjectName(strName, 0, 12);
    EXPECT_EQ("", U8(strName));
    // Checked before the loop, so the five assertions counted after it belong to the loop's kinds
    // and not to the quiet kind 0.
    EXPECT_EQ(0, g_nAsserts);
    for (SHORT nType : {100, 110, 24, 40, 55}) {
        strName = u"stale";
        CRestriction::GetObjectName(strName, nType, 12);
        EXPECT_EQ("", U8(strName)) << nType;
    }
    // One assertion for each of the five kinds tried, and in each case the name is emptied as
    // well.
    EXPECT_EQ(AssertsInDebug(5), g_nAsserts);

    // A second profile may not take a name in use.
    CRestriction clash;
    clash.SetId(14);
    clash.SetName(u"Team leads");
    int nError = 0;
    // True means that a conflict was found, not that the profile is valid; the error code then
    // tells which one.
    EXPECT_TRUE(pRestriction->ValidateAgainst(clash, nError));
    EXPECT_EQ(601, nError);

    // An incoming version is completed from the stored one.
    CRestriction incoming;
    // This entry denies option 1 for kind 7 but carries no change mark, so it counts as undefined
    // and gives way to the stored entry, which allows it. Kind 2 is missing here altogether and is
    // taken over too.
    incoming.GetManagement().SetOptionSettings(1, 7, false, false, Ids({}));
    incoming.FillUndefinedManagementFrom(*pRestriction, 0);
    EXPECT_TRUE(incoming.GetManagement().IsAllowed(1, 7));
    EXPECT_TRUE(incoming.GetManagement().GetAllowNew(2));
}
