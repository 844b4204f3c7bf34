// Contact lists in the configuration database: the [Lists] row with its load-time upgrades of older rows,
// and the save that writes the row and then every child table of the list.
#include <memory>
#include <vector>

#include "db/dbvalue.h"
#include "infra/log/applog.h"
#include "model/core/storedpassword.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/base/qelmessages.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrylist.h"
#include "server/configdb/qrylistevents.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The type of database connection configuration that holds contact lists.
constexpr LONG kListDatabaseConfigurationType = 3;
// The run mode of the command-line tool, which restores no list targets.
constexpr int kRunModeCommandLine = 4;
// Neither value is stored in the row: UpdateContactListFromQry derives the type from ExternalDSN
// at load, and the save writes back only the DSN and the table name.
constexpr int kFileTableType = 1;
constexpr int kOdbcTableType = 2;

// Names the key, the deleted flag and the two time stamps for SaveObjectRecord. The row callback
// in DoSaveContactList sets none of these four, so a column moved out of here has to be written
// there.
const CObjectColumns<CQryList> kListColumns = {u"ListID", &CQryList::m_ListID, &CQryList::m_Deleted,
                                               &CQryList::m_CreationTime, &CQryList::m_LastModificationTime};

// A nullable column that a load copies: a NULL keeps the object's value.
template <class T, class FApply>
void IfNotNull(const CQryList& rs, const T& member, FApply fnApply)
{
    // The recordset finds the column by the address of its bound member. Pass a member of rs
    // itself: a copy in a local variable has another address and can't be matched to a column.
    if (!rs.IsFieldNull(&member)) fnApply(member);
}

// Reads the comma-separated number columns such as StopDerivationCauses. An array without elements
// gives an empty vector, because both pointers are then equal.
std::vector<LONG> ReadNumbers(const CString& strText)
{
    CLongArray arrNumbers;
    CStaticTools::ReadStringSeparatorArrayLong(strText, u',', arrNumbers);
    return std::vector<LONG>(arrNumbers.GetData(), arrNumbers.GetData() + arrNumbers.GetSize());
}

// Counterpart of ReadNumbers. Both use the comma, and stored rows depend on it, so the separator
// can't be changed in one of them alone.
CString JoinNumbers(const std::vector<LONG>& vecNumbers)
{
    return CStaticTools::WriteStringSeparatorVectorLong(vecNumbers, u',');
}

// Copies everything except the two passwords. UpdateContactListFromQry adds those afterwards,
// because they may first have to be encrypted. Columns read through IfNotNull leave the value that
// a new CMailingOptions starts with when they are NULL.
void ReadMailingOptions(const CQryList& rs, CMailingOptions& options)
{
    options.SetSMTPServer(rs.m_SMTPServer);
    IfNotNull(rs, rs.m_SMTPPort, [&](LONG n) { options.SetSMTPPort(n); });
    options.SetSMTPUserName(rs.m_SMTPUsername);
    // Compared with TRUE rather than tested for non-zero, here and for the other flags: only the
    // value 1 switches the option on, and any other content reads as off.
    options.SetSMTPUseSSL(rs.m_SMTPUseSSL == TRUE);
    IfNotNull(rs, rs.m_SMTPMaxConnections, [&](LONG n) { options.SetSMTPMaxConnections(n); });
    IfNotNull(rs, rs.m_SMTPMailsPerGroup, [&](LONG n) { options.SetSMTPMailsPerGroup(n); });
    IfNotNull(rs, rs.m_SMTPGroupIntervalHours, [&](LONG n) { options.SetSMTPGroupIntervalHours(n); });
    IfNotNull(rs, rs.m_SMTPGroupIntervalMinutes, [&](LONG n) { options.SetSMTPGroupIntervalMinutes(n); });
    options.SetSMTPFromAddress(rs.m_SMTPFromAddress);
    options.SetSMTPReplyToAddress(rs.m_SMTPReplyToAddress);
    options.SetSMTPCCAddress(rs.m_SMTPCCAddress);
    options.SetSMTPBCCAddress(rs.m_SMTPBCCAddress);
    options.SetSMTPAddMessageAsAttachement(rs.m_SMTPAddMessageAsAttachment == TRUE);
    options.SetSMTPIncludePlainTextAlternative(rs.m_SMTPIncludePlainTextAlternative == TRUE);
    options.SetCheckBouncedMails(rs.m_CheckBouncedEmails == TRUE);
    // Only a NULL column becomes the single delay -1. A text that is empty but not NULL goes to
    // the parser as it is, so the two cases must not be merged into one IsEmpty test.
    const CString strDelays = rs.IsFieldNull(&rs.m_BounceRetryDelays) ? CString(u"-1") : rs.m_BounceRetryDelays;
    const std::vector<LONG> vecDelays = ReadNumbers(strDelays);
    options.SetBounceRetryDelays(std::vector<int>(vecDelays.begin(), vecDelays.end()));
    // An empty prefix does not survive a save and a load: WriteMailingOptions stores it as it is,
    // and the next load turns it into "qx".
    options.SetReturnPathPrefix(rs.m_ReturnPathPrefix.IsEmpty() ? CString(u"qx") : rs.m_ReturnPathPrefix);
    options.SetReturnPathSuffix(rs.m_ReturnPathSuffix);
    options.SetPOP3Server(rs.m_POP3Server);
    IfNotNull(rs, rs.m_POP3Port, [&](LONG n) { options.SetPOP3Port(n); });
    options.SetPOP3Username(rs.m_POP3Username);
    options.SetPOP3UseSSL(rs.m_POP3UseSSL == TRUE);
    IfNotNull(rs, rs.m_DeleteUnrecognizedEmailsTreshold, [&](LONG n) { options.SetDeleteUnrecognizedEmailThreshold(n); });
    IfNotNull(rs, rs.m_UnsubscribeListId, [&](LONG n) { options.SetUnsubscribeListId(n); });
    options.SetUnsubscribeTemplate(rs.m_UnsubscribeTemplatePath);
}

