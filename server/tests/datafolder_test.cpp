// The data folder's own rules: made private, the record of its completed starts, and the paths of a folder
// copied or moved from another mapped into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/connectstring.h"
#include "server/app/datafolder.h"
#include "testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(DataFolder, IsMadeOwnerOnlyWhateverTheUmaskAndAnExistingOneIsLeftAlone)
{
    CTempDir dir;
    CScopedUmask mask(0);
    CString strError;
    const std::string strFolder = dir.Utf8("srv/qel/data");
    ASSERT_TRUE(MakeDataFolder(CString::FromUtf8(strFolder), strError)) << strError.ToUtf8();
    EXPECT_EQ(FileMode(strFolder), 0700);
    ASSERT_EQ(chmod(strFolder.c_str(), 02750), 0);
    EXPECT_TRUE(MakeDataFolder(CString::FromUtf8(strFolder), strError));
    EXPECT_EQ(FileMode(strFolder), 02750) << "the administrator's choice stays";
    WriteBytes(dir.Utf8("file"), "x");
    EXPECT_FALSE(MakeDataFolder(CString::FromUtf8(dir.Utf8("file/data")), strError));
    EXPECT_FALSE(strError.IsEmpty());
}

TEST(DataFolder, StartRecordRoundTripsAndIsPrivate)
{
    CTempDir dir;
    const CString strFolder = CString::FromUtf8(dir.Dir());
    CStartRecord record;
    EXPECT_FALSE(ReadStartRecord(strFolder, record));
    record.m_strPathsFolder = CString::FromUtf8("/srv/qel/data with blanks");
    record.m_strConfigurationDatabase = CString::FromUtf8(dir.Dir() + "/configuration.db");
    CString strError;
    ASSERT_TRUE(WriteStartRecord(strFolder, record, strError)) << strError.ToUtf8();
    EXPECT_EQ(FileMode(dir.Utf8("qel.started")), 0600);
    CStartRecord back;
    ASSERT_TRUE(ReadStartRecord(strFolder, back));
    EXPECT_EQ(back.m_strPathsFolder, record.m_strPathsFolder);
    EXPECT_EQ(back.m_strConfigurationDatabase, record.m_strConfigurationDatabase);
    // A server database: no file is recorded.
    record.m_strConfigurationDatabase.Empty();
    ASSERT_TRUE(WriteStartRecord(strFolder, record, strError));
    ASSERT_TRUE(ReadStartRecord(strFolder, back));
    EXPECT_TRUE(back.m_strConfigurationDatabase.IsEmpty());
}

// Where a folder came from, and what of the stored paths leads there.
TEST(DataFolder, OriginAndTheMappingOfItsPaths)
{
    CTempDir dir;
    const std::string strOrigin = dir.Utf8("original");
    const std::string strCopy = dir.Utf8("copy");
    fs::create_directories(strOrigin);
    fs::create_directories(strCopy);
    const CString origin = CString::FromUtf8(strOrigin);
    const CString copy = CString::FromUtf8(strCopy);

    CStartRecord record;
    record.m_strPathsFolder = origin;
    CDataFolderOrigin found;
    found.Find(copy, &record, CString());
    ASSERT_TRUE(found.IsKnown());
    EXPECT_EQ(found.GetOrigin(), origin);
    const struct {
        std::string strPath;
        std::string strExpected;
    } cases[] = {
        {strOrigin, strCopy},
        {strOrigin + "/", strCopy},
        {strOrigin + "/lists.db", strCopy + "/lists.db"},
        {strOrigin + "/sub/../qel.key", strCopy + "/qel.key"},
        {strOrigin + "-other/lists.db", strOrigin + "-other/lists.db"},  // a sibling with a longer name
        {dir.Utf8("elsewhere/lists.db"), dir.Utf8("elsewhere/lists.db")},
        {"\\qel.key", "\\qel.key"},  // relative to the working directory: as it is
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found.Map(CString::FromUtf8(c.strPath)), CString::FromUtf8(c.strExpected)) << c.strPath;
    EXPECT_EQ(found.MapConnectString(MakeSQLiteConnectString(CString::FromUtf8(strOrigin + "/lists.db"))),
              MakeSQLiteConnectString(CString::FromUtf8(strCopy + "/lists.db")));
    const CString strServer(u"Driver={PostgreSQL Unicode};Server=db;Database=lists");
    EXPECT_EQ(found.MapConnectString(strServer), strServer);

    // The record names this folder: nothing to map, whatever the settings say.
    record.m_strPathsFolder = copy;
    found.Find(copy, &record, origin);
    EXPECT_FALSE(found.IsKnown());
    EXPECT_EQ(found.Map(CString::FromUtf8(strOrigin + "/lists.db")), CString::FromUtf8(strOrigin + "/lists.db"));

    // Without a record: a working directory that is another data folder is the origin; a folder the
    // administrator chose, which holds no configuration, is not.
    found.Find(copy, nullptr, origin);
    EXPECT_FALSE(found.IsKnown());
    WriteBytes(strOrigin + "/configuration.db", "");
    found.Find(copy, nullptr, origin);
    EXPECT_TRUE(found.IsKnown());
    found.Find(copy, nullptr, copy);
    EXPECT_FALSE(found.IsKnown());
}

TEST(DataFolder, SamePathsThroughLinksAndDots)
{
    CTempDir dir;
    fs::create_directories(dir.Utf8("real"));
    fs::create_directory_symlink(dir.Utf8("real"), dir.Utf8("link"));
    EXPECT_TRUE(IsSamePath(CString::FromUtf8(dir.Utf8("link/x.db")), CString::FromUtf8(dir.Utf8("real/./x.db"))));
    EXPECT_FALSE(IsSamePath(CString::FromUtf8(dir.Utf8("real/x.db")), CString::FromUtf8(dir.Utf8("real/y.db"))));
}

}  // namespace
