// Survey synchronisation results: their property-list text (what travels between processes and to
// supervisors) and the message the administration shows for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/stringtable.h"
#include "model/tasks/surveysynchroniseresult.h"
#include "model/tests/modeltestutil.h"
#include "platform/timeutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/timezone.h"
#include "tevcmn/propertylist.h"

namespace {

// Gives every field a value other than its default, so that a field lost on the way shows up. The
// texts hold quotes, a semicolon, brackets, slashes and spaces, which the property list has to
// carry unchanged.
CSurveySynchroniseResult FilledResult()
{
    CSurveySynchroniseResult result;
    result.SetSurveyId(17);
    result.SetResultCode(7);
    result.SetErrorText(u"Table \"Interviews\" is locked; try again");
    result.SetOutputText(u"/var/lib/qel/exports/Sales [2026-03-01 08-00-00].qes");
    result.SetRecordCount(250);
    result.SetRequester(42);
    COleDateTime odtStart;
    odtStart.SetDateTime(2026, 7, 14, 23, 59, 58);
    result.SetStartTime(odtStart);
    result.SetDuration(1234);
    result.SetIntFlag(true);
    result.SetAnoFlag(true);
    return result;
}

}  // namespace

TEST(SurveySynchroniseResult, StartsUnfilledAtTheCurrentUtcTime)
{
    // Local time is not UTC here: the start time must still be UTC, in winter and in summer.
    CScopedTimeZone zone("Europe/Berlin");
    for (WORD wMonth : {1, 7}) {
        // At 23:30 UTC it is already the next day in Berlin, 00:30 in January and 01:30 in July. A
        // start time taken from local time would therefore differ in both months, by one hour or
        // by two.
        CTestClock clock(2026, wMonth, 15, 23, 30, 0);
        CSurveySynchroniseResult result;
        COleDateTime odtExpected;
        odtExpected.SetDateTime(2026, wMonth, 15, 23, 30, 0);
        EXPECT_EQ(odtExpected, result.GetStartTime()) << wMonth;
        EXPECT_EQ(-1, result.GetSurveyId());
        // A result that nobody filled in must not pass for a success: 3 leads to a failure
        // message, 0 to the message of a completed export or import.
        EXPECT_EQ(3, result.GetResultCode());
        EXPECT_TRUE(result.GetErrorText().IsEmpty() && result.GetOutputText().IsEmpty());
        EXPECT_EQ(0, result.GetRecordCount());
        EXPECT_EQ(-1, result.GetRequester());
        EXPECT_EQ(0, result.GetDuration());
        EXPECT_FALSE(result.GetIntFlag() || result.GetAnoFlag());
    }
}

TEST(SurveySynchroniseResult, TextCarriesEveryFieldButTheRequester)
{
    const CSurveySynchroniseResult result = FilledResult();
    const CString strText = result.ToString();
    // The comparison fixes the order of the keys as well as their presence, and shows that the
    // requester has no key.
    EXPECT_EQ((std::vector<std::string>{"SID", "RES", "ERR", "OUT", "NRC", "STT", "TIM", "INT", "ANO"}), modeltest::PropertyKeys(strText));

    CSurveySynchroniseResult read;
    // -3 is neither the default (-1) nor the source's requester (42), so finding it again after
    // reading proves that the field was left alone.
    read.SetRequester(-3);
    ASSERT_TRUE(read.FromString(strText));
    EXPECT_EQ(17, read.GetSurveyId());
    EXPECT_EQ(7, read.GetResultCode());
    EXPECT_EQ(result.GetErrorText(), read.GetErrorText());
    EXPECT_EQ(result.GetOutputText(), read.GetOutputText());
    EXPECT_EQ(250, read.GetRecordCount());
    EXPECT_EQ(result.GetStartTime(), read.GetStartTime());
    EXPECT_EQ(1234, read.GetDuration());
    EXPECT_TRUE(read.GetIntFlag() && read.GetAnoFlag());
    EXPECT_EQ(-3, read.GetRequester());  // kept: it is not in the text
    // Writing the read object again must give the identical text, which also covers any formatting
    // that the getters do not show.
    EXPECT_EQ(strText, read.ToString());

    // Copies take every field, the requester too.
    CSurveySynchroniseResult copy(result);
    EXPECT_EQ(42, copy.GetRequester());
    CSurveySynchroniseResult assigned;
    assigned = result;
    EXPECT_EQ(strText, assigned.ToString());
    EXPECT_EQ(42, assigned.GetRequester());
}

TEST(SurveySynchroniseResult, EmptyTextsAreLeftOut)
{
    CSurveySynchroniseResult result = FilledResult();
    result.SetErrorText(CString());
    result.SetOutputText(CString());
    EXPECT_EQ((std::vector<std::string>{"SID", "RES", "NRC", "STT", "TIM", "INT", "ANO"}), modeltest::PropertyKeys(result.ToString()));
}

