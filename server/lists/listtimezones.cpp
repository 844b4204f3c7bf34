// Contact time zones: the zone of the list's time-zone field when it names one, else the zone of the
// longest prefix rule that the contact's current phone number matches, else the list's default. Contacts
// keep their zone once used, unless a supervisor sets it.
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/settings/timezonematchingset.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The zone a time-zone field's value names; invalid_tz for a kind that names none.
int ZoneOfFieldValue(const _variant_t& value)
{
    // Numbers are taken as zone ids, with fractions cut off (35.9 becomes 35), and text is looked
    // up by zone name. The result is not checked here, so a number may name no zone; the caller
    // tests it with IsValidTimeZone. A NULL or empty value takes the default branch.
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4:
    case VT_INT: return value.lVal;
    case VT_R4: return static_cast<int>(value.fltVal);
    case VT_R8: return static_cast<int>(value.dblVal);
    case VT_BSTR: return CTimeTools::FindTimeZone(value.GetString());
    default: return CTimeTools::invalid_tz;
    }
}

}  // namespace

// Walks the selected rows once, works out each zone anew and writes only those that differ. It
// returns false without a connection or list object, or after a database error. It opens no
// transaction itself, so an error does not make it undo rows already written.
bool CContactListDB::UpdateTimeZoneForUnusedContacts()
{
    const CString strCaller(u"CContactListDB::UpdateTimeZoneForUnusedContacts");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return false;
    CTimezoneMatchingSetBase rules;
    // The rules are merged once before the loop, so one run judges every row by the same set.
    pList->MergeTimezoneMatchingSets(rules);
    const int nDefault = pList->GetDefaultTimezone();
    const INT_PTR nZoneField = pList->FindFieldByRole(CContactListField::ROLE_TIMEZONE);
    const INT_PTR nPhoneField = pList->FindFieldByRole(CContactListField::ROLE_PHONE_NUMBER);
    // Without a main phone field the run ends as a success before reading any row, so a time-zone
    // field alone changes nothing.
    if (nPhoneField < 0) return true;
    // The phone fields in derivation order: the main one, then the additional ones.
    std::vector<CContactListField> arrPhones{pList->GetField(nPhoneField)};
    for (INT_PTR nIndex : pList->GetAdditionalPhoneNumberFields()) arrPhones.push_back(pList->GetField(nIndex));
    std::vector<std::shared_ptr<CEncryptionKey>> arrKeys;
    // One entry per phone field, in the same order as arrPhones, so the derivation number indexes
    // both.
    for (const CContactListField& field : arrPhones) arrKeys.push_back(OpenFieldKey(field));
    try {
        const CListSql sql = MailSql();
        const CDbDialect& dialect = sql.Dialect();
        const CContactListField* pZoneField = nZoneField >= 0 ? &pList->GetField(nZoneField) : nullptr;
        CString strPhones;
        for (const CContactListField& field : arrPhones) strPhones += u"," + dialect.QuoteIdentifier(field.GetName());
        // The loop reads columns by position: 0 contact id, 1 stored zone, 2 derivation, 3 zone
        // field, 4 onwards the phones. NULL stands in for a missing zone field so that the phones
        // still start at 4.
        const CString strSelect = sql(u"SELECT {TevInterview},{TevTimeZoneId},{TevDerivation},") +
                                  (pZoneField ? dialect.QuoteIdentifier(pZoneField->GetName()) : CString(u"NULL")) +
                                  sql(u" AS {TevTimeZoneImport}") + strPhones + sql(u" FROM {L} WHERE {TevMode} IS NULL OR {TevMode}=0");
        auto pRs = m_connection.OpenRecordset(strSelect, ado::adOpenForwardOnly, ado::adLockReadOnly);
        CADOCommand update;
        update.SetCommand(sql(u"UPDATE {L} SET {TevTimeZoneId}=? WHERE {TevInterview}=?"), dialect.GetKind() == DbDialectKind::SQLite);
        // Parameters follow the question marks: 0 is the zone, 1 the contact id. Both are set
        // again before each execution.
        update.AddParameter(ado::adInteger, -1);
        update.AddParameter(ado::adInteger, -1);
        for (; !pRs->IsEOF(); pRs->MoveNext()) {
            // An unusable stored zone becomes invalid_tz, so it compares equal below when no zone
            // is found and the default is invalid_tz too; such a row is not written.
            int nCurrent = GetFieldInt(*pRs, 1, -1);
            if (!CTimeTools::IsValidTimeZone(nCurrent)) nCurrent = CTimeTools::invalid_tz;
            const int nDerivation = GetFieldInt(*pRs, 2, 0);
            CString strPhone;
            // An encrypted number whose key does not open gives no text.
            if (nDerivation >= 0 && nDerivation < static_cast<int>(arrPhones.size()) &&
                (!arrPhones[static_cast<size_t>(nDerivation)].IsEncrypted() || arrKeys[static_cast<size_t>(nDerivation)])) {
                const size_t n = static_cast<size_t>(nDerivation);
                // Derivation 1, the first additional phone field, is read from column 5.
                strPhone = HashValueText(GetFieldVariant(*pRs, static_cast<SHORT>(4 + nDerivation)), arrKeys[n].get(),
                                         arrPhones[n].GetType());
            }
            int nZone = CTimeTools::invalid_tz;
            // An encrypted zone field is not consulted; its contacts go straight to the prefix
            // rules.
            if (pZoneField && !pZoneField->IsEncrypted()) nZone = ZoneOfFieldValue(ReadFieldValue(*pRs, 3, pZoneField->GetType()));
            if (!CTimeTools::IsValidTimeZone(nZone) && !strPhone.IsEmpty())
                nZone = static_cast<int>(rules.GetPrefixTree().Lookup(strPhone.GetString()));
            if (!CTimeTools::IsValidTimeZone(nZone)) nZone = nDefault;
            if (nZone == nCurrent) continue;
            // A zone below 1 is stored as NULL, not as a number.
            if (nZone < 1)
                update.SetParameterNull(0);
            else
                update.SetParameterLong(0, nZone);
            update.SetParameterLong(1, GetFieldLong(*pRs, 0, 0));
            update.Execute(m_connection);
        }
        pRs->Close();
        update.DetachConnection();
        return true;
    } catch (const _com_error&) {
        ReportCaughtError(strCaller);
    } catch (const CDBException&) {
        ReportCaughtError(strCaller);
    }
    // Only a caught error leads here.
    CloseConnections(true);
    return false;
}

