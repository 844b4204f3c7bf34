// CRestrictionSupervisor: what the supervisor console of a profile's holder may do beyond the object
// rights: the queue-occupation view, file transfer with the server below a root folder, and how the
// supervisor's location is chosen. A value inside the management part of its profile.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"

class CArchive;

class CRestrictionSupervisor : public CXmlSerializable {
    friend class CRestrictionBase;

public:
    CRestrictionSupervisor() = default;
    CRestrictionSupervisor(const CRestrictionSupervisor& other) : CXmlSerializable(other) { CopyValuesFrom(other); }
    CRestrictionSupervisor& operator=(const CRestrictionSupervisor& other);
    ~CRestrictionSupervisor() override = default;

    void CopyValuesFrom(const CRestrictionSupervisor& other);
    // The root path compares exactly, letter case included.
    bool IsEqualTo(const CRestrictionSupervisor& other) const;
    bool operator==(const CRestrictionSupervisor& other) const { return this == &other || IsEqualTo(other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionSupervisor"; }
    // The archive form: the queue flag, the root path, the transfer flag, the location mode.
    void Serialize(CArchive& ar) override;

    bool GetAllowViewQueueOccupation() const { return m_bAllowViewQueueOccupation; }
    void SetAllowViewQueueOccupation(bool b) { m_bAllowViewQueueOccupation = b; }
    bool GetEnableFileTransferQel() const { return m_bEnableFileTransferQel; }
    void SetEnableFileTransferQel(bool b) { m_bEnableFileTransferQel = b; }
    const CString& GetFileTransferQelRootPath() const { return m_strFileTransferQelRootPath; }
    void SetFileTransferQelRootPath(const CString& strPath) { m_strFileTransferQelRootPath = strPath; }
    LONG GetLocationSelectionMode() const { return m_nLocationSelectionMode; }
    void SetLocationSelectionMode(LONG nMode) { m_nLocationSelectionMode = nMode; }

private:
    bool m_bAllowViewQueueOccupation = false;
    bool m_bEnableFileTransferQel = false;
    CString m_strFileTransferQelRootPath;
    LONG m_nLocationSelectionMode = 2;
};
