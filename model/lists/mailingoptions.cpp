/*
 * Compares mailing options, turns them into a property list or XML and back, and keeps one shared
 * set for the whole process. Property lists go through one table of keys and members that serves
 * both directions. XML is split: the bounce settings are attributes of the options themselves, the
 * delays are a child written and read by hand, and the SMTP and POP3 blocks come from two helper
 * serializers that must be bound to the options first. The shared set is copied in and out under a
 * reader/writer lock, so callers work on their own copy.
 */
#include "model/lists/mailingoptions.h"

#include <algorithm>

#include "infra/threads/readerwriterlock.h"
#include "infra/xml/xmlnode.h"
#include "model/core/propertyfields.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "platform/clist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Built on first use, so static initialisers elsewhere cannot reach it too early. Until
// SetCurrentOptions runs it holds the class defaults. Hold CurrentOptionsLock for as long as the
// reference is in use.
CMailingOptions& CurrentOptions()
{
    static CMailingOptions s_CurrentOptions;
    return s_CurrentOptions;
}

// C++ makes the first construction of a function-local static thread-safe, so two threads that
// arrive together get the same lock.
CReaderWriterLock& CurrentOptionsLock()
{
    static CReaderWriterLock s_CurrentOptionsLock;
    return s_CurrentOptionsLock;
}

}  // namespace

// The bounce fields are compared here and the rest is left to the three part comparisons. A new
// member has to join one of these, or options that differ only in it count as equal.
bool CMailingOptions::IsEqualTo(const CMailingOptions& other) const
{
    if (this == &other) return true;
    return m_bCheckBouncedMails == other.m_bCheckBouncedMails && m_strReturnPathPrefix == other.m_strReturnPathPrefix &&
           m_strReturnPathSuffix == other.m_strReturnPathSuffix &&
           m_nDeleteUnrecognizedEmailThreshold == other.m_nDeleteUnrecognizedEmailThreshold && IsSMTPEqual(other) &&
           IsPOP3Equal(other) && IsBounceRetryDelaysEqual(other);
}

// Covers the same members as the SMTPSettings block, so the unsubscribe list and template count as
// SMTP here. Keep it in step with CMailingOptionsSMTPSerializer::DefineXmlEntries, because that
// block is compared through this method.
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

// The same six members that the POP3Settings block declares; its serializer compares through this
// method.
bool CMailingOptions::IsPOP3Equal(const CMailingOptions& other) const
{
    return m_strPOP3Server == other.m_strPOP3Server && m_nPOP3Port == other.m_nPOP3Port &&
           m_strPOP3Username == other.m_strPOP3Username && m_strPOP3Password == other.m_strPOP3Password &&
           m_bPOP3UseSSL == other.m_bPOP3UseSSL && m_nPOP3Interval == other.m_nPOP3Interval;
}

bool CMailingOptions::IsBounceRetryDelaysEqual(const CMailingOptions& other) const
{
    // The size is checked first because the search below looks in one direction: without it {24}
    // would match {24,48}. With equal sizes {24,48} matches {48,24}.
    if (m_vecBounceRetryDelays.size() != other.m_vecBounceRetryDelays.size()) return false;
    return std::all_of(m_vecBounceRetryDelays.begin(), m_vecBounceRetryDelays.end(), [&](int n) {
        return std::find(other.m_vecBounceRetryDelays.begin(), other.m_vecBounceRetryDelays.end(), n) !=
               other.m_vecBounceRetryDelays.end();
    });
}

bool CMailingOptions::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for an object of another class, and both
    // then count as not equal.
    const auto* p = dynamic_cast<const CMailingOptions*>(pOther);
    return p && IsEqualTo(*p);
}

CString CMailingOptions::GetBounceRetryDelaysText() const
{
    CString strText;
    // Each delay brings its own comma, so {24,48} becomes "24,48," before the trim below. The cast
    // makes the argument fit %ld.
    for (int nDelay : m_vecBounceRetryDelays) strText.AppendFormat(u"%ld,", static_cast<LONG>(nDelay));
    // Removes the comma after the last delay; with no delays the text is already empty.
    strText.TrimRight(u',');
    return strText;
}