// Fills the members of the row only; the database changes when the caller's record save runs. Keep
// it in step with ReadMailingOptions: a column written here and not read there is lost to the
// object at the next load.
void WriteMailingOptions(CQryList& rs, const CMailingOptions& options)
{
    rs.m_SMTPServer = options.GetSMTPServer();
    rs.m_SMTPPort = options.GetSMTPPort();
    rs.m_SMTPUsername = options.GetSMTPUserName();
    // The clear-text columns of older rows stay empty: only the encrypted form is kept.
    rs.m_SMTPPassword.Empty();
    // The options already carry the encrypted text, put there by takePassword during the load. It
    // is therefore copied without another EncryptString, which would wrap it a second time.
    rs.m_SMTPEncPassword = options.GetSMTPPassword();
    rs.m_SMTPUseSSL = options.IsSMTPUseSSL() ? TRUE : FALSE;
    rs.m_SMTPMaxConnections = options.GetSMTPMaxConnections();
    rs.m_SMTPMailsPerGroup = options.GetSMTPMailsPerGroup();
    rs.m_SMTPGroupIntervalHours = options.GetSMTPGroupIntervalHours();
    rs.m_SMTPGroupIntervalMinutes = options.GetSMTPGroupIntervalMinutes();
    rs.m_SMTPFromAddress = options.GetSMTPFromAddress();
    rs.m_SMTPReplyToAddress = options.GetSMTPReplyToAddress();
    rs.m_SMTPCCAddress = options.GetSMTPCCAddress();
    rs.m_SMTPBCCAddress = options.GetSMTPBCCAddress();
    rs.m_SMTPAddMessageAsAttachment = options.IsSMTPAddMessageAsAttachement() ? TRUE : FALSE;
    rs.m_SMTPIncludePlainTextAlternative = options.IsSMTPIncludePlainTextAlternative() ? TRUE : FALSE;
    rs.m_CheckBouncedEmails = options.IsCheckBouncedMails() ? TRUE : FALSE;
    const std::vector<int>& vecDelays = options.GetBounceRetryDelays();
    // The delays are int in the options and LONG in the text helpers, hence the copy into a second
    // vector. Delays of 1, 4 and 24 are stored as numbers separated by commas, in their order.
    rs.m_BounceRetryDelays = JoinNumbers(std::vector<LONG>(vecDelays.begin(), vecDelays.end()));
    rs.m_ReturnPathPrefix = options.GetReturnPathPrefix();
    rs.m_ReturnPathSuffix = options.GetReturnPathSuffix();
    rs.m_POP3Server = options.GetPOP3Server();
    rs.m_POP3Port = options.GetPOP3Port();
    rs.m_POP3Username = options.GetPOP3Username();
    rs.m_POP3Password.Empty();
    rs.m_POP3EncPassword = options.GetPOP3Password();
    rs.m_POP3UseSSL = options.IsPOP3UseSSL() ? TRUE : FALSE;
    // Negative thresholds all become NULL. ReadMailingOptions skips a NULL, so the exact negative
    // number is not kept: the loaded options have their initial value instead.
    if (options.GetDeleteUnrecognizedEmailThreshold() >= 0)
        rs.m_DeleteUnrecognizedEmailsTreshold = options.GetDeleteUnrecognizedEmailThreshold();
    else
        rs.SetFieldNull(&rs.m_DeleteUnrecognizedEmailsTreshold);
    rs.m_UnsubscribeListId = options.GetUnsubscribeListId();
    rs.m_UnsubscribeTemplatePath = options.GetUnsubscribeTemplate();
}

