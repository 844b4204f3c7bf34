// CMessage: a text message between supervisors, agents and the server, with its sender, recipients,
// time and attached files; CMailMessage: the e-mail an interviewer client asks the server to send.
//
// On the wire a message is the text of its property list, followed by the attachments' bytes one after
// the other in attachment order, each exactly as long as its size (ReadAttachmentsData). A message owns
// its attachments and an attachment owns its open file object.
#pragma once

#include "model/core/stdarray.h"
#include "platform/clist.h"
#include "platform/coll.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CFile;
class CPropertyList;

class CMessage : public CObject {
public:
    class CMessageAttachment final {
    public:
        CMessageAttachment() = default;
        // With bDeep the copy gets its own data: an in-memory file's bytes, or a second handle on a disk
        // file (none when that cannot be had). Without it the copy has name, path and size but no file.
        CMessageAttachment(const CMessageAttachment& src, bool bDeep);
        CMessageAttachment& operator=(const CMessageAttachment&) = delete;
        ~CMessageAttachment();

        virtual bool IsEqual(const CMessageAttachment& other) const;
        // Takes the next size bytes into a new in-memory file and moves the buffer on; false, with
        // nothing taken, when fewer bytes remain or the size is negative.
        bool ReadData(const BYTE*& pBuffer, DWORD& dwRemaining);

        const CString& GetName() const { return m_strName; }
        void SetName(const CString& strName) { m_strName = strName; }
        const CString& GetPath() const { return m_strPath; }
        void SetPath(const CString& strPath) { m_strPath = strPath; }
        LONG GetSize() const { return m_nSize; }
        void SetSize(LONG nSize) { m_nSize = nSize; }
        CFile* GetFile() const { return m_pFile; }
        // Takes ownership; a file held before is closed and deleted.
        void SetFile(CFile* pFile);

    private:
        void DeleteFile();

        CString m_strName;
        CString m_strPath;  // empty when the data is in memory
        LONG m_nSize = 0;
        CFile* m_pFile = nullptr;
    };

    CMessage();
    // Copies every field and the attachments (see CMessageAttachment for bDeep).
    CMessage(const CMessage& src, bool bDeep = true);
    CMessage& operator=(const CMessage&) = delete;
    ~CMessage() override;

    virtual bool IsEqual(const CMessage& other) const;
    virtual CString GetPropertyListString(bool bWithAttachments) const;
    // False, message unchanged, for a text that is no property list or holds U+0000 in a name or value:
    // no text form could carry that character on, so the message is refused rather than cut.
    virtual bool SetFromPropertyListString(LPCTSTR pszText, bool bWithAttachments);
    virtual void ToPropertyList(CPropertyList& list, bool bWithAttachments) const;
    virtual bool FromPropertyList(const CPropertyList& list, bool bWithAttachments);

    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    const CString& GetText() const { return m_strText; }
    void SetText(const CString& strText) { m_strText = strText; }
    const COleDateTime& GetTime() const { return m_odtTime; }
    void SetTime(const COleDateTime& odtTime) { m_odtTime = odtTime; }
    LONG GetUTCOffset() const { return m_nUTCOffset; }
    void SetUTCOffset(LONG nOffset) { m_nUTCOffset = nOffset; }
    LONG GetSenderId() const { return m_nSenderId; }
    void SetSenderId(LONG nId) { m_nSenderId = nId; }
    const CString& GetSubject() const { return m_strSubject; }
    void SetSubject(const CString& strSubject) { m_strSubject = strSubject; }
    bool GetRep() const { return m_bRep; }
    void SetRep(bool bRep) { m_bRep = bRep; }
    const CList<LONG, LONG>& GetRecipients() const { return m_listRecipients; }
    void SetRecipients(const CList<LONG, LONG>& listRecipients);
    void AddRecipient(LONG nAgentId) { m_listRecipients.AddTail(nAgentId); }
    // Removes the first occurrence, if any.
    void RemoveRecipient(LONG nAgentId);
    // Now, in UTC, with the local offset from UTC in minutes.
    void SetTimeNow();

