/*
 * Checks what callers rely on in a CModule: its starting state, which ids count as system modules,
 * what equality and copying take in, and how it survives its two text forms. Each test builds its
 * own modules, so the order of tests does not matter. The last test goes through the registry,
 * which is shared by the process, and takes its entry out again at the end.
 */
#include <gtest/gtest.h>

#include "model/rights/module.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "xmltestutil.h"

using xmltest::U8;

TEST(Module, NewModuleDefaults)
{
    COleDateTime odtBefore = CTimeTools::GetCurrentTimeUTC();
    CModule module;
    EXPECT_EQ(18, module.GetObjectType());
    EXPECT_EQ(-1, module.GetId());
    EXPECT_FALSE(module.GetAllowMultipleSessions());
    EXPECT_FALSE(module.GetAllowUseAuthenticationTokens());
    EXPECT_FALSE(module.UsesSharedState());
    EXPECT_EQ(nullptr, module.GetState());
    // The clock was read before the module was built, so that reading is a lower bound for the
    // creation date. The two dates must match exactly, not just closely, so they have to stem from
    // one reading of the clock: two readings could differ.
    EXPECT_GE(static_cast<DATE>(module.GetDateCreated()), static_cast<DATE>(odtBefore));
    EXPECT_EQ(static_cast<DATE>(module.GetDateCreated()), static_cast<DATE>(module.GetDateModified()));
}

TEST(Module, SystemModulesAreIdsOneToNinetyNine)
{
    // The edges are tried from both sides: 0 and 100 lie just outside the range, 1 and 99 just
    // inside it. The id -1 is what a new module carries, so an unsaved module does not pass for a
    // system one.
    for (auto [nId, bSystem] : {std::pair{-1, false}, {0, false}, {1, true}, {99, true}, {100, false}}) {
        CModule module;
        module.SetId(nId);
        EXPECT_EQ(bSystem, module.IsSystemModule()) << nId;
    }
}

TEST(Module, EqualityIgnoresDatesAndToken)
{
    CModule base;
    base.SetId(101);
    base.SetName(u"Dialler");
    // One change per row, made on a fresh copy of the base, so a failing row names the property at
    // fault. Lambdas without captures convert to plain function pointers, which lets the table
    // hold them. A new property that should count in equality needs a row here with false.
    struct {
        const char* pszChange;
        void (*pfnChange)(CModule&);
        bool bEqual;
    } const arrCases[] = {
        {"nothing", [](CModule&) {}, true},
        {"DateModified", [](CModule& m) { m.SetDateModified(COleDateTime(2031, 5, 6, 7, 8, 9)); }, true},
        {"token", [](CModule& m) { m.Lock(); }, true},
        {"sessions", [](CModule& m) { m.SetAllowMultipleSessions(true); }, false},
        {"tokens", [](CModule& m) { m.SetAllowUseAuthenticationTokens(true); }, false},
        {"name", [](CModule& m) { m.SetName(u"Other"); }, false},
        {"deleted", [](CModule& m) { m.SetDeleted(true); }, false},
    };
    for (const auto& c : arrCases) {
        CModule other(base);
        c.pfnChange(other);
        // The three ways of comparing must agree. The last one starts from the base and takes a
        // pointer, so it also checks the comparison in the other direction.
        EXPECT_EQ(c.bEqual, other.IsEqualTo(base)) << c.pszChange;
        EXPECT_EQ(c.bEqual, other.Equals(base)) << c.pszChange;
        EXPECT_EQ(c.bEqual, base.IsEqual(&other)) << c.pszChange;
    }
}

TEST(Module, CopySharesTokenAndFlags)
{
    CModule module;
    module.Lock();
    // Both flags are false in a new module, so they are set to true here; a copy that dropped them
    // would otherwise go unnoticed.
    module.SetAllowMultipleSessions(true);
    module.SetAllowUseAuthenticationTokens(true);
    CModule copy(module);
    EXPECT_TRUE(copy.GetAllowMultipleSessions());
    EXPECT_TRUE(copy.GetAllowUseAuthenticationTokens());
    EXPECT_TRUE(copy.HasSameToken(module));
    EXPECT_TRUE(copy.IsVersionOf(module));

    CModule assigned;
    assigned = module;
    EXPECT_TRUE(assigned.GetAllowUseAuthenticationTokens());
    EXPECT_TRUE(assigned.HasSameToken(module));
    // Going through a reference keeps compilers from warning about a plain self-assignment while
    // the operator still gets its own object.
    const CModule& self = assigned;
    assigned = self;  // self-assignment keeps everything
    EXPECT_TRUE(assigned.GetAllowMultipleSessions());
}

