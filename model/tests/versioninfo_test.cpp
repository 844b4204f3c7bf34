/*
 * Tests CVersionInfo: each case reads a program file, an address or a module handle and then
 * checks the getters. ToPropertyList also serves as a snapshot, so that two objects can be
 * compared in one step. Where the program's own record is not enough, a subclass replaces the
 * lookup in FindRecord, which lets a test pair chosen version numbers and flags with a real,
 * missing or empty path. The last case sends such data through the text form and back to show
 * which fields survive.
 */
#include "model/core/versioninfo.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "testsupport/timezone.h"
#include "qel_version_record.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Version data as another program file would carry it.
class CRecordVersionInfo : public CVersionInfo {
public:
    // Keeps the pointer without copying the record, so the record must outlive this object. Null
    // stands for a file that carries no record.
    explicit CRecordVersionInfo(const CVersionRecord* pRecord) : m_pRecord(pRecord) {}

protected:
    // The path is ignored, so even a file that does not exist yields the record. What still
    // depends on the path is the file date.
    const CVersionRecord* FindRecord(const CString&) const override { return m_pRecord; }

private:
    const CVersionRecord* m_pRecord;
};

TEST(VersionInfo, OwnProgramReadsTheBuiltInRecord)
{
    CVersionInfo info;
    ASSERT_TRUE(info.Read());
    EXPECT_EQ(CVersionInfo::GetOwnExecutablePath(), info.GetModulePath());
    EXPECT_FALSE(info.GetModulePath().IsEmpty());
    CString strVersion;
    strVersion.Format(u"%d.%d.%d.%d", QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH,
                      QEL_FILE_VERSION_BUILD);
    EXPECT_EQ(strVersion, info.GetVersion());
    EXPECT_EQ(QEL_FILE_VERSION_BUILD == 0, info.IsTestBuild());
    EXPECT_EQ(DWORD{QEL_FILE_FLAGS}, info.GetFileFlags());
    EXPECT_EQ(CString(QEL_LEGAL_COPYRIGHT), info.GetCopyright());
    EXPECT_TRUE(info.Is64Bit());

    // The file date is local time: read in a zone other than UTC, where it differs from the UTC date.
    {
        // This zone is 5:45 ahead of UTC all year, so a fixed span can be added below, and the odd
        // 45 minutes would expose an offset cut to whole hours.
        CScopedTimeZone zone("Asia/Kathmandu");
        CVersionInfo inZone;
        ASSERT_TRUE(inZone.Read());
        struct stat st {};
        ASSERT_EQ(0, stat(inZone.GetModulePath().ToUtf8().c_str(), &st));
        COleDateTime odtUTC = COleDateTime::FromTimeTUtc(st.st_mtim.tv_sec);
        // Compared as text, because adding a span to a date held as a double can change its last
        // bits. For example, 20:30:00 UTC must show as 02:15:00 on the next day.
        EXPECT_EQ(CTimeTools::Format(odtUTC + COleDateTimeSpan(0, 5, 45, 0)), CTimeTools::Format(inZone.GetFileDate()));
    }

    // The module of a library function is the program itself: the same record.
    CVersionInfo library;
    ASSERT_TRUE(library.ReadFromAddress(reinterpret_cast<const void*>(&CStaticTools::ToLong)));
    EXPECT_EQ(info.GetModulePath(), library.GetModulePath());
    EXPECT_EQ(info.GetVersion(), library.GetVersion());
    // A null name makes dlopen return a handle for the main program, which dlclose releases again
    // below.
    void* hProgram = dlopen(nullptr, RTLD_NOW);
    CVersionInfo module;
    EXPECT_TRUE(module.ReadFromModule(hProgram));
    EXPECT_EQ(info.GetModulePath(), module.GetModulePath());
    dlclose(hProgram);
}

TEST(VersionInfo, OtherFilesHaveNoRecordAndKeepEveryField)
{
    CVersionInfo info;
    ASSERT_TRUE(info.Read());
    const CString strBefore = info.ToPropertyList();
    // A file without a record, a file that does not exist, and an empty path, for which the
    // failing read is skipped.
    const char16_t* const s_paths[] = {u"/bin/sh", u"/nonexistent/file", u""};
    for (const char16_t* psz : s_paths) {
        // The copy starts with every field filled, so anything a failed read leaves wrong would
        // show in the snapshot comparison after the second read.
        CVersionInfo other(info);
        if (*psz) {
            EXPECT_FALSE(other.ReadFromFile(psz));
            // The path is stored even when the read fails.
            EXPECT_EQ(CString(psz), other.GetModulePath());
        }
        other.ReadFromFile(info.GetModulePath());
        EXPECT_EQ(strBefore, other.ToPropertyList());
    }
    // A function of a shared system library: that library's file, which has no record.
    CVersionInfo zlib;
    EXPECT_FALSE(zlib.ReadFromAddress(reinterpret_cast<const void*>(&zlibVersion)));
    // Find returns -1 when the text is absent. Only part of the path is looked for, since its
    // directory and version suffix differ between systems.
    EXPECT_NE(-1, zlib.GetModulePath().Find(u"libz.so"));
    EXPECT_EQ(CString(), zlib.GetVersion());
    // Without a record an empty path still becomes the program's own.
    CRecordVersionInfo none(nullptr);
    EXPECT_FALSE(none.Read());
    EXPECT_EQ(CVersionInfo::GetOwnExecutablePath(), none.GetModulePath());
    EXPECT_EQ(CString(), none.GetVersion());
    // The path names an existing file, yet the date keeps its initial 0.0: without a record no
    // file date is taken.
    EXPECT_EQ(COleDateTime(0.0), none.GetFileDate());
    // Null arguments leave the path and only read.
    CRecordVersionInfo kept(nullptr);
    kept.ReadFromFile(u"/some/where");
    kept.ReadFromFile(nullptr);
    kept.ReadFromAddress(nullptr);
    kept.ReadFromModule(nullptr);
    EXPECT_EQ(CString(u"/some/where"), kept.GetModulePath());
}

