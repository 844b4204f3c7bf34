// Contact time zones on both backends: unused contacts take the zone their time-zone field names, else the
// zone of their current number's longest matching prefix, else the list's default; zones set for a set of
// contacts with or without the field; the zones in use.
#include <gtest/gtest.h>

#include "model/settings/timezonematchingset.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/timetools.h"

namespace {

// Each test writes contacts straight into the list's table with SQL, runs a zone method of the
// list database and reads the stored columns back. SetUp gives the list two prefix sets and Paris
// as its default, so the zone a contact ends with tells which rule chose it: Berlin, Tokyo and
// Lima come from a prefix, Paris from the field or the default, and London would mean that the
// wrong set had won.
class ListTimeZonesTest : public CListDbTest {
protected:
    // 0 ExtId, 1 Phone, 2 Mobile, 3 Other (additional phones), 4 Zone (time-zone field).
    std::vector<CContactListField> Fields() const override
    {
        CContactListField other = Field("Other", 10, 20);
        // Contact 6 in the first test reaches this field with TevDerivation 2, while derivation 3
        // finds no phone field at all.
        other.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 1);  // the second additional number
        return {Field("ExtId", 4, 0, 1), Field("Phone", 10, 20, 2), Field("Mobile", 10, 20, 5), other, Field("Zone", 10, 40, 6)};
    }
    void SetUp() override
    {
        CListDbTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would run on a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped()) return;
        // Two sets: the later one named wins for the prefix both have.
        auto pFirst = std::make_shared<CTimezoneMatchingSet>();
        pFirst->SetId(3);
        pFirst->SetName(U("First"));
        pFirst->AddRule(U("4"), m_nBerlin);
        pFirst->AddRule(U("45"), m_nLondon);
        auto pSecond = std::make_shared<CTimezoneMatchingSet>();
        pSecond->SetId(4);
        pSecond->SetName(U("Second"));
        pSecond->AddRule(U("45"), m_nTokyo);
        pSecond->AddRule(CString(), m_nLima);
        ASSERT_TRUE(CTimezoneMatchingSet::Add(pFirst, true));
        ASSERT_TRUE(CTimezoneMatchingSet::Add(pSecond, true));
        // For the number 456 both sets offer 45, and Tokyo from set 4 must beat London from set 3;
        // 467 has 4 as its longest match and gets Berlin. No set with the ID 99 is added, and the
        // other two must work all the same.
        m_pList->SetTimezoneMatchingSetIds({3, 4, 99});
        m_pList->SetDefaultTimezone(m_nParis);
    }
    void TearDown() override
    {
        // The sets are registered through static functions and not held by the fixture, so they
        // are erased here before the next SetUp adds 3 and 4 again.
        CTimezoneMatchingSet::EraseAll();
        CListDbTest::TearDown();
    }
    // Both strings go into the statement as they stand, so the caller quotes column names and text
    // values and keeps the two lists in the same order.
    void Contact(int nId, const char* pszColumns, const char* pszValues)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",") + U(pszColumns) + U(") VALUES (") + Num(nId) + u"," + U(pszValues) + u")");
    }
    // NULL comes back as -1, so an expected -1 means that the contact has no zone.
    int Zone(int nId)
    {
        const CDbValue v = Column(nId, "TevTimeZoneId");
        return v.IsNull() ? -1 : static_cast<int>(v.AsInt64());
    }

    const int m_nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin"), m_nLondon = CTimeTools::FindTimeZone(u"Europe/London"),
              m_nTokyo = CTimeTools::FindTimeZone(u"Asia/Tokyo"), m_nLima = CTimeTools::FindTimeZone(u"America/Lima"),
              m_nParis = CTimeTools::FindTimeZone(u"Europe/Paris");
};