// Starts from the defaults of a new CAppointmentSettings and overwrites only what the row gives. A
// NULL column, as an older row may have, therefore means "default" and not zero or false.
std::shared_ptr<CAppointmentSettings> ReadAppointmentSettings(const CQryList& rs)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    IfNotNull(rs, rs.m_AppointmentWarning, [&](BOOL b) { pSettings->SetAllowAppointments(b == TRUE); });
    IfNotNull(rs, rs.m_AppointmentType, [&](LONG n) { pSettings->SetCallbackType(n); });
    // A minimum is given unless IsAlwaysCallAppointment says 0.
    if (rs.IsFieldNull(&rs.m_IsAlwaysCallAppointment) || rs.m_IsAlwaysCallAppointment != FALSE)
        IfNotNull(rs, rs.m_ImportanceMin, [&](LONG n) { pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(n)); });
    IfNotNull(rs, rs.m_IncludeInQuotaImportanceMin, [&](LONG n) { pSettings->SetIncludeInQuotaImportanceMin(static_cast<SHORT>(n)); });
    IfNotNull(rs, rs.m_IsIgnoreSkillsWhenAppointment, [&](BOOL b) { pSettings->SetIgnoreSkillsOnCallback(b == TRUE); });
    IfNotNull(rs, rs.m_IsBlankOutAppointment, [&](BOOL b) { pSettings->SetBlankOutAppointments(b == TRUE); });
    IfNotNull(rs, rs.m_IsAllowAppointmentForAgentOnly, [&](BOOL b) { pSettings->SetAllowForAgentOnly(b == TRUE); });
    IfNotNull(rs, rs.m_AppointmentCallbackDecrease, [&](double d) { pSettings->SetCallbackDecrease(d); });
    // The limit is a day, not a moment: a stored 17 May 14:30 is loaded as 17 May without its
    // time.
    IfNotNull(rs, rs.m_AppointmentMax, [&](const COleDateTime& odt) { pSettings->SetMaxDate(CTimeTools::GetDatePart(odt)); });
    // The column counts minutes, and the span constructor takes days, hours, minutes and seconds.
    // A stored 90 goes in as the minutes and gives 1 hour 30 minutes.
    IfNotNull(rs, rs.m_AppointmentReleaseTime, [&](LONG n) { pSettings->SetReleaseTime(COleDateTimeSpan(0, 0, n, 0)); });
    IfNotNull(rs, rs.m_IsAllowCallAcknowledgement, [&](BOOL b) { pSettings->SetAllowCallAcknowledgement(b == TRUE); });
    return pSettings;
}

void WriteAppointmentSettings(CQryList& rs, const CAppointmentSettings& settings)
{
    rs.m_AppointmentWarning = settings.GetAllowAppointments() ? TRUE : FALSE;
    rs.m_AppointmentType = settings.GetCallbackType();
    // The flag follows from the minimum and isn't a setting of its own. A minimum of 20 stores
    // TRUE and 20. A minimum of -1 stores FALSE and -1, and the load then skips ImportanceMin
    // because the flag is 0.
    rs.m_IsAlwaysCallAppointment = settings.GetIgnoreQuotaImportanceMin() >= 0 ? TRUE : FALSE;
    rs.m_ImportanceMin = settings.GetIgnoreQuotaImportanceMin();
    rs.m_IncludeInQuotaImportanceMin = settings.GetIncludeInQuotaImportanceMin();
    rs.m_IsIgnoreSkillsWhenAppointment = settings.GetIgnoreSkillsOnCallback() ? TRUE : FALSE;
    rs.m_IsBlankOutAppointment = settings.GetBlankOutAppointments() ? TRUE : FALSE;
    rs.m_IsAllowAppointmentForAgentOnly = settings.GetAllowForAgentOnly() ? TRUE : FALSE;
    rs.m_IsAllowCallAcknowledgement = settings.GetAllowCallAcknowledgement() ? TRUE : FALSE;
    rs.m_AppointmentCallbackDecrease = settings.GetCallbackDecrease();
    // Without a valid date the column becomes NULL, which ReadAppointmentSettings passes over, so
    // the loaded settings keep their initial maximum date.
    if (settings.GetMaxDate().GetStatus() == COleDateTime::valid)
        rs.m_AppointmentMax = settings.GetMaxDate();
    else
        rs.SetFieldNull(&rs.m_AppointmentMax);
    const COleDateTimeSpan& odtsRelease = settings.GetReleaseTime();
    // An invalid span is stored as 0, not as NULL. It comes back as a valid span of zero minutes,
    // so "no valid release time" and "zero minutes" are the same after a load.
    rs.m_AppointmentReleaseTime =
        odtsRelease.GetStatus() == COleDateTimeSpan::valid ? CAppointmentSettings::WholeMinutes(odtsRelease) : 0;
}

