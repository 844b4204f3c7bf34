/*
 * Looks texts up by number and compares them whole, with ids that have no row giving an empty
 * string.
 */
#include <gtest/gtest.h>

#include "model/core/stringtable.h"

namespace {

TEST(StringTable, EveryKindOfTextComesFromTheOneTable)
{
    // Texts come back raw: format placeholders, line breaks and a leading "1~" stay in place for
    // the caller to handle. The last four ids have no row, among them 64647, one past the last,
    // and the largest UINT.
    const struct {
        UINT nId;
        const char16_t* pszText;
    } s_cases[] = {
        {IDS_APP_TITLE, u"Qel"},  // first row
        {IDS_SAVEERROR_NAME_IN_USE, u"An object with the same name is already in use"},
        {62559, u"Agent has been talking for too long (general)"},  // an alarm title
        {IDS_CANNOT_OPEN_DATABASE, u"Cannot open database"},
        {IDS_UNKNOWN, u"Unknown"},
        {IDS_MESSAGE_ORIGINAL, u"\r\n\r\nOriginal message (by %s):\r\n%s"},
        {IDS_VALUE_BETWEEN, u"The value should be between %ld and %ld"},
        {64382, u"Show warning before update"},  // a choice label
        {64646, u"None"},                         // last row
        {64001, u"Default restriction ID"},       // a general setting's name, from its catalogue row
        {64002, u"1~Maximum nr of results in find/edit contact"},
        {0, u""},
        {1, u""},
        {64647, u""},
        {0xFFFFFFFF, u""},
    };
    for (const auto& c : s_cases)
        EXPECT_EQ(LoadStringText(c.nId), CString(c.pszText)) << c.nId;
}

}  // namespace
