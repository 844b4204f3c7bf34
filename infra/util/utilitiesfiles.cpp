// CUtilities: files, folders, GUIDs, the run-length and zipped-buffer forms, the computer's domain.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "infra/util/utilities.h"
#include "platform/trace.h"
#include "tevcmn/guid.h"
#include "tevcmn/zip.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const CString& str)
{
    return fs::path(str.ToUtf8());
}

// stat follows links, so a dangling link counts as absent, and so does a path that can't be
// examined.
bool StatPath(const CString& strPath, struct stat& st)
{
    return !strPath.IsEmpty() && stat(strPath.ToUtf8().c_str(), &st) == 0;
}

void StripTrailingSlash(CString& str)
{
    if (str.GetLength() > 1 && str[str.GetLength() - 1] == u'/')
        str.Truncate(str.GetLength() - 1);
}

// true when the folder was made or was there already; errno kept for the caller.
bool MakeFolder(const CString& strFolder, bool& bExisted)
{
    bExisted = false;
    if (mkdir(strFolder.ToUtf8().c_str(), 0777) == 0)
        return true;
    // A name already taken counts as success, so another process that makes the folder first
    // doesn't fail the call. A plain file gives EEXIST too, which is why CreatePath ends with
    // DirectoryExists.
    if (errno != EEXIST)
        return false;
    bExisted = true;
    return true;
}

// Creates the missing folders of the path from the outermost one in; bCreated tells whether the last
// one was made by this call.
bool CreatePath(CString strFolder, bool& bCreated)
{
    bCreated = false;
    StripTrailingSlash(strFolder);
    if (strFolder.IsEmpty())
        return false;
    std::vector<CString> arrMissing;
    CString strPart = strFolder;
    // Walks outwards to the first part that exists. With only /a there, "/a/b/c" collects /a/b/c,
    // then /a/b.
    while (!strPart.IsEmpty() && strPart != u"/" && !CUtilities::PathExists(strPart)) {
        arrMissing.push_back(strPart);
        int nSlash = strPart.ReverseFind(u'/');
        strPart = nSlash < 0 ? CString() : strPart.Left(nSlash == 0 ? 1 : nSlash);
    }
    for (auto it = arrMissing.rbegin(); it != arrMissing.rend(); ++it) {
        bool bExisted = false;
        if (!MakeFolder(*it, bExisted))
            return false;
        // Overwritten on each pass, so the innermost folder decides; when nothing was missing it
        // stays false.
        bCreated = !bExisted;
    }
    return CUtilities::DirectoryExists(strFolder);
}

// malloc(0) may return null, which ZipBuffer and UnzipBuffer take for failure, so at least one
// byte is requested. On lack of memory malloc gives null, while new throws.
BYTE* AllocateBuffer(size_t nSize, bool bCHeap)
{
    if (bCHeap)
        return static_cast<BYTE*>(std::malloc(nSize ? nSize : 1));
    return new BYTE[nSize];
}

void FreeBuffer(BYTE* pBuffer, bool bCHeap)
{
    if (bCHeap)
        std::free(pBuffer);
    else
        delete[] pBuffer;
}

// The new array is filled before the old one goes, so a throwing new leaves buffer and length
// untouched. Without bFreeInput the caller must hold its own pointer to the old array, as pBuffer
// is overwritten.
void ReplaceBuffer(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput, const std::vector<BYTE>& arrOutput)
{
    BYTE* pNew = new BYTE[arrOutput.size()];
    if (!arrOutput.empty())
        std::memcpy(pNew, arrOutput.data(), arrOutput.size());
    if (bFreeInput)
        delete[] pBuffer;
    pBuffer = pNew;
    dwLength = static_cast<DWORD>(arrOutput.size());
}

// Handles from CreateZipZ and from OpenZipU have different close functions, so the handle is asked
// which kind it is.
void CloseZip(HZIP hZip)
{
    if (IsZipHandleU(hZip))
        CloseZipU(hZip);
    else
        CloseZipZ(hZip);
}

}  // namespace

