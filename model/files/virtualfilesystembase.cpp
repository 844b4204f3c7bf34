/*
 * Holds the result of a browse request and moves it through an archive in both directions. The
 * container owns its entries, so assignment clones them, and loading first returns to the initial
 * state and then fills it from the stream. Reading and writing must use the same fields, widths
 * and order, as the stream does not describe its contents. A new container member therefore
 * concerns assignment, ResetState and both halves of Serialize.
 */
#include "model/files/virtualfilesystembase.h"

#include <algorithm>

#include "model/core/naturalorder.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(CVirtualFileSystemObject, CObject, 1)

namespace {
void WriteIntFlag(CArchive& ar, bool bFlag)
{
    // A flag takes four bytes in the stream, as 0 or 1; the reader accepts any non-zero value as
    // true.
    ar << static_cast<int32_t>(bFlag ? 1 : 0);
}
bool ReadIntFlag(CArchive& ar)
{
    int32_t n = 0;
    ar >> n;
    return n != 0;
}
}  // namespace

// ---- CVirtualFileSystemObject -------------------------------------------------------------------------------

void CVirtualFileSystemObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strName;
        WriteIntFlag(ar, m_bIsFolder);
        WriteIntFlag(ar, m_bIsLocation);
        // The two reserved values are carried through unchanged, as they hold a fixed place in the
        // stream.
        ar << static_cast<uint32_t>(m_dwReserved1) << static_cast<uint32_t>(m_dwReserved2);
        ar << static_cast<uint32_t>(m_ftLastWrite.dwLowDateTime) << static_cast<uint32_t>(m_ftLastWrite.dwHighDateTime);
        ar << static_cast<uint64_t>(m_nSize);
        return;
    }
    ar >> m_strName;
    m_bIsFolder = ReadIntFlag(ar);
    m_bIsLocation = ReadIntFlag(ar);
    uint32_t n1 = 0, n2 = 0;
    ar >> n1 >> n2;
    m_dwReserved1 = n1;
    m_dwReserved2 = n2;
    // n1 and n2 are reused for the file time, low half first, as it was written.
    ar >> n1 >> n2;
    m_ftLastWrite = FILETIME{n1, n2};
    uint64_t nSize = 0;
    ar >> nSize;
    m_nSize = nSize;
}

bool CVirtualFileSystemObject::IsRootMarker() const
{
    return m_strName.IsEmpty() || m_strName == u"\\" || m_strName == u"\\\\";
}

bool CVirtualFileSystemObject::IsPlainFile() const
{
    // The entry "/" is not a root marker by name, but its location flag keeps it from counting as
    // a file.
    return !m_bIsFolder && !m_bIsLocation && !IsRootMarker();
}

CString CVirtualFileSystemObject::GetDisplayName() const
{
    // Only the text shown is replaced; m_strName keeps the marker that IsRootMarker tests for.
    if (m_strName == u"\\")
        return u"Drives";
    if (m_strName == u"\\\\")
        return u"Network Locations";
    return m_strName;
}

// ---- CVirtualFileSystemBase ---------------------------------------------------------------------------------

CVirtualFileSystemBase::CVirtualFileSystemBase()
{
    ResetState();
}

CVirtualFileSystemBase::~CVirtualFileSystemBase() = default;

CVirtualFileSystemBase& CVirtualFileSystemBase::operator=(const CVirtualFileSystemBase& other)
{
    // Without this check a self-assignment would clear the entries before copying them.
    if (this == &other)
        return *this;
    m_arrEntries.clear();
    // The entries are held by unique pointers, so each is copied into a new object and neither
    // container depends on the other's lifetime.
    for (const auto& pEntry : other.m_arrEntries)
        m_arrEntries.push_back(std::make_unique<CVirtualFileSystemObject>(*pEntry));
    m_bIsDirectory = other.m_bIsDirectory;
    m_strPath = other.m_strPath;
    m_strPatternList = other.m_strPatternList;
    m_bFoldersOnly = other.m_bFoldersOnly;
    m_strNewFolderName = other.m_strNewFolderName;
    m_bCreateFolder = other.m_bCreateFolder;
    m_bRename = other.m_bRename;
    m_bDelete = other.m_bDelete;
    m_dwLastError = other.m_dwLastError;
    m_strErrorItem = other.m_strErrorItem;
    m_bPathReset = other.m_bPathReset;
    return *this;
}

