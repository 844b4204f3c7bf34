/*
 * Checks how the result code of a save becomes a message for the user. GetSaveErrorText picks a
 * text by the code, puts in the object's name and, where it matters, the other user's name, and
 * hands back the string id and message type through two pointers. ReportSaveError, run here on a
 * test application that collects what it would show, passes on the text for a failure and stays
 * silent for code 0.
 */
#include <gtest/gtest.h>

#include "model/core/saveerror.h"
#include "testapp.h"

TEST(SaveError, EveryCodeGivesItsText)
{
    // Code 502 has two texts: 57654 when the other name is empty and 64426 when it is "Anna".
    // Codes without a text of their own, such as 1 and -7, share 57656 with 601.
    const struct {
        int nCode;
        const char16_t* pszName;
        const char16_t* pszOther;
        UINT nId;
        UINT nType;
        const char16_t* pszText;
    } s_cases[] = {
        {2, u"Spring", u"", 63220, 0x30, u"List 'Spring' is currently running.\nSome options may be disabled."},
        {103, u"Spring", u"", 57647, 0, u"'Spring' has been deleted"},
        {105, u"Spring", u"", 64510, 0, u"The object is currently in use.\nOperation is not allowed."},
        {106, u"Spring", u"", 63275, 0, u"Database Error"},
        {126, u"Spring", u"", 64641, 0, u"The file is too large"},
        {201, u"Spring", u"", 63276, 0,
         u"This survey has been reloaded less than 20 seconds ago.\nReloading is temporarily blocked."},
        {502, u"Spring", u"", 57654, 0, u"'Spring' is being edited by another user"},
        {502, u"Spring", u"Anna", 64426, 0, u"'Spring' is being edited by 'Anna'"},
        {601, u"Spring", u"", 57656, 0, u"Unknown error while saving 'Spring'"},
        {1, u"Spring", u"Anna", 57656, 0, u"Unknown error while saving 'Spring'"},
        {-7, u"50%s %d", u"", 57656, 0, u"Unknown error while saving '50%s %d'"},  // a name is never a format
        {0, u"Spring", u"Anna", 0, 0, u""},
    };
    for (const auto& c : s_cases) {
        // Starting at 99 proves that both outputs are written, also for code 0, where they must
        // become 0.
        UINT nId = 99, nType = 99;
        EXPECT_EQ(GetSaveErrorText(c.nCode, c.pszName, c.pszOther, &nId, &nType), CString(c.pszText)) << c.nCode;
        EXPECT_EQ(nId, c.nId) << c.nCode;
        EXPECT_EQ(nType, c.nType) << c.nCode;
    }
    // These are loaded straight from the string table, so the %s place holders are still in them.
    EXPECT_EQ(LoadStringText(IDS_SAVEERROR_NAME_IN_USE), CString(u"An object with the same name is already in use"));
    EXPECT_EQ(LoadStringText(IDS_SAVEERROR_NO_EDIT_RIGHTS), CString(u"You do not have rights to edit '%s'"));
    EXPECT_EQ(LoadStringText(IDS_SAVEERROR_NO_DELETE_RIGHTS), CString(u"You do not have rights to delete '%s'"));
}

TEST(SaveError, ReportShowsTheTextExceptForSuccess)
{
    CTestSharedApp app;
    app.ReportSaveError(0, u"Spring", u"");
    app.ReportSaveError(103, u"Spring", u"");
    const auto arrErrors = app.Errors();
    // One entry after two reports means that code 0 added nothing. The size must hold before the
    // first entry is read.
    ASSERT_EQ(arrErrors.size(), 1u);
    EXPECT_EQ(arrErrors[0], "'Spring' has been deleted");
}
