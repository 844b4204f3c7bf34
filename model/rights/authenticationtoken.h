// API authentication tokens: long-lived credentials with which an API client acts for one user in one
// module without logging in. Held in one process-wide registry keyed by the token text (ordinal,
// case-sensitive order), which holds only tokens that are not deleted.
#pragma once

#include <memory>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CAuthenticationToken : public CXmlSerializable {
public:
    // Creation and expiration times start null: a null expiration never expires.
    CAuthenticationToken();
    CAuthenticationToken(const CAuthenticationToken& other) = default;
    CAuthenticationToken& operator=(const CAuthenticationToken& other) = default;
    ~CAuthenticationToken() override = default;

    // The element "AuthenticationToken" with the six attributes; the deleted flag is not part of it.
    CString GetXmlClassName() const override { return u"AuthenticationToken"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;

    const CString& GetToken() const { return m_strToken; }
    void SetToken(const CString& strToken) { m_strToken = strToken; }
    const CString& GetDescription() const { return m_strDescription; }
    void SetDescription(const CString& strDescription) { m_strDescription = strDescription; }
    LONG GetUserId() const { return m_nUserId; }
    void SetUserId(LONG nUserId) { m_nUserId = nUserId; }
    LONG GetModuleId() const { return m_nModuleId; }
    void SetModuleId(LONG nModuleId) { m_nModuleId = nModuleId; }
    const COleDateTime& GetCreationTime() const { return m_odtCreationTime; }
    void SetCreationTime(const COleDateTime& odt) { m_odtCreationTime = odt; }
    const COleDateTime& GetExpirationTime() const { return m_odtExpirationTime; }
    void SetExpirationTime(const COleDateTime& odt) { m_odtExpirationTime = odt; }
    bool IsDeleted() const { return m_bDeleted; }
    void SetDeleted(bool bDeleted) { m_bDeleted = bDeleted; }

    // The registry.
    static std::shared_ptr<const CAuthenticationToken> FindToken(const CString& strToken);
    static bool HasToken(const CString& strToken);
    // Stores the token under its text, replacing an entry with the same text.
    static void AddToken(std::shared_ptr<const CAuthenticationToken> pToken);
    static void RemoveToken(const CString& strToken);
    static void RemoveAllTokens();

private:
    CString m_strToken;
    CString m_strDescription;
    LONG m_nUserId = -1;
    LONG m_nModuleId = -1;
    COleDateTime m_odtCreationTime;
    COleDateTime m_odtExpirationTime;
    bool m_bDeleted = false;
};
