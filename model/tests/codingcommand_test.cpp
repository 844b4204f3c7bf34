// Coding commands: built from a coding client's property list, their data text per data type, and the
// "Command" element that carries them back to clients.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "model/groups/codingcommand.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::U8;

namespace {

// Uses a new command for each text, so the result is either the value from the input or the
// default, with nothing left from an earlier call.
LONG SurveyOfInput(const CString& strText)
{
    CCodingCommand command;
    command.SetFromPropertyList(strText);
    return command.GetSurveyId();
}

// Builds a full client input in which pszKey and pszValue replace one of the prepared values. The
// other keys keep values made of nines, so reading the wrong key shows up in the data text.
CString Input(SHORT nDataType, LPCTSTR pszKey, LPCTSTR pszValue)
{
    CPropertyList list;
    list.SetProperty(u"Survey", static_cast<int32_t>(4));
    list.SetProperty(u"Interview", static_cast<int32_t>(17));
    list.SetProperty(u"Question", static_cast<int32_t>(3));
    list.SetProperty(u"DataType", static_cast<int16_t>(nDataType));
    list.SetProperty(u"LoopIds", CString(u"2;5"));
    // Every value key is offered: only the one of the data type may be read.
    list.SetProperty(u"Closed", CString(u"9;9"));
    list.SetProperty(u"Num", 9.5);
    list.SetProperty(u"Open", CString(u"nine"));
    // Has to come last, since it overwrites the default of the same key: with Num and 2.5 the
    // earlier 9.5 is gone, while Closed and Open still hold their nines.
    list.SetProperty(pszKey, CString(pszValue));
    return list.GetString();
}

TEST(CodingCommandTest, InputGivesTheValueOfItsDataTypeOnly)
{
    // Type 0 reads Closed, 1 reads Num and 3 reads Open; type 5 has no value key, so its data text
    // stays empty though Open is filled. The 0.1 row has no exact binary form and must still print
    // without extra digits.
    struct Case {
        SHORT nDataType;
        const char16_t* pszKey;
        const char16_t* pszValue;
        const char16_t* pszData;
    } cases[] = {
        {0, u"Closed", u"3;7", u"3;7"},
        {1, u"Num", u"2.5", u"2.5"},
        {1, u"Num", u"0.1", u"0.1"},
        {3, u"Open", u"free <text>", u"free <text>"},
        {5, u"Open", u"ignored", u""},
    };
    for (const Case& c : cases) {
        CCodingCommand command;
        command.SetFromPropertyList(Input(c.nDataType, c.pszKey, c.pszValue));
        EXPECT_EQ(CString(c.pszData), command.GetDataText()) << U8(CString(c.pszValue));
        EXPECT_EQ(4, command.GetSurveyId());
        EXPECT_EQ(17, command.GetInterviewId());
        EXPECT_EQ(3, command.GetQuestionId());
        ASSERT_EQ(2, command.GetLoopIds().GetSize());
        EXPECT_EQ(5, command.GetLoopIds()[1]);
        // The open text is set for type 3 alone; in the other rows the offered Open value must not
        // leak into the command.
        EXPECT_EQ(c.nDataType == 3 ? CString(c.pszValue) : CString(), command.GetOpen());
        // Never taken from a client.
        EXPECT_EQ(1, command.GetType());
        EXPECT_EQ(-1, command.GetOperationId());
        EXPECT_EQ(-1, command.GetGroupId());
    }
}

TEST(CodingCommandTest, DateInputAndNumbersWhateverTheLocale)
{
    CPropertyList list;
    list.SetProperty(u"DataType", static_cast<int16_t>(2));
    list.SetProperty(u"Date", COleDateTime(2024, 1, 31, 17, 5, 0));
    CCodingCommand command;
    command.SetFromPropertyList(list.GetString());
    EXPECT_EQ(CString(u"2024-01-31 17:05:00"), command.GetDataText());

    // The name is copied into a string because a later setlocale call may overwrite the buffer
    // behind the returned pointer.
    const std::string strOld = std::setlocale(LC_NUMERIC, nullptr);
    // A null result means the locale is not installed and the current one stays in force. With it,
    // a locale-dependent conversion would use a decimal comma and fail on 1234.25.
    const bool bComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    CCodingCommand numeric;
    numeric.SetDataFromText(1, CString(u"1234.25"));
    EXPECT_EQ(CString(u"1234.25"), numeric.GetDataText());
    // The locale belongs to the whole process, so it is put back before the test ends; the check
    // above is an EXPECT, which lets this line run even on failure.
    std::setlocale(LC_NUMERIC, strOld.c_str());
    if (!bComma)
        GTEST_LOG_(INFO) << "no comma locale installed; checked under the C locale only";
}

TEST(CodingCommandTest, DataTextReadsBack)
{
    CCodingCommand command;
    command.SetDataFromText(0, CString(u"4;8;15"));
    EXPECT_EQ(CString(u"4;8;15"), command.GetDataText());
    command.SetDataFromText(2, CString(u"2023-12-01 08:30:00"));
    EXPECT_EQ(CString(u"2023-12-01 08:30:00"), command.GetDataText());
    EXPECT_EQ(COleDateTime::valid, command.GetDate().GetStatus());
    // Unreadable text replaces the valid date set before with the zero value and a status other
    // than valid, so both must be looked at.
    command.SetDataFromText(2, CString(u"no date"));
    EXPECT_EQ(0.0, static_cast<DATE>(command.GetDate()));
    EXPECT_NE(COleDateTime::valid, command.GetDate().GetStatus());
    // An unknown type is stored as given but yields no text, even though the command held other
    // data earlier.
    command.SetDataFromText(7, CString(u"x"));
    EXPECT_EQ(7, command.GetDataType());
    EXPECT_EQ(CString(), command.GetDataText());
}

TEST(CodingCommandTest, SurveyKeepsItsDefaultWithoutInput)
{
    // Without input the survey stays -1, whereas a 0 sent by the client is taken as a value and
    // not as missing.
    EXPECT_EQ(-1, SurveyOfInput(CString()));
    CPropertyList list;
    list.SetProperty(u"Survey", static_cast<int32_t>(0));
    EXPECT_EQ(0, SurveyOfInput(list.GetString()));
}

TEST(CodingCommandTest, CommandElementsFollowOneAnother)
{
    CCodingCommand first;
    first.SetFromPropertyList(Input(3, u"Open", u"a&b"));
    first.SetGroupId(6);
    // OLE dates count days from 30 December 1899, so 1 January 1900 is day 2 and noon adds a half,
    // giving the Time value 2.5.
    first.SetTime(COleDateTime(1900, 1, 1, 12, 0, 0));
    CCodingCommand second;
    second.SetDataFromText(1, CString(u"2.5"));
    second.SetDataBefore(CString(u"1"));
    CString strMarkup;
    // Both calls write to the same string, and the second must append, not replace.
    first.AddToMarkup(strMarkup);
    second.AddToMarkup(strMarkup);
    // The text is compared whole, so attribute order and defaults count too. DataBefore appears
    // only in the second command, where it was set, and a command without a time writes 0.
    EXPECT_EQ(std::string("<Command Type=\"1\" OpID=\"-1\" IntID=\"17\" LoopID=\"2;5\" QuestionID=\"3\" DataType=\"3\" "
                          "SurveyID=\"4\" GroupID=\"6\" Time=\"2.5\"><Data>a&amp;b</Data></Command>"
                          "<Command Type=\"1\" OpID=\"-1\" IntID=\"-1\" LoopID=\"\" QuestionID=\"-1\" DataType=\"1\" "
                          "SurveyID=\"-1\" GroupID=\"-1\" Time=\"0\"><Data>2.5</Data><DataBefore>1</DataBefore></Command>"),
              U8(strMarkup));
}

}  // namespace
