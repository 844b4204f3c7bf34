/*
 * Checks how version information is found, chosen and handed out. Create fills an object, or
 * resets it on failure, and the getters answer from what it holds. The running program is checked
 * against its built-in record, while a subclass supplies made-up resources for everything that
 * record cannot show. In those, ChooseTranslation picks an entry of the translation table, and its
 * language and code page name the block the strings are read from.
 */
#include "model/core/fileversioninfo.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "model/core/versioninfo.h"
#include "platform/timeutil.h"
#include "qel_version_record.h"
#include "testsupport/timezone.h"

namespace {

// MAKELONG takes the low word first, so the language is the low half and the code page the high
// half: Translation(0x0407, 0x04E4) is 0x04E40407. The default 1200 is 0x04B0.
DWORD Translation(WORD wLanguage, WORD wCodePage = 1200)
{
    return static_cast<DWORD>(MAKELONG(wLanguage, wCodePage));
}

// The version resource of another program file, read by a user of a given language.
class CResourceVersionInfo : public CFileVersionInfo {
public:
    CResourceVersionInfo(CFileVersionResource resource, LANGID wUser) : m_resource(std::move(resource)), m_wUser(wUser) {}

protected:
    // Ignores the path and always succeeds, so Create(u"prog") needs no such file.
    bool FindResource(const CString&, CFileVersionResource& resource) const override
    {
        resource = m_resource;
        return true;
    }
    // A fixed language keeps the chosen translation independent of the machine's settings.
    LANGID GetUserLanguage() const override { return m_wUser; }

private:
    CFileVersionResource m_resource;
    LANGID m_wUser;
};

void ExpectOwnRecord(const CFileVersionInfo& info)
{
    CString strVersion;
    strVersion.Format(u"%d.%d.%d.%d", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH,
                      QEL_FILE_VERSION_BUILD);
    EXPECT_EQ(info.GetFixedFileVersionText(), strVersion);
    // Parts are numbered from the least significant: 0 is the build and 3 the major version. An
    // index outside 0 to 3 gives 0.
    const int parts[] = {QEL_FILE_VERSION_BUILD, QEL_FILE_VERSION_PATCH, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_MAJOR};
    for (int nPart = 0; nPart < 4; ++nPart) {
        EXPECT_EQ(info.GetFileVersion(nPart), parts[nPart]) << nPart;
        EXPECT_EQ(info.GetProductVersion(nPart), parts[nPart]) << nPart;
    }
    EXPECT_EQ(info.GetFileVersion(5), 0);
    EXPECT_EQ(info.GetFileVersion(-1), 0);
    EXPECT_EQ(info.GetFileType(), VFT_APP);
    EXPECT_EQ(info.GetFileOS(), VOS_UNKNOWN);
    EXPECT_EQ(info.GetCompanyName(), CString(QEL_COMPANY_NAME));
    EXPECT_EQ(info.GetProductName(), CString(QEL_PRODUCT_NAME));
    EXPECT_EQ(info.GetLegalCopyright(), CString(QEL_LEGAL_COPYRIGHT));
    EXPECT_EQ(info.GetFileVersionString(), strVersion);
    EXPECT_EQ(info.GetProductVersionString(), strVersion);
    // The built-in record has no value for these, so they must be empty.
    for (const CString& str : {info.GetFileDescription(), info.GetInternalName(), info.GetOriginalFileName(),
                               info.GetComments(), info.GetLegalTrademarks(), info.GetPrivateBuild(), info.GetSpecialBuild()})
        EXPECT_TRUE(str.IsEmpty()) << str.ToUtf8();
}

TEST(FileVersionInfo, OwnProgramGivesTheBuiltInRecord)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(CVersionInfo::GetOwnExecutablePath().GetString()));
    ExpectOwnRecord(info);
    CFileVersionInfo module;
    // The cast selects the overload for module handles; a bare nullptr would fit the string
    // overload as well.
    ASSERT_TRUE(module.Create(static_cast<void*>(nullptr))) << "no module: the program itself";
    ExpectOwnRecord(module);
    // dlopen with a null name returns a real handle for the main program, a different input from
    // the null module above.
    void* hProgram = dlopen(nullptr, RTLD_NOW);
    CFileVersionInfo program;
    EXPECT_TRUE(program.Create(hProgram));
    ExpectOwnRecord(program);
    dlclose(hProgram);
}

