// The alarm texts of inbound numbers and e-mail boxes, and the per-result text of callback options: what is
// read from a stored text and what is written back.
#include <gtest/gtest.h>

#include "model/contacts/callbackoptions.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundnumber.h"

namespace {

TEST(EntryPointAlarms, TextsReadAndWrittenInTheirOrder)
{
    struct {
        const char16_t* pszStored;
        const char16_t* pszWritten;
    } const cases[] = {
        {u"", u""},
        {u"413:7;402:30;", u"402:30;413:0;"},         // the fixed order; a flag alarm is written with 0
        {u"402:30;999:1;401:x;403;404:1:2;", u"402:30;"},  // unknown codes and malformed entries are left out
        {u"410:60;401:5;401:6;", u"401:6;410:60;"},   // the last entry of a code counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.pszStored).ToUtf8());
        CInboundNumber number;
        number.GetAlarms().Set(CInboundNumber::ALARM_403, true, 9);
        number.GetAlarms().SetAlarmsFromString(CString(c.pszStored));
        EXPECT_EQ(number.GetAlarms().GetAlarmsString(), CString(c.pszWritten));
    }
    // An alarm switched off by the text keeps its threshold for when it is switched on again.
    CInboundNumber number;
    number.GetAlarms().Set(CInboundNumber::ALARM_401, true, 20);
    number.GetAlarms().SetAlarmsFromString(CString(u"402:1;"));
    EXPECT_FALSE(number.GetAlarms().IsOn(CInboundNumber::ALARM_401));
    EXPECT_EQ(number.GetAlarms().GetSeconds(CInboundNumber::ALARM_401), 20);

    CEmailBox box;
    box.GetAlarms().SetAlarmsFromString(CString(u"503:1;501:600;402:5;"));
    EXPECT_EQ(box.GetAlarms().GetAlarmsString(), CString(u"501:600;503:0;"));
}

}  // namespace