// Whether the current application is the command-line tool.
bool IsCommandLineTool()
{
    // Without a log object the answer is false, so the process counts as an ordinary one and list
    // targets are restored.
    CAppLog* pLog = GetAppLog();
    return pLog && pLog->GetRunMode() == kRunModeCommandLine;
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------------------------

bool CQelDbODBC::GetContactListList()
{
    // Rebuilds the registry of lists in three steps: the stored lists, then the default list with
    // Id 0, then a pass over the registered lists. An exception in any of them is reported and
    // ends the load with false; lists added before it stay registered.
    const CString strOperation = QelDbOperationName(u"GetContactListList");
    if (!CheckConnection()) return false;
    try {
        CContactList::EraseAll();
        CQryList rs(&m_database);
        // Id 0 is excluded because that row holds the default list, which is read separately below
        // and is not added like the others.
        rs.m_strFilter = CString(u"[Deleted]=0 And [ListID]>0");
        rs.m_strSort = CString(u"[LastModificationTime] DESC");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Made with its Id, the list holds its run-time state before it is filled.
            auto pList = std::make_shared<CContactList>(rs.m_ListID);
            ShowProgress(u"   -> %s ...", rs.m_ListTitle);
            if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, u"Startup: Loading list '%s' ...", rs.m_ListTitle);
            // The cursor on [Lists] stays open during this call, which reads members of the
            // current row up to its last statements and opens further recordsets on the same
            // database. MoveNext may only follow once it has returned.
            UpdateContactListFromQry(*pList, rs);
            CContactList::Add(pList, false);
        }
        // Closed so that the same recordset can be opened again: a changed filter or sort order
        // takes effect only at the next Open.
        rs.Close();

        // There is no condition on Deleted here, so a default row is loaded even if it is marked
        // as deleted.
        rs.m_strFilter = CString(u"[ListID]=0");
        rs.m_strSort.Empty();
        rs.Open();
        auto pDefault = std::make_shared<CContactList>();
        ShowProgress(u"   -> Default ...");
        if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(3, u"Startup: Loading default list ...");
        // A database without a default row gets one now. InsertDefaultRecordRow is called before
        // SaveContactList, which fills the row and writes the child tables. The true passed to the
        // save lets it accept Id 0.
        if (rs.IsEOF()) {
            rs.Close();
            InsertDefaultRecordRow(CString(u"Lists"), CString(u"ListID"), strOperation);
            pDefault->SetId(0);
            pDefault->SetDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration::GetDefaultId(kListDatabaseConfigurationType));
            SaveContactList(*pDefault, true);
        } else {
            UpdateContactListFromQry(*pDefault, rs);
            rs.Close();
        }
        // Locking comes after both branches because each of them still changes the object. It is
        // made the default only when it is complete.
        pDefault->Lock();
        CContactList::SetDefaultObject(pDefault);

        // A pass of its own, since inside the load loop the lists further down the sort order
        // would not be registered yet. The default list is also set by now.
        CContactList::Loop loop(true);
        while (loop.HasNext()) {
            if (std::shared_ptr<const CContactList> pList = loop.GetNext()) pList->UpdateUsedAsDoNotContactList();
        }
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

// Reads one list without adding it to the registry, including a list marked as deleted. If there
// is no such row the result is still true and pList is left untouched, so callers must check pList
// as well. When the connection check fails, pstrError gets no text.
bool CQelDbODBC::GetContactList(LONG nListId, std::shared_ptr<CContactList>& pList, CString* pstrError)
{
    if (!CheckConnection()) return false;
    try {
        CQryList rs(&m_database);
        rs.m_strFilter.Format(u"[ListID]=%ld", nListId);
        rs.Open();
        if (!rs.IsEOF()) {
            // The caller's pointer is set before the list is filled. If the filling throws, the
            // method returns false and pList refers to a partly loaded list, so use it only after
            // true.
            pList = std::make_shared<CContactList>(rs.m_ListID);
            UpdateContactListFromQry(*pList, rs);
        }
        rs.Close();
        return true;
    } catch (...) {
        const CString strText = CaughtErrorText(QelDbOperationName(u"GetContactList"));
        if (pstrError) *pstrError = strText;
        return false;
    }
}

