/*
 * Walks directories and turns the matching items into entries with attributes, times and sizes.
 * ReadFolders has to come first, because ReadEntries searches just the folders it has stored;
 * SortEntries then reorders what was found. Both lists grow with each call until their reset
 * method empties them, so an instance used for a second search needs both resets. A folder that
 * cannot be opened counts as empty and does not stop the walk.
 */
#include "model/files/sadirread.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "tevcmn/statictools.h"

namespace {

constexpr char16_t kDirReadSeparator = u'/';

// 100-ns units since 1601, as the browser's answer carries them.
FILETIME ToFileTime(const timespec& ts)
{
    constexpr long long kUnixEpochIn1601Units = 116444736000000000LL;
    // Seconds times 10,000,000 plus nanoseconds divided by 100: 1 s and 500,000,000 ns after the
    // Unix epoch add 15,000,000 units to the offset. A time before 1601 comes out negative and is
    // stored as 0.
    long long n = static_cast<long long>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kUnixEpochIn1601Units;
    return UInt64ToFileTime(n > 0 ? static_cast<ULONGLONG>(n) : 0);
}

// The extension from the last dot of the last path segment, dot included; empty without one.
CString ExtensionOf(const CString& strName)
{
    // A dot before the last separator belongs to a folder name: "a.b/c" has its dot at 1 and its
    // slash at 3, so the result is empty. "x.tar.gz" gives ".gz". With neither character both
    // positions are -1, which also gives empty.
    int nSlash = std::max(strName.ReverseFind(u'/'), strName.ReverseFind(u'\\'));
    int nDot = strName.ReverseFind(u'.');
    return nDot > nSlash ? strName.Mid(nDot) : CString();
}

bool MatchesPattern(const std::string& strPattern, const char* pszName)
{
    // fnmatch takes "*.*" literally and would miss a name without a dot, such as "README", hence
    // the replacement by "*". As FNM_PERIOD is not set, "*" also matches names that begin with a
    // dot; CollectMatches sorts those out by the hidden attribute.
    return fnmatch(strPattern == "*.*" ? "*" : strPattern.c_str(), pszName, FNM_CASEFOLD) == 0;
}

// The order a search gives: by name without regard to case (the directory's own order is arbitrary).
void SortByName(std::vector<CString>& arrNames)
{
    std::sort(arrNames.begin(), arrNames.end(), [](const CString& a, const CString& b) {
        int n = a.CompareNoCase(b);
        // Names that differ only in case are ordered by the exact comparison, so the result does
        // not depend on the directory's order.
        return n != 0 ? n < 0 : a.Compare(b) < 0;
    });
}

bool IsDotEntry(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0));
}

// The entry of an item; false when it vanished meanwhile.
bool DescribeItem(const CString& strPath, const char* pszName, DirReadEntry& entry)
{
    std::string strUtf8 = strPath.ToUtf8();
    struct stat st {};
    bool bLink = false;
    if (lstat(strUtf8.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        bLink = true;
        struct stat target {};
        if (stat(strUtf8.c_str(), &target) == 0)
            st = target;  // a link reports what it points to; a dangling one reports itself
    }
    entry.m_strPath = strPath;
    entry.m_bIsFolder = S_ISDIR(st.st_mode);
    DWORD dwAttributes = 0;
    if (entry.m_bIsFolder)
        dwAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (pszName[0] == '.')
        dwAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // Read-only means that owner, group and others all lack the write bit: mode 0444 sets it, 0644
    // does not. Whether this process may write is not tested.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        dwAttributes |= FILE_ATTRIBUTE_READONLY;
    if (bLink)
        dwAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    // FILE_ATTRIBUTE_NORMAL stands alone and is used only when no other attribute applies.
    entry.m_dwAttributes = dwAttributes != 0 ? dwAttributes : FILE_ATTRIBUTE_NORMAL;
    entry.m_ftCreation = ToFileTime(st.st_ctim);
    entry.m_ftLastWrite = ToFileTime(st.st_mtim);
    entry.m_nSize = entry.m_bIsFolder ? 0 : static_cast<ULONGLONG>(st.st_size);
    return true;
}

}  // namespace

void CSADirRead::TrimTrailingSeparators(CString& strPath)
{
    // Each pass removes one trailing separator with the blanks behind it: "/data// " becomes
    // "/data/", then "/data". A path that does not end in a separator keeps its trailing blanks,
    // as only the copy is trimmed. A lone "/" becomes empty, which suits callers that append a
    // separator afterwards.
    for (;;) {
        CString strCopy = strPath;
        strCopy.TrimRight();
        int nSeparator = strCopy.ReverseFind(u'\\');
        if (nSeparator < 0)
            nSeparator = strCopy.ReverseFind(u'/');
        if (nSeparator < 0 || nSeparator != strCopy.GetLength() - 1)
            return;
        strPath = strCopy.Left(nSeparator);
    }
}

bool CSADirRead::ReadFolders(const CString& strStartFolder, bool bRecurse)
{
    m_strRoot = strStartFolder;
    TrimTrailingSeparators(m_strRoot);
    if (bRecurse)
        CollectSubfolders(m_arrFolders, m_strRoot);
    m_arrFolders.push_back(m_strRoot);
    return true;
}

