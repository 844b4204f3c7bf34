/*
 * Copies, compares and declares for XML the description of one audio stream, and builds its id.
 * The three fields are declared as attributes after the base class has added its own entries.
 */
#include "model/contacts/rtpstartstreamresult.h"

CRTPStartStreamResult::CRTPStartStreamResult(const CRTPStartStreamResult& other)
    : CXmlSerializable(other),
      m_strStreamId(other.m_strStreamId),
      m_strServerAddress(other.m_strServerAddress),
      m_nPort(other.m_nPort)
{
}

CRTPStartStreamResult& CRTPStartStreamResult::operator=(const CRTPStartStreamResult& other)
{
    if (this == &other)
        return *this;
    m_strStreamId = other.m_strStreamId;
    m_strServerAddress = other.m_strServerAddress;
    m_nPort = other.m_nPort;
    return *this;
}

// A null pointer or an object of another class makes the cast yield null, and so compares unequal.
bool CRTPStartStreamResult::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this)
        return true;
    const auto* pResult = dynamic_cast<const CRTPStartStreamResult*>(pOther);
    return pResult != nullptr && m_strStreamId == pResult->m_strStreamId && m_nPort == pResult->m_nPort;
}

void CRTPStartStreamResult::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"StreamId", m_strStreamId);
    DeclareXmlString(pAttributes, u"ServerAddress", m_strServerAddress);
    DeclareXmlLong(pAttributes, u"Port", m_nPort);
}

// Call id abc with port number 2 gives abc-2, which keeps the ports of one call apart.
CString CRTPStartStreamResult::MakeStreamId(const CString& strCallId, LONG nPortNumber)
{
    CString strId;
    strId.Format(u"%s-%ld", strCallId.GetString(), nPortNumber);
    return strId;
}
