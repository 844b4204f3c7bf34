// The XML form of a rights table: the child "RestrictionObjectSettings" of a rights part, written in full
// or for selected kinds, and read into a table that keeps the kinds the XML does not list.
#include <gtest/gtest.h>

#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::CTableOwner;
using rightstest::Ids;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

// Compares the XML of a rights table with exact text and reads such text back into tables. Fill
// builds the table that the two constants describe, so they must change together, down to
// attribute order and spacing. Writing goes through ObjectToXml, or ObjectListToXml with a filter,
// and Load parses text and hands it to the owner. Changed marks are not written, but reading sets
// them on kinds that carry an options element, and this shapes most comparisons after a load.
const char* const kKindTwo =
    "<RestrictionObjectSetting AllowDelete=\"false\" AllowEditDefault=\"false\" AllowNew=\"true\" "
    "AllowViewDefault=\"true\" QelObjectType=\"2\"><RestrictionOptionSettings>"
    "<RestrictionOptionSetting Allowed=\"true\" AllowedWithOwnRestriction=\"false\" RestrictionOption=\"1\">"
    "<ObjectExceptions Ids=\"5,7,12,\" /></RestrictionOptionSetting>"
    "<RestrictionOptionSetting Allowed=\"false\" AllowedWithOwnRestriction=\"true\" RestrictionOption=\"3\">"
    "<ObjectExceptions Ids=\"\" /></RestrictionOptionSetting>"
    "</RestrictionOptionSettings></RestrictionObjectSetting>";
// A kind without any option still gets its empty options element. That matters on reading, where
// the presence of the element decides whether the kind is marked changed.
const char* const kKindSeventeen =
    "<RestrictionObjectSetting AllowDelete=\"false\" AllowEditDefault=\"false\" AllowNew=\"false\" "
    "AllowViewDefault=\"false\" QelObjectType=\"17\"><RestrictionOptionSettings></RestrictionOptionSettings>"
    "</RestrictionObjectSetting>";

void Fill(CTableOwner& owner)
{
    // The options are set as 3 then 1 and the Ids as 12, 5, 7, while the expected text has both
    // ascending. SetChanged with false only creates the entry of kind 17 and leaves it unmarked.
    owner.SetObjectSettings(2, true, false, true, false);
    owner.SetOptionSettings(3, 2, true, false, Ids({}));
    owner.SetOptionSettings(1, 2, false, true, Ids({12, 5, 7}));
    owner.SetChanged(17, false);
}

void Load(CTableOwner& owner, const std::string& strXml)
{
    // The variable owns the parsed tree and keeps it alive while LoadFromXml works on the raw
    // pointer.
    auto pNode = Parse(CString::FromUtf8(strXml));
    owner.LoadFromXml(pNode.get());
}

class RightsTableXmlTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(RightsTableXmlTest, WrittenInTypeAndOptionOrderWithTheirExceptions)
{
    CTableOwner owner;
    Fill(owner);
    EXPECT_EQ(std::string("<Owner><RestrictionObjectSettings>") + kKindTwo + kKindSeventeen +
                  "</RestrictionObjectSettings></Owner>",
              U8(CXmlSerializable::ObjectToXml(&owner)));
    // The changed marks are not written.
    owner.SetAllChanged();
    EXPECT_EQ(std::string("<Owner><RestrictionObjectSettings>") + kKindTwo + kKindSeventeen +
                  "</RestrictionObjectSettings></Owner>",
              U8(CXmlSerializable::ObjectToXml(&owner)));

    // A table without kinds still writes its wrapping element.
    CTableOwner empty;
    EXPECT_EQ("<Owner><RestrictionObjectSettings></RestrictionObjectSettings></Owner>",
              U8(CXmlSerializable::ObjectToXml(&empty)));
}

TEST_F(RightsTableXmlTest, SelectedKindsAreWrittenFromTheLastSelectedOn)
{
    CTableOwner owner;
    Fill(owner);
    // Selected kinds come out in the reverse of the filter's order: 17,5,2 gives 2 and then 17,
    // and 2,17 gives 17 and then 2. Kind 5 has no entry and is left out silently.
    auto pFilter = Parse(u"<Owner><RestrictionObjectSettings Ids=\"17,5,2\"/></Owner>");
    XmlObjectList list{&owner};
    EXPECT_EQ(std::string("<Owner><RestrictionObjectSettings>") + kKindTwo + kKindSeventeen +
                  "</RestrictionObjectSettings></Owner>",
              U8(CXmlSerializable::ObjectListToXml(list, pFilter.get())));
    pFilter = Parse(u"<Owner><RestrictionObjectSettings Ids=\"2,17\"/></Owner>");
    EXPECT_EQ(std::string("<Owner><RestrictionObjectSettings>") + kKindSeventeen + kKindTwo +
                  "</RestrictionObjectSettings></Owner>",
              U8(CXmlSerializable::ObjectListToXml(list, pFilter.get())));
}

