// CMailingOptions: the settings of a contact list's mail campaigns: how mails are sent (SMTP), how bounced
// mails are found (return path, POP3 mailbox, retry delays) and how recipients unsubscribe. A plain value.
// The two passwords are held only in the stored-password encrypted form; this class never sees a clear
// password.
#pragma once

#include <vector>

#include "model/xml/xmlchildcustomserializerbase.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CPropertyList;
class CReaderWriterLock;

namespace propertyfields {
// A forward declaration is enough for the static array declared below; the full type is needed
// only where the table is defined.
struct SField;
}

// A new setting touches several places: the member with its default, one of the comparison
// methods, the property table, and the XML entries of this class or of a block serializer.
class CMailingOptions : public CXmlSerializable {
    // The two block serializers read the private members directly when they declare their XML
    // entries.
    friend class CMailingOptionsSMTPSerializer;
    friend class CMailingOptionsPOP3Serializer;

public:
    CMailingOptions() = default;
    CMailingOptions(const CMailingOptions& other) = default;
    // Memberwise copying is enough, as the members hold their values themselves and none is a
    // pointer. The process-wide options rely on this to be copied in and out.
    CMailingOptions& operator=(const CMailingOptions& other) = default;
    ~CMailingOptions() override = default;

    // SMTP part.
    const CString& GetSMTPServer() const { return m_strSMTPServer; }
    // This setter and the other plain ones store the value as given: no trimming, no range check.
    void SetSMTPServer(const CString& str) { m_strSMTPServer = str; }
    int GetSMTPPort() const { return m_nSMTPPort; }
    void SetSMTPPort(int n) { m_nSMTPPort = n; }
    const CString& GetSMTPUserName() const { return m_strSMTPUserName; }
    void SetSMTPUserName(const CString& str) { m_strSMTPUserName = str; }
    // Encrypted text.
    const CString& GetSMTPPassword() const { return m_strSMTPPassword; }
    // The caller has to encrypt first. The text is saved unchanged to the property list and the
    // XML.
    void SetSMTPPassword(const CString& str) { m_strSMTPPassword = str; }
    bool IsSMTPUseSSL() const { return m_bSMTPUseSSL; }
    void SetSMTPUseSSL(bool b) { m_bSMTPUseSSL = b; }
    int GetSMTPMaxConnections() const { return m_nSMTPMaxConnections; }
    void SetSMTPMaxConnections(int n) { m_nSMTPMaxConnections = n; }
    int GetSMTPMailsPerGroup() const { return m_nSMTPMailsPerGroup; }
    void SetSMTPMailsPerGroup(int n) { m_nSMTPMailsPerGroup = n; }
    int GetSMTPGroupIntervalHours() const { return m_nSMTPGroupIntervalHours; }
    void SetSMTPGroupIntervalHours(int n) { m_nSMTPGroupIntervalHours = n; }
    int GetSMTPGroupIntervalMinutes() const { return m_nSMTPGroupIntervalMinutes; }
    // Hours and minutes are stored side by side without any carry: 0 hours and 90 minutes stay 0
    // and 90 and are not equal to 1 and 30.
    void SetSMTPGroupIntervalMinutes(int n) { m_nSMTPGroupIntervalMinutes = n; }
    const CString& GetSMTPFromAddress() const { return m_strSMTPFromAddress; }
    void SetSMTPFromAddress(const CString& str) { m_strSMTPFromAddress = str; }
    const CString& GetSMTPReplyToAddress() const { return m_strSMTPReplyToAddress; }
    void SetSMTPReplyToAddress(const CString& str) { m_strSMTPReplyToAddress = str; }
    const CString& GetSMTPCCAddress() const { return m_strSMTPCCAddress; }
    void SetSMTPCCAddress(const CString& str) { m_strSMTPCCAddress = str; }
    const CString& GetSMTPBCCAddress() const { return m_strSMTPBCCAddress; }
    void SetSMTPBCCAddress(const CString& str) { m_strSMTPBCCAddress = str; }
    bool IsSMTPIncludePlainTextAlternative() const { return m_bSMTPIncludePlainTextAlternative; }
    void SetSMTPIncludePlainTextAlternative(bool b) { m_bSMTPIncludePlainTextAlternative = b; }
    bool IsSMTPAddMessageAsAttachement() const { return m_bSMTPAddMessageAsAttachement; }
    void SetSMTPAddMessageAsAttachement(bool b) { m_bSMTPAddMessageAsAttachement = b; }
    // Below 1: none.
    LONG GetUnsubscribeListId() const { return m_nUnsubscribeListId; }
    // Zero and negative ids are stored as they are, so IsEqualTo tells 0 from -1 although both
    // stand for no list.
    void SetUnsubscribeListId(LONG n) { m_nUnsubscribeListId = n; }
    const CString& GetUnsubscribeTemplate() const { return m_strUnsubscribeTemplate; }
    void SetUnsubscribeTemplate(const CString& str) { m_strUnsubscribeTemplate = str; }