// Shared by the full load and the load of a single list. Besides reading, it can write: it
// encrypts old passwords and moves old mails to their own tables. It catches nothing itself; an
// exception ends the load in the calling method.
void CQelDbODBC::UpdateContactListFromQry(CContactList& list, CQryList& rs)
{
    // Must stay first: the readers for fields, mails, shifts and events select their rows by
    // list.GetId(). The default list is created without an Id and gets its 0 here.
    list.SetId(rs.m_ListID);
    list.SetName(rs.m_ListTitle);
    list.SetDateCreated(rs.m_CreationTime);
    list.SetDateModified(rs.m_LastModificationTime);
    IfNotNull(rs, rs.m_ListAvailable, [&](LONG n) { list.SetAvailableContacts(static_cast<DWORD>(n), CContactListSharedState::CHANNEL_TELEPHONY); });
    IfNotNull(rs, rs.m_ListMailingAvailable, [&](LONG n) { list.SetAvailableContacts(static_cast<DWORD>(n), CContactListSharedState::CHANNEL_WEB); });
    IfNotNull(rs, rs.m_Target, [&](LONG n) { list.SetTargetType(n); });
    IfNotNull(rs, rs.m_MaxNumberSimCalls, [&](LONG n) { list.SetMaxSimultaneousCalls(n); });
    list.SetDoNotContactList(rs.m_IsDoNotContactList == TRUE);
    list.SetExternalDataPath(rs.m_ListPath);

    // The DSN alone decides. An empty DSN gives type 1 and the fixed table name "TevListe",
    // whatever ExternalTable contains. With a DSN such as "Customers" the type is 2 and the name
    // comes from ExternalTable.
    const LONG nExternalType = rs.m_ExternalDSN.IsEmpty() ? kFileTableType : kOdbcTableType;
    list.SetExternalDataType(nExternalType);
    list.SetExternalDataDSN(rs.m_ExternalDSN);
    list.SetExternalDataTable(nExternalType == kFileTableType ? CString(u"TevListe") : rs.m_ExternalTable);
    // NULL, 0 and negative Ids all lead to the current default configuration for contact lists.
    // The save stores Ids below 1 as NULL, so such a list picks up the default again at its next
    // load.
    const bool bConfiguration = !rs.IsFieldNull(&rs.m_DatabaseConnectionConfigurationID) && rs.m_DatabaseConnectionConfigurationID >= 1;
    list.SetDatabaseConnectionConfiguration(bConfiguration ? rs.m_DatabaseConnectionConfigurationID
                                                           : CDatabaseConnectionConfiguration::GetDefaultId(kListDatabaseConfigurationType));

    if (!GetContactListFields(list)) {
        // A list of older data keeps its typed fields only in its own table.
        std::vector<CContactListField> vecFields;
        // If this second source fails too, the list keeps the fields it has and the load goes on.
        if (list.ReadFields(vecFields, false)) list.SetFields(std::move(vecFields), true);
    }

    // A clear-text password of an older row is stored encrypted, and the clear text emptied, at once.
    CMailingOptions options;
    ReadMailingOptions(rs, options);
    bool bRewritePasswords = false;
    // Takes the encrypted text if there is one, otherwise encrypts the clear one and requests the
    // rewrite below. Only the encrypted column is tested, so a row in which both are empty goes
    // through the encryption and the rewrite as well.
    auto takePassword = [&](const CString& strEncrypted, const CString& strClear, void (CMailingOptions::*pfnSet)(const CString&)) {
        if (!strEncrypted.IsEmpty()) {
            (options.*pfnSet)(strEncrypted);
            return;
        }
        CString strStored;
        EncryptString(strClear, strStored);
        (options.*pfnSet)(strStored);
        bRewritePasswords = true;
    };
    // Both calls must come before SetMailingOptions, which would otherwise receive options without
    // passwords.
    takePassword(rs.m_SMTPEncPassword, rs.m_SMTPPassword, &CMailingOptions::SetSMTPPassword);
    takePassword(rs.m_POP3EncPassword, rs.m_POP3Password, &CMailingOptions::SetPOP3Password);
    list.SetMailingOptions(options);
    // One statement serves both passwords. If only the SMTP one was in clear text, the POP3 one is
    // written back unchanged. LastModificationTime is not in the statement, so this upgrade does
    // not count as a change of the list.
    if (bRewritePasswords) {
        CString strSql;
        strSql.Format(u"UPDATE [Lists] SET [POP3Password]='', [POP3EncPassword]=?,[SMTPPassword]='',[SMTPEncPassword]=? "
                      u"WHERE [ListID] IN (%ld)",
                      list.GetId());
        // The values follow the order of the question marks: POP3 first, then SMTP. Being bound,
        // they may contain quotes without breaking the statement.
        ExecuteBound(strSql, {CDbValue(options.GetPOP3Password().str()), CDbValue(options.GetSMTPPassword().str())});
    }

    if (!GetContactListMails(list)) {
        // A list older than [ListsMails] keeps its first mail and reminder in columns of its own row.
        CContactListMail invitation;
        invitation.SetTemplatePath(rs.m_InitialMailTemplatePath);
        invitation.SetSubject(rs.m_InitialMailSubject);
        invitation.SetDynamicFilterScript(rs.m_DynamicFilterCode);
        CContactListMail reminder;
        reminder.SetTemplatePath(rs.m_FirstReminderMailTemplatePath);
        reminder.SetSubject(rs.m_FirstReminderMailSubject);
        reminder.SetDynamicFilterScript(rs.m_DynamicFilterCodeFirstReminder);
        // Has to run before the DELETE below, which removes these very rows. The old rows number
        // the mails 0 for the invitation and 1 for the reminder; they are saved again under a mail
        // type, with number 1 in both cases.
        ReadMailAttachments(list.GetId(), 0, invitation);
        ReadMailAttachments(list.GetId(), 1, reminder);
        list.SetInvitationMail(invitation);
        list.SetMail(1, reminder);
        // Moved in one step, so that a failure keeps the attachment rows where they were.
        RunInTransaction(m_database, [&] {
            // The DELETE covers the whole list, so both mails have to be saved again afterwards
            // with the attachments just read. Without it the old attachment rows would remain
            // beside the new ones.
            CString strSql;
            strSql.Format(u"DELETE FROM [ListsMailAttachments] WHERE [ListID]=%ld", list.GetId());
            ExecuteBound(strSql);
            SaveContactListMail(invitation, list.GetId(), CContactListBase::MAIL_INVITATION, 1);
            SaveContactListMail(reminder, list.GetId(), CContactListBase::MAIL_REMINDER, 1);
        });
    }

    list.SetSamplingScript(rs.m_SamplingFilterCode);
    IfNotNull(rs, rs.m_SamplingLimit, [&](LONG n) { list.SetSamplingLimit(n); });
    list.SetOverrideTargetCallbackOptions(rs.m_OverrideCallBackOptions == TRUE);

    // The list hands out its options as a shared const object, so they are changed in a copy and
    // replaced as a whole. Holders of the old object never see a half-loaded state, and NULL
    // columns keep the values of the copy.
    auto pOptions = std::make_shared<CCallbackOptions>(*list.GetCallbackOptions());
    pOptions->ReadResultSettings(rs.m_CallBackOptions);
    pOptions->SetCallbackScript(rs.m_CallBackScript);
    pOptions->SetForceUnusedContacts(rs.m_IsForceUnusedContacts == TRUE);
    IfNotNull(rs, rs.m_ForceUnusedContactsLevel, [&](double d) { pOptions->SetForceUnusedContactsLevel(d); });
    CShiftArray arrShifts;
    // The flag for fresh calls outside the shifts is taken from the row only if shifts were read.
    // Otherwise both the shifts and the flag stay as they are in the copy.
    if (GetCallBackShifts(kNoShiftOwner, list.GetId(), kNoShiftOwner, arrShifts)) {
        pOptions->SetShifts(arrShifts);
        pOptions->SetNoFreshCallsOutsideShifts(rs.m_NoFreshCallsOutsideShifts == TRUE);
    }
    list.SetCallbackOptions(pOptions);

    IfNotNull(rs, rs.m_StartTimeCallbacksSuspended, [&](const COleDateTime& odt) { list.SetStartTimeCallbacksSuspended(odt); });
    GetContactListDoNotContactLists(list);

    // The default list has Id 0 and gets no target. For the other lists the compatibility checks
    // look at the list itself, so this comes after its fields, mails and callback options are set.
    if (list.GetId() > 0 && !IsCommandLineTool()) RestoreListTarget(list, rs.m_SurveyID, rs.m_ProjectID);

    // NULL switches derivation off and leaves the delay and the stop causes as the object has
    // them. They are read only when the row states the flag, even if it states FALSE.
    if (rs.IsFieldNull(&rs.m_IsDerivation)) {
        list.SetDerivationAllowed(false);
    } else {
        list.SetDerivationAllowed(rs.m_IsDerivation == TRUE);
        // The column holds the span in days: 0.5 is 12 hours. The save writes the same unit by
        // converting the span to double.
        list.SetDerivationDelay(COleDateTimeSpan(rs.m_SpanBetweenDerivations));
        list.SetStopDerivationCauses(ReadNumbers(rs.m_StopDerivationCauses));
    }
    IfNotNull(rs, rs.m_NumberSelectionType, [&](LONG n) { list.SetListOrderType(n); });
    IfNotNull(rs, rs.m_NumberPrefix, [&](const CString& str) { list.SetPhoneNumberPrefix(str); });
    list.SetOverrideTargetAppointmentsettings(rs.m_OverrideAppointmentSettings == TRUE);
    list.SetAppointmentSettings(ReadAppointmentSettings(rs));

    ReadContactListEvents(list);
    // Both updates work on what the list already holds, so they stand below the loading of fields,
    // mails, callback options and events. A loader moved below them would go unnoticed by them.
    list.UpdateUsingDynamicFields();
    list.UpdateExportingFields();
    if (list.GetId() > 0) list.UpdateIdle();
    // NULL becomes the marker for "no time zone" instead of keeping the object's value, so this
    // column doesn't go through IfNotNull.
    list.SetDefaultTimezone(rs.IsFieldNull(&rs.m_DefaultTimezone) ? CTimeTools::invalid_tz : rs.m_DefaultTimezone);
    list.SetTimezoneMatchingSetIds(ReadNumbers(rs.m_ExtendedTimezoneMatchingSets));
}