// The vector is cleared first, so old entries never survive a failed call. The zones come in no
// set order, and a row without one yields -1.
bool CContactListDB::GetTimeZones(std::vector<int>& arrTimeZones)
{
    arrTimeZones.clear();
    return RunGuarded(u"CContactListDB::GetTimeZones", [&] {
        const CListSql sql = MailSql();
        auto pRs = m_connection.OpenRecordset(sql(u"SELECT DISTINCT {TevTimeZoneId} FROM {L}"), ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !pRs->IsEOF(); pRs->MoveNext()) arrTimeZones.push_back(GetFieldInt(*pRs, 0, -1));
        pRs->Close();
        return true;
    });
}

// Gives all the listed contacts one zone. Unless bTimeZoneOnly is set, the list's own time-zone
// field is written as well, so that it agrees with the stored zone.
bool CContactListDB::UpdateContactsSetTimeZone(const std::vector<LONG>& arrContactIds, int nTimeZoneId, bool bTimeZoneOnly)
{
    const CString strCaller(u"CContactListDB::UpdateContactsSetTimeZone");
    return RunGuarded(strCaller, [&] {
        CADOCommand& cmd = GetStatement(bTimeZoneOnly ? stmtUpdateSetTimeZoneOnly : stmtUpdateSetTimeZone);
        SHORT n = 0;
        cmd.SetParameterLong(n++, nTimeZoneId);
        // The parameter count must match the chosen statement: with the field value the id list is
        // parameter 2 and its size 3, without it they are 1 and 2.
        if (!bTimeZoneOnly && m_fieldTimeZone.IsDefined()) {
            const bool bNumeric = m_fieldTimeZone.IsNumericType();
            if (!m_fieldTimeZone.IsEncrypted()) {
                // A numeric field gets the id and a text field the zone's name, the two forms
                // ZoneOfFieldValue reads back.
                if (bNumeric)
                    cmd.SetParameterLong(n++, nTimeZoneId);
                else
                    cmd.SetParameterString(n++, CTimeTools::GetTimeZoneName(nTimeZoneId));
            } else {
                const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(m_fieldTimeZone);
                // Leaves before the statement runs, so without a key no contact is changed.
                if (!pKey) {
                    if (CAppLog* pLog = GetAppLog())
                        pLog->LogError(u"%s failed - encryption key for field '%s' is not valid", strCaller, m_fieldTimeZone.GetName());
                    return false;
                }
                cmd.SetParameter(n++, bNumeric ? EncryptIntValue(*pKey, nTimeZoneId)
                                               : EncryptTextValue(*pKey, CTimeTools::GetTimeZoneName(nTimeZoneId)));
            }
        }
        cmd.SetParameterList(n++, arrContactIds);
        cmd.SetParameterLong(n++, static_cast<LONG>(arrContactIds.size()));
        cmd.Execute(m_connection);
        // Runs after the update, for the same contacts; its outcome does not affect the result.
        UpdateListFromCalls(&arrContactIds);
        return true;
    });
}