TEST_P(ListTimeZonesTest, UnusedContactsTakeFieldThenPrefixThenDefault)
{
    CTestListDB& db = Open();
    Contact(1, "\"Zone\",\"Phone\"", "'Europe/Paris','456'");
    Contact(2, "\"Zone\",\"Phone\"", "'Nowhere/Else','456'");  // an unknown name: the prefix decides
    Contact(3, "\"Phone\"", "'467'");
    Contact(4, "\"Phone\"", "'4-56'");                          // the dash ends the comparison
    Contact(5, "\"Phone\"", "'+456'");                          // no leading digit: the empty prefix's rule
    Contact(6, "\"Phone\",\"Other\",\"TevDerivation\"", "'467','456',2");
    Contact(7, "\"Phone\",\"TevDerivation\",\"TevTimeZoneId\"", "'456',3,5");  // no such phone field: the default
    Contact(8, "\"Phone\",\"TevMode\"", "'456',1");                             // used: kept
    // Mode 0 counts as unused just like a mode that was not set, and the zone 7 already stored is
    // replaced: 456 gives Tokyo.
    Contact(9, "\"Phone\",\"TevMode\",\"TevTimeZoneId\"", "'456',0,7");
    ASSERT_TRUE(db.UpdateTimeZoneForUnusedContacts());
    const std::vector<int> expected{m_nParis, m_nTokyo, m_nBerlin, m_nBerlin, m_nLima, m_nTokyo, m_nParis, -1, m_nTokyo};
    for (int nId = 1; nId <= 9; ++nId) EXPECT_EQ(expected[static_cast<size_t>(nId - 1)], Zone(nId)) << nId;

    // A second run changes nothing; a default below 1 is written as no zone.
    ASSERT_TRUE(db.UpdateTimeZoneForUnusedContacts());
    for (int nId = 1; nId <= 9; ++nId) EXPECT_EQ(expected[static_cast<size_t>(nId - 1)], Zone(nId)) << nId;
    m_pList->SetTimezoneMatchingSetIds({});
    m_pList->SetDefaultTimezone(0);
    ASSERT_TRUE(db.UpdateTimeZoneForUnusedContacts());
    // With no sets and no default only the field is left: contact 1 names Europe/Paris and keeps
    // it, while contact 2 with its unknown name loses Tokyo.
    EXPECT_EQ(m_nParis, Zone(1));
    EXPECT_EQ(-1, Zone(2));

    // The 42 must be gone afterwards, since the call replaces the vector's content. The contacts
    // without a zone show up as a single -1, and the result is sorted because its order is not
    // part of the check.
    std::vector<int> zones{42};
    ASSERT_TRUE(db.GetTimeZones(zones));
    std::sort(zones.begin(), zones.end());
    EXPECT_EQ((std::vector<int>{-1, m_nParis}), zones);
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListTimeZonesTest, ListWithoutZoneFieldOrPhoneField)
{
    m_pList->SetFields({Field("ExtId", 4, 0, 1), Field("Phone", 10, 20, 2)}, false);
    CTestListDB& db = Open();
    Contact(1, "\"Phone\"", "'4567'");
    ASSERT_TRUE(db.UpdateTimeZoneForUnusedContacts());
    EXPECT_EQ(m_nTokyo, Zone(1));

    m_pList->SetFields({Field("ExtId", 4, 0, 1), Field("Name", 10, 20)}, false);
    CTestListDB& bare = Open();
    Contact(1, "\"Name\"", "'x'");
    ASSERT_TRUE(bare.UpdateTimeZoneForUnusedContacts());
    // The list's default is still Paris from SetUp, but with neither a zone field nor a phone
    // field it is not written.
    EXPECT_EQ(-1, Zone(1));
}

TEST_P(ListTimeZonesTest, ZoneSetForContactsWithOrWithoutTheField)
{
    CTestListDB& db = Open();
    for (int nId = 1; nId <= 3; ++nId) Contact(nId, "\"Phone\",\"Zone\"", "'1','Asia/Tokyo'");
    // With false as the last argument the zone's name also goes into the Zone field; with true, as
    // for contact 3 below, only TevTimeZoneId changes and the field keeps its old text.
    ASSERT_TRUE(db.UpdateContactsSetTimeZone({1, 2}, m_nLima, false));
    EXPECT_EQ(m_nLima, Zone(1));
    EXPECT_EQ(U("America/Lima"), ColumnText(2, "Zone"));
    EXPECT_EQ(U("Asia/Tokyo"), ColumnText(3, "Zone"));
    ASSERT_TRUE(db.UpdateContactsSetTimeZone({3}, m_nBerlin, true));
    EXPECT_EQ(m_nBerlin, Zone(3));
    EXPECT_EQ(U("Asia/Tokyo"), ColumnText(3, "Zone"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListTimeZonesTest, EncryptedZoneFieldTakesTheZoneEncrypted)
{
    // This zone field has type 4 instead of the text type 10 used in Fields, so it takes the
    // zone's number and not its name, as the comparison with m_nTokyo shows.
    CContactListField zone = Field("Zone", 4, 0, 6);
    zone.SetEncrypted(true);
    ASSERT_TRUE(zone.GenerateEncryptionKey());
    m_pList->SetFields({Field("ExtId", 4, 0, 1), Field("Phone", 10, 20, 2), zone}, false);
    CTestListDB& db = Open();
    Contact(1, "\"Phone\"", "'1'");
    ASSERT_TRUE(db.UpdateContactsSetTimeZone({1}, m_nTokyo, false));
    auto pKey = CContactListDB::OpenFieldKey(zone);
    ASSERT_TRUE(pKey);
    EXPECT_EQ(m_nTokyo, CContactListDB::DecryptFieldValue(*pKey, _variant_t(Column(1, "Zone").AsBlob()), 4).lVal);

    // Without its key nothing is written.
    CContactListField keyless = zone;
    keyless.SetEncryptionKeyData({});
    m_pList->SetFields({Field("ExtId", 4, 0, 1), Field("Phone", 10, 20, 2), keyless}, false);
    CTestListDB& other = Open();
    Contact(1, "\"Phone\"", "'1'");
    // The refusal covers the whole update: TevTimeZoneId stays NULL too, although that column is
    // not the encrypted one.
    EXPECT_FALSE(other.UpdateContactsSetTimeZone({1}, m_nLima, false));
    EXPECT_EQ(-1, Zone(1));
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::UpdateContactsSetTimeZone failed - encryption key for field 'Zone' is not valid"));
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListTimeZonesTest);