    // Bounce checking.
    bool IsCheckBouncedMails() const { return m_bCheckBouncedMails; }
    void SetCheckBouncedMails(bool b) { m_bCheckBouncedMails = b; }
    const CString& GetReturnPathPrefix() const { return m_strReturnPathPrefix; }
    void SetReturnPathPrefix(const CString& str) { m_strReturnPathPrefix = str; }
    const CString& GetReturnPathSuffix() const { return m_strReturnPathSuffix; }
    void SetReturnPathSuffix(const CString& str) { m_strReturnPathSuffix = str; }
    // Negative: unrecognised mails are not deleted.
    int GetDeleteUnrecognizedEmailThreshold() const { return m_nDeleteUnrecognizedEmailThreshold; }
    // Zero is a real threshold and leaves deletion on; pass a negative number to turn it off.
    void SetDeleteUnrecognizedEmailThreshold(int n) { m_nDeleteUnrecognizedEmailThreshold = n; }
    // Hours from a contact's first mail; in a list's options a first delay of -1 stands for not set.
    const std::vector<int>& GetBounceRetryDelays() const { return m_vecBounceRetryDelays; }
    // Keeps the order and any repeated values; nothing is sorted here.
    void SetBounceRetryDelays(const std::vector<int>& vec) { m_vecBounceRetryDelays = vec; }
    // "24,48": the delays joined by commas.
    CString GetBounceRetryDelaysText() const;
    // Takes the form that GetBounceRetryDelaysText returns, so the two can be used for a round
    // trip through text.
    void SetBounceRetryDelaysText(const CString& strText);
    // The user name alone decides; a password without a user name does not turn authentication on.
    bool UsesSMTPAuthentication() const { return !m_strSMTPUserName.IsEmpty(); }
    // The default of -1 gives false, while 0 and above give true.
    bool IsDeleteUnrecognizedEmailEnabled() const { return m_nDeleteUnrecognizedEmailThreshold >= 0; }

    // POP3 part.
    const CString& GetPOP3Server() const { return m_strPOP3Server; }
    void SetPOP3Server(const CString& str) { m_strPOP3Server = str; }
    int GetPOP3Port() const { return m_nPOP3Port; }
    void SetPOP3Port(int n) { m_nPOP3Port = n; }
    const CString& GetPOP3Username() const { return m_strPOP3Username; }
    void SetPOP3Username(const CString& str) { m_strPOP3Username = str; }
    // Encrypted text.
    const CString& GetPOP3Password() const { return m_strPOP3Password; }
    // Expects encrypted text, like the SMTP password.
    void SetPOP3Password(const CString& str) { m_strPOP3Password = str; }
    bool IsPOP3UseSSL() const { return m_bPOP3UseSSL; }
    void SetPOP3UseSSL(bool b) { m_bPOP3UseSSL = b; }
    int GetPOP3Interval() const { return m_nPOP3Interval; }
    void SetPOP3Interval(int n) { m_nPOP3Interval = n; }

    // Texts exactly (passwords as their encrypted texts); the retry delays in any order.
    bool IsEqualTo(const CMailingOptions& other) const;
    // Includes the unsubscribe list and template, because they are stored in the same XML block.
    bool IsSMTPEqual(const CMailingOptions& other) const;
    bool IsPOP3Equal(const CMailingOptions& other) const;
    bool IsBounceRetryDelaysEqual(const CMailingOptions& other) const;
    bool operator==(const CMailingOptions& other) const { return IsEqualTo(other); }
    // The entry point for code that knows only the base class: null or an object of another class
    // is not equal.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Unlike operator==, which goes straight to IsEqualTo, this one can be overridden by a derived
    // class.
    virtual bool Equals(const CMailingOptions& other) const { return IsEqualTo(other); }