void CMailingOptions::SetBounceRetryDelaysText(const CString& strText)
{
    // The number reader fills a vector of LONG while the member holds int, hence the detour
    // through a local list.
    std::vector<LONG> vecDelays;
    ReadNumberList(strText, u',', vecDelays);
    // Replaces the old delays; nothing is appended to them.
    m_vecBounceRetryDelays.assign(vecDelays.begin(), vecDelays.end());
}

using propertyfields::Field;
using propertyfields::TextAccessors;

// One row per setting, used for writing and reading alike, so the two directions cannot drift
// apart. The keys are part of the stored form: after a rename, values saved under the old key are
// no longer found. As a static member, the table may name the private members in its initialiser.
const propertyfields::SField CMailingOptions::s_arrPropertyFields[] = {
    Field<CMailingOptions, &CMailingOptions::m_strSMTPServer>(u"SMTPSrv"),
    Field<CMailingOptions, &CMailingOptions::m_nSMTPPort>(u"SMTPPort"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPUserName>(u"SMTPLogin"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPPassword>(u"SMTPPwd"),
    Field<CMailingOptions, &CMailingOptions::m_bSMTPUseSSL>(u"SMTPSSL"),
    Field<CMailingOptions, &CMailingOptions::m_nSMTPMaxConnections>(u"SMTPMaxConn"),
    Field<CMailingOptions, &CMailingOptions::m_nSMTPMailsPerGroup>(u"SMTPMailsPGrp"),
    Field<CMailingOptions, &CMailingOptions::m_nSMTPGroupIntervalHours>(u"SMTPGrpIntH"),
    Field<CMailingOptions, &CMailingOptions::m_nSMTPGroupIntervalMinutes>(u"SMTPGrpIntM"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPFromAddress>(u"SMTPFromAddr"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPReplyToAddress>(u"SMTPRepToAddr"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPCCAddress>(u"SMTPCCAddr"),
    Field<CMailingOptions, &CMailingOptions::m_strSMTPBCCAddress>(u"SMTPBCCAddr"),
    Field<CMailingOptions, &CMailingOptions::m_bSMTPIncludePlainTextAlternative>(u"SMTPInclPlain"),
    Field<CMailingOptions, &CMailingOptions::m_bSMTPAddMessageAsAttachement>(u"SMTPAddMsgAsAtt"),
    Field<CMailingOptions, &CMailingOptions::m_bCheckBouncedMails>(u"ChkBncd"),
    Field<CMailingOptions, &CMailingOptions::m_strReturnPathPrefix>(u"RetPathPref"),
    Field<CMailingOptions, &CMailingOptions::m_strReturnPathSuffix>(u"RetPathSuff"),
    Field<CMailingOptions, &CMailingOptions::m_nDeleteUnrecognizedEmailThreshold>(u"DelUnrecTrsh"),
    // A missing key empties the delays.
    TextAccessors<CMailingOptions, &CMailingOptions::GetBounceRetryDelaysText,
                  &CMailingOptions::SetBounceRetryDelaysText>(u"BounceRetryDelays"),
    Field<CMailingOptions, &CMailingOptions::m_strPOP3Server>(u"POP3Server"),
    Field<CMailingOptions, &CMailingOptions::m_nPOP3Port>(u"POP3Port"),
    Field<CMailingOptions, &CMailingOptions::m_strPOP3Username>(u"POP3Login"),
    Field<CMailingOptions, &CMailingOptions::m_strPOP3Password>(u"POP3Pwd"),
    Field<CMailingOptions, &CMailingOptions::m_bPOP3UseSSL>(u"POP3SSL"),
    Field<CMailingOptions, &CMailingOptions::m_nPOP3Interval>(u"POP3Interval"),
    Field<CMailingOptions, &CMailingOptions::m_nUnsubscribeListId>(u"UnsubList"),
    Field<CMailingOptions, &CMailingOptions::m_strUnsubscribeTemplate>(u"UnsubTempl"),
};

// Each key is written behind the prefix: with "MO_" the server goes under "MO_SMTPSrv". That keeps
// these settings apart from the caller's other entries in the same list.
void CMailingOptions::ToPropertyList(CPropertyList& list, const CString& strPrefix) const
{
    propertyfields::Write(list, *this, s_arrPropertyFields, strPrefix.GetString());
}

// Needs the prefix that was used for writing, since the keys are looked up with it in front.
void CMailingOptions::FromPropertyList(const CPropertyList& list, const CString& strPrefix)
{
    propertyfields::Read(list, *this, s_arrPropertyFields, strPrefix.GetString());
}

// Uses the same table with an empty prefix, so the text holds bare keys such as "SMTPSrv".
CString CMailingOptions::GetPropertyListString() const
{
    CPropertyList list;
    ToPropertyList(list, CString());
    return list.GetString();
}

// The reverse of GetPropertyListString: the text is parsed into a temporary list and then read
// without a prefix.
void CMailingOptions::SetFromPropertyListString(const CString& strText)
{
    const CPropertyList list(strText, false);
    FromPropertyList(list, CString());
}

// Declares the bounce settings as attributes and the rest as three children. These names are
// longer than the property list keys and separate from them, so a new setting needs an entry here
// or in one of the block serializers as well as a row in the table.
void CMailingOptions::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"CheckBouncedMails", m_bCheckBouncedMails);
    DeclareXmlString(pAttributes, u"ReturnPathPrefix", m_strReturnPathPrefix);
    DeclareXmlString(pAttributes, u"ReturnPathSuffix", m_strReturnPathSuffix);
    DeclareXmlInt(pAttributes, u"DeleteUnrecognizedEmailThreshold", m_nDeleteUnrecognizedEmailThreshold);
    using Self = CMailingOptions;
    // The delays never count in a difference.
    DeclareXmlChild(pChildren, u"BounceRetryDelays", static_cast<XmlChildWriter>(&Self::WriteBounceRetryDelaysXml),
                    static_cast<XmlChildReader>(&Self::ReadBounceRetryDelaysXml),
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_DIRECT);
    // The map is dereferenced directly below, so it must not be null. Both entries take these
    // options as owner; the serializers reach the settings through that owner.
    if (pChildren) {
        (*pChildren)[u"SMTPSettings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CMailingOptionsSMTPSerializer>>(this, u"SMTPSettings");
        (*pChildren)[u"POP3Settings"] =
            std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<CMailingOptionsPOP3Serializer>>(this, u"POP3Settings");
    }
}

// Gives for example <BounceRetryDelays Ids="24,48" />, and Ids="" when there are no delays. The
// text holds only digits, minus signs and commas, so it needs no XML escaping.
void CMailingOptions::WriteBounceRetryDelaysXml(const XmlChildArgs& args) const
{
    // Without an output text there is nothing to append to, and the call does nothing.
    if (args.pOut)
        args.pOut->AppendFormat(u"<%s %s=\"%s\" />", u"BounceRetryDelays", u"Ids", GetBounceRetryDelaysText().GetString());
}

void CMailingOptions::ReadBounceRetryDelaysXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    (void)nContext;
    // The first attribute, whatever its name; an element without one leaves the delays as they are.
    if (!pNode || pNode->m_arrAttributes.empty()) return;
    // The element's list replaces the present delays as a whole.
    SetBounceRetryDelaysText(pNode->m_arrAttributes.front()->m_strValue.ToString());
}

void CMailingOptions::SetCurrentOptions(const CMailingOptions& options)
{
    // Exclusive, because the assignment below copies member by member; a reader running at the
    // same time could otherwise see new server data with an old password.
    CWriteLockGuard guard(CurrentOptionsLock());
    CurrentOptions() = options;
}

void CMailingOptions::ReadCurrentOptions(CMailingOptions& options)
{
    // Shared, so several readers can copy at once while a writer waits.
    CReadLockGuard guard(CurrentOptionsLock());
    options = CurrentOptions();
}

// Returns a snapshot: later calls of SetCurrentOptions do not change it. To alter one setting,
// change the copy and hand it back whole.
CMailingOptions CMailingOptions::GetCurrentOptions()
{
    CMailingOptions options;
    ReadCurrentOptions(options);
    return options;
}

bool CMailingOptionsSMTPSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    // Also lets an unbound serializer equal itself; two different ones are equal only if both are
    // bound to options.
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CMailingOptionsSMTPSerializer*>(pOther);
    return p && m_pOptions && p->m_pOptions && m_pOptions->IsSMTPEqual(*p->m_pOptions);
}

void CMailingOptionsSMTPSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // Without bound options only the base entries are declared. PrepareWrite or PrepareLoad
    // therefore has to come before this call.
    if (!m_pOptions) return;
    const CMailingOptions& o = *m_pOptions;
    DeclareXmlString(pAttributes, u"SMTPServer", o.m_strSMTPServer);
    DeclareXmlInt(pAttributes, u"SMTPPort", o.m_nSMTPPort);
    DeclareXmlString(pAttributes, u"SMTPUserName", o.m_strSMTPUserName);
    DeclareXmlString(pAttributes, u"SMTPPassword", o.m_strSMTPPassword);
    DeclareXmlBool(pAttributes, u"SMTPUseSSL", o.m_bSMTPUseSSL);
    DeclareXmlInt(pAttributes, u"SMTPMaxConnections", o.m_nSMTPMaxConnections);
    DeclareXmlInt(pAttributes, u"SMTPMailsPerGroup", o.m_nSMTPMailsPerGroup);
    DeclareXmlInt(pAttributes, u"SMTPGroupIntervalHours", o.m_nSMTPGroupIntervalHours);
    DeclareXmlInt(pAttributes, u"SMTPGroupIntervalMinutes", o.m_nSMTPGroupIntervalMinutes);
    DeclareXmlString(pAttributes, u"SMTPFromAddress", o.m_strSMTPFromAddress);
    DeclareXmlString(pAttributes, u"SMTPReplyToAddress", o.m_strSMTPReplyToAddress);
    DeclareXmlString(pAttributes, u"SMTPCCAddress", o.m_strSMTPCCAddress);
    DeclareXmlString(pAttributes, u"SMTPBCCAddress", o.m_strSMTPBCCAddress);
    DeclareXmlBool(pAttributes, u"SMTPIncludePlainTextAlternative", o.m_bSMTPIncludePlainTextAlternative);
    DeclareXmlBool(pAttributes, u"SMTPAddMessageAsAttachement", o.m_bSMTPAddMessageAsAttachement);
    // The list id is a LONG, unlike the int settings above, and so takes the LONG variant of the
    // call.
    DeclareXmlLong(pAttributes, u"UnsubscribeListId", o.m_nUnsubscribeListId);
    DeclareXmlString(pAttributes, u"UnsubscribeTemplate", o.m_strUnsubscribeTemplate);
}

// Works like the SMTP comparison, but only the mailbox settings decide: blocks whose options
// differ in SMTP alone are equal here.
bool CMailingOptionsPOP3Serializer::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CMailingOptionsPOP3Serializer*>(pOther);
    return p && m_pOptions && p->m_pOptions && m_pOptions->IsPOP3Equal(*p->m_pOptions);
}

void CMailingOptionsPOP3Serializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    // The same rule as in the SMTP block: the members can be reached only after binding.
    if (!m_pOptions) return;
    const CMailingOptions& o = *m_pOptions;
    DeclareXmlString(pAttributes, u"POP3Server", o.m_strPOP3Server);
    DeclareXmlInt(pAttributes, u"POP3Port", o.m_nPOP3Port);
    DeclareXmlString(pAttributes, u"POP3Username", o.m_strPOP3Username);
    DeclareXmlString(pAttributes, u"POP3Password", o.m_strPOP3Password);
    DeclareXmlBool(pAttributes, u"POP3UseSSL", o.m_bPOP3UseSSL);
    // A POP3 setting added here also belongs in IsPOP3Equal; otherwise a change in it goes
    // unnoticed when blocks are compared.
    DeclareXmlInt(pAttributes, u"POP3Interval", o.m_nPOP3Interval);
}