TEST(SurveySynchroniseResult, TextWithOnlyTheSurveyReadsAsSuccess)
{
    // Reading starts from a filled object, so the zeros and empty texts below show that absent
    // keys reset their fields. An absent RES becomes 0, although a new object starts at 3. The
    // requester stays 42, since reading does not touch it.
    CSurveySynchroniseResult read = FilledResult();
    CPropertyList list;
    list.SetProperty(u"SID", int32_t{5});
    ASSERT_TRUE(read.FromString(list.GetString()));
    EXPECT_EQ(5, read.GetSurveyId());
    EXPECT_EQ(0, read.GetResultCode());
    EXPECT_TRUE(read.GetErrorText().IsEmpty() && read.GetOutputText().IsEmpty());
    EXPECT_EQ(0, read.GetRecordCount());
    EXPECT_EQ(0, read.GetDuration());
    EXPECT_FALSE(read.GetIntFlag() || read.GetAnoFlag());
    EXPECT_EQ(42, read.GetRequester());
}

TEST(SurveySynchroniseResult, TextWithoutTheSurveyIsRejectedAndChangesNothing)
{
    // The list holds valid keys but no SID. RES, OUT and NRC must not be stored before the text is
    // rejected, which the comparison with the text written beforehand would reveal.
    CPropertyList list;
    list.SetProperty(u"RES", int32_t{0});
    list.SetProperty(u"OUT", CString(u"/tmp/Sales.qes"));
    list.SetProperty(u"NRC", int32_t{12});
    for (const CString& strText : {list.GetString(), CString(), CString(u"garbage without keys")}) {
        CSurveySynchroniseResult read;
        read.SetRequester(-3);
        const CString strBefore = read.ToString();
        EXPECT_FALSE(read.FromString(strText)) << strText.ToUtf8();
        EXPECT_EQ(strBefore, read.ToString());
        EXPECT_EQ(-3, read.GetRequester());
    }
}

TEST(SurveySynchroniseResult, MessageOfEachResultCode)
{
    // Code 0 takes the record count and has one text per direction. Code 4 has a fixed text for
    // both directions. The other codes are formatted with the code and the error text. For 13 and
    // -1 the answer is false and debug builds report once, but the message is still filled in as
    // for a failure.
    const struct {
        int nCode;
        bool bExport;
        UINT nTextId;
        bool bFormattedWithCode;  // else with the record count, or fixed
        bool bAnswer;
        int nAsserts;
    } cases[] = {
        {0, true, IDS_SURVEY_EXPORTED, false, true, 0},
        {0, false, IDS_SURVEY_IMPORTED, false, true, 0},
        {4, true, IDS_SURVEY_SYNCHRONISE_FAILED, false, true, 0},
        {4, false, IDS_SURVEY_SYNCHRONISE_FAILED, false, true, 0},
        {3, true, IDS_SURVEY_EXPORT_FAILED, true, true, 0},
        {12, false, IDS_SURVEY_IMPORT_FAILED, true, true, 0},
        {1, false, IDS_SURVEY_IMPORT_FAILED, true, true, 0},
        {13, true, IDS_SURVEY_EXPORT_FAILED, true, false, 1},
        {-1, false, IDS_SURVEY_IMPORT_FAILED, true, false, 1},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that the count compared below belongs to this row alone.
        CScopedAssertCount asserts;
        CSurveySynchroniseResult result;
        result.SetResultCode(c.nCode);
        result.SetRecordCount(31);
        result.SetErrorText(u"The survey file is damaged");
        CString strExpected;
        if (c.bFormattedWithCode)
            strExpected.Format(LoadStringText(c.nTextId), c.nCode, CString(u"The survey file is damaged"));
        else if (c.nCode == 0)
            strExpected.Format(LoadStringText(c.nTextId), LONG{31});
        else
            strExpected = LoadStringText(c.nTextId);
        // An absent string resource would leave both the expected and the actual text empty, and
        // the comparison below would pass for nothing.
        ASSERT_FALSE(strExpected.IsEmpty());
        // The old content shows that the message replaces the text, also in the rows where the
        // answer is false.
        CString strText = u"old";
        EXPECT_EQ(c.bAnswer, result.GetMessageText(strText, c.bExport)) << c.nCode;
        EXPECT_EQ(strExpected, strText) << c.nCode << " " << c.bExport;
        EXPECT_EQ(AssertsInDebug(c.nAsserts), g_nAsserts.load()) << c.nCode;
    }
    // The texts name what they were formatted with.
    CSurveySynchroniseResult result;
    // The table formats its expected texts from the same string resources, so a resource without a
    // placeholder would go unnoticed there. Looking for the 31 itself closes that gap.
    result.SetResultCode(0);
    result.SetRecordCount(31);
    CString strText;
    result.GetMessageText(strText, true);
    EXPECT_NE(-1, strText.Find(u"31"));
}