TEST(Module, XmlCarriesBothFlagsBeforeTheDates)
{
    CModule module;
    module.SetId(7);
    module.SetName(u"API");
    module.SetAllowMultipleSessions(true);
    std::string strXml = U8(CXmlSerializable::ObjectToXml(&module));
    // Position 0 ties the match to the start of the text. The date values come from the clock, so
    // the test checks the text before them and after them but not the dates themselves.
    EXPECT_EQ(0u, strXml.find("<Module AllowMultipleSessions=\"true\" AllowUseAuthenticationTokens=\"false\" DateCreated="))
        << strXml;
    // The leading quote closes the value of the attribute before Deleted, so nothing else may
    // stand between that attribute and Deleted.
    EXPECT_NE(std::string::npos, strXml.find("\" Deleted=\"false\" Description=\"\" Id=\"7\" Name=\"API\" />")) << strXml;

    // Both flags round-trip through the XML form.
    for (auto [bSessions, bTokens] : {std::pair{true, false}, {false, true}, {true, true}, {false, false}}) {
        module.SetAllowMultipleSessions(bSessions);
        module.SetAllowUseAuthenticationTokens(bTokens);
        CModule loaded;
        // The target starts with the opposite of both expected flags. If loading skipped an
        // attribute, the old value would stay and the check would fail, even in the rows where the
        // expected value equals the default.
        loaded.SetAllowMultipleSessions(!bSessions);
        loaded.SetAllowUseAuthenticationTokens(!bTokens);
        // The parse result is a temporary that lives until the end of this statement, long enough
        // for the load to read from it.
        loaded.LoadFromXml(xmltest::Parse(CXmlSerializable::ObjectToXml(&module)).get());
        EXPECT_EQ(bSessions, loaded.GetAllowMultipleSessions());
        EXPECT_EQ(bTokens, loaded.GetAllowUseAuthenticationTokens());
        EXPECT_TRUE(loaded.IsEqualTo(module));
    }
}

TEST(Module, PropertyListRoundTripKeepsTargetDates)
{
    CModule module;
    module.SetId(120);
    module.SetName(u"CRM link");
    module.SetDescription(u"Sessions from the CRM");
    module.SetDeleted(true);
    module.SetAllowMultipleSessions(true);
    module.SetAllowUseAuthenticationTokens(true);
    CString strText = module.ToPropertyList();

    CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    // The property list uses shorter keys than the XML form, and their order is part of the check.
    // It has no key for a date, which is why the target below can keep its own.
    const char* s_keys[] = {"Id", "Name", "Desc", "Del", "MultiSession", "AuthToken"};
    // Must stop the test on a mismatch, since the loop below reads six names by index.
    ASSERT_EQ(6, arrNames.GetSize());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s_keys[i], U8(arrNames[i]));

    CModule target;
    COleDateTime odtCreated(2020, 2, 3, 4, 5, 6);
    // A fixed date in the past cannot be confused with the current time that a new module gets, so
    // a load that touched the date would show.
    target.SetDateModified(odtCreated);
    target.FromPropertyList(strText);
    // Holds although the modification dates differ, because equality leaves that date out.
    EXPECT_TRUE(target.IsEqualTo(module));
    EXPECT_EQ(static_cast<DATE>(odtCreated), static_cast<DATE>(target.GetDateModified()));

    // Absent keys leave their fields alone.
    target.FromPropertyList(u"");
    // The flag became true in the load before, while a new module has false, so a load that reset
    // absent fields would be caught here.
    EXPECT_TRUE(target.GetAllowUseAuthenticationTokens());
    EXPECT_EQ(120, target.GetId());
}

TEST(Module, RegistryKeepsVersions)
{
    auto pModule = std::make_shared<CModule>();
    pModule->SetId(130);
    pModule->SetName(u"Registry module");
    ASSERT_TRUE(CModule::Add(pModule, false));
    auto pStored = CModule::GetObject(130);
    ASSERT_TRUE(pStored);
    // The stored module is not edited in place: the change is made on a copy, and Replace gets
    // both the version it was made from and the new one. Looking the id up again must then give
    // the new flag.
    auto pEdit = std::make_shared<CModule>(*pStored);
    pEdit->SetAllowUseAuthenticationTokens(true);
    EXPECT_TRUE(CModule::Replace(pStored, pEdit));
    EXPECT_TRUE(CModule::GetObject(130)->GetAllowUseAuthenticationTokens());
    // The registry outlives the test, so the entry is taken out for tests that run later in the
    // same process.
    CModule::Remove(130);
}
