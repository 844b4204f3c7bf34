/*
 * Checks the dialling properties of a task: the default method, its conversion to and from three
 * older flags, the property list and equality. The default method depends on two inputs, whether
 * the general settings are loaded and whether telephony is used, and the fixture's Set controls
 * both. Those inputs are static, so Set has to run before an object is constructed and TearDown
 * puts them back. The tests then compare the method numbers 0 to 4, or send an object through its
 * text form and compare the copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/callresults/diallingproperties.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "tevcmn/propertylist.h"

namespace {

// Has to be the setting that IsVocatraUsed reads, because the fixture saves the old value through
// that getter and restores it through this number.
constexpr int c_nVocatraUsedSetting = 85;

// The dialling defaults read the general settings; only "not loaded yet" needs a stand-in, since the
// loaded flag is never cleared once set.
class DiallingProperties : public testing::Test {
protected:
    void SetUp() override
    {
        CGeneralSettingBase::SetLoaded();
        m_bOldVocatraUsed = CSettings::IsVocatraUsed();
    }
    void TearDown() override
    {
        CDiallingProperties::SetSettingsSource({});
        CSettings::SetBool(c_nVocatraUsedSetting, m_bOldVocatraUsed);
    }
    static void Set(bool bLoaded, bool bTelephony)
    {
        // A source without a function uses the real flag, which SetUp has set; only the "not
        // loaded" case needs a function of its own.
        CDiallingProperties::CSettingsSource source;
        if (!bLoaded)
            source.pfnAreSettingsLoaded = [] { return false; };
        CDiallingProperties::SetSettingsSource(source);
        CSettings::SetBool(c_nVocatraUsedSetting, bTelephony);
    }

    bool m_bOldVocatraUsed = false;
};

TEST_F(DiallingProperties, DefaultMethodFollowsTheSettings)
{
    const struct {
        bool bLoaded, bTelephony;
        LONG nNew, nReset;  // a new set's method; after SetDefaultDialingMethod
    } s_cases[] = {
        {true, true, 3, 3},
        {true, false, 1, 1},
        {false, true, 1, 3},  // before the settings are loaded; the reset does not ask
        {false, false, 1, 1},
    };
    for (const auto& c : s_cases) {
        Set(c.bLoaded, c.bTelephony);
        EXPECT_EQ(c.bTelephony, CSettings::IsVocatraUsed());
        // The constructor reads the settings once, so Set must come first.
        CDiallingProperties props;
        EXPECT_EQ(c.nNew, props.GetDialingMethod()) << c.bLoaded << c.bTelephony;
        // Predictive is none of the expected results, so the reset cannot pass by leaving the
        // method as it was.
        props.SetDialingMethod(DIALING_PREDICTIVE);
        props.SetDefaultDialingMethod();
        EXPECT_EQ(c.nReset, props.GetDialingMethod()) << c.bLoaded << c.bTelephony;
    }
    // A change of the setting is seen by the next set made.
    Set(true, false);
    EXPECT_EQ(DIALING_MANUAL, CDiallingProperties().GetDialingMethod());
    CSettings::SetBool(c_nVocatraUsedSetting, true);
    EXPECT_EQ(DIALING_PROGRESSIVE, CDiallingProperties().GetDialingMethod());
}

TEST_F(DiallingProperties, MethodFromTheLegacyFlagsAndBack)
{
    // The manual flag alone decides when telephony is off or the use flag is false: 0 with it, 1
    // without. Otherwise manual and predictive combine: predictive alone gives 4, manual alone 2,
    // and both or neither 3.
    const struct {
        bool bTelephony, bManual, bUse, bPredictive;
        LONG nMethod;
    } s_cases[] = {
        {true, false, true, true, 4},   {true, true, true, true, 3},   {true, true, true, false, 2},
        {true, false, true, false, 3},  {true, true, false, false, 0}, {true, false, false, true, 1},
        {false, false, true, true, 1},  {false, true, true, true, 0},  {false, true, false, false, 0},
    };
    for (const auto& c : s_cases) {
        Set(true, c.bTelephony);
        CDiallingProperties props;
        props.SetDialingMethodFromFlags(c.bManual, c.bUse, c.bPredictive);
        EXPECT_EQ(c.nMethod, props.GetDialingMethod()) << c.bTelephony << c.bManual << c.bUse << c.bPredictive;
    }

    // Stored as flags and read back: unchanged with the telephony server, folded onto 0 and 1 without.
    const LONG s_arrWithout[] = {0, 1, 0, 1, 1};
    for (LONG nMethod = 0; nMethod <= 4; ++nMethod) {
        for (bool bTelephony : {true, false}) {
            Set(true, bTelephony);
            CDiallingProperties props;
            props.SetDialingMethod(nMethod);
            CDiallingProperties read;
            read.SetDialingMethodFromFlags(props.IsManualSelection(), props.UsesTelephony(), props.IsPredictive());
            // Without the server only the manual flag counts. Method 2 has it and becomes 0; 3 and
            // 4 do not and become 1.
            EXPECT_EQ(bTelephony ? nMethod : s_arrWithout[nMethod], read.GetDialingMethod()) << nMethod;
        }
    }
    EXPECT_EQ("predictive", CDiallingProperties::GetDialingMethodLogName(4).ToUtf8());
    EXPECT_EQ("manual with preview", CDiallingProperties::GetDialingMethodLogName(0).ToUtf8());
    // Numbers outside 0 to 4 get a name of their own instead of failing.
    EXPECT_EQ("unknown", CDiallingProperties::GetDialingMethodLogName(5).ToUtf8());
    EXPECT_EQ("Progressive dialing", CDiallingProperties::GetDialingMethodName(3).ToUtf8());
}

TEST_F(DiallingProperties, PropertyListCarriesAllFields)
{
    CDiallingProperties props;
    EXPECT_EQ(CString(u"DM=1"), props.ToPropertyListString().Left(4));
    CPropertyList list(props.ToPropertyListString());
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::string strNames;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) strNames += arrNames[i].ToUtf8() + " ";
    // The names are compared as one string, so a key that is added, lost or moved fails here.
    EXPECT_EQ("DM BM MVC AFN ARN ACN MSC NC NCL ACL OWT DAM DF TE GB NM NI AMM NAT RI SRI IRI ", strNames);

    props.SetDialingMethod(DIALING_PREVIEW);
    props.SetBrief(true);
    props.SetMaxVisibleCalls(3);
    props.SetAllowFindNumber(false);
    props.SetAllowRefuseNumber(true);
    props.SetAllowChangeNumber(true);
    props.SetMaxSimultaneousCalls(0);
    props.SetNuisanceCeiling(8);
    props.SetMaxNuisanceCallLevel(0.025);
    props.SetMaxAbandonedCallLevel(0.125);
    props.SetOptimalWrapUpTime(11);
    props.SetDetectAnsweringMachine(false);
    props.SetFaxDetection(false);
    props.SetTriggersEnabled(false);
    props.SetGroupBased(true);
    // The message contains the list's own separators, a semicolon, an equals sign and quotes,
    // which must come back as text and not split the entry.
    props.SetNuisanceMessage(u"We are sorry; please hold = \"now\"");
    props.SetNuisanceMessageInterruptable(true);
    props.SetAnsweringMachineMessage(u"Call us back");
    props.SetNoAnswerTime(25);
    props.SetRecordWholeInterview(true);
    props.SetRecordWholeInterviewInStereo(true);
    props.SetAllowInterruptRecording(true);
    CDiallingProperties read;
    read.FromPropertyListString(props.ToPropertyListString());
    EXPECT_TRUE(read.IsEqual(&props)) << props.ToPropertyListString().ToUtf8();

    // Missing keys keep their fields.
    CDiallingProperties partial;
    partial.FromPropertyListString(u"MVC=7");
    EXPECT_EQ(7, partial.GetMaxVisibleCalls());
    // 30 is the value of a new object; the text names only MVC, so it must not be reset to 0.
    EXPECT_EQ(30, partial.GetNoAnswerTime());
}

TEST_F(DiallingProperties, FaxDetectionCountsForEqualityButHasNoXml)
{
    CDiallingProperties a, b;
    b.SetFaxDetection(false);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsPredictiveEqual(b));
    // The flag is on by default, so a and b differ, yet their XML is the same. The property list
    // does carry it, as the round trip in the test before shows.
    EXPECT_EQ(CXmlSerializable::ObjectToXml(&a), CXmlSerializable::ObjectToXml(&b));

    CDiallingProperties nan;
    nan.SetMaxAbandonedCallLevel(std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal even to itself, so an object compared with itself must fail at least one of
    // the two comparisons.
    EXPECT_FALSE(nan.IsEqual(&nan) && nan.IsPredictiveEqual(nan));
}

}  // namespace