// Looks for the target among the registered tasks and projects, so these must be loaded before the
// lists. An Id that is found in neither leaves the list without a target, and no log entry is
// made. This method itself writes nothing to the database.
void CQelDbODBC::RestoreListTarget(CContactList& list, LONG nSurveyId, LONG nProjectId)
{
    // Without a target that accepts the list, TargetId stays -1 and TargetType keeps the stored kind.
    CString strError;
    // A task that exists settles the matter. With survey 12 registered but incompatible, project 5
    // is not tried even if it would accept the list; the project counts only when no such task is
    // registered.
    if (CTasks::GetObject(nSurveyId)) {
        if (list.CanBeUsedByTask(nSurveyId, &strError)) {
            list.SetTargetType(CContactListBase::TARGET_TASK);
            list.SetTargetId(nSurveyId);
        } else if (CAppLog* pLog = GetAppLog()) {
            pLog->LogError(u"Task %ld (%s) is not compatible with list %ld (%s) - The list target will be reset. Error: %s",
                           nSurveyId, CTasks::GetName(nSurveyId, false), list.GetId(), list.GetName(), strError);
        }
    } else if (CProject::GetObject(nProjectId)) {
        if (list.CanBeUsedByProject(nProjectId, &strError)) {
            list.SetTargetType(CContactListBase::TARGET_PROJECT);
            list.SetTargetId(nProjectId);
        } else if (CAppLog* pLog = GetAppLog()) {
            pLog->LogError(u"Project %ld (%s) is not compatible with list %ld (%s) - The list target will be reset. Error: %s",
                           nProjectId, CProject::GetName(nProjectId, false), list.GetId(), list.GetName(), strError);
        }
    }
}

