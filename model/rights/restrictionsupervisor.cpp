/*
 * Copies, compares and stores four supervisor settings. The copy constructor and assignment both
 * go through CopyValuesFrom, and both forms of equality end in IsEqualTo. DefineXmlEntries and
 * Serialize each list the same four fields, so a new field has to be added to the copy, the
 * comparison, the XML entries and both halves of the archive form.
 */
#include "model/rights/restrictionsupervisor.h"

#include "platform/archive.h"

CRestrictionSupervisor& CRestrictionSupervisor::operator=(const CRestrictionSupervisor& other)
{
    // Assignment takes over the four settings; the CXmlSerializable part is not assigned here,
    // while the copy constructor does pass it on.
    CopyValuesFrom(other);
    return *this;
}

void CRestrictionSupervisor::CopyValuesFrom(const CRestrictionSupervisor& other)
{
    if (this == &other)
        return;
    m_bAllowViewQueueOccupation = other.m_bAllowViewQueueOccupation;
    m_bEnableFileTransferQel = other.m_bEnableFileTransferQel;
    m_strFileTransferQelRootPath = other.m_strFileTransferQelRootPath;
    m_nLocationSelectionMode = other.m_nLocationSelectionMode;
}

bool CRestrictionSupervisor::IsEqualTo(const CRestrictionSupervisor& other) const
{
    return m_bAllowViewQueueOccupation == other.m_bAllowViewQueueOccupation &&
           m_strFileTransferQelRootPath == other.m_strFileTransferQelRootPath &&
           m_bEnableFileTransferQel == other.m_bEnableFileTransferQel &&
           m_nLocationSelectionMode == other.m_nLocationSelectionMode;
}

bool CRestrictionSupervisor::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer or an object of another class, so both compare as
    // unequal.
    auto pSupervisor = dynamic_cast<const CRestrictionSupervisor*>(pOther);
    return pSupervisor && *this == *pSupervisor;
}

void CRestrictionSupervisor::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                              const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"AllowViewQueueOccupation", m_bAllowViewQueueOccupation);
    DeclareXmlBool(pAttributes, u"EnableFileTransferQel", m_bEnableFileTransferQel);
    DeclareXmlString(pAttributes, u"FileTransferQelRootPath", m_strFileTransferQelRootPath);
    DeclareXmlLong(pAttributes, u"LocationSelectionMode", m_nLocationSelectionMode);
}

// The fields carry no tags, so reading must follow the order and widths of writing exactly.
void CRestrictionSupervisor::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bAllowViewQueueOccupation ? 1 : 0);
        ar << m_strFileTransferQelRootPath;
        ar << static_cast<BYTE>(m_bEnableFileTransferQel ? 1 : 0);
        ar << static_cast<int32_t>(m_nLocationSelectionMode);
        return;
    }
    // Reading goes into locals first: an extraction that throws leaves all four members as they
    // were.
    BYTE byQueue = 0, byTransfer = 0;
    CString strRootPath;
    int32_t nMode = 0;
    ar >> byQueue >> strRootPath >> byTransfer >> nMode;
    m_bAllowViewQueueOccupation = byQueue != 0;
    m_strFileTransferQelRootPath = strRootPath;
    m_bEnableFileTransferQel = byTransfer != 0;
    m_nLocationSelectionMode = nMode;
}