CString CUtilities::CreateGuidString()
{
    GUID guid;
    if (UuidCreate(&guid) != 0)
        return CString();
    CString str = CGuid(guid).ToString();
    return str.MakeLower();
}

// An existing destination is emptied first; a new one gets mode 0666 less the umask. After a
// failure, what was written so far stays there.
bool CUtilities::CopyFileBinary(const CString& strSource, const CString& strDestination)
{
    if (strSource.IsEmpty() || strDestination.IsEmpty())
        return false;
    int nSource = open(strSource.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (nSource < 0) {
        TRACE(u"Couldn't open source file: %S\n", std::strerror(errno));
        return false;
    }
    int nDest = open(strDestination.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (nDest < 0) {
        TRACE(u"Couldn't open destination file: %S\n", std::strerror(errno));
        close(nSource);
        return false;
    }
    bool bOk = true;
    char buf[4096];
    for (;;) {
        ssize_t nRead = read(nSource, buf, sizeof(buf));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0) {
            bOk = nRead == 0;
            break;
        }
        // write may take fewer bytes than offered: when 1000 of 4096 are taken, the next pass
        // offers the other 3096.
        for (ssize_t nDone = 0; nDone < nRead && bOk;) {
            ssize_t nWritten = write(nDest, buf + nDone, static_cast<size_t>(nRead - nDone));
            if (nWritten < 0 && errno == EINTR)
                continue;
            bOk = nWritten > 0;
            nDone += nWritten > 0 ? nWritten : 0;
        }
        if (!bOk)
            break;
    }
    close(nSource);
    // Some file systems report a failed write only at close, so its result counts as well.
    if (close(nDest) != 0)
        bOk = false;
    return bOk;
}

// The folder goes last, since rmdir removes only an empty one. The first failure stops the work,
// so after false part of the content may already be gone.
bool CUtilities::DeleteDirectory(const CString& strFolder)
{
    if (strFolder.IsEmpty() || strFolder.GetLength() >= MAX_PATH_CHARS || !DirectoryExists(strFolder))
        return false;
    // Links inside are removed, never followed.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ToPath(strFolder), ec)) {
        fs::remove_all(entry.path(), ec);
        if (ec)
            return false;
    }
    if (ec)
        return false;
    return rmdir(strFolder.ToUtf8().c_str()) == 0;
}