TEST(VersionInfo, RecordsGiveVersionTestFlagAndShownText)
{
    const CVersionRecord beta = {{8, 2, 1, 0}, 0, u"Copyright A", u"P"};
    const CVersionRecord release = {{8, 2, 1, 5}, VS_FF_DEBUG, nullptr, u"P"};
    // 65535 is the largest 16-bit value; read as signed it would print as -1.
    const CVersionRecord extreme = {{65535, 0, 65535, 1}, 0xFFFFFFFF, u"", u"P"};

    CRecordVersionInfo info(&beta);
    ASSERT_TRUE(info.ReadFromFile(u"/no/such/file"));
    EXPECT_EQ(CString(u"8.2.1.0"), info.GetVersion());
    EXPECT_TRUE(info.IsTestBuild());
    EXPECT_EQ(COleDateTime::null, info.GetFileDate().GetStatus());  // file attributes unreadable
    // A null date formats as empty text, so the line ends right after "from ".
    EXPECT_EQ(CString(u"P version 8.2.1.0 (64-bit)  -  BETA from "), info.FormatVersionText(u"P"));

    ASSERT_TRUE(info.ReadFromFile(CVersionInfo::GetOwnExecutablePath()));
    EXPECT_EQ(CString(u"P version 8.2.1.0 (64-bit)  -  BETA from ") + info.GetFileDate().Format(DWORD{0}),
              info.FormatVersionText(u"P"));

    CRecordVersionInfo second(&release);
    second.FromPropertyList(info.ToPropertyList());  // copyright "Copyright A"
    ASSERT_TRUE(second.Read());
    EXPECT_EQ(CString(u"8.2.1.5"), second.GetVersion());
    EXPECT_FALSE(second.IsTestBuild());
    EXPECT_EQ(CString(u"Copyright A"), second.GetCopyright());  // no string table: kept
    EXPECT_EQ(CString(u"P version 8.2.1.5 (64-bit)"), second.FormatVersionText(u"P"));

    CRecordVersionInfo third(&extreme);
    ASSERT_TRUE(third.Read());
    EXPECT_EQ(CString(u"65535.0.65535.1"), third.GetVersion());
    EXPECT_EQ(CString(u""), third.GetCopyright());
    EXPECT_EQ(0xFFFFFFFFu, third.GetFileFlags());
}

TEST(VersionInfo, PropertyListRoundTripsHostileFieldsButNotTheFlags)
{
    // Characters that separate or escape entries in the list, text that looks like an escape for
    // "A" but must stay six characters, a surrogate pair, and a high surrogate without its
    // partner.
    const char16_t* const s_texts[] = {u"", u" ", u"a b\r\nc", u"=&%", u"%u0041", u"\U0001F600 \xD800",
                                       u"C:\\Program Files\\QEL\\qel.exe"};
    // The zero date, a normal one, one before the zero date (-1.25 is 1899-12-29 06:00, as the
    // fraction counts forward) and one that does not fall on a whole second.
    const COleDateTime s_dates[] = {COleDateTime(0.0), COleDateTime(2026, 12, 17, 8, 36, 54), COleDateTime(-1.25),
                                    COleDateTime(46373.123456789)};
    const CVersionRecord record = {{1, 2, 3, 4}, 0x3, u"x", u"P"};
    for (const char16_t* psz : s_texts) {
        for (const COleDateTime& odt : s_dates) {
            CRecordVersionInfo source(&record);
            source.ReadFromFile(psz);
            CPropertyList list(source.ToPropertyList());
            list.SetProperty(u"Mod", psz);
            list.SetProperty(u"Cpy", psz);
            list.SetProperty(u"Ver", psz);
            list.SetProperty(u"Dat", odt, false);
            const CString strText = list.GetString();
            EXPECT_EQ(-1, strText.FindOneOf(u" \r\n"));

            CVersionInfo target;
            target.FromPropertyList(strText);
            EXPECT_EQ(CString(psz), target.GetModulePath());
            EXPECT_EQ(CString(psz), target.GetVersion());
            EXPECT_EQ(CString(psz), target.GetCopyright());
            EXPECT_TRUE(target.Is64Bit());
            EXPECT_FALSE(target.IsTestBuild());
            EXPECT_EQ(odt, target.GetFileDate());
            // The source record has flags 0x3, but the list has no key for them, so the target
            // keeps 0.
            EXPECT_EQ(0u, target.GetFileFlags());
            EXPECT_EQ(strText, target.ToPropertyList());
        }
    }
    // The keys in their order; a null date survives too.
    CVersionInfo empty;
    EXPECT_EQ(CString(u"Mod=&64b=0&Ver=&Cpy=&Tst=0&Dat=1899-12-30T00:00:00"), empty.ToPropertyList());
    CVersionInfo nullDate;
    nullDate.FromPropertyList(u"Dat=null");
    EXPECT_EQ(COleDateTime::null, nullDate.GetFileDate().GetStatus());
    EXPECT_EQ(CString(), nullDate.GetModulePath());
}

}  // namespace
