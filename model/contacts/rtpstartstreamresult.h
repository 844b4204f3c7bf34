// CRTPStartStreamResult: one port the speech-analytics service opened for a call's audio: the stream's
// id (made from the call id and the port's 1-based number), the address of the service's RTP receiver
// and the port. The call handling gets a list of them, one per port.
#pragma once

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CRTPStartStreamResult : public CXmlSerializable {
public:
    CRTPStartStreamResult() = default;
    CRTPStartStreamResult(const CRTPStartStreamResult& other);
    CRTPStartStreamResult& operator=(const CRTPStartStreamResult& other);
    ~CRTPStartStreamResult() override = default;

    // Stream id (letter case counts) and port; the address takes no part.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RTPStartStreamResult"; }
    virtual bool Equals(const CRTPStartStreamResult& other) const { return IsEqual(&other); }

    // "<call id>-<port number>", the number counting from 1 in the service's answer.
    static CString MakeStreamId(const CString& strCallId, LONG nPortNumber);

    const CString& GetStreamId() const { return m_strStreamId; }
    void SetStreamId(const CString& strStreamId) { m_strStreamId = strStreamId; }
    const CString& GetServerAddress() const { return m_strServerAddress; }
    void SetServerAddress(const CString& strAddress) { m_strServerAddress = strAddress; }
    LONG GetPort() const { return m_nPort; }
    void SetPort(LONG nPort) { m_nPort = nPort; }

private:
    CString m_strStreamId;
    CString m_strServerAddress;
    LONG m_nPort = -1;
};
