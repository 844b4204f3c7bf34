// The group event script check: the field list, variable names and declarations, unknown placeholders,
// and the test run with its error messages in the administrator's line numbers.
#include <gtest/gtest.h>

#include "model/contacts/callbackscript.h"
#include "model/groups/groupscriptdialog.h"

namespace {

// Of these five entries only Reports (4) and CRM (7) yield an APIToken field in the test below.
// The entry flagged true and those with ids 1 and 3 yield none. The check's test table uses the
// same two names, so a change here affects both tests.
std::vector<CGroupScriptDialog::SModule> Modules()
{
    return {{1, u"Supervisor", false}, {4, u"Reports", false}, {5, u"Gone", true}, {3, u"Web", false}, {7, u"CRM", false}};
}

TEST(GroupScript, FieldListInItsOrder)
{
    const CGroupScriptDialog dialog(Modules());
    std::vector<CCallbackScriptParameter> fields;
    dialog.GetParameters(fields);
    const struct {
        const char16_t* pszName;
        int nKind;
        bool bHeading;
        // The variable name drops the dot and puts "var" in front, so "Agent.ID" becomes
        // varAgentID. Parentheses stay, as in varAPIToken(Reports).
        const char16_t* pszVariable;
    } expected[] = {
        {u"Agent", 0, true, u"varAgent"},
        {u"Agent.ID", 0, false, u"varAgentID"},
        {u"Agent.Name", 0, false, u"varAgentName"},
        {u"Location", 1, true, u"varLocation"},
        {u"Location.ID", 1, false, u"varLocationID"},
        {u"Location.Name", 1, false, u"varLocationName"},
        {u"API", 2, true, u"varAPI"},
        {u"APIToken(Reports)", 2, false, u"varAPIToken(Reports)"},
        {u"APIToken(CRM)", 2, false, u"varAPIToken(CRM)"},
        {u"Group", 3, true, u"varGroup"},
        {u"Group.ID", 3, false, u"varGroupID"},
        {u"Group.Name", 3, false, u"varGroupName"},
        {u"Group.Type", 3, false, u"varGroupType"},
        {u"System", 4, true, u"varSystem"},
        {u"Event.Name", 4, false, u"varEventName"},
        {u"ComputerName", 4, false, u"varComputerName"},
    };
    // ASSERT rather than EXPECT: a longer list would make the loop read past the end of expected.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].GetName(), CString(expected[i].pszName)) << i;
        EXPECT_EQ(fields[i].GetGroup(), expected[i].nKind) << i;
        EXPECT_EQ(fields[i].IsHeader(), expected[i].bHeading) << i;
        EXPECT_EQ(fields[i].GetVariableName(), CString(expected[i].pszVariable)) << i;
    }
}

TEST(GroupScript, VariableNamesAndDeclarations)
{
    // An "arr" after the dot moves to the front of the whole name in place of "var":
    // CallHistory.arrCallResult gives arrCallHistoryCallResult.
    EXPECT_EQ(CCallbackScriptParameter(u"CallHistory.arrCallResult", 2, false).GetVariableName(), CString(u"arrCallHistoryCallResult"));
    EXPECT_EQ(CCallbackScriptParameter(u"Configuration.arrMaxCallAttempts", 4, false).GetVariableName(),
              CString(u"arrConfigurationMaxCallAttempts"));
    EXPECT_EQ(CCallbackScriptParameter(u"ListFields.Home phone", 1, false).GetVariableName(), CString(u"varListFieldsHomephone"));
    // Hyphen, blank and square brackets are dropped while underscore and digits stay, so "A-b_c
    // [1]" ends as Ab_c1.
    EXPECT_EQ(CCallbackScriptParameter(u"ListFields.A-b_c [1]", 1, false).GetVariableName(), CString(u"varListFieldsAb_c1"));

    // The second argument is an array index. With -1 the text declares a plain variable by Dim and
    // assigns it; with 0 or more it assigns an element, and the array's own Dim has to come from
    // elsewhere.
    EXPECT_EQ(CCallbackScript::DeclareLong(u"varAgentID", -1, 123), CString(u"\nDim varAgentID\nvarAgentID = 123"));
    EXPECT_EQ(CCallbackScript::DeclareLong(u"arrX", 2, -5), CString(u"\narrX(2) = -5"));
    // A VBScript literal cannot span lines, so the text is cut at its control characters and
    // joined again with the vb constants. The pair \r\n has to be matched before a single \r or
    // \n, otherwise it would come out as vbCr & vbLf. A quote is doubled.
    EXPECT_EQ(CCallbackScript::DeclareString(u"varName", -1, u"a\"b\r\nc\rd\ne\tf"),
              CString(u"\nDim varName\nvarName = \"a\"\"b\" & vbCrLf & \"c\" & vbCr & \"d\" & vbLf & \"e\" & vbTab & \"f\""));
    EXPECT_EQ(CCallbackScript::DeclareString(u"arrY", 0, u""), CString(u"\narrY(0) = \"\""));
}