TEST(FileVersionInfo, OtherFilesHaveNoVersionResourceAndLeaveEverythingReset)
{
    // A library that is loaded in this process but is not the program itself, so its handle must
    // not give the program's own record.
    void* hLibrary = dlopen("libz.so.1", RTLD_NOW);
    ASSERT_NE(hLibrary, nullptr);
    CFileVersionInfo info;
    for (const char16_t* pszPath : {u"/bin/sh", u"/no/such/file", u""}) {
        // Filled with valid data in each round, so the empty values below prove that a failing
        // Create resets the object.
        ASSERT_TRUE(info.Create(CVersionInfo::GetOwnExecutablePath().GetString()));
        EXPECT_FALSE(info.Create(pszPath)) << CString(pszPath).ToUtf8();
        EXPECT_TRUE(info.GetFixedFileVersionText().IsEmpty());
        EXPECT_TRUE(info.GetCompanyName().IsEmpty());
        EXPECT_EQ(info.GetFileVersion(3), 0);
        EXPECT_EQ(info.GetFileType(), 0u);
    }
    EXPECT_FALSE(info.Create(hLibrary));
    // A null path fails, unlike a null module handle, which stands for the program.
    EXPECT_FALSE(info.Create(static_cast<LPCTSTR>(nullptr)));
    dlclose(hLibrary);
}