TEST_F(RightsTableXmlTest, ReadBackEqualsTheWrittenTableMarkedChanged)
{
    CTableOwner owner;
    Fill(owner);
    CTableOwner read;
    Load(read, U8(CXmlSerializable::ObjectToXml(&owner)));
    // The tables differ only in their marks: Fill leaves its kinds unmarked, while reading marked
    // both. Marking the source as well makes them equal.
    EXPECT_FALSE(read == owner);
    owner.SetAllChanged();
    EXPECT_TRUE(read == owner);
    // Option 1 is allowed with exceptions 5, 7 and 12, so 6 is granted and 7 is refused.
    EXPECT_TRUE(read.HasObjectRight(1, 2, 6));
    EXPECT_FALSE(read.HasObjectRight(1, 2, 7));

    // An empty table in XML changes nothing.
    Load(read, "<Owner><RestrictionObjectSettings></RestrictionObjectSettings></Owner>");
    EXPECT_TRUE(read == owner);
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(RightsTableXmlTest, ReadingReplacesListedKindsAndKeepsTheOthers)
{
    CTableOwner owner;
    // Kind 17 is not in the XML and must survive. Kind 2 is listed, so its exception 4, its own
    // restriction and its option 9 must not.
    owner.SetOptionSettings(1, 17, true, true, Ids({}));
    owner.SetOptionSettings(1, 2, true, true, Ids({4}));
    owner.SetOptionSettings(9, 2, true, true, Ids({}));
    Load(owner,
         "<Owner><RestrictionObjectSettings><RestrictionObjectSetting QelObjectType=\"2\" AllowNew=\"true\">"
         "<RestrictionOptionSettings><RestrictionOptionSetting RestrictionOption=\"1\" Allowed=\"true\">"
         "<ObjectExceptions Ids=\"\"/></RestrictionOptionSetting></RestrictionOptionSettings>"
         "</RestrictionObjectSetting>"
         // Without options: defined by nothing; without a type: kept under -1.
         "<RestrictionObjectSetting QelObjectType=\"5\" AllowDelete=\"true\"/>"
         "<RestrictionObjectSetting AllowNew=\"true\"><RestrictionOptionSettings/></RestrictionObjectSetting>"
         "</RestrictionObjectSettings></Owner>");
    EXPECT_TRUE(owner.IsAllowed(1, 17));
    EXPECT_TRUE(owner.IsChanged(2));
    EXPECT_TRUE(owner.GetAllowNew(2));
    EXPECT_FALSE(owner.GetAllowDelete(2));
    EXPECT_FALSE(owner.IsAllowed(9, 2));
    // Object 4 used to be an exception and was refused. The new option is allowed with an empty
    // list, so 4 is now granted.
    EXPECT_TRUE(owner.HasObjectRight(1, 2, 4));
    // The XML does not give this flag. It falls back to false instead of keeping the earlier true,
    // because a listed kind is rebuilt from nothing.
    EXPECT_FALSE(owner.IsAllowedWithOwnRestriction(1, 2));
    EXPECT_TRUE(owner.GetAllowDelete(5));
    // Kind 5 took its delete flag but stays unmarked because it has no options element. The entry
    // under -1 has an empty one and is marked, so the presence of the element counts and not its
    // content.
    EXPECT_FALSE(owner.IsChanged(5));
    const auto* pUntyped = owner.FindObjectSettings(-1);
    ASSERT_NE(nullptr, pUntyped);
    EXPECT_TRUE(pUntyped->m_bAllowNew);
    EXPECT_TRUE(pUntyped->m_bChanged);
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(RightsTableXmlTest, ExceptionsComeFromTheOneAttributeAlone)
{
    // The Ids are taken only if the element has exactly one attribute, whatever its name. With two
    // attributes neither is used, and the comma at the end of a list adds no Id.
    struct {
        const char* pszExceptions;
        std::vector<LONG> arrIds;
    } const cases[] = {
        {"<ObjectExceptions Ids=\"3,9,\"/>", {3, 9}},
        {"<ObjectExceptions Other=\"4\"/>", {4}},
        {"<ObjectExceptions/>", {}},
        {"<ObjectExceptions Ids=\"3\" More=\"5\"/>", {}},
        {"<ObjectExceptions Ids=\"\"/>", {}},
    };
    for (const auto& c : cases) {
        CTableOwner owner;
        // The 77 is there to be replaced. If it were still found after the load, old exceptions
        // would be leaking into the new entry.
        owner.SetOptionSettings(1, 2, false, false, Ids({77}));
        Load(owner, std::string("<Owner><RestrictionObjectSettings><RestrictionObjectSetting QelObjectType=\"2\">"
                                "<RestrictionOptionSettings><RestrictionOptionSetting RestrictionOption=\"1\">") +
                        c.pszExceptions +
                        "</RestrictionOptionSetting></RestrictionOptionSettings></RestrictionObjectSetting>"
                        "</RestrictionObjectSettings></Owner>");
        CList<LONG, LONG> ids;
        owner.GetObjectExceptions(1, 2, ids);
        EXPECT_EQ(c.arrIds, rightstest::ToVector(ids)) << c.pszExceptions;
    }
}

TEST_F(RightsTableXmlTest, AnElementOfAnotherNameLoadsNothing)
{
    CTableOwner owner;
    Load(owner, "<Owner><RestrictionObjectSettings><Something QelObjectType=\"2\" AllowNew=\"true\"/>"
                "</RestrictionObjectSettings></Owner>");
    // The attributes of the foreign element are ignored, so kind 2 gets no entry. An entry under
    // -1 with the new flag off still appears, and the load raises one assert in debug.
    EXPECT_EQ(nullptr, owner.FindObjectSettings(2));
    const auto* pUntyped = owner.FindObjectSettings(-1);
    ASSERT_NE(nullptr, pUntyped);
    EXPECT_FALSE(pUntyped->m_bAllowNew);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}
