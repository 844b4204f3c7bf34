// Time-zone matching sets with their prefix rules, and call-result templates with the standard template's
// repair, in the configuration database, on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/callresults/callresulttemplate.h"
#include "model/settings/timezonematchingset.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"
#include "tevcmn/timetools.h"

namespace {

using servertest::Num;

class ConfigSetsAndTemplatesTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        ClearKind<CTimezoneMatchingSet>();
        CCallResultTemplate::EraseAll();
        SetStandardCallResultTemplate(std::make_shared<CCallResultTemplate>());
        CConfigTablesTest::TearDown();
    }
    int64_t RuleCount(LONG nSetId)
    {
        return Int(CString(u"SELECT COUNT(*) FROM [TimeZoneMatchingSetsRules] WHERE [TimeZoneMatchingSetId]=") + Num(nSetId));
    }
    int64_t StandardCount() { return Int(CString(u"SELECT COUNT(*) FROM [CallResultsTemplates] WHERE [TemplateId]=-1")); }
};

TEST_P(ConfigSetsAndTemplatesTest, TimezoneSetWithItsRulesRoundTrips)
{
    const LONGLONG nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    const LONGLONG nLondon = CTimeTools::FindTimeZone(u"Europe/London");
    const LONGLONG nParis = CTimeTools::FindTimeZone(u"Europe/Paris");
    ASSERT_GT(nBerlin, 0);
    CTimezoneMatchingSet set;
    set.SetName(CString(u"Europe"));
    set.SetDescription(CString(u"by country code"));
    ASSERT_TRUE(set.AddRule(CString(u"0044"), nLondon));
    ASSERT_TRUE(set.AddRule(CString(u"00"), nBerlin));
    ASSERT_TRUE(set.AddRule(CString(), nParis));
    ASSERT_TRUE(m_pDb->SaveTimezoneMatchingSet(set));
    const LONG nId = set.GetId();
    ASSERT_GT(nId, 0);
    EXPECT_EQ(RuleCount(nId), 3);
    // Written in prefix order: the row for 00 before the row for 0044.
    EXPECT_LT(Int(CString(u"SELECT [TimeZoneMatchingRulesId] FROM [TimeZoneMatchingSetsRules] WHERE [Prefix]='00'")),
              Int(CString(u"SELECT [TimeZoneMatchingRulesId] FROM [TimeZoneMatchingSetsRules] WHERE [Prefix]='0044'")));

    // A stored rule whose time zone is not valid is left out of its set.
    Exec(CString(u"INSERT INTO [TimeZoneMatchingSetsRules] ([TimeZoneMatchingSetId],[Prefix],[TimeZoneId]) VALUES (") + Num(nId) +
         u",'0033',-1)");
    ASSERT_TRUE(m_pDb->GetTimezoneMatchingSetList());
    std::shared_ptr<const CTimezoneMatchingSet> pLoaded = CTimezoneMatchingSet::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Europe"));
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"by country code"));
    EXPECT_EQ(pLoaded->GetDateCreated(), set.GetDateCreated());
    CTimezoneMatchingSetBase::RuleMap rules;
    pLoaded->GetRules(rules);
    const CTimezoneMatchingSetBase::RuleMap expected = {{CString(), nParis}, {CString(u"00"), nBerlin}, {CString(u"0044"), nLondon}};
    EXPECT_EQ(rules, expected);
    EXPECT_EQ(pLoaded->GetPrefixTree().Lookup(u"00441234"), nLondon);

    // The next save rewrites the rules as the set holds them.
    CTimezoneMatchingSet edited(*pLoaded);
    edited.RemoveRule(CString(u"0044"));
    ASSERT_TRUE(m_pDb->SaveTimezoneMatchingSet(edited));
    EXPECT_EQ(RuleCount(nId), 2);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSetsAndTemplatesTest, EmptyTableGetsItsDefaultSet)
{
    ASSERT_TRUE(m_pDb->GetTimezoneMatchingSetList());
    EXPECT_EQ(CTimezoneMatchingSet::GetRegistry().GetCount(), 0);
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [TimeZoneMatchingSets] WHERE [TimeZoneMatchingSetId]=0")), 1);
    ASSERT_NE(CTimezoneMatchingSet::GetDefaultObject(), nullptr);
    EXPECT_EQ(CTimezoneMatchingSet::GetDefaultObject()->GetId(), 0);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSetsAndTemplatesTest, StandardCallResultTemplateIsCompletedOnce)
{
    // An empty table: every built-in result is stored and installed; no template is loaded.
    ASSERT_TRUE(m_pDb->GetCallResultsTemplateList());
    EXPECT_EQ(StandardCount(), 32);
    EXPECT_EQ(CCallResultTemplate::GetRegistry().GetCount(), 0);
    EXPECT_EQ(GetStandardCallResultTemplate()->GetResults().GetSize(), 32);
    CCallResultSettings::Result result;
    ASSERT_TRUE(GetStandardCallResultTemplate()->FindResult(9, 3, result));
    EXPECT_EQ(result.m_strDescription, CString(u"Cati to web (with mail)"));

    // One entry missing, a changed text kept and a result outside the built-in ones left alone.
    Exec(CString(u"DELETE FROM [CallResultsTemplates] WHERE [TemplateId]=-1 AND [Result]=16"));
    Exec(CString(u"UPDATE [CallResultsTemplates] SET [Description]='Got it' WHERE [TemplateId]=-1 AND [Result]=0"));
    Exec(CString(u"INSERT INTO [CallResultsTemplates] ([TemplateId],[Result],[SubResult],[Description]) VALUES (-1,9,7,'Other')"));
    ASSERT_TRUE(m_pDb->GetCallResultsTemplateList());
    EXPECT_EQ(StandardCount(), 33);
    EXPECT_EQ(Text(CString(u"SELECT [Description] FROM [CallResultsTemplates] WHERE [TemplateId]=-1 AND [Result]=16")),
              CString(u"Undefined telco result"));
    EXPECT_EQ(Int(CString(u"SELECT [ShowOnCati] FROM [CallResultsTemplates] WHERE [TemplateId]=-1 AND [Result]=16")), 0);
    ASSERT_TRUE(GetStandardCallResultTemplate()->FindResult(0, 0, result));
    EXPECT_EQ(result.m_strDescription, CString(u"Got it"));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigSetsAndTemplatesTest, CallResultTemplatesRoundTrip)
{
    ASSERT_TRUE(m_pDb->GetCallResultsTemplateList());
    // Only the standard template's rows: the first template gets TemplateId 0.
    CCallResultTemplate first;
    first.SetTemplateId(-5);
    first.SetName(CString(u"Sales' results"));
    CCallResultSettings::ResultArray arrResults;
    arrResults.Add(CCallResultSettings::Result(17, 0, CString(u"Bought 'now'"), true, true));
    arrResults.Add(CCallResultSettings::Result(2, 0, CString(u"Line busy"), false, false));
    first.SetResults(arrResults);
    ASSERT_TRUE(m_pDb->SaveCallResultsTemplate(first));
    EXPECT_EQ(first.GetTemplateId(), 0);

    CCallResultTemplate empty;
    empty.SetTemplateId(-1);
    empty.SetName(CString(u"Empty"));
    ASSERT_TRUE(m_pDb->SaveCallResultsTemplate(empty));
    EXPECT_EQ(empty.GetTemplateId(), 1);

    ASSERT_TRUE(m_pDb->GetCallResultsTemplateList());
    ASSERT_EQ(CCallResultTemplate::GetRegistry().GetCount(), 2);
    std::shared_ptr<const CCallResultTemplate> pFirst = CCallResultTemplate::GetObject(0);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetName(), CString(u"Sales' results"));
    EXPECT_TRUE(pFirst->IsEqual(first)) << pFirst->ToPropertyList().ToUtf8();
    ASSERT_NE(CCallResultTemplate::GetObject(1), nullptr);
    EXPECT_EQ(CCallResultTemplate::GetObject(1)->GetResults().GetSize(), 0);

    // A save that fails part-way (a text no backend can store) keeps the stored rows.
    CCallResultTemplate broken(*pFirst);
    arrResults.Add(CCallResultSettings::Result(18, 0, CString(std::u16string_view(u"a\0b", 3)), true, false));
    broken.SetResults(arrResults);
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveCallResultsTemplate(broken));
    EXPECT_EQ(m_log.Errors().size(), 1u);
    m_log.Clear();
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallResultsTemplates] WHERE [TemplateId]=0")), 3);

    // Saved again it replaces its rows; saved deleted it loses them all, header included.
    CCallResultTemplate again(*pFirst);
    ASSERT_TRUE(m_pDb->SaveCallResultsTemplate(again));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallResultsTemplates] WHERE [TemplateId]=0")), 3);
    again.SetDeleted(true);
    ASSERT_TRUE(m_pDb->SaveCallResultsTemplate(again));
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallResultsTemplates] WHERE [TemplateId]=0")), 0);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

QEL_INSTANTIATE_BACKENDS(ConfigSetsAndTemplatesTest);

}  // namespace