// Adds the stored events to the slots of the list and removes none. It relies on the Id being set
// already, and a database error passes through to the load that called it.
void CQelDbODBC::ReadContactListEvents(CContactListBase& list)
{
    CQryListEvents rs(&m_database);
    rs.m_strFilter.Format(u"[ListID]=%ld", list.GetId());
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Created anew for each row, so that no value of the previous event carries over.
        CContactListEvent event;
        event.SetEventType(rs.m_EventID);
        event.SetDSN(rs.m_DSN);
        event.SetActionDescription(rs.m_ActionDescription);
        event.SetActionCode(rs.m_ActionCode);
        // A list has ten event slots: a row of another type has no place in it.
        if (!list.SetEvent(event) && GetAppLog())
            GetAppLog()->LogWarning(u"%s: the event of type %ld of list %s (ID %ld) has no slot and is left out",
                                    QelDbOperationName(u"GetContactListList"), rs.m_EventID, list.GetName(), list.GetId());
    }
    rs.Close();
}

// ---- Saving ---------------------------------------------------------------------------------------------

bool CQelDbODBC::SaveContactList(CContactList& list, bool bAllowIdZero)
{
    // Saves with a new modification stamp. The outer catch is still needed: DoSaveContactList
    // writes most child tables outside its own try block, and whatever escapes there ends here as
    // a logged false.
    if (!CheckConnection()) return false;
    try {
        return DoSaveContactList(list, true, bAllowIdZero);
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveContactList"));
        return false;
    }
}