struct SCheck {
    const char16_t* pszScript;
    // False only scans the placeholders, true also executes the script: "x = 1 / 0" passes the
    // first and fails the second.
    bool bRun;
    bool bPasses;
    const char16_t* pszMessage;  // when it does not pass
};

TEST(GroupScript, CheckFindsUnknownPlaceholdersAndRunsWithTestValues)
{
    // The name runs from the first "[" to the next "]", so "[[Agent.ID]]" reports "[Agent.ID". A
    // repeated unknown name is listed once, and a heading such as Agent counts as unknown although
    // it is in the field list. Line and Char count in the script as typed: "  x = (1  " has ten
    // characters, so the missing parenthesis is reported at 11, while Text shows the line trimmed.
    // The token test value has 38 characters, "S-" and 36 more, which the Len comparison relies
    // on.
    const SCheck checks[] = {
        {u"x = [Agent.ID]", false, true, u""},
        {u"MsgBox \"[Nope]\" ' [Other]", false, true, u""},
        // An empty literal matches no literal: the scan pairs its second quote with the next one.
        {u"s = \"\" & \"a[Nope]b\"", false, false,
         u"Invalid fieldnames found in script.\nFollowing fields are not found in list (Note that field names are case "
         u"sensitive):\n\nNope"},
        {u"x = [agent.id]", false, false,
         u"Invalid fieldnames found in script.\nFollowing fields are not found in list (Note that field names are case "
         u"sensitive):\n\nagent.id"},
        {u"x = [Agent] & [Nope] & [Nope]\ny = [Other]", false, false,
         u"Invalid fieldnames found in script.\nFollowing fields are not found in list (Note that field names are case "
         u"sensitive):\n\nAgent, Nope, Other"},
        {u"x = [[Agent.ID]]", false, false,
         u"Invalid fieldnames found in script.\nFollowing fields are not found in list (Note that field names are case "
         u"sensitive):\n\n[Agent.ID"},
        {u"x = 1\ny = [Agent.ID", false, false, u"Callback Script - VBScript Error: '[' without ']', Line: 2"},
        {u"x = 1 / 0", false, true, u""},
        {u"x = 1\nx = 1 / 0", true, false,
         u"Error while executing script.\n     Line:\t2\n     Char:\t1\n     Text:\tx = 1 / 0\n     Error:\tDivision by "
         u"zero\n     Code:\t0x800A000B"},
        {u"  x = (1  ", true, false,
         u"Error while executing script.\n     Line:\t1\n     Char:\t11\n     Text:\tx = (1\n     Error:\tExpected ')'\n     "
         u"Code:\t0x800A03EE"},
        {u"If [Agent.ID] <> 123 Or [Agent.Name] <> \"Agent\" Or [Location.ID] <> 123 Or [Location.Name] <> \"Location\" Then "
         u"Err.Raise 5\nIf [Group.ID] <> 123 Or [Group.Name] <> \"Group\" Or [Group.Type] <> \"GroupType\" Then Err.Raise 5\n"
         u"If [Event.Name] <> \"Event\" Or [ComputerName] <> \"ComputerName\" Then Err.Raise 5\n"
         u"If [APIToken(Reports)] <> \"S-00000000-0000-0000-0000-000000000000\" Or Len([APIToken(CRM)]) <> 38 Then Err.Raise 5",
         true, true, u""},
        // Inside a string the placeholder is not checked, but it is still replaced for the test run.
        {u"s = \"[Agent.ID]\"\nIf s <> \"varAgentID\" Then Err.Raise 5", true, true, u""},
        {u"MsgBox \"Welcome \" & [Agent.Name]", true, true, u""},
        {u"Set shell = CreateObject(\"WScript.Shell\")", true, false,
         u"Error while executing script.\n     Line:\t1\n     Char:\t1\n     Text:\tSet shell = CreateObject(\"WScript.Shell\")\n"
         u"     Error:\tCannot create object: 'WScript.Shell'\n     Code:\t0x800A01AD"},
    };
    const CGroupScriptDialog base(Modules());
    for (const SCheck& check : checks) {
        // A new dialog for each row, so that the script of one row cannot influence the next.
        CGroupScriptDialog dialog(Modules());
        dialog.m_strScript = check.pszScript;
        CString strMessage;
        // The label in UTF-8 tells which row failed, since the EXPECT lines carry on with the
        // remaining rows.
        const std::string label = CString(check.pszScript).ToUtf8();
        EXPECT_EQ(dialog.CheckScript(check.bRun, strMessage), check.bPasses) << label << "\n" << strMessage.ToUtf8();
        EXPECT_EQ(strMessage, CString(check.pszMessage)) << label;
        EXPECT_EQ(dialog.m_strScript, CString(check.pszScript)) << label;  // the text is left as it is
    }
    // A module's token placeholder is unknown without that module.
    CGroupScriptDialog withoutModules;
    withoutModules.m_strScript = u"x = [APIToken(Reports)]";
    CString strMessage;
    EXPECT_FALSE(withoutModules.CheckScript(false, strMessage));
    // Find gives -1 when the text is absent. The full wording of the message is covered by the
    // table above.
    EXPECT_NE(strMessage.Find(u"APIToken(Reports)"), -1);
}