    INT_PTR GetAttachmentCount() const { return m_arrAttachments.GetSize(); }
    CMessageAttachment* GetAttachment(INT_PTR nIndex) const { return m_arrAttachments.GetAt(nIndex); }
    // Takes ownership of the open file; its name is strName, or the file's own name when that is empty.
    void AddAttachment(CFile* pFile, const CString& strName);
    // Takes ownership; answers the index, -1 for a null attachment.
    INT_PTR AddAttachment(CMessageAttachment* pAttachment);
    // Fills the attachments in order from the bytes that follow the text on the wire; stops at the
    // first that does not get its bytes and answers false.
    bool ReadAttachmentsData(const BYTE* pBuffer, DWORD dwLength);
    // Deletes the attachments' disk files (errors ignored) and the attachments themselves.
    void DeleteAttachmentFiles();

    static void DeleteMessages(CList<CMessage*, CMessage*&>& listMessages);
    static void DeleteMessages(CList<CMessage*>& listMessages);

private:
    LONG m_nId = -1;
    CString m_strText;
    COleDateTime m_odtTime;
    LONG m_nUTCOffset = 0;
    LONG m_nSenderId = -1;
    CList<LONG, LONG> m_listRecipients{10};
    CString m_strSubject;
    bool m_bRep = false;
    CStdArray<CMessageAttachment*> m_arrAttachments;
};

class CMailMessage : public CMessage {
public:
    CMailMessage() = default;
    CMailMessage(const CMailMessage& src, bool bDeep = true);
    CMailMessage& operator=(const CMailMessage&) = delete;
    ~CMailMessage() override = default;

    // Equality stays that of CMessage: the mail fields take no part.
    void ToPropertyList(CPropertyList& list, bool bWithAttachments) const override;
    bool FromPropertyList(const CPropertyList& list, bool bWithAttachments) override;

    void AddTo(const CString& strAddress) { m_arrTo.Add(strAddress); }
    void AddCc(const CString& strAddress) { m_arrCc.Add(strAddress); }
    void AddBcc(const CString& strAddress) { m_arrBcc.Add(strAddress); }
    void AppendTo(const CStringArray& arrAddresses) { m_arrTo.Append(arrAddresses); }
    void AppendCc(const CStringArray& arrAddresses) { m_arrCc.Append(arrAddresses); }
    void AppendBcc(const CStringArray& arrAddresses) { m_arrBcc.Append(arrAddresses); }
    // Remove the last entry equal to the address (letter case counts).
    void RemoveTo(const CString& strAddress) { RemoveLast(m_arrTo, strAddress); }
    void RemoveCc(const CString& strAddress) { RemoveLast(m_arrCc, strAddress); }
    void RemoveBcc(const CString& strAddress) { RemoveLast(m_arrBcc, strAddress); }

    const CStringArray& GetTo() const { return m_arrTo; }
    const CStringArray& GetCc() const { return m_arrCc; }
    const CStringArray& GetBcc() const { return m_arrBcc; }
    const CString& GetFrom() const { return m_strFrom; }
    void SetFrom(const CString& strFrom) { m_strFrom = strFrom; }
    LONG GetMailType() const { return m_nMailType; }
    void SetMailType(LONG nType) { m_nMailType = nType; }
    LONG GetContactId() const { return m_nContactId; }
    void SetContactId(LONG nId) { m_nContactId = nId; }
    LONG GetTaskId() const { return m_nTaskId; }
    void SetTaskId(LONG nId) { m_nTaskId = nId; }
    LONG GetListId() const { return m_nListId; }
    void SetListId(LONG nId) { m_nListId = nId; }

private:
    static void RemoveLast(CStringArray& arr, const CString& strAddress);

    CStringArray m_arrTo;
    CStringArray m_arrCc;
    CStringArray m_arrBcc;
    CString m_strFrom;
    LONG m_nMailType = 0;
    LONG m_nContactId = 0;
    LONG m_nTaskId = 0;
    LONG m_nListId = 0;
};
