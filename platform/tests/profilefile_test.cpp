/*
 * Tests the text form of a settings hive and the file that keeps it. FormatProfileText and
 * ParseProfileText turn a CProfileHive into text and back, and a failed parse reports the line and
 * the reason. CProfileFile keeps such a text on disk: the tests call Load first, for which a
 * missing file counts as empty, and SetValue reads the file again before it writes its change. A
 * file that is not valid or cannot be read is left as it is. The file tests work in a CTestFolder
 * of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profilefile.h"
#include "platform/tests/testfolder.h"

namespace {

CString U16(const char16_t* psz) { return CString(psz); }

// The path is written between the brackets of its key line with its backslashes as they are, not
// doubled.
const CString kSettings(u"Software\\Vantrel\\QEL\\Settings");

TEST(ProfileFile, EveryValueReadsBackFromItsText)
{
    CProfileHive hive;
    hive.Set(kSettings, u"DebugLevel", CProfileValue::FromDword(2));
    hive.Set(kSettings, u"Max", CProfileValue::FromDword(0xFFFFFFFFu));
    hive.Set(kSettings, u"LogFile", CProfileValue::FromText(u"c:\\logs\\\"qel\" \u00e9\u4e2d\U0001F600"));
    // The parser refuses raw control characters inside quotes, so the writer has to put these in
    // another form for them to come back.
    hive.Set(kSettings, u"Lines", CProfileValue::FromText(u"a\r\nb\tc\x01\x7f"));
    // Half of a surrogate pair has no valid UTF-8 form, and the parser refuses an encoded one, yet
    // the value must come back unchanged.
    std::u16string lone = u"x";
    lone += static_cast<char16_t>(0xD800);
    hive.Set(kSettings, u"Lone", CProfileValue::FromText(CString(std::u16string(lone))));
    hive.Set(kSettings, u"Empty", CProfileValue::FromText(CString()));
    hive.Set(kSettings, u"Path", CProfileValue::FromText(u"%HOME%/qel", REG_EXPAND_SZ));
    // The bytes are UTF-16 code units, low byte first: a, zero, b, zero, then the zero that ends
    // the list.
    hive.Set(kSettings, u"Multi", CProfileValue{REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}});
    hive.Set(kSettings, u"Odd", CProfileValue{REG_SZ, {'a', 0, 'b'}});  // not a whole text: kept as bytes
    hive.Set(kSettings, u"Nothing", CProfileValue{REG_BINARY, {}});
    hive.Set(u"Software\\Vantrel\\QEL\\Queue Chart", u"Other group", CProfileValue::FromDword(3381759));
    hive.Set(u"Software\\Vantrel\\QEL", u"", CProfileValue::FromText(u"default value"));

    const std::string strText = FormatProfileText(hive);
    CProfileHive back;
    int nLine = 0;
    CString strWhat;
    ASSERT_TRUE(ParseProfileText(strText, back, nLine, strWhat)) << nLine << ": " << strWhat.ToUtf8() << "\n" << strText;
    ASSERT_EQ(back.GetKeys().size(), hive.GetKeys().size());
    for (const auto& key : hive.GetKeys()) {
        for (const auto& [strName, value] : key.m_values) {
            const CProfileValue* pBack = back.Find(key.m_strPath, strName);
            ASSERT_NE(pBack, nullptr) << strName.ToUtf8();
            EXPECT_EQ(*pBack, value) << strName.ToUtf8();
        }
    }
    // Formatting the parsed hive again must give the same bytes, which also pins the order and
    // spelling of keys and names that the loop above does not check.
    EXPECT_EQ(FormatProfileText(back), strText);
    // Readable: numbers in decimal, texts in UTF-8, a line per value.
    EXPECT_NE(strText.find("\"DebugLevel\"=dword:2\n"), std::string::npos) << strText;
    EXPECT_NE(strText.find("\"Path\"=expand:\"%HOME%/qel\"\n"), std::string::npos) << strText;
    // The last four bytes are U+1F600 as one sequence: its two UTF-16 halves are joined, not
    // encoded separately.
    EXPECT_NE(strText.find("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"), std::string::npos) << strText;
}

TEST(ProfileFile, NamesAreFoundWithoutRegardToCase)
{
    CProfileHive hive;
    hive.Set(kSettings, u"LogFile", CProfileValue::FromText(u"a"));
    // This meets the same key and value in other letters, so it replaces the data in place and
    // adds nothing.
    hive.Set(u"software\\VANTREL\\qel\\settings", u"LOGFILE", CProfileValue::FromText(u"b"));
    ASSERT_EQ(hive.GetKeys().size(), 1u);
    ASSERT_EQ(hive.GetKeys()[0].m_values.size(), 1u);
    EXPECT_EQ(hive.GetKeys()[0].m_values[0].first, U16(u"LogFile"));  // the first spelling stays
    EXPECT_EQ(*hive.Find(kSettings, u"logfile"), CProfileValue::FromText(u"b"));
    EXPECT_TRUE(hive.Remove(kSettings, u"Logfile"));
    EXPECT_EQ(hive.Find(kSettings, u"LogFile"), nullptr);
}

TEST(ProfileFile, TextsThatAreNotValidNameTheirLine)
{
    const struct {
        const char* pszText;
        int nLine;
        const char16_t* pszWhat;
    } cases[] = {
        {"\"a\"=dword:1\n", 1, u"before the first [key path]"},
        {"[k]\nDebugLevel=2\n", 2, u"expected a [key path] line"},
        {"; note\n\n[k]\n\"a\" dword:1\n", 4, u"expected ="},
        {"[k]\n\"a\"=\n", 2, u"missing after ="},
        {"[k]\n\"a\"=dword:4294967296\n", 2, u"dword:"},
        {"[k]\n\"a\"=dword:-1\n", 2, u"dword:"},
        {"[k]\n\"a\"=dword:0x123456789\n", 2, u"dword:"},
        {"[k]\n\"a\"=dword:12 x\n", 2, u"after the value"},
        {"[k]\n\"a\"=\"open\n", 2, u"not closed"},
        {"[k]\n\"a\"=\"\\q\"\n", 2, u"unknown escape"},
        {"[k]\n\"a\"=\"\\u12\"\n", 2, u"four hexadecimal digits"},
        {"[k]\n\"a\"=\"tab\there\"\n", 2, u"control character"},
        {"[k]\n\"a\"=\"\xc3\x28\"\n", 2, u"UTF-8"},
        {"[k]\n\"a\"=\"\xed\xa0\x80\"\n", 2, u"UTF-8"},  // an encoded surrogate
        {"[k]\n\"a\"=\"\\u0000\"\n", 2, u"\\u0000"},
        {"[k]\n\"a\"=hex(x):00\n", 2, u"hex("},
        {"[k]\n\"a\"=hex(3):0g\n", 2, u"pairs of hexadecimal digits"},
        {"[k]\n\"a\"=word:1\n", 2, u"a value is"},
        {"[k]\n\"a\"=dword:1\n\"A\"=dword:2\n", 3, u"given twice"},
        {"[k\n", 1, u"[key path]"},
        {"[k]\r\n\"a\"=dword:1\r\n[]\r\n", 3, u"[key path]"},
    };
    for (const auto& c : cases) {
        CProfileHive hive;
        int nLine = 0;
        CString strWhat;
        EXPECT_FALSE(ParseProfileText(c.pszText, hive, nLine, strWhat)) << c.pszText;
        EXPECT_EQ(nLine, c.nLine) << c.pszText;
        EXPECT_GE(strWhat.Find(c.pszWhat), 0) << c.pszText << " -> " << strWhat.ToUtf8();
        EXPECT_TRUE(hive.IsEmpty()) << c.pszText;
    }
    // What an editor leaves is fine: a byte-order mark, CR LF line ends, blanks, comments, hex numbers.
    CProfileHive hive;
    int nLine = 0;
    CString strWhat;
    for (const char* pszBlank : {" ", "\t \r\n", "[k]\n  \n"}) {
        EXPECT_TRUE(ParseProfileText(pszBlank, hive, nLine, strWhat)) << pszBlank;
    }
    ASSERT_TRUE(ParseProfileText("\xEF\xBB\xBF# made by hand\r\n  [k]  \r\n\t\"a\" = dword:0x1F \r\n\"b\"=hex(7):61,00,00,00,00,00\n", hive,
                                 nLine, strWhat))
        << nLine << strWhat.ToUtf8();
    EXPECT_EQ(*hive.Find(u"k", u"a"), CProfileValue::FromDword(31));
}

TEST(ProfileFile, MissingFileIsEmptyAndTheFirstWriteMakesItWhole)
{
    CTestFolder dir;
    const std::string strPath = dir.File("config/qel/qel.profile");
    // Neither the file nor its two folders exist yet. Loading is no error then, and the first
    // SetValue makes them.
    CProfileFile file(CString::FromUtf8(strPath));
    CString strError;
    ASSERT_TRUE(file.Load(strError)) << strError.ToUtf8();
    CProfileValue value;
    EXPECT_FALSE(file.QueryValue(kSettings, u"LogFile", value));

    ASSERT_TRUE(file.SetValue(kSettings, u"LogFile", CProfileValue::FromText(u"/var/log/qel.txt"), &strError))
        << strError.ToUtf8();
    ASSERT_TRUE(file.SetValue(kSettings, u"DebugLevel", CProfileValue::FromDword(3)));
    EXPECT_EQ(ReadTestFile(strPath),
              "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"/var/log/qel.txt\"\n\"DebugLevel\"=dword:3\n");
    // The struct keyword is needed because a function has the same name. The mask 0777 leaves only
    // the permission bits: the owner alone may read or write the file and enter its folder.
    struct stat st {};
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it may hold a connection string";
    ASSERT_EQ(stat(dir.File("config/qel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing is left beside it: the temporary files were renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("config/qel")), {}), 1);

    // A second object reads from disk, so this shows what was stored and not what the first one
    // remembers.
    CProfileFile again(CString::FromUtf8(strPath));
    ASSERT_TRUE(again.Load(strError));
    ASSERT_TRUE(again.QueryValue(kSettings, u"debuglevel", value));
    EXPECT_EQ(value, CProfileValue::FromDword(3));
    ASSERT_TRUE(again.DeleteValue(kSettings, u"LOGFILE"));
    EXPECT_EQ(ReadTestFile(strPath), "[Software\\Vantrel\\QEL\\Settings]\n\"DebugLevel\"=dword:3\n");
}

TEST(ProfileFile, WritesKeepWhatAnotherProcessStoredMeanwhile)
{
    CTestFolder dir;
    const std::string strPath = dir.File("qel.profile");
    CProfileFile file(CString::FromUtf8(strPath));
    CString strError;
    ASSERT_TRUE(file.Load(strError));
    ASSERT_TRUE(file.SetValue(kSettings, u"A", CProfileValue::FromDword(1)));
    // Another process (an editor, the settings editor) adds a value after this one read the file.
    WriteTestFile(strPath, ReadTestFile(strPath) + "\"B\"=\"theirs\"\n");
    // SetValue takes in the file as it is now and applies just its own change; writing back the
    // copy from before would lose B. The query below finds B too, so the copy in memory is
    // refreshed as well.
    ASSERT_TRUE(file.SetValue(kSettings, u"C", CProfileValue::FromDword(3)));
    EXPECT_EQ(ReadTestFile(strPath), "[Software\\Vantrel\\QEL\\Settings]\n\"A\"=dword:1\n\"B\"=\"theirs\"\n\"C\"=dword:3\n");
    CProfileValue value;
    EXPECT_TRUE(file.QueryValue(kSettings, u"B", value));
}

TEST(ProfileFile, InvalidOrUnreadableFileIsNamedAndNeverWrittenOver)
{
    CTestFolder dir;
    const std::string strPath = dir.File("qel.profile");
    // The first two lines are fine and only the third lacks its quotes, so a parser that kept what
    // it had read so far would return LogFile.
    const std::string strBroken = "[Software\\Vantrel\\QEL\\Settings]\n\"LogFile\"=\"/var/log/qel.txt\"\nDebugLevel=2\n";
    WriteTestFile(strPath, strBroken);
    CProfileFile file(CString::FromUtf8(strPath));
    CString strError;
    EXPECT_FALSE(file.Load(strError));
    EXPECT_EQ(strError.ToUtf8(), "The profile file '" + strPath +
                                     "' is not valid at line 3: expected a [key path] line or a line \"name\"=value");
    EXPECT_FALSE(file.IsUsable());
    CProfileValue value;
    EXPECT_FALSE(file.QueryValue(u"Software\\Vantrel\\QEL\\Settings", u"LogFile", value)) << "nothing of it is used";
    EXPECT_FALSE(file.SetValue(kSettings, u"DebugLevel", CProfileValue::FromDword(2), &strError));
    EXPECT_NE(strError.Find(CString::FromUtf8(strPath)), -1);
    EXPECT_EQ(ReadTestFile(strPath), strBroken);

    // Broken after it was read: the write reads it again and leaves it as it is.
    const std::string strOther = dir.File("other.profile");
    // Load succeeds because the file does not exist yet; the damage comes between that and the
    // write.
    CProfileFile other(CString::FromUtf8(strOther));
    ASSERT_TRUE(other.Load(strError));
    WriteTestFile(strOther, "[k]\n\"x\"=\"unclosed\n");
    EXPECT_FALSE(other.SetValue(kSettings, u"A", CProfileValue::FromDword(1), &strError));
    EXPECT_NE(strError.Find(u"is not valid at line 2"), -1) << strError.ToUtf8();
    EXPECT_EQ(ReadTestFile(strOther), "[k]\n\"x\"=\"unclosed\n");
    EXPECT_FALSE(other.SetValue(kSettings, u"A", CProfileValue::FromDword(1)));

    // Key paths with a line break could write a line of their own.
    CProfileFile fresh(CString::FromUtf8(dir.File("fresh.profile")));
    ASSERT_TRUE(fresh.Load(strError));
    // Written as it stands, this path would close its bracket and open a second key line [x]. The
    // refusal comes before a file is made.
    EXPECT_FALSE(fresh.SetValue(u"k]\n[x", u"a", CProfileValue::FromDword(1), &strError));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh.profile")));

    // Unreadable: a folder where the file should be (the super-user reads every file), and a file this
    // account may not read.
    const std::string strFolder = dir.File("folder.profile");
    std::filesystem::create_directory(strFolder);
    CProfileFile folder(CString::FromUtf8(strFolder));
    EXPECT_FALSE(folder.Load(strError));
    EXPECT_EQ(strError.ToUtf8(), "The profile file '" + strFolder + "' cannot be read: Is a directory");
    EXPECT_FALSE(folder.SetValue(u"k", u"a", CProfileValue::FromDword(1)));
    EXPECT_TRUE(std::filesystem::is_directory(strFolder));
    // The super-user reads files regardless of their mode, so Load would succeed there and the
    // locked case is skipped.
    if (geteuid() != 0) {
        const std::string strLocked = dir.File("locked.profile");
        WriteTestFile(strLocked, "[k]\n");
        chmod(strLocked.c_str(), 0);
        CProfileFile locked(CString::FromUtf8(strLocked));
        EXPECT_FALSE(locked.Load(strError));
        EXPECT_EQ(strError.ToUtf8(), "The profile file '" + strLocked + "' cannot be read: Permission denied");
        EXPECT_FALSE(locked.SetValue(u"k", u"a", CProfileValue::FromDword(1)));
        // The mode is restored so that ReadTestFile can open the file and show that it was left
        // alone.
        chmod(strLocked.c_str(), 0600);
        EXPECT_EQ(ReadTestFile(strLocked), "[k]\n");
    }
}

}  // namespace
