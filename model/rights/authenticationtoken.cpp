/*
 * Keeps the process-wide registry of authentication tokens and declares how a token is written as
 * XML. One mutex guards the map, and every registry method takes it for the map access. Tokens are
 * shared and const, so one that FindToken has handed out stays valid after it is replaced or
 * removed. Methods that drop tokens release them only after unlocking.
 */
#include "model/rights/authenticationtoken.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex s_mutex;
// Keys compare as UTF-16 code units: ordinal and case-sensitive.
std::map<std::u16string, std::shared_ptr<const CAuthenticationToken>> s_tokens;

// The length is passed along, so the whole text counts as the key, even past an embedded null
// character.
std::u16string Key(const CString& strToken)
{
    return std::u16string(strToken.GetString(), static_cast<size_t>(strToken.GetLength()));
}

}  // namespace

CAuthenticationToken::CAuthenticationToken()
{
    m_odtCreationTime.SetStatus(COleDateTime::null);
    m_odtExpirationTime.SetStatus(COleDateTime::null);
}

void CAuthenticationToken::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Token", m_strToken);
    DeclareXmlString(pAttributes, u"Description", m_strDescription);
    DeclareXmlLong(pAttributes, u"UserId", m_nUserId);
    DeclareXmlLong(pAttributes, u"ModuleId", m_nModuleId);
    DeclareXmlDateTime(pAttributes, u"CreationTime", m_odtCreationTime);
    DeclareXmlDateTime(pAttributes, u"ExpirationTime", m_odtExpirationTime);
}

// A hit says only that the text is registered; the expiration time is not looked at here. Null
// means no entry.
std::shared_ptr<const CAuthenticationToken> CAuthenticationToken::FindToken(const CString& strToken)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_tokens.find(Key(strToken));
    return it == s_tokens.end() ? nullptr : it->second;
}

bool CAuthenticationToken::HasToken(const CString& strToken)
{
    return FindToken(strToken) != nullptr;
}

void CAuthenticationToken::AddToken(std::shared_ptr<const CAuthenticationToken> pToken)
{
    if (!pToken) return;
    std::shared_ptr<const CAuthenticationToken> pReplaced = pToken;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The swap puts the new token in the map and takes the old one out, or null for a new key.
        // pReplaced lives outside the block, so the old token is released after the unlock.
        s_tokens[Key(pToken->GetToken())].swap(pReplaced);
    }
}

void CAuthenticationToken::RemoveToken(const CString& strToken)
{
    // Declared before the lock because locals are destroyed in reverse order: the mutex is
    // released first, then the token.
    std::shared_ptr<const CAuthenticationToken> pRemoved;
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_tokens.find(Key(strToken));
    if (it == s_tokens.end()) return;
    pRemoved = std::move(it->second);
    s_tokens.erase(it);
}

void CAuthenticationToken::RemoveAllTokens()
{
    // The swap empties the registry in one short step; the tokens are then destroyed without
    // holding up other threads.
    std::map<std::u16string, std::shared_ptr<const CAuthenticationToken>> removed;
    std::lock_guard<std::mutex> lock(s_mutex);
    removed.swap(s_tokens);
}