void CVirtualFileSystemBase::ResetState()
{
    m_arrEntries.clear();
    m_bIsDirectory = TRUE;
    m_strPath.Empty();
    m_strPatternList.Empty();
    m_bFoldersOnly = FALSE;
    m_strNewFolderName.Empty();
    m_bCreateFolder = FALSE;
    m_bRename = FALSE;
    m_bDelete = FALSE;
    m_dwLastError = 0;
    m_strErrorItem.Empty();
    m_bPathReset = FALSE;
}

CVirtualFileSystemObject* CVirtualFileSystemBase::GetAt(INT_PTR nIndex) const
{
    // An index out of range, negative ones included, gives null. The container still owns the
    // object returned.
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return m_arrEntries[static_cast<size_t>(nIndex)].get();
}

void CVirtualFileSystemBase::SortByDisplayName()
{
    std::sort(m_arrEntries.begin(), m_arrEntries.end(), [](const auto& pA, const auto& pB) {
        // Sorting uses the text shown, so the marker "\" is placed under "Drives" and not by its
        // backslash.
        return CompareNatural(pA->GetDisplayName(), pB->GetDisplayName(), true) < 0;
    });
}

void CVirtualFileSystemBase::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strPath;
        WriteIntFlag(ar, m_bIsDirectory);
        ar << static_cast<uint32_t>(m_arrEntries.size());
        // Each entry's Serialize is called directly, not through the archive's object operators,
        // so no class information is written and the reader creates the objects itself.
        for (const auto& pEntry : m_arrEntries)
            pEntry->Serialize(ar);
        // The version follows the entries, not the path, so the part before it keeps the layout of
        // streams that have no version. Further fields belong at the end, behind a higher version
        // number.
        ar << static_cast<int32_t>(FORMAT_VERSION);
        ar << m_strPatternList;
        WriteIntFlag(ar, m_bFoldersOnly);
        ar << m_strNewFolderName;
        WriteIntFlag(ar, m_bCreateFolder);
        WriteIntFlag(ar, m_bRename);
        WriteIntFlag(ar, m_bDelete);
        ar << static_cast<uint32_t>(m_dwLastError);
        ar << m_strErrorItem;
        WriteIntFlag(ar, m_bPathReset);
        return;
    }
    // Fields that an older stream does not contain thus hold their initial values and nothing left
    // from earlier use.
    ResetState();
    ar >> m_strPath;
    m_bIsDirectory = ReadIntFlag(ar);
    uint32_t nCount = 0;
    ar >> nCount;
    // The count only says how many entries to read; the array grows with the entries actually there.
    for (uint32_t i = 0; i < nCount; ++i) {
        auto pEntry = std::make_unique<CVirtualFileSystemObject>();
        pEntry->Serialize(ar);
        m_arrEntries.push_back(std::move(pEntry));
    }
    // Only the part after the entries may be absent. An archive exception raised while the path or
    // the entries are read passes on to the caller.
    try {
        int32_t nVersion = 0;
        ar >> nVersion;
        if (nVersion >= 1) {
            ar >> m_strPatternList;
            m_bFoldersOnly = ReadIntFlag(ar);
            ar >> m_strNewFolderName;
            m_bCreateFolder = ReadIntFlag(ar);
            m_bRename = ReadIntFlag(ar);
            m_bDelete = ReadIntFlag(ar);
            uint32_t dwError = 0;
            ar >> dwError;
            m_dwLastError = dwError;
            ar >> m_strErrorItem;
        }
        // A version 1 stream ends before this flag, which then stays FALSE from ResetState.
        if (nVersion >= 2)
            m_bPathReset = ReadIntFlag(ar);
    } catch (const CArchiveException&) {
        // An older writer stops after the entries.
    }
}