bool CSADirRead::CollectSubfolders(std::vector<CString>& arrFolders, const CString& strFolder)
{
    DIR* pDir = opendir(strFolder.ToUtf8().c_str());
    if (pDir == nullptr)
        return true;
    std::vector<CString> arrSubfolders;
    while (const dirent* pEntry = readdir(pDir)) {
        if (IsDotEntry(pEntry->d_name))
            continue;
        CString strSub = strFolder + kDirReadSeparator + CString::FromUtf8(pEntry->d_name);
        struct stat st {};
        // Linked folders are not followed, so that a link to a parent cannot make the walk endless.
        if (lstat(strSub.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            arrSubfolders.push_back(strSub);
    }
    // Closed before the recursion starts, so a deep tree does not hold one open directory handle
    // per level.
    closedir(pDir);
    SortByName(arrSubfolders);
    // With subfolders "a" (containing "a1") and "b" the order is "a/a1", "a", "b"; ReadFolders
    // then adds the start folder last.
    for (const CString& strSub : arrSubfolders) {
        CollectSubfolders(arrFolders, strSub);
        arrFolders.push_back(strSub);
    }
    return true;
}

bool CSADirRead::ReadEntries(const CString& strPatterns, bool bFiles, bool bFolders, bool bHidden)
{
    CStringArray arrPatterns;
    CStaticTools::LireChaineSeparateurString(strPatterns, u';', arrPatterns);
    for (const CString& strFolder : m_arrFolders) {
        if (strFolder.IsEmpty())
            continue;
        // Folders are collected once per searched folder and regardless of the patterns, so
        // several patterns do not repeat them. A file that matches two patterns gets an entry for
        // each.
        if (bFolders && !CollectMatches(strFolder, u"*.*", false, true, bHidden))
            return false;
        for (INT_PTR i = 0; i < arrPatterns.GetSize(); ++i) {
            if (!CollectMatches(strFolder, arrPatterns[i], bFiles, false, bHidden))
                return false;
        }
    }
    return true;
}

bool CSADirRead::CollectMatches(const CString& strFolder, const CString& strPattern, bool bFiles, bool bFolders,
                                bool bHidden)
{
    // An empty pattern matches nothing.
    if (strPattern.IsEmpty())
        return true;
    CString strFilter = ExtensionOf(strPattern);
    // The extension of "*.*" or "report.*" is a wildcard, not text to compare with; kept as a
    // filter, it would reject the files that the pattern has just matched.
    if (strFilter == u".*")
        strFilter.Empty();
    CString strBase = strFolder;
    TrimTrailingSeparators(strBase);
    strBase += kDirReadSeparator;
    std::string strPatternUtf8 = strPattern.ToUtf8();

    DIR* pDir = opendir(strBase.ToUtf8().c_str());
    if (pDir == nullptr)
        return true;  // a folder that does not exist has nothing to list
    std::vector<CString> arrNames;
    while (const dirent* pEntry = readdir(pDir)) {
        if (!IsDotEntry(pEntry->d_name) && MatchesPattern(strPatternUtf8, pEntry->d_name))
            arrNames.push_back(CString::FromUtf8(pEntry->d_name));
    }
    closedir(pDir);
    SortByName(arrNames);
    for (const CString& strName : arrNames) {
        std::string strNameUtf8 = strName.ToUtf8();
        DirReadEntry entry;
        if (!DescribeItem(strBase + strName, strNameUtf8.c_str(), entry))
            continue;
        // The type is that of a link's target, so a link to a folder is listed with the folders
        // and not with the files.
        if (!(entry.m_bIsFolder ? bFolders : bFiles))
            continue;
        if ((entry.m_dwAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 && !bHidden)
            continue;
        if (!entry.m_bIsFolder && !strFilter.IsEmpty() && ExtensionOf(strName).CompareNoCase(strFilter) != 0)
            continue;
        m_arrEntries.push_back(std::move(entry));
    }
    return true;
}

bool CSADirRead::ResetFolders()
{
    m_arrFolders.clear();
    return true;
}

bool CSADirRead::ResetEntries()
{
    m_arrEntries.clear();
    return true;
}

bool CSADirRead::SortEntries(int nOrder, bool bDescending)
{
    auto compare = [nOrder](const DirReadEntry& a, const DirReadEntry& b) -> int {
        switch (nOrder) {
        case SORT_PATH:
            return a.m_strPath.CompareNoCase(b.m_strPath);
        case SORT_LAST_WRITE: {
            ULONGLONG na = FileTimeToUInt64(a.m_ftLastWrite), nb = FileTimeToUInt64(b.m_ftLastWrite);
            return na < nb ? -1 : (na > nb ? 1 : 0);
        }
        default:
            return a.m_nSize < b.m_nSize ? -1 : (a.m_nSize > b.m_nSize ? 1 : 0);
        }
    };
    // Past this check the default case of the comparison can only mean SORT_SIZE.
    if (nOrder < SORT_PATH || nOrder > SORT_SIZE)
        return true;
    std::sort(m_arrEntries.begin(), m_arrEntries.end(), [&](const DirReadEntry& a, const DirReadEntry& b) {
        int n = compare(a, b);
        // Descending tests for a positive result instead of negating the ascending test, because
        // std::sort requires equal entries to compare false both ways.
        return bDescending ? n > 0 : n < 0;
    });
    return true;
}
