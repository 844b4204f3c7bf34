/*
 * Exercises folder listing on real temporary directories, and the request and answer object built
 * around it. The reader cases call ReadFolders first and ReadEntries after it, which looks for
 * items in the folders gathered by the first call. The file system cases make a Browse call and
 * then check the path, flags, error and entries it leaves in the object. Store and Load pass such
 * an object through an in-memory archive, so its bytes can be compared with a fixture, cut short
 * or patched at known offsets.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/files/sadirread.h"
#include "model/files/virtualfilesystem.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "testsupport/tempdir.h"
#include "xmltestutil.h"

namespace {

void MakeFile(const std::string& strPath, const std::string& strContent = "")
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so its size is right for the next reader.
    std::ofstream(strPath, std::ios::binary) << strContent;
}

void MakeFolder(const std::string& strPath)
{
    // mkdir makes one level only, so callers create parents first. A failed ASSERT in a helper
    // leaves just the helper; the test itself runs on with the failure recorded.
    ASSERT_EQ(0, mkdir(strPath.c_str(), 0700)) << strPath;
}

// 2024-01-02 03:04:05 UTC.
void SetFixedTime(const std::string& strPath)
{
    // Access time first, then modification time, as utimensat expects them.
    timespec times[2] = {{1704164645, 0}, {1704164645, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, strPath.c_str(), times, AT_SYMLINK_NOFOLLOW)) << strPath;
}

// Reads words of hex digits separated by blanks, with '#' starting a remark: a line "0A ff # size"
// gives the bytes 10 and 255. A line without '#' is taken whole, because find then returns npos. A
// word that is not hex makes std::stoi throw, which fails the test.
std::vector<BYTE> ReadHexFixture(const char* pszName)
{
    std::stringstream in(xmltest::ReadFixture(pszName));
    std::vector<BYTE> bytes;
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::stringstream line(strLine.substr(0, strLine.find('#')));
        std::string strByte;
        while (line >> strByte)
            bytes.push_back(static_cast<BYTE>(std::stoi(strByte, nullptr, 16)));
    }
    return bytes;
}

// Serialize handles both directions; the mode of the archive passed in decides whether the model
// is written here or read in Load.
std::vector<BYTE> Store(CVirtualFileSystemBase& model)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    model.Serialize(ar);
    return file.GetData();
}

// An exception from Serialize passes through to the caller, which the cases with cut archives
// depend on.
void Load(CVirtualFileSystemBase& model, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    model.Serialize(ar);
}

// Keeps the order of the entries, so comparing the result checks sorting as well as content.
std::vector<std::string> EntryNames(const CVirtualFileSystemBase& model)
{
    std::vector<std::string> arrNames;
    for (INT_PTR i = 0; i < model.GetCount(); ++i)
        arrNames.push_back(model.GetAt(i)->m_strName.ToUtf8());
    return arrNames;
}

}  // namespace

TEST(DirectoryReader, TrimTrailingSeparators)
{
    // Both slashes of "/srv/data//" go, but "a\b/" contains a backslash and keeps its final slash.
    // A trailing blank goes when it follows a separator, as in the first case, and stays in "x ".
    struct {
        const char16_t* pszIn;
        const char16_t* pszOut;
    } const arrCases[] = {
        {u"C:\\Data\\ ", u"C:\\Data"}, {u"C:\\", u"C:"},       {u"dir/sub/", u"dir/sub"}, {u"a\\b/", u"a\\b/"},
        {u"/srv/data//", u"/srv/data"}, {u"/srv/data", u"/srv/data"}, {u"x ", u"x "},
    };
    for (const auto& c : arrCases) {
        // Trimming works in place, so each case gets its own string.
        CString str = c.pszIn;
        CSADirRead::TrimTrailingSeparators(str);
        EXPECT_EQ(CString(c.pszOut), str) << CString(c.pszIn).ToUtf8();
    }
}

TEST(DirectoryReader, PatternsFoldersAndHiddenItems)
{
    CTempDir dir;
    MakeFile(dir.Utf8("a.txt"));
    MakeFile(dir.Utf8("page.html"));
    MakeFile(dir.Utf8("B.HTM"));
    MakeFile(dir.Utf8(".secret.txt"));
    // A folder that looks like a text file shows that the two switches go by the kind of item and
    // not by its extension: with files off, "*.txt" must list this folder and leave out a.txt.
    MakeFolder(dir.Utf8("zeta.txt"));
    MakeFolder(dir.Utf8(".git"));
    // In the first case a.txt matches both patterns and is listed twice, as duplicates are kept.
    // "*.htm" finds B.HTM, so matching ignores case, and so does the sorting that puts a.txt
    // before B.HTM. ";;" holds only empty patterns: it lists nothing, yet the call still succeeds.
    struct {
        const char16_t* pszPatterns;
        bool bFiles, bFolders, bHidden;
        std::vector<std::string> arrExpected;
    } const arrCases[] = {
        // Folders come first and are matched with "*.*", then each pattern in turn.
        {u"*.txt;a*", true, true, false, {"zeta.txt", "a.txt", "a.txt"}},
        // The extension must match whole: "*.htm" lists no ".html" file.
        {u"*.htm", true, false, false, {"B.HTM"}},
        {u"*.*", true, true, true, {".git", "zeta.txt", ".secret.txt", "a.txt", "B.HTM", "page.html"}},
        {u"*.txt", false, true, false, {"zeta.txt"}},
        {u";;", true, false, false, {}},
        {u"../*", true, true, false, {"zeta.txt"}},  // a pattern names items of the folder only
    };
    for (const auto& c : arrCases) {
        CSADirRead reader;
        // The folder is passed with a trailing slash, and the entry paths below must still have a
        // single one: with a second slash, the names cut out of them would begin with '/' and not
        // match.
        EXPECT_TRUE(reader.ReadFolders(CString::FromUtf8(dir.Dir()) + u"/", false));
        EXPECT_TRUE(reader.ReadEntries(c.pszPatterns, c.bFiles, c.bFolders, c.bHidden));
        std::vector<std::string> arrGot;
        for (const DirReadEntry& entry : reader.GetEntries()) {
            std::string strPath = entry.m_strPath.ToUtf8();
            EXPECT_EQ(dir.Dir() + "/", strPath.substr(0, dir.Dir().size() + 1));
            arrGot.push_back(strPath.substr(dir.Dir().size() + 1));
        }
        EXPECT_EQ(c.arrExpected, arrGot) << CString(c.pszPatterns).ToUtf8();
    }
}

TEST(DirectoryReader, RecursionListsSubfoldersFirstAndSorts)
{
    CTempDir dir;
    MakeFolder(dir.Utf8("A"));
    MakeFolder(dir.Utf8("A/B"));
    MakeFolder(dir.Utf8("C"));
    MakeFile(dir.Utf8("A/B/big"), std::string(300, 'x'));
    MakeFile(dir.Utf8("small"), "x");
    symlink(dir.Dir().c_str(), dir.Utf8("loop").c_str());  // a link to the root is not followed
    CSADirRead reader;
    reader.ReadFolders(CString::FromUtf8(dir.Dir()), true);
    std::vector<std::string> arrFolders;
    for (const CString& str : reader.GetFolders())
        arrFolders.push_back(str.ToUtf8());
    // Each folder comes after its own subfolders, so A/B stands before A and the root is last.
    EXPECT_EQ((std::vector<std::string>{dir.Dir() + "/A/B", dir.Dir() + "/A", dir.Dir() + "/C", dir.Dir()}), arrFolders);

    // The patterns are tried in all the folders gathered above, so "big" is found two levels down
    // and "small" in the root.
    reader.ReadEntries(u"big;small", true, false, false);
    ASSERT_EQ(2u, reader.GetEntries().size());
    // True sorts downwards: the file of 300 bytes comes before the one of 1 byte.
    reader.SortEntries(CSADirRead::SORT_SIZE, true);
    EXPECT_EQ(300u, reader.GetEntries()[0].m_nSize);
    reader.SortEntries(CSADirRead::SORT_PATH, false);
    EXPECT_EQ(dir.Dir() + "/A/B/big", reader.GetEntries()[0].m_strPath.ToUtf8());
}

TEST(VirtualFileSystem, BrowseAnswerMatchesArchiveFixture)
{
    CTempDir dir;
    // Browsing a relative path keeps the changing name of the temporary directory out of the
    // stored bytes.
    CScopedWorkingDirectory cwd(dir.Dir());
    MakeFolder("browse");
    MakeFolder("browse/sub");
    MakeFile("browse/b.txt", "abc");
    MakeFile("browse/A.log");
    MakeFile("browse/.hidden.txt", "h");
    MakeFile("browse/c.dat", "d");
    // Only the items expected in the answer need a fixed time. The hidden file and c.dat match
    // neither the hidden switch nor the patterns and never reach the archive.
    for (const char* psz : {"browse/sub", "browse/b.txt", "browse/A.log"})
        SetFixedTime(psz);

    CVirtualFileSystem vfs;
    // The blanks around the path are deliberate: the answer must hold "browse" without them.
    vfs.Browse(u" browse ", u"", u"*.txt;*.log", false, false, u"", u"", false);
    std::vector<BYTE> fixture = ReadHexFixture("vfsbrowse.hex");
    EXPECT_EQ(fixture, Store(vfs));

    // The console reads the fixture back with the same classes.
    CVirtualFileSystemBase loaded;
    // Set beforehand, so that the FALSE expected below can only come from loading.
    loaded.m_bPathReset = TRUE;
    Load(loaded, fixture);
    EXPECT_EQ("browse", loaded.m_strPath.ToUtf8());
    EXPECT_EQ((std::vector<std::string>{"sub", "b.txt", "A.log"}), EntryNames(loaded));
    EXPECT_TRUE(loaded.GetAt(0)->m_bIsFolder);
    EXPECT_EQ(3u, loaded.GetAt(1)->m_nSize);
    // An index past the end or below zero gives a null pointer, not an exception.
    EXPECT_EQ(nullptr, loaded.GetAt(3));
    EXPECT_EQ(nullptr, loaded.GetAt(-1));
    EXPECT_FALSE(loaded.m_bPathReset);
    EXPECT_EQ("*.txt;*.log", loaded.m_strPatternList.ToUtf8());
}

TEST(VirtualFileSystem, ArchivesOfOlderWritersAndCutArchives)
{
    CVirtualFileSystemBase model;
    auto pEntry = std::make_unique<CVirtualFileSystemObject>();
    pEntry->m_strName = u"x";
    model.AddEntry(std::move(pEntry));
    model.m_strPath = u"/p";
    model.m_strErrorItem = u"e";
    model.m_bPathReset = TRUE;
    std::vector<BYTE> bytes = Store(model);

    // Path "/p" (8 bytes), the flag, the count and one entry of 38 bytes: the tail starts at 54.
    const size_t nEntriesEnd = 4 + 2 * 2 + 4 + 4 + (4 + 2 + 4 * 4 + 8 + 8);
    // A version-1 writer has no path reset flag; a writer that stops after the entries has no tail.
    std::vector<BYTE> version1(bytes.begin(), bytes.end() - 4);
    // The format version is the first field of the tail, with its low byte first, so patching one
    // byte is enough. The last four bytes, dropped above, were the path reset flag.
    version1[nEntriesEnd] = 1;
    CVirtualFileSystemBase loaded;
    Load(loaded, version1);
    // The stored model had the flag set, but a version-1 archive cannot carry it; the error item
    // in the same tail is still read.
    EXPECT_FALSE(loaded.m_bPathReset);
    EXPECT_EQ("e", loaded.m_strErrorItem.ToUtf8());

    std::vector<BYTE> noTail(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nEntriesEnd));
    // A stale value, which loading an archive without a tail must clear.
    loaded.m_strErrorItem = u"old";
    Load(loaded, noTail);
    EXPECT_EQ((std::vector<std::string>{"x"}), EntryNames(loaded));
    EXPECT_EQ("", loaded.m_strErrorItem.ToUtf8());
    EXPECT_EQ(CVirtualFileSystemBase::FORMAT_VERSION, loaded.m_nFormatVersion);

    // Cut inside the entries, or an entry count far beyond the data: the reader's caller hears of it.
    for (size_t nCut : {nEntriesEnd - 1, size_t{12}}) {
        // 53 bytes lack the last byte of the entry; 12 bytes end after the flag, just before the
        // count.
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nCut));
        EXPECT_THROW(Load(loaded, cut), CArchiveException) << nCut;
    }
    std::vector<BYTE> huge = noTail;
    // The count is at offset 12, low byte first. Changing its first and last byte turns 1 into
    // 0x7F0000FF, over two billion and still positive as a signed number, which must raise an
    // exception.
    huge[4 + 2 * 2 + 4] = 0xFF;
    huge[4 + 2 * 2 + 4 + 3] = 0x7F;
    EXPECT_THROW(Load(loaded, huge), CArchiveException);
}

TEST(VirtualFileSystem, CopiesSortsAndMarkers)
{
    CVirtualFileSystemBase source;
    for (const char16_t* psz : {u"file10", u"File2", u"file1", u"\\"}) {
        auto pEntry = std::make_unique<CVirtualFileSystemObject>();
        pEntry->m_strName = psz;
        source.AddEntry(std::move(pEntry));
    }
    // Digits compare as numbers and case is ignored, so File2 falls between file1 and file10. The
    // marker "\" sorts by its display name "Drives", ahead of the files.
    source.SortByDisplayName();
    EXPECT_EQ((std::vector<std::string>{"\\", "file1", "File2", "file10"}), EntryNames(source));
    EXPECT_EQ("Drives", source.GetAt(0)->GetDisplayName().ToUtf8());
    EXPECT_FALSE(source.GetAt(0)->IsPlainFile());
    EXPECT_TRUE(source.GetAt(1)->IsPlainFile());

    CVirtualFileSystemBase target;
    target.m_nFormatVersion = 1;
    auto pOld = std::make_unique<CVirtualFileSystemObject>();
    pOld->m_strName = u"old";
    target.AddEntry(std::move(pOld));
    // Assignment replaces the old entry with copies of the source's entries, but the target keeps
    // its own format version.
    target = source;
    EXPECT_EQ(EntryNames(source), EntryNames(target));
    EXPECT_NE(source.GetAt(0), target.GetAt(0));  // copies, not shared entries
    EXPECT_EQ(1, target.m_nFormatVersion);
}

TEST(VirtualFileSystem, RequestsNeverReachOutsideTheFolder)
{
    CTempDir dir;
    std::string strRoot = dir.Utf8("root");
    MakeFolder(strRoot);
    MakeFolder(strRoot + "/inner");
    MakeFile(strRoot + "/inner/keep.txt", "k");
    MakeFolder(dir.Utf8("outside"));
    MakeFile(dir.Utf8("outside/victim.txt"), "v");
    // By its text this path lies inside the allowed root; only resolving the link shows that it
    // leads out.
    symlink(dir.Utf8("outside").c_str(), (strRoot + "/escape").c_str());
    CString strAllowed = CString::FromUtf8(strRoot);

    // There are two kinds of refusal. A path that leads outside is replaced by the allowed root,
    // with the reset flag set and no error. An item name with dots or separators fails with
    // ERROR_INVALID_NAME and leaves the path flag alone; the rename cases check the old and the
    // new name separately.
    struct {
        const char* pszCase;
        std::string strPath;
        const char16_t* pszOld;
        const char16_t* pszNew;
        bool bDelete;
        bool bPathReset;
        DWORD dwError;
    } const arrCases[] = {
        {"parent by dots", strRoot + "/inner/../..", u"", u"", false, true, 0},
        {"absolute outside", dir.Utf8("outside"), u"", u"", false, true, 0},
        {"link to outside", strRoot + "/escape", u"", u"", false, true, 0},
        {"root marker", "\\", u"", u"", false, true, 0},
        {"delete through dots", strRoot + "/inner", u"../../outside/victim.txt", u"", true, false, ERROR_INVALID_NAME},
        {"delete parent", strRoot + "/inner", u"..", u"", true, false, ERROR_INVALID_NAME},
        {"rename out", strRoot + "/inner", u"keep.txt", u"../../outside/moved.txt", false, false, ERROR_INVALID_NAME},
        {"rename in", strRoot + "/inner", u"../../outside/victim.txt", u"mine.txt", false, false, ERROR_INVALID_NAME},
    };
    for (const auto& c : arrCases) {
        CVirtualFileSystem vfs;
        vfs.Browse(CString::FromUtf8(c.strPath), strAllowed, u"*.*", false, false, c.pszOld, c.pszNew, c.bDelete);
        EXPECT_EQ(c.bPathReset, vfs.m_bPathReset != FALSE) << c.pszCase;
        EXPECT_EQ(c.dwError, vfs.m_dwLastError) << c.pszCase;
        if (c.bPathReset) {
            EXPECT_EQ(strRoot, vfs.m_strPath.ToUtf8()) << c.pszCase;
        }
        // Whatever was asked for, the listing may hold only plain names and nothing from the
        // outside folder.
        for (INT_PTR i = 0; i < vfs.GetCount(); ++i) {
            std::string strName = vfs.GetAt(i)->m_strName.ToUtf8();
            EXPECT_EQ(std::string::npos, strName.find('/')) << c.pszCase << ": " << strName;
            EXPECT_NE("victim.txt", strName) << c.pszCase;
        }
        // The cases share one tree, so both files are checked after each case; a delete or rename
        // that went through would show up at once.
        EXPECT_TRUE(FileExists(dir.Utf8("outside/victim.txt"))) << c.pszCase;
        EXPECT_TRUE(FileExists(strRoot + "/inner/keep.txt")) << c.pszCase;
    }
    // Deleting the link removes the link only, never what it points to.
    CVirtualFileSystem vfs;
    vfs.Browse(strAllowed, strAllowed, u"*.*", false, false, u"escape", u"", true);
    EXPECT_EQ(0u, vfs.m_dwLastError);
    EXPECT_TRUE(FileExists(dir.Utf8("outside/victim.txt")));
    // The answer is listed after the deletion, so the link is already gone from it.
    EXPECT_EQ((std::vector<std::string>{"inner"}), EntryNames(vfs));
}

TEST(VirtualFileSystem, CreateRenameAndDeleteInTheFolder)
{
    CTempDir dir;
    CString strFolder = CString::FromUtf8(dir.Dir());
    CVirtualFileSystem vfs;
    vfs.Browse(strFolder, u"", u"*.*", true, true, u"", u"", false);
    EXPECT_EQ("New Folder", vfs.m_strNewFolderName.ToUtf8());
    // The same request again: the name is now taken, so a number is added instead of failing or
    // reusing the folder.
    vfs.Browse(strFolder, u"", u"*.*", true, true, u"", u"", false);
    EXPECT_EQ("New Folder (1)", vfs.m_strNewFolderName.ToUtf8());
    EXPECT_TRUE(vfs.m_bCreateFolder);

    // Rename with open: the renamed folder is browsed; trailing dots and blanks leave the new name.
    vfs.Browse(strFolder, u"", u"*.*", false, true, u"New Folder", u"Reports. .", false);
    EXPECT_TRUE(vfs.m_bRename);
    // The object is reused, so the flag of the earlier create request must not survive into this
    // answer.
    EXPECT_FALSE(vfs.m_bCreateFolder);
    EXPECT_EQ(dir.Dir() + "/Reports", vfs.m_strPath.ToUtf8());
    // Content two levels deep, so that the delete below succeeds only if it removes the whole
    // tree.
    MakeFolder(dir.Utf8("Reports/deep"));
    MakeFile(dir.Utf8("Reports/deep/f.txt"), "f");

    vfs.Browse(strFolder, u"", u"*.*", false, false, u"Reports", u"", true);
    EXPECT_EQ(0u, vfs.m_dwLastError);
    EXPECT_EQ((std::vector<std::string>{"New Folder (1)"}), EntryNames(vfs));

    vfs.Browse(strFolder, u"", u"*.*", false, false, u"missing", u"", true);
    EXPECT_EQ("missing", vfs.m_strErrorItem.ToUtf8());
    EXPECT_EQ(2u, vfs.m_dwLastError);  // ERROR_FILE_NOT_FOUND

    // The root markers and the file-system root.
    vfs.Browse(u"", u"", u"", false, false, u"", u"", false);
    EXPECT_EQ((std::vector<std::string>{"\\", "\\\\"}), EntryNames(vfs));
    EXPECT_TRUE(vfs.GetAt(0)->m_bIsLocation);
    vfs.Browse(u"\\", u"", u"", false, false, u"", u"", false);
    EXPECT_EQ((std::vector<std::string>{"/"}), EntryNames(vfs));
}