    // Short keys behind the caller's prefix (a list uses "MO_"); the text form uses no prefix.
    void ToPropertyList(CPropertyList& list, const CString& strPrefix) const;
    // Pass the same prefix as for ToPropertyList, or the keys will not be found.
    void FromPropertyList(const CPropertyList& list, const CString& strPrefix);
    CString GetPropertyListString() const;
    void SetFromPropertyListString(const CString& strText);

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"MailingOptions"; }
    // Registered in DefineXmlEntries as a member pointer. Calls through such a pointer still
    // dispatch virtually, so an override in a derived class takes effect without registering it
    // again.
    virtual void WriteBounceRetryDelaysXml(const XmlChildArgs& args) const;
    virtual void ReadBounceRetryDelaysXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    // The process-wide current options: readers take a copy under the lock, a writer replaces them whole.
    static void SetCurrentOptions(const CMailingOptions& options);
    // Overwrites all settings of the object passed in, whatever it held before.
    static void ReadCurrentOptions(CMailingOptions& options);
    static CMailingOptions GetCurrentOptions();

private:
    // Has no length here; the initialiser in the source file sets it, so rows can be added without
    // touching this header.
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strSMTPServer;
    // Starts at -1, which is no valid port number, so a port has to be set before it can be used
    // to connect.
    int m_nSMTPPort = -1;
    CString m_strSMTPUserName;
    CString m_strSMTPPassword;
    bool m_bSMTPUseSSL = false;
    int m_nSMTPMaxConnections = 1;
    int m_nSMTPMailsPerGroup = -1;
    int m_nSMTPGroupIntervalHours = -1;
    int m_nSMTPGroupIntervalMinutes = -1;
    CString m_strSMTPFromAddress;
    CString m_strSMTPReplyToAddress;
    CString m_strSMTPCCAddress;
    CString m_strSMTPBCCAddress;
    // The only flag that starts as true.
    bool m_bSMTPIncludePlainTextAlternative = true;
    bool m_bSMTPAddMessageAsAttachement = false;
    bool m_bCheckBouncedMails = false;
    CString m_strReturnPathPrefix;
    CString m_strReturnPathSuffix;
    CString m_strPOP3Server;
    int m_nPOP3Port = -1;
    CString m_strPOP3Username;
    CString m_strPOP3Password;
    bool m_bPOP3UseSSL = false;
    int m_nPOP3Interval = 10;
    // The negative default keeps the deletion of unrecognised mails off until a threshold is set.
    int m_nDeleteUnrecognizedEmailThreshold = -1;
    // Empty by default. That is not the same value as a list holding only -1: the sizes differ, so
    // the two compare as unequal.
    std::vector<int> m_vecBounceRetryDelays;
    // The default lies below 1 and so means no unsubscribe list.
    LONG m_nUnsubscribeListId = -1;
    CString m_strUnsubscribeTemplate;
};

// The "SMTPSettings" and "POP3Settings" blocks of the options' XML: view style, bound to the options.
class CMailingOptionsSMTPSerializer : public CXmlChildCustomSerializerBase {
public:
    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Declares nothing beyond the base entries until one of the Prepare methods below has bound
    // the options.
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SMTPSettings"; }
    // Binds the block to its owner. An owner that is not a CMailingOptions gives null, which the
    // other methods check before they use the pointer.
    void PrepareWrite(CXmlSerializable* pOwner) override { m_pOptions = dynamic_cast<CMailingOptions*>(pOwner); }
    // Loading needs the same binding as writing, since the entries refer to the members of the
    // owner.
    void PrepareLoad(CXmlSerializable* pOwner) override { m_pOptions = dynamic_cast<CMailingOptions*>(pOwner); }
    virtual bool Equals(const CMailingOptionsSMTPSerializer& other) const { return IsEqual(&other); }

private:
    // Not owned: the options must outlive the use of this serializer.
    CMailingOptions* m_pOptions = nullptr;
};

// Built like the SMTP serializer, with its own binding: preparing one block does not prepare the
// other.
class CMailingOptionsPOP3Serializer : public CXmlChildCustomSerializerBase {
public:
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"POP3Settings"; }
    void PrepareWrite(CXmlSerializable* pOwner) override { m_pOptions = dynamic_cast<CMailingOptions*>(pOwner); }
    // A later call replaces the earlier binding, so the pointer follows the owner passed last.
    void PrepareLoad(CXmlSerializable* pOwner) override { m_pOptions = dynamic_cast<CMailingOptions*>(pOwner); }
    virtual bool Equals(const CMailingOptionsPOP3Serializer& other) const { return IsEqual(&other); }

private:
    // Borrowed from the owner; null until the block is prepared.
    CMailingOptions* m_pOptions = nullptr;
};