// Writes the [Lists] row first, since the child rows carry its Id, and then the child tables one
// after another. No transaction spans the whole save: false can mean that nothing was written, or
// that the row is new while one or more child tables still have their old content.
bool CQelDbODBC::DoSaveContactList(CContactList& list, bool bStampModification, bool bAllowIdZero)
{
    const CString strOperation = QelDbOperationName(u"DoSaveContactList");
    if (!CheckConnection()) return false;
    bool bWhole = true;
    try {
        CQryList rs(&m_database);
        CRecordSaveRule rule = RecordSaveRule(bAllowIdZero);
        rule.m_bStampModification = bStampModification;
        // The callback only copies the object into the row. SaveObjectRecord takes care of the
        // key, the deleted flag and the time stamps by means of kListColumns and the rule.
        SaveObjectRecord(rs, list, kListColumns, rule, [&](CQryList& row) {
            row.m_ListTitle = list.GetName();
            row.m_ListPath = list.GetExternalDataPath();
            row.m_ListAvailable = static_cast<LONG>(list.GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY));
            row.m_ListMailingAvailable = static_cast<LONG>(list.GetAvailableContacts(CContactListSharedState::CHANNEL_WEB));
            row.m_SurveyID = list.GetTaskId();
            row.m_ProjectID = list.GetProjectId();
            row.m_Target = list.GetTargetType();
            row.m_MaxNumberSimCalls = list.GetMaxSimultaneousCalls();
            row.m_ExternalDSN = list.GetExternalDataDSN();
            row.m_ExternalTable = list.GetExternalDataTable();
            // UpdateContactListFromQry does not read these three columns back; it gets the fields
            // of the list through GetContactListFields or ReadFields.
            const CContactListField& uniqueId = list.GetExternalUniqueIdField();
            row.m_ExternalUniqueIdFieldName = uniqueId.GetName();
            row.m_ExternalUniqueIdFieldType = uniqueId.GetType();
            row.m_ExternalUniqueIdFieldSize = uniqueId.GetSize();
            // An Id of 0 or less is stored as NULL rather than as a number, and the load then
            // chooses the default configuration of that time.
            if (list.GetDatabaseConnectionConfiguration() > 0)
                row.m_DatabaseConnectionConfigurationID = list.GetDatabaseConnectionConfiguration();
            else
                row.SetFieldNull(&row.m_DatabaseConnectionConfigurationID);
            WriteMailingOptions(row, list.GetMailingOptions());
            row.m_IsDerivation = list.IsDerivationAllowed() ? TRUE : FALSE;
            row.m_SpanBetweenDerivations = static_cast<double>(list.GetDerivationDelay());
            row.m_StopDerivationCauses = JoinNumbers(list.GetStopDerivationCauses());
            row.m_SamplingFilterCode = list.GetSamplingScript();
            row.m_SamplingLimit = list.GetSamplingLimit();
            row.m_NumberSelectionType = list.GetListOrderType();
            row.m_NumberPrefix = list.GetPhoneNumberPrefix();
            row.m_IsDoNotContactList = list.IsDoNotContactList() ? TRUE : FALSE;
            row.m_OverrideCallBackOptions = list.IsOverrideTargetCallbackOptions() ? TRUE : FALSE;
            // Kept in a local pointer so that the values below come from one and the same options
            // object, which also stays alive if the list is given a new one meanwhile.
            const std::shared_ptr<const CCallbackOptions> pOptions = list.GetCallbackOptions();
            row.m_CallBackOptions = pOptions->FormatResultSettings();
            row.m_CallBackScript = pOptions->GetCallbackScript();
            row.m_NoFreshCallsOutsideShifts = pOptions->GetNoFreshCallsOutsideShifts() ? TRUE : FALSE;
            row.m_IsForceUnusedContacts = pOptions->GetForceUnusedContacts() ? TRUE : FALSE;
            row.m_ForceUnusedContactsLevel = pOptions->GetForceUnusedContactsLevel();
            const COleDateTime odtSuspended = list.GetStartTimeCallbacksSuspended();
            // An invalid time is stored as NULL. The load passes over a NULL, so a newly made list
            // object keeps its initial value.
            if (odtSuspended.GetStatus() == COleDateTime::valid)
                row.m_StartTimeCallbacksSuspended = odtSuspended;
            else
                row.SetFieldNull(&row.m_StartTimeCallbacksSuspended);
            row.m_OverrideAppointmentSettings = list.IsOverrideTargetAppointmentsettings() ? TRUE : FALSE;
            WriteAppointmentSettings(row, *list.GetAppointmentSettings());
            row.m_ExtendedTimezoneMatchingSets = JoinNumbers(list.GetTimezoneMatchingSetIds());
            row.m_DefaultTimezone = list.GetDefaultTimezone();
        });
        // The results are joined with &= and not with &&, so a step runs even if an earlier one
        // returned false. One failing table does not keep the others from being saved.
        bWhole &= SaveCallBackShifts(kNoShiftOwner, list.GetId(), kNoShiftOwner, list.GetCallbackOptions());
        bWhole &= SaveContactListDoNotContactLists(list);
    } catch (...) {
        // If the row, the shifts or the do-not-contact lists throw, the save stops here. The
        // fields, events and mails are then left alone and not attached to a row that may not have
        // been written.
        LogCaughtError(strOperation);
        return false;
    }
    // Each child table is rewritten in one step: a failure keeps its old rows, is logged under its
    // operation, and makes the save report that the list was not written whole.
    bWhole &= SaveContactListFields(list);
    // The rows are deleted and inserted again, so an event that was removed from the list also
    // disappears from the table. The slot number isn't stored: the load finds the place again from
    // the event type.
    bWhole &= RewriteChildRows(strOperation, [&] {
        CString strSql;
        strSql.Format(u"DELETE FROM [ListsEvents] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        for (LONG nSlot = 0; nSlot < CContactListEventBase::EVENT_SLOT_COUNT; ++nSlot) {
            const std::shared_ptr<const CContactListEvent> pEvent = list.GetEvent(nSlot);
            if (!pEvent) continue;
            ExecuteBound(CString(u"INSERT INTO [ListsEvents] ([ListID],[EventID],[DSN],[ActionDescription],[ActionCode]) "
                                 u"VALUES (?,?,?,?,?)"),
                         {CDbValue(list.GetId()), CDbValue(pEvent->GetEventType()), CDbValue(pEvent->GetDSN().str()),
                          CDbValue(pEvent->GetActionDescription().str()), CDbValue(pEvent->GetActionCode().str())});
        }
    });
    // Mails and their attachments are rewritten together, because a failure between the two tables
    // would leave mails without their files or files without their mail.
    bWhole &= RewriteChildRows(strOperation, [&] {
        CString strSql;
        strSql.Format(u"DELETE FROM [ListsMails] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        strSql.Format(u"DELETE FROM [ListsMailAttachments] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        SaveContactListMail(list.GetInvitationMail(), list.GetId(), CContactListBase::MAIL_INVITATION, 1);
        // Reminders are counted from 1, separately from the invitation. A mail count of 2 gives
        // invitation 1, reminder 1 and reminder 2.
        for (INT_PTR nNumber = 1; nNumber <= list.GetMailCount(); ++nNumber)
            SaveContactListMail(list.GetMail(CContactListBase::MAIL_REMINDER, nNumber), list.GetId(), CContactListBase::MAIL_REMINDER,
                                static_cast<LONG>(nNumber));
    });
    return bWhole;
}

// Updates this one column directly, without the list object, its child tables or the modification
// stamp. The affected rows are not counted, so an Id without a row also gives true.
bool CQelDbODBC::SaveStartTimeCallbacksSuspend(LONG nListId, const COleDateTime& dtStart)
{
    // A valid date with the value 0 is the zero point of the OLE calendar, 30 December 1899, and
    // counts as "no time" just like an invalid one. Both are stored as NULL.
    const bool bTime = dtStart.GetStatus() == COleDateTime::valid && static_cast<DATE>(dtStart) > 0;
    try {
        CString strSql;
        strSql.Format(u"UPDATE [Lists] SET [StartTimeCallbacksSuspended] = ? WHERE [ListID] = %ld", nListId);
        // A default COleDateTime is valid and has the value 0, so the null status has to be set
        // explicitly for the parameter to stand for NULL and not for a date in 1899.
        COleDateTime odtNull;
        odtNull.SetStatus(COleDateTime::null);
        ExecuteBound(strSql, {CDbValue(ToDbDateTime(bTime ? dtStart : odtNull))});
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveStartTimeCallbacksSuspend"));
        return false;
    }
}