// Merges into an existing destination: files of the same name are overwritten, others there stay.
// Symbolic links are copied as links.
bool CUtilities::CopyDirectory(const CString& strSource, const CString& strDestination)
{
    if (strSource.GetLength() >= MAX_PATH_CHARS || strDestination.GetLength() >= MAX_PATH_CHARS || !DirectoryExists(strSource))
        return false;
    if (!CreateDirectoryPath(strDestination))
        return false;
    std::error_code ec;
    fs::copy(ToPath(strSource), ToPath(strDestination),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

bool CUtilities::CreateDirectoryPath(const CString& strFolder)
{
    bool bCreated = false;
    return CreatePath(strFolder, bCreated);
}

// Gives the path itself when it is free, else tries suffixes 1 to 99: with /a/log taken and u"
// (%u)", /a/log (1) comes first. Empty when creation fails or all are taken.
CString CUtilities::CreateUniqueDirectory(const CString& strFolder, LPCTSTR pszSuffixFormat)
{
    CString strPath = strFolder;
    StripTrailingSlash(strPath);
    if (!PathExists(strPath)) {
        bool bCreated = false;
        return CreatePath(strPath, bCreated) ? strFolder : CString();
    }
    for (UINT i = 1; i <= 99; ++i) {
        CString strSuffix;
        strSuffix.Format(pszSuffixFormat, i);
        CString strCandidate = strPath + strSuffix;
        bool bExisted = false;
        // mkdir itself tests whether the candidate is free, so two processes can't both be given
        // the same one.
        if (!MakeFolder(strCandidate, bExisted))
            return CString();
        if (!bExisted)
            return strCandidate;
    }
    return CString();
}

void CUtilities::MakeUniqueFileName(CString& strPath)
{
    if (strPath.GetLength() >= MAX_PATH_CHARS || !PathExists(strPath))
        return;
    int nSlash = strPath.ReverseFind(u'/');
    // Without a slash nSlash is -1, so the folder is empty and the name is the whole path. Only
    // the last dot starts the extension: a.tar.gz gives "a.tar (2).gz".
    CString strFolder = strPath.Left(nSlash + 1);
    CString strName = strPath.Mid(nSlash + 1);
    int nDot = strName.ReverseFind(u'.');
    CString strStem = nDot < 0 ? strName : strName.Left(nDot);
    CString strExtension = nDot < 0 ? CString() : strName.Mid(nDot);
    auto candidate = [&](UINT n) {
        CString str;
        str.Format(u"%s%s (%u)%s", strFolder.GetString(), strStem.GetString(), n, strExtension.GetString());
        return str;
    };
    // Doubling, then bisection: with numbers used without gaps this is the first free one.
    UINT nLow = 1;
    UINT nHigh = 2;
    // nLow stays a taken number, 1 standing for the plain name. With 2 to 5 taken, 2 and 4 are
    // found taken and 8 free; bisection then finds 6 free and 5 taken, and gives 6. The name is
    // only tested, not reserved.
    while (PathExists(candidate(nHigh)) && nHigh < 0x40000000u) {
        nLow = nHigh;
        nHigh *= 2;
    }
    while (nHigh != nLow + 1) {
        UINT nMid = (nLow + nHigh) / 2;
        if (PathExists(candidate(nMid)))
            nLow = nMid;
        else
            nHigh = nMid;
    }
    strPath = candidate(nHigh);
}

bool CUtilities::PathExists(const CString& strPath)
{
    struct stat st;
    return StatPath(strPath, st);
}

bool CUtilities::DirectoryExists(const CString& strPath)
{
    struct stat st;
    return StatPath(strPath, st) && S_ISDIR(st.st_mode);
}

// A single byte stands for itself; a run of 2 to 255 becomes the byte twice and its length, so A A
// A B gives A A 3 B. The count is one byte, so 300 times A becomes A A 255 A A 45.
bool CUtilities::RunLengthEncode(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput)
{
    std::vector<BYTE> arrOut;
    arrOut.reserve(dwLength + dwLength / 2 + 1);
    for (DWORD i = 0; i < dwLength;) {
        BYTE by = pBuffer[i];
        DWORD nRun = 1;
        while (i + nRun < dwLength && pBuffer[i + nRun] == by && nRun < 255)
            ++nRun;
        arrOut.push_back(by);
        if (nRun >= 2) {
            arrOut.push_back(by);
            arrOut.push_back(static_cast<BYTE>(nRun));
        }
        i += nRun;
    }
    ReplaceBuffer(pBuffer, dwLength, bFreeInput, arrOut);
    return true;
}

// Two equal bytes announce a run and the third is its length: A A 3 B gives A A A B. The output is
// built apart, so a refusal leaves the buffer as it was.
bool CUtilities::RunLengthDecode(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput)
{
    std::vector<BYTE> arrOut;
    arrOut.reserve(dwLength);
    for (DWORD i = 0; i < dwLength;) {
        BYTE by = pBuffer[i];
        if (i + 1 < dwLength && pBuffer[i + 1] == by) {
            // A pair always carries its count; data cut off there is damaged, not short.
            if (i + 2 >= dwLength) {
                TRACE(u"Run-length data ends inside a run at byte %u of %u\n", i, dwLength);
                return false;
            }
            // The resulting length must fit the 32 bits of dwLength.
            if (arrOut.size() + pBuffer[i + 2] > 0xFFFFFFFFu)
                return false;
            arrOut.insert(arrOut.end(), pBuffer[i + 2], by);
            i += 3;
            continue;
        }
        arrOut.push_back(by);
        ++i;
    }
    ReplaceBuffer(pBuffer, dwLength, bFreeInput, arrOut);
    return true;
}

bool CUtilities::ZipBuffer(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput, bool bCHeap)
{
    // Keeps dwLength + 256 from wrapping round to a small archive size.
    if (dwLength > 0xFFFFFFFFu - 256)
        return false;
    HZIP hZip = CreateZipZ(dwLength + 256, ZIP_MEMORY);
    if (!hZip)
        return false;
    bool bOk = false;
    if (ZipAdd(hZip, u"data", pBuffer, dwLength, ZIP_MEMORY, 8) == ZR_OK) {
        void* pArchive = nullptr;
        unsigned long nArchive = 0;
        // unsigned long may have 64 bits but dwLength has 32, so a longer archive is refused
        // rather than its length cut.
        if (ZipGetMemory(hZip, &pArchive, &nArchive) == ZR_OK && nArchive <= 0xFFFFFFFFu) {
            BYTE* pNew = AllocateBuffer(nArchive, bCHeap);
            if (pNew) {
                std::memcpy(pNew, pArchive, nArchive);
                // Freed only once the copy is complete, so that a failure leaves the caller its
                // input.
                if (bFreeInput)
                    FreeBuffer(pBuffer, bCHeap);
                pBuffer = pNew;
                dwLength = static_cast<DWORD>(nArchive);
                bOk = true;
            }
        }
    }
    CloseZip(hZip);
    return bOk;
}

bool CUtilities::UnzipBuffer(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput, bool bCHeap)
{
    HZIP hZip = OpenZipU(pBuffer, dwLength, ZIP_MEMORY);
    if (!hZip) {
        TRACE(u"UnzipBuffer: the buffer of %u bytes is no zip archive\n", dwLength);
        return false;
    }
    bool bOk = false;
    ZIPENTRYW entry;
    // Only the first entry is read, which is where ZipBuffer puts its data; its name isn't
    // checked.
    if (GetZipItemW(hZip, 0, &entry) == ZR_OK) {
        // The size the archive declares decides nothing but the cap: the output grows with the bytes the
        // data really yields.
        std::vector<BYTE> arrData;
        ZRESULT zr = ZR_MEMSIZE;
        if (entry.unc_size > MAX_UNZIPPED_SIZE)
            TRACE(u"UnzipBuffer: entry declares %u bytes; refused\n", entry.unc_size);
        else if ((zr = UnzipItem(hZip, 0, arrData, ZIP_MEMORY)) != ZR_OK)
            TRACE(u"UnzipBuffer: unzipping failed with 0x%X\n", zr);
        else if (BYTE* pNew = AllocateBuffer(arrData.size(), bCHeap)) {
            if (!arrData.empty())
                std::memcpy(pNew, arrData.data(), arrData.size());
            if (bFreeInput)
                FreeBuffer(pBuffer, bCHeap);
            pBuffer = pNew;
            dwLength = static_cast<DWORD>(arrData.size());
            bOk = true;
        }
    }
    CloseZip(hZip);
    return bOk;
}

DWORD CUtilities::GetDomainName(CString& strName, bool& bWorkgroup)
{
    char szDomain[256] = {};
    if (getdomainname(szDomain, sizeof(szDomain) - 1) != 0)
        return static_cast<DWORD>(errno);
    std::string strDomain(szDomain);
    // Linux reports "(none)" when no NIS domain has been set.
    if (strDomain.empty() || strDomain == "(none)") {
        strName.Empty();
        bWorkgroup = true;
        return 0;
    }
    strName = CString::FromUtf8(strDomain);
    bWorkgroup = false;
    return 0;
}
