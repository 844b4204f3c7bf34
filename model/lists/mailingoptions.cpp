#include "model/lists/mailingoptions.h"

#include <algorithm>

bool CMailingOptions::IsEqualTo(const CMailingOptions& other) const
{
    if (this == &other) return true;
    return m_bCheckBouncedMails == other.m_bCheckBouncedMails && m_strReturnPathPrefix == other.m_strReturnPathPrefix &&
           m_strReturnPathSuffix == other.m_strReturnPathSuffix &&
           m_nDeleteUnrecognizedEmailThreshold == other.m_nDeleteUnrecognizedEmailThreshold && IsSMTPEqual(other) &&
           IsPOP3Equal(other) && IsBounceRetryDelaysEqual(other);
}

bool CMailingOptions::IsSMTPEqual(const CMailingOptions& other) const
{
    return m_strSMTPServer == other.m_strSMTPServer && m_nSMTPPort == other.m_nSMTPPort &&
           m_strSMTPUserName == other.m_strSMTPUserName && m_strSMTPPassword == other.m_strSMTPPassword &&
           m_bSMTPUseSSL == other.m_bSMTPUseSSL && m_nSMTPMaxConnections == other.m_nSMTPMaxConnections &&
           m_nSMTPMailsPerGroup == other.m_nSMTPMailsPerGroup && m_nSMTPGroupIntervalHours == other.m_nSMTPGroupIntervalHours &&
           m_nSMTPGroupIntervalMinutes == other.m_nSMTPGroupIntervalMinutes && m_strSMTPFromAddress == other.m_strSMTPFromAddress &&
           m_strSMTPReplyToAddress == other.m_strSMTPReplyToAddress && m_strSMTPCCAddress == other.m_strSMTPCCAddress &&
           m_strSMTPBCCAddress == other.m_strSMTPBCCAddress &&
           m_bSMTPIncludePlainTextAlternative == other.m_bSMTPIncludePlainTextAlternative &&
           m_bSMTPAddMessageAsAttachement == other.m_bSMTPAddMessageAsAttachement &&
           m_nUnsubscribeListId == other.m_nUnsubscribeListId && m_strUnsubscribeTemplate == other.m_strUnsubscribeTemplate;
}

bool CMailingOptions::IsPOP3Equal(const CMailingOptions& other) const
{
    return m_strPOP3Server == other.m_strPOP3Server && m_nPOP3Port == other.m_nPOP3Port &&
           m_strPOP3Username == other.m_strPOP3Username && m_strPOP3Password == other.m_strPOP3Password &&
           m_bPOP3UseSSL == other.m_bPOP3UseSSL && m_nPOP3Interval == other.m_nPOP3Interval;
}

bool CMailingOptions::IsBounceRetryDelaysEqual(const CMailingOptions& other) const
{
    if (m_vecBounceRetryDelays.size() != other.m_vecBounceRetryDelays.size()) return false;
    return std::all_of(m_vecBounceRetryDelays.begin(), m_vecBounceRetryDelays.end(), [&](int n) {
        return std::find(other.m_vecBounceRetryDelays.begin(), other.m_vecBounceRetryDelays.end(), n) !=
               other.m_vecBounceRetryDelays.end();
    });
}