TEST(FileVersionInfo, TranslationThatSuitsTheUser)
{
    // The primary language is the low 10 bits: 0x0C09 and 0x0409 both give 0x009. After the user's
    // exact and primary language come neutral or English entries, and last the first entry of the
    // table. In the case expecting 2, 0x0009 is taken although 0x0809 stands before it. Code pages
    // play no part, so of two entries for 0x0407 the first wins, and an empty table gives -1.
    struct {
        std::vector<DWORD> arrTranslations;
        LANGID wUser;
        int nExpected;
    } const cases[] = {
        {{Translation(0x0409), Translation(0x0407)}, 0x0407, 1},  // German user: German
        {{Translation(0x0409), Translation(0x0407)}, 0x040C, 0},  // French user: English
        {{Translation(0x0C09)}, 0x0409, 0},                        // same primary language
        {{Translation(0x0807), Translation(0x0407)}, 0x0407, 1},  // the exact one before the primary
        {{Translation(0x0807), Translation(0x0C07)}, 0x0407, 0},  // else the first of the primary language
        {{Translation(0x0407), Translation(0x0000)}, 0x040C, 1},  // neutral before English
        {{Translation(0x0407), Translation(0x0400)}, 0x040C, 1},  // neutral by its low 8 bits
        {{Translation(0x0407), Translation(0x0809), Translation(0x0009)}, 0x040C, 2},
        {{Translation(0x0407), Translation(0x0413)}, 0x040C, 0},  // none fits: the first
        {{Translation(0x0407, 1252), Translation(0x0407)}, 0x0407, 0},
        {{}, 0x0409, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileVersionInfo::ChooseTranslation(c.arrTranslations, c.wUser), c.nExpected) << std::hex << c.wUser;
}

TEST(FileVersionInfo, StringsComeFromTheChosenTranslationsBlock)
{
    VS_FIXEDFILEINFO fixed{};
    // The major version is the high word of the MS half and the build the low word of the LS half:
    // (3, 7) and (1015, 2) read as 7.3.2.1015.
    fixed.dwFileVersionMS = MAKELONG(3, 7);
    fixed.dwFileVersionLS = MAKELONG(1015, 2);
    fixed.dwProductVersionMS = MAKELONG(0, 8);
    CFileVersionResource resource;
    resource.fixedInfo = fixed;
    resource.arrTranslations = {Translation(0x0409, 0x04B0), Translation(0x0407, 0x04E4)};
    // A block is named by language and then code page in hex, the reverse of their order in the
    // DWORD's high and low words. The last key is written with a small "e4" and must still be
    // found.
    resource.arrStringValues = {
        {u"\\StringFileInfo\\040904B0\\CompanyName", u"Maker Inc."},
        {u"\\StringFileInfo\\040904B0\\Comments", u"english"},
        {u"\\StringFileInfo\\040704E4\\CompanyName", u"Hersteller GmbH"},
        {u"\\StringFileInfo\\040704E4\\OriginalFilename", u"prog.exe"},
        {u"\\StringFileInfo\\040704e4\\SpecialBuild", u"spezial"},
    };

    CResourceVersionInfo german(resource, 0x0407);
    ASSERT_TRUE(german.Create(u"prog"));
    EXPECT_EQ(german.GetFixedFileVersionText(), u"7.3.2.1015");
    EXPECT_EQ(german.GetFileVersion(0), 1015);
    EXPECT_EQ(german.GetProductVersion(3), 8);
    EXPECT_EQ(german.GetCompanyName(), u"Hersteller GmbH");
    EXPECT_EQ(german.GetOriginalFileName(), u"prog.exe") << "names match in any case";
    EXPECT_EQ(german.GetSpecialBuild(), u"spezial");
    // Comments exists only in the English block; a value missing from the chosen block is not
    // fetched from another one.
    EXPECT_TRUE(german.GetComments().IsEmpty()) << "another translation's value";

    // No French entry exists, so the English block is used throughout, and the file name found
    // only in the German block stays empty.
    CResourceVersionInfo french(resource, 0x040C);
    ASSERT_TRUE(french.Create(u"prog"));
    EXPECT_EQ(french.GetCompanyName(), u"Maker Inc.");
    EXPECT_EQ(french.GetComments(), u"english");
    EXPECT_TRUE(french.GetOriginalFileName().IsEmpty());

    // Without a translation table: the fixed part only. Without a fixed part: the strings only.
    CFileVersionResource noStrings = resource;
    // The strings are still in the resource, but without a translation no block name can be formed
    // to look them up.
    noStrings.arrTranslations.clear();
    CResourceVersionInfo fixedOnly(noStrings, 0x0407);
    ASSERT_TRUE(fixedOnly.Create(u"prog"));
    EXPECT_EQ(fixedOnly.GetFixedFileVersionText(), u"7.3.2.1015");
    EXPECT_TRUE(fixedOnly.GetCompanyName().IsEmpty());
    CFileVersionResource noFixed = resource;
    noFixed.fixedInfo.reset();
    CResourceVersionInfo stringsOnly(noFixed, 0x0407);
    ASSERT_TRUE(stringsOnly.Create(u"prog"));
    EXPECT_TRUE(stringsOnly.GetFixedFileVersionText().IsEmpty());
    EXPECT_EQ(stringsOnly.GetCompanyName(), u"Hersteller GmbH");
}

TEST(FileVersionInfo, FileDateIsLocalTime)
{
    // The expected hour depends on the zone: Berlin is two hours ahead of UTC in July.
    CScopedTimeZone zone("Europe/Berlin");
    // 2026-07-01 10:00:00 UTC (Unix time 1782900000) in 100-ns units since 1601: 12:00 in Berlin's summer.
    const ULONGLONG nFileTime = (ULONGLONG{1782900000} + ULONGLONG{11644473600}) * 10000000u;
    VS_FIXEDFILEINFO fixed{};
    // The 64-bit time is split into its high half (MS) and low half (LS); the second cast keeps
    // just the lower 32 bits.
    fixed.dwFileDateMS = static_cast<DWORD>(nFileTime >> 32);
    fixed.dwFileDateLS = static_cast<DWORD>(nFileTime);
    CFileVersionResource resource;
    resource.fixedInfo = fixed;
    CResourceVersionInfo info(resource, 0x0409);
    ASSERT_TRUE(info.Create(u"prog"));
    EXPECT_EQ(info.GetFileDate(), COleDateTime(2026, 7, 1, 12, 0, 0));
}

}  // namespace
