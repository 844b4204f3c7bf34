/*
 * Exercises disk, memory and text files through the CFile interface, then the two functions that
 * give private files their mode. The first group checks open flags, positions, causes of failure
 * and what a second handle or an abort leaves behind. The second group works with real permission
 * bits, a set-group-id folder and record locks, so its results depend on the order of the chmod,
 * open and close calls. Temporary folders keep the cases apart.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "platform/memfile.h"
#include "testsupport/tempdir.h"

namespace {

// An empty file of its own.
struct TempPath {
    // Creates the file empty; the body runs after dir and str have been initialised.
    TempPath() { WriteBytes(str, ""); }
    CString Path() const { return CString::FromUtf8(str); }
    std::string Get() const { return ReadBytes(str); }
    CTempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string str = dir.Utf8("file.bin");
};

TEST(File, OpenFlagsDecideTruncationAndAccess)
{
    // Without modeCreate, or with modeNoTruncate, the old content stays and writing starts at
    // offset 0: "xy" over "abcdef" gives "xycdef". Plain modeCreate empties the file first.
    struct {
        UINT nFlags;
        const char* pszWrite;
        std::string strExpected;
    } const cases[] = {
        {CFile::modeCreate | CFile::modeWrite, "ab", "ab"},
        {CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, "ab", "abcdef"},
        {CFile::modeWrite, "xy", "xycdef"},
        {CFile::modeReadWrite, "z", "zbcdef"},
    };
    for (const auto& c : cases) {
        TempPath tmp;
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are in
        // the file before it is opened again.
        std::ofstream(tmp.str, std::ios::binary) << "abcdef";
        CFile file;
        ASSERT_TRUE(file.Open(tmp.Path(), c.nFlags));
        file.Write(c.pszWrite, static_cast<UINT>(std::strlen(c.pszWrite)));
        file.Close();
        EXPECT_EQ(tmp.Get(), c.strExpected) << c.nFlags;
    }
    TempPath tmp;
    std::ofstream(tmp.str, std::ios::binary) << "abcdef";
    CFile file(tmp.Path(), CFile::modeRead);
    char buf[4] = {};
    EXPECT_EQ(file.Read(buf, 2), 2u);
    EXPECT_EQ(file.GetLength(), 6u);
    EXPECT_EQ(file.GetPosition(), 2u);  // GetLength keeps the position
    // One byte before the end of 6 is position 5, so the next read asks for 4 bytes and gets 1. A
    // short read is no error.
    EXPECT_EQ(file.Seek(-1, CFile::end), 5u);
    EXPECT_EQ(file.Read(buf, 4), 1u);
    EXPECT_THROW(file.Write("x", 1), CFileException);  // opened for reading
    EXPECT_THROW(file.Seek(-10, CFile::begin), CFileException);
}

TEST(File, FailuresCarryCauseAndName)
{
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(u"/no/such/dir/x", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.GetErrorMessage(), u"File not found: /no/such/dir/x");
    // A folder cannot be opened for writing, and this is reported as denied access, not as a
    // missing file.
    EXPECT_FALSE(file.Open(u"/tmp", CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(file.Open(u"", CFile::modeRead, &error));
    // Caught by hand because EXPECT_THROW would check the type but not the cause. The file is
    // still closed, as none of the Open calls above succeeded.
    try {
        char ch;
        file.Read(&ch, 1);
        ADD_FAILURE() << "read on a closed file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    // The constructor has no return value to report with, so it throws where Open returns FALSE.
    EXPECT_THROW(CFile(u"/no/such/dir/x", CFile::modeRead), CFileException);
}

TEST(File, DuplicateIsASecondHandleThatOutlivesTheFirst)
{
    TempPath path;
    CFile file(path.Path(), CFile::modeReadWrite);
    file.Write("abcdef", 6);
    EXPECT_EQ(CString::FromUtf8(path.str.substr(path.str.rfind('/') + 1)), file.GetFileName());
    // The caller owns the returned object and has to delete it.
    CFile* pCopy = file.Duplicate();
    EXPECT_EQ(path.Path(), pCopy->GetFilePath());
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
    file.Abort();  // nothing left to close: no error
    // Rewinding makes the read independent of where the six-byte write left the position.
    pCopy->SeekToBegin();
    char sz[7] = {};
    EXPECT_EQ(6u, pCopy->Read(sz, 6));
    EXPECT_STREQ("abcdef", sz);
    delete pCopy;

    CFile closed;
    // The exception is thrown before delete runs; the delete would free the object if one were
    // returned after all.
    EXPECT_THROW(delete closed.Duplicate(), CFileException);
}

TEST(MemFile, OwnsItsBytesGrowsOnWriteAndHasNoSecondHandle)
{
    BYTE source[] = {1, 2, 3};
    CMemFile file(source, 3);
    source[0] = 9;  // the file copied the buffer
    EXPECT_EQ(3u, file.GetLength());
    EXPECT_EQ(CString(), file.GetFileName());
    file.Seek(2, CFile::begin);
    const BYTE more[] = {7, 8};
    // Writing two bytes at position 2 of 3 overwrites the last one and appends the other, so 1, 2,
    // 3 becomes 1, 2, 7, 8.
    file.Write(more, 2);
    EXPECT_EQ((std::vector<BYTE>{1, 2, 7, 8}), file.GetData());
    BYTE out[8] = {};
    file.SeekToBegin();
    EXPECT_EQ(4u, file.Read(out, 8));
    // At the end a read returns 0 and does not throw, unlike the read after Abort below.
    EXPECT_EQ(0u, file.Read(out, 8));
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    EXPECT_THROW(delete file.Duplicate(), CFileException);
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0u, file.GetLength());
    EXPECT_THROW(file.Read(out, 1), CFileException);
}

TEST(StdioFile, LinesInTheAnsiCodePage)
{
    TempPath tmp;
    {
        // The inner scope closes the file, so the text has been written out when it is compared.
        CStdioFile file(tmp.Path(), CFile::modeCreate | CFile::modeWrite);
        file.WriteString(u"caf\u00e9\nx");
    }
    // The e with acute accent is stored as the single byte 0xE9, not as two UTF-8 bytes, and the
    // line feed gets no carriage return.
    EXPECT_EQ(tmp.Get(), "caf\xe9\nx");
    CStdioFile file(tmp.Path(), CFile::modeRead);
    CString str;
    // The line end is consumed but not returned. The final "x" has no line end and still counts as
    // a line; after it the two overloads report the end with FALSE and with null.
    ASSERT_TRUE(file.ReadString(str));
    EXPECT_EQ(str, u"caf\u00e9");
    char16_t buf[3];
    ASSERT_NE(file.ReadString(buf, 3), nullptr);
    EXPECT_EQ(CString(buf), u"x");
    EXPECT_FALSE(file.ReadString(str));
    EXPECT_EQ(file.ReadString(buf, 3), nullptr);
}

}  // namespace

// What holds the installation's data is made its owner's alone whatever the umask, or readable by the
// folder's group where the folder says so; a file that is there keeps its mode.
TEST(PrivateFile, NewFilesAreTheOwnersWhateverTheUmask)
{
    CTempDir dir;
    // With a umask of 0 the system takes no bits away, so a mode of 0600 must come from
    // OpenPrivateFile itself.
    CScopedUmask mask(0);
    const std::string strFile = dir.Utf8("data.db");
    int fd = OpenPrivateFile(strFile, O_RDWR | O_CREAT | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(FileMode(strFile), 0600);

    const std::string strShared = dir.Utf8("shared");
    ASSERT_EQ(mkdir(strShared.c_str(), 0750), 0);
    // The set-group-id bit is set by a separate chmod, because mkdir need not honour bits beyond
    // the permissions. This bit is what lets new files in the folder be readable by the group.
    ASSERT_EQ(chmod(strShared.c_str(), 02750), 0);
    fd = OpenPrivateFile(strShared + "/log.txt", O_WRONLY | O_CREAT | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(FileMode(strShared + "/log.txt"), 0640);

    ASSERT_EQ(chmod(strFile.c_str(), 0644), 0);
    fd = OpenPrivateFile(strFile, O_RDWR | O_CREAT | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(FileMode(strFile), 0644) << "an existing file keeps the mode its administrator gave it";
    // With O_EXCL an existing file is an error, and errno must still hold the cause when the
    // function returns.
    EXPECT_LT(OpenPrivateFile(strFile, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_LT(OpenPrivateFile(dir.Utf8("missing/x"), O_RDWR | O_CREAT | O_CLOEXEC), 0);
}

// A file an older install left readable by others loses what its mode grants beyond the private one, by
// its descriptor or by its path, and never gains a right; what it is not meant for is left alone.
TEST(PrivateFile, OlderFilesLoseWhatOthersMayDoAndNothingElse)
{
    CTempDir dir;
    const std::string strShared = dir.Utf8("shared");
    ASSERT_EQ(mkdir(strShared.c_str(), 0750), 0);
    ASSERT_EQ(chmod(strShared.c_str(), 02750), 0);
    // The result is the old mode masked with 0600, or with 0640 in the shared folder. So 0664
    // becomes 0640, 0604 becomes 0600 there, and 0400 stays 0400 without gaining the write bit.
    const struct {
        bool bShared;  // in the set-group-id folder
        int nBefore;
        int nAfter;
    } cases[] = {
        {false, 0644, 0600}, {false, 0666, 0600}, {false, 0604, 0600}, {false, 0600, 0600}, {false, 0400, 0400},
        {true, 0664, 0640},  {true, 0644, 0640},  {true, 0604, 0600},  {true, 0600, 0600},
    };
    int nCase = 0;
    for (const auto& c : cases) {
        for (const bool bByPath : {false, true}) {
            // The running number gives each of the 18 combinations a new file, so no mode is left
            // over from an earlier round.
            const std::string strFile = (c.bShared ? strShared : dir.Dir()) + "/f" + std::to_string(nCase++);
            WriteBytes(strFile, "x");
            ASSERT_EQ(chmod(strFile.c_str(), static_cast<mode_t>(c.nBefore)), 0);
            // A descriptor of -1 selects the way by path.
            const int fd = bByPath ? -1 : open(strFile.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(RestrictPrivateFileMode(fd, strFile), 0);
            if (fd >= 0) close(fd);
            EXPECT_EQ(FileMode(strFile), c.nAfter) << std::oct << c.nBefore << (c.bShared ? " shared" : "") << bByPath;
        }
    }

    // A symbolic link is not followed, a folder is no file, a missing path is nothing to do.
    const std::string strTarget = dir.Utf8("target");
    WriteBytes(strTarget, "x");
    ASSERT_EQ(chmod(strTarget.c_str(), 0644), 0);
    ASSERT_EQ(symlink(strTarget.c_str(), dir.Utf8("link").c_str()), 0);
    EXPECT_EQ(RestrictPrivateFileMode(-1, dir.Utf8("link")), 0);
    // The mode belongs to the target, so an unchanged 0644 shows that the link was not followed.
    EXPECT_EQ(FileMode(strTarget), 0644);
    ASSERT_EQ(mkdir(dir.Utf8("folder").c_str(), 0755), 0);
    EXPECT_EQ(RestrictPrivateFileMode(-1, dir.Utf8("folder")), 0);
    EXPECT_EQ(FileMode(dir.Utf8("folder")), 0755);
    EXPECT_EQ(RestrictPrivateFileMode(-1, dir.Utf8("missing")), 0);
}

// By its path the file is not opened for its content: a record lock this process holds on it (as a
// database's journal has) stays in force for other processes.
TEST(PrivateFile, ThePathWayKeepsTheProcesssLocks)
{
    CTempDir dir;
    const std::string strFile = dir.Utf8("locked.db-shm");
    WriteBytes(strFile, "data");
    ASSERT_EQ(chmod(strFile.c_str(), 0644), 0);
    // This descriptor must stay open until the child has answered: closing any descriptor of a
    // file drops all POSIX record locks the process holds on it. That is also why
    // RestrictPrivateFileMode must not open and close the file here.
    const int fd = open(strFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Zero start and length, counted from the beginning, cover the whole file however long it
    // grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    EXPECT_EQ(RestrictPrivateFileMode(-1, strFile), 0);
    EXPECT_EQ(FileMode(strFile), 0600);
    // A process is never shown its own record locks as a conflict, and a forked child does not
    // inherit them, so the question has to come from a child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Another process asks who holds the file: still the parent.
        const int fdChild = open(strFile.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // F_GETLK changes the type to F_UNLCK if nothing stands in the way, so an unchanged
        // F_WRLCK means the parent still holds the lock. _exit leaves without running the test
        // framework's cleanup a second time in the child.
        _exit(fdChild >= 0 && fcntl(fdChild, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "the lock was dropped";
    close(fd);
}
