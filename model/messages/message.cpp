/*
 * Builds, copies, compares and releases messages with their recipients and attachments, and turns
 * them into property-list text and back. A received message is filled in two steps:
 * FromPropertyList reads the fields and creates attachments that have only a name and a size, then
 * ReadAttachmentsData hands each one its share of the bytes that follow. The mail class runs the
 * base conversion first and adds its own keys. Because the conversions are virtual, the string
 * functions of the base class serve both kinds of message. Attachments are held by raw pointer, so
 * whatever empties the array must also delete them.
 */
#include "model/messages/message.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "infra/log/applog.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Joins and splits both the recipient ids and the mail addresses. Writer and reader must use the
// same character, so a change here makes texts written earlier unreadable as lists.
constexpr TCHAR kListSeparator = u'\u00A7';

// Makes the numbered key of one attachment: "attfn%ld" with index 3 gives "attfn3". ToPropertyList
// and FromPropertyList both build their keys here, which keeps them in step.
CString AttachmentKey(LPCTSTR pszFormat, INT_PTR nIndex)
{
    CString strKey;
    strKey.Format(pszFormat, static_cast<LONG>(nIndex));
    return strKey;
}

// Every id of other's list is in mine; the lengths are not compared.
bool ContainsAll(const CList<LONG, LONG>& listMine, const CList<LONG, LONG>& listOther)
{
    for (POSITION pos = listOther.GetHeadPosition(); pos;) {
        // GetNext returns the id and moves pos on in the same call, so the loop needs no step of
        // its own.
        if (listMine.Find(listOther.GetNext(pos)) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

// ---- CMessage::CMessageAttachment -----------------------------------------------------------------------

CMessage::CMessageAttachment::CMessageAttachment(const CMessageAttachment& src, bool bDeep)
    : m_strName(src.m_strName), m_strPath(src.m_strPath), m_nSize(src.m_nSize)
{
    // The members not named in the initializer list keep their defaults, so leaving here means a
    // copy with no file object.
    if (!bDeep || src.m_pFile == nullptr)
        return;
    // An empty path marks data held in memory. If the file object is then not a CMemFile, the copy
    // stays without a file.
    if (src.m_strPath.IsEmpty()) {
        if (const auto* pMemFile = dynamic_cast<const CMemFile*>(src.m_pFile)) {
            const std::vector<BYTE>& arrData = pMemFile->GetData();
            m_pFile = new CMemFile(arrData.data(), static_cast<UINT>(arrData.size()));
        }
        return;
    }
    // A failed duplication must not stop the copying of the whole message; the copy still has its
    // name, path and size.
    try {
        m_pFile = src.m_pFile->Duplicate();
    } catch (const CFileException&) {
        ASSERT(!"CMessageAttachment: file not duplicated");
        m_pFile = nullptr;
    }
}

CMessage::CMessageAttachment::~CMessageAttachment()
{
    DeleteFile();
}

void CMessage::CMessageAttachment::DeleteFile()
{
    if (m_pFile == nullptr)
        return;
    // Abort closes the file without throwing, unlike Close. That matters because the destructor
    // comes through here.
    m_pFile->Abort();
    delete m_pFile;
    m_pFile = nullptr;
}

void CMessage::CMessageAttachment::SetFile(CFile* pFile)
{
    // Setting the file already held must do nothing: DeleteFile would destroy it and leave m_pFile
    // pointing at freed memory.
    if (pFile == m_pFile)
        return;
    DeleteFile();
    m_pFile = pFile;
}

// Compares the description only, never the bytes. A copy made without bDeep is therefore still
// equal to its source.
bool CMessage::CMessageAttachment::IsEqual(const CMessageAttachment& other) const
{
    return m_strPath == other.m_strPath && m_strName == other.m_strName && m_nSize == other.m_nSize;
}

bool CMessage::CMessageAttachment::ReadData(const BYTE*& pBuffer, DWORD& dwRemaining)
{
    // A negative size from the wire would read before the buffer.
    if (m_nSize < 0 || dwRemaining < static_cast<DWORD>(m_nSize)) {
        ASSERT(!"CMessageAttachment::ReadData: too few bytes");
        return false;
    }
    // From here on the data lives in memory, and an empty path is how the copy constructor and
    // DeleteAttachmentFiles recognise that.
    m_strPath.Empty();
    try {
        // The new file is built before SetFile runs, so an exception while building it leaves the
        // file held before in place.
        SetFile(new CMemFile(pBuffer, static_cast<UINT>(m_nSize)));
    } catch (const std::exception&) {
        if (CAppLog* pLog = GetAppLog())
            pLog->ReportCaughtError(__FILE__, __LINE__);
        return false;
    }
    // The caller's position moves only after the bytes are taken. With sizes 3 and 5 and 8 bytes
    // left, the first call leaves 5 and the second leaves 0.
    pBuffer += m_nSize;
    dwRemaining -= static_cast<DWORD>(m_nSize);
    return true;
}

// ---- CMessage -------------------------------------------------------------------------------------------

CMessage::CMessage()
{
    // Marks the time as not set, until SetTime, SetTimeNow or a property list supplies one.
    m_odtTime.SetStatus(COleDateTime::null);
}

CMessage::CMessage(const CMessage& src, bool bDeep)
    : CObject(),
      m_nId(src.m_nId),
      m_strText(src.m_strText),
      m_odtTime(src.m_odtTime),
      m_nUTCOffset(src.m_nUTCOffset),
      m_nSenderId(src.m_nSenderId),
      m_strSubject(src.m_strSubject),
      m_bRep(src.m_bRep)
{
    SetRecipients(src.m_listRecipients);
    for (INT_PTR i = 0; i < src.m_arrAttachments.GetSize(); ++i) {
        // Null entries are skipped, so the copy can have fewer attachments than the source array
        // has slots.
        if (const CMessageAttachment* pAttachment = src.m_arrAttachments.GetAt(i))
            m_arrAttachments.Add(new CMessageAttachment(*pAttachment, bDeep));
    }
}

CMessage::~CMessage()
{
    // Disk files stay on disk: the attachments only close their file objects.
    for (INT_PTR i = 0; i < m_arrAttachments.GetSize(); ++i)
        delete m_arrAttachments.GetAt(i);
    m_arrAttachments.RemoveAll();
}

void CMessage::SetRecipients(const CList<LONG, LONG>& listRecipients)
{
    // Without this check RemoveAll would empty the source before anything is copied from it.
    if (&listRecipients == &m_listRecipients)
        return;
    m_listRecipients.RemoveAll();
    for (POSITION pos = listRecipients.GetHeadPosition(); pos;)
        m_listRecipients.AddTail(listRecipients.GetNext(pos));
}

void CMessage::RemoveRecipient(LONG nAgentId)
{
    if (POSITION pos = m_listRecipients.Find(nAgentId))
        m_listRecipients.RemoveAt(pos);
}

void CMessage::SetTimeNow()
{
    // The time itself stays in UTC; the offset is stored beside it and not added in.
    m_odtTime = CTimeTools::GetCurrentTimeUTC();
    m_nUTCOffset = CStaticTools::GetTimeShiftUTC();
}

void CMessage::AddAttachment(CFile* pFile, const CString& strName)
{
    // A null file adds no attachment and is not reported to the caller.
    if (pFile == nullptr)
        return;
    auto* pAttachment = new CMessageAttachment;
    pAttachment->SetName(strName.IsEmpty() ? pFile->GetFileName() : strName);
    pAttachment->SetSize(static_cast<LONG>(pFile->GetLength()));
    // Only a file that is not in memory gets a path. The path later decides whether a deep copy
    // duplicates the file and whether DeleteAttachmentFiles unlinks it.
    if (dynamic_cast<CMemFile*>(pFile) == nullptr)
        pAttachment->SetPath(pFile->GetFilePath());
    pAttachment->SetFile(pFile);
    m_arrAttachments.Add(pAttachment);
}

INT_PTR CMessage::AddAttachment(CMessageAttachment* pAttachment)
{
    if (pAttachment == nullptr)
        return -1;
    return m_arrAttachments.Add(pAttachment);
}

// The attachments must already have their sizes, normally from FromPropertyList, since the sizes
// alone divide up the buffer. ReadData advances the local pBuffer and dwLength by reference. Bytes
// left over at the end are not an error, and a message without attachments succeeds at once.
bool CMessage::ReadAttachmentsData(const BYTE* pBuffer, DWORD dwLength)
{
    for (INT_PTR i = 0; i < m_arrAttachments.GetSize(); ++i) {
        CMessageAttachment* pAttachment = m_arrAttachments.GetAt(i);
        if (pAttachment == nullptr || !pAttachment->ReadData(pBuffer, dwLength))
            return false;
    }
    return true;
}

void CMessage::DeleteAttachmentFiles()
{
    for (INT_PTR i = 0; i < m_arrAttachments.GetSize(); ++i) {
        CMessageAttachment* pAttachment = m_arrAttachments.GetAt(i);
        if (pAttachment == nullptr)
            continue;
        // In-memory attachments have no path and so nothing to unlink; only their objects are
        // deleted below.
        if (!pAttachment->GetPath().IsEmpty()) {
            // Close our handle first; the file itself goes even when it is still open elsewhere.
            pAttachment->SetFile(nullptr);
            if (unlink(pAttachment->GetPath().ToUtf8().c_str()) != 0)
                ASSERT(!"CMessage::DeleteAttachmentFiles: file not deleted");
            pAttachment->SetPath(CString());
        }
        delete pAttachment;
    }
    // The pointers are dangling by now; left in the array, they would be deleted again by the
    // destructor.
    m_arrAttachments.RemoveAll();
}

// Deletes the messages the list points to and then empties it. The virtual destructor lets the
// list hold CMailMessage objects too. The overload below does the same for a list type with a
// different second template argument, which does not convert to this one.
void CMessage::DeleteMessages(CList<CMessage*, CMessage*&>& listMessages)
{
    // GetNext moves pos on before the message is deleted, and deleting a message does not touch
    // the list node.
    for (POSITION pos = listMessages.GetHeadPosition(); pos;)
        delete listMessages.GetNext(pos);
    listMessages.RemoveAll();
}

void CMessage::DeleteMessages(CList<CMessage*>& listMessages)
{
    for (POSITION pos = listMessages.GetHeadPosition(); pos;)
        delete listMessages.GetNext(pos);
    listMessages.RemoveAll();
}

bool CMessage::IsEqual(const CMessage& other) const
{
    if (m_nId != other.m_nId || m_strText != other.m_strText || m_odtTime != other.m_odtTime ||
        m_nUTCOffset != other.m_nUTCOffset || m_nSenderId != other.m_nSenderId || m_bRep != other.m_bRep ||
        m_strSubject != other.m_strSubject)
        return false;
    if (!ContainsAll(m_listRecipients, other.m_listRecipients))
        return false;
    if (m_arrAttachments.GetSize() != other.m_arrAttachments.GetSize())
        return false;
    // Attachments are matched by name, path and size wherever they stand, so A, B equals B, A. A
    // null entry met on either side makes the messages unequal.
    for (INT_PTR i = other.m_arrAttachments.GetSize() - 1; i >= 0; --i) {
        const CMessageAttachment* pOther = other.m_arrAttachments.GetAt(i);
        if (pOther == nullptr)
            return false;
        bool bFound = false;
        for (INT_PTR j = m_arrAttachments.GetSize() - 1; j >= 0 && !bFound; --j) {
            const CMessageAttachment* pMine = m_arrAttachments.GetAt(j);
            if (pMine == nullptr)
                return false;
            bFound = pMine->IsEqual(*pOther);
        }
        if (!bFound)
            return false;
    }
    return true;
}

CString CMessage::GetPropertyListString(bool bWithAttachments) const
{
    CPropertyList list;
    // A virtual call: for a CMailMessage the text includes the mail keys as well.
    ToPropertyList(list, bWithAttachments);
    return list.GetString();
}

bool CMessage::SetFromPropertyListString(LPCTSTR pszText, bool bWithAttachments)
{
    CPropertyList list;
    // FromPropertyList runs only when the text parsed, so a bad text changes no field.
    return list.SetString(pszText, true) && FromPropertyList(list, bWithAttachments);
}

void CMessage::ToPropertyList(CPropertyList& list, bool bWithAttachments) const
{
    list.SetProperty(u"id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"text", m_strText);
    list.SetProperty(u"time", m_odtTime, false);
    list.SetProperty(u"off", static_cast<int32_t>(m_nUTCOffset));
    list.SetProperty(u"sid", static_cast<int32_t>(m_nSenderId));
    list.SetProperty(u"rep", m_bRep);
    // An empty subject and an empty recipient list are left out of the text altogether.
    if (!m_strSubject.IsEmpty())
        list.SetProperty(u"sub", m_strSubject);
    if (!m_listRecipients.IsEmpty())
        list.SetProperty(u"rcpts", CStaticTools::WriteStringSeparatorListLong(m_listRecipients, kListSeparator, false));
    if (!bWithAttachments)
        return;
    // The count covers null slots too, so the numbers in the keys stay equal to the array indexes.
    // Two attachments give attcnt 2 with attfn0, attsz0, attfn1 and attsz1. Paths and contents are
    // not part of the text.
    list.SetProperty(u"attcnt", static_cast<int32_t>(m_arrAttachments.GetSize()));
    for (INT_PTR i = 0; i < m_arrAttachments.GetSize(); ++i) {
        const CMessageAttachment* pAttachment = m_arrAttachments.GetAt(i);
        if (pAttachment == nullptr)
            continue;
        list.SetProperty(AttachmentKey(u"attfn%ld", i), pAttachment->GetName());
        list.SetProperty(AttachmentKey(u"attsz%ld", i), static_cast<int32_t>(pAttachment->GetSize()));
    }
}

bool CMessage::FromPropertyList(const CPropertyList& list, bool bWithAttachments)
{
    // Must come before the first assignment, so that a refused list leaves the message as it was.
    if (list.ContainsNul())
        return false;
    list.GetProperty(u"id", m_nId);
    list.GetProperty(u"text", m_strText);
    list.GetProperty(u"time", m_odtTime, false);
    list.GetProperty(u"off", m_nUTCOffset);
    list.GetProperty(u"sid", m_nSenderId);
    list.GetProperty(u"rep", m_bRep);
    list.GetProperty(u"sub", m_strSubject);
    // A missing rcpts key means no recipients, because the writer omits it for an empty list.
    // Clearing first keeps old ids from surviving in that case.
    m_listRecipients.RemoveAll();
    CString strRecipients;
    if (list.GetProperty(u"rcpts", strRecipients))
        CStaticTools::ReadStringSeparatorListLong(strRecipients, kListSeparator, m_listRecipients);
    if (!bWithAttachments)
        return true;
    // The count comes from the peer: a text cannot describe more attachments than it has entries, so a
    // larger count is cut there instead of making millions of empty attachments.
    LONG nCount = list.GetPropertyLong(u"attcnt", 0);
    // With 12 entries in the list, a count of 1000000 becomes 12. A negative count stays negative
    // and the loop does not run.
    nCount = std::min<LONG>(nCount, list.GetCount());
    for (LONG i = 0; i < nCount; ++i) {
        auto* pAttachment = new CMessageAttachment;
        pAttachment->SetName(list.GetPropertyString(AttachmentKey(u"attfn%ld", i)));
        // The size is stored as received, even when negative; ReadData is the place that rejects
        // it.
        pAttachment->SetSize(list.GetPropertyLong(AttachmentKey(u"attsz%ld", i), 0));
        m_arrAttachments.Add(pAttachment);
    }
    return true;
}

// ---- CMailMessage ---------------------------------------------------------------------------------------

CMailMessage::CMailMessage(const CMailMessage& src, bool bDeep)
    : CMessage(src, bDeep),
      m_strFrom(src.m_strFrom),
      m_nMailType(src.m_nMailType),
      m_nContactId(src.m_nContactId),
      m_nTaskId(src.m_nTaskId),
      m_nListId(src.m_nListId)
{
    // The base constructor has already dealt with bDeep; the address arrays are copied in full
    // either way.
    m_arrTo.Copy(src.m_arrTo);
    m_arrCc.Copy(src.m_arrCc);
    m_arrBcc.Copy(src.m_arrBcc);
}

void CMailMessage::ToPropertyList(CPropertyList& list, bool bWithAttachments) const
{
    // The mail keys share one list with the base keys, so their names must not collide; the em
    // prefix keeps them apart.
    CMessage::ToPropertyList(list, bWithAttachments);
    list.SetProperty(u"emFrom", m_strFrom);
    list.SetProperty(u"emTP", static_cast<int32_t>(m_nMailType));
    list.SetProperty(u"emTo", CStaticTools::WriteStringSeparatorString(m_arrTo, kListSeparator));
    list.SetProperty(u"emCc", CStaticTools::WriteStringSeparatorString(m_arrCc, kListSeparator));
    list.SetProperty(u"emBcc", CStaticTools::WriteStringSeparatorString(m_arrBcc, kListSeparator));
}

bool CMailMessage::FromPropertyList(const CPropertyList& list, bool bWithAttachments)
{
    // When the base refuses the list, the mail fields are left untouched too.
    if (!CMessage::FromPropertyList(list, bWithAttachments))
        return false;
    list.GetProperty(u"emFrom", m_strFrom);
    list.GetProperty(u"emTP", m_nMailType);
    CString strAddresses;
    if (list.GetProperty(u"emTo", strAddresses))
        CStaticTools::ReadStringSeparatorString(strAddresses, kListSeparator, m_arrTo);
    if (list.GetProperty(u"emCc", strAddresses))
        CStaticTools::ReadStringSeparatorString(strAddresses, kListSeparator, m_arrCc);
    if (list.GetProperty(u"emBcc", strAddresses))
        CStaticTools::ReadStringSeparatorString(strAddresses, kListSeparator, m_arrBcc);
    return true;
}

void CMailMessage::RemoveLast(CStringArray& arr, const CString& strAddress)
{
    // Searching from the end finds the last match: removing a from a, b, a leaves a, b. Returning
    // right after RemoveAt means the shifted indexes are never used.
    for (INT_PTR i = arr.GetSize() - 1; i >= 0; --i) {
        if (arr.GetAt(i) == strAddress) {
            arr.RemoveAt(i);
            return;
        }
    }
}