// Stands in for the script editor. It has no base class, so SetupParameterColours has to accept it
// by these two methods alone; a changed name or signature here must match the calls made there.
// Both kinds of call go into one list, which lets the test check how they interleave.
struct CRecordingEditor {
    void SetParameterQuotes(int nClass, LPCTSTR pszOpen, LPCTSTR pszClose)
    {
        // Adding the class to '0' gives one digit, so this works for classes 0 to 9. Opening and
        // closing text are joined without a separator, and the expected strings do not show where
        // one ends.
        m_arrCalls.push_back(CString(u"quotes ") + CString(static_cast<char16_t>(u'0' + nClass)) + u" " + pszOpen + pszClose);
    }
    void SetSymbolColor(int nClass, DWORD crColor, DWORD crSecond)
    {
        CString str;
        str.Format(u"color %d %06X %d", nClass, static_cast<unsigned>(crColor), static_cast<int>(crSecond));
        m_arrCalls.push_back(str);
    }
    std::vector<CString> m_arrCalls;
};

TEST(GroupScript, PlaceholderColoursAndImages)
{
    CGroupScriptDialog dialog;
    CRecordingEditor editor;
    dialog.SetupParameterColours(editor);
    // Quotes come before the colour for each class. These class numbers are not the kinds of the
    // field list: Group is class 2 here but kind 3 there, and APIToken is class 3 but kind 2.
    const std::vector<CString> expected = {
        u"quotes 0 [Agent.]",    u"color 0 FF0080 0", u"quotes 1 [Location.]",   u"color 1 FF0080 0",
        u"quotes 2 [Group.]",    u"color 2 FF0080 0", u"quotes 3 [APIToken]",    u"color 3 FF0080 0",
        u"quotes 4 [Event]",     u"color 4 FF0080 0", u"quotes 5 [ComputerName]", u"color 5 FF0080 0",
    };
    EXPECT_EQ(editor.m_arrCalls, expected);

    dialog.LoadParameterImages();
    // Five images, as many as there are kinds 0 to 4 in the field list.
    ASSERT_EQ(dialog.GetParameterImages().size(), 5u);
    for (const auto& pImage : dialog.GetParameterImages()) {
        // A fatal check, because the next lines dereference the pointer.
        ASSERT_NE(pImage, nullptr);
        EXPECT_EQ(pImage->m_nWidth, 16);
        EXPECT_EQ(pImage->m_nHeight, 16);
    }
}

}  // namespace
