// The contact part of call details, read from the contact's row of the list table.
#include "db/dberror.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"
#include "tevcmn/encryptionkey.h"

// Fills the details from a single row by walking its columns with the running index p. The reads
// below must therefore keep the order of the SELECT list, with the contact fields last and in the
// order of m_arrFields.
bool CContactListDB::GetContactCallDetails(LONG nContactId, CCallDetails* pDetails)
{
    const CString strCaller(u"CContactListDB::GetContactCallDetails");
    if (!pDetails || !EnsureConnection(strCaller)) return false;
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;
        const CListSql sql = MailSql();
        // The state is not read from a plain column but worked out in SQL by ContactStateCase,
        // which takes the list's quota override into account.
        const CString strSql = u"SELECT " + ContactStateCase(QuotaOverrideText(*pList)) +
                               sql(u" AS {TevState},{TevMode},{TevSurveyId},{TevSurveyInterviewId},{TevInterviewFiltered},"
                                   u"{TevTaskInterviewGuid},{TevDerivation},{TevLastRecoverUTC}") +
                               m_strFieldColumns + sql(u" FROM {L} WHERE {TevInterview}=") + SqlNumber(nContactId);
        auto pRecord = m_connection.OpenRecord(strSql, ado::adModeRead);
        SHORT p = 0;
        pDetails->SetContactStatus(GetFieldLong(*pRecord, p++, 0));
        pDetails->SetContactMode(GetFieldLong(*pRecord, p++, 0));
        // The interview belongs to the record only when the contact's survey is the call's task.
        const bool bSameSurvey = GetFieldLong(*pRecord, p++, 0) == pDetails->GetTaskId();
        if (bSameSurvey) pDetails->SetSurveyInterviewId(GetFieldLong(*pRecord, p, 0));
        // The index moves on even when the interview id was not taken over; otherwise the columns
        // after it would be read one place off.
        ++p;
        pDetails->SetInterviewFiltered(GetFieldBool(*pRecord, p++, false));
        if (bSameSurvey) {
            const _variant_t guid = GetFieldVariant(*pRecord, p);
            // A null guid becomes an empty CGuid, so GetFieldGuid is called only on a column that
            // has a value.
            pDetails->SetInterviewId(guid.vt == VT_NULL || guid.vt == VT_EMPTY ? CGuid() : CGuid(GetFieldGuid(*pRecord, p)));
        }
        ++p;
        pDetails->SetDerivation(GetFieldLong(*pRecord, p++, 0));
        pDetails->SetLastRecoverTime(GetFieldDateTime(*pRecord, p++, NullDateTime()));

        // A field left out moves the ones after it forward, so the role indexes follow the kept fields.
        std::vector<int> arrPositions(m_arrFields.size(), -1);
        // The details may already hold fields, so positions are counted from the end of those.
        const int nFirst = static_cast<int>(pDetails->GetFieldNames().size());
        int nKept = 0;
        // The column index advances in the loop header, so a field skipped by continue still uses
        // up its column.
        for (size_t i = 0; i < m_arrFields.size(); ++i, ++p) {
            const CContactListField& field = m_arrFields[i];
            if (field.IsEncrypted()) {
                const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(field);
                // A field whose key cannot be opened is left out and its position stays -1.
                if (!pKey) continue;
                pDetails->AddField(field.GetName(), DecryptFieldValue(*pKey, GetFieldVariant(*pRecord, p), field.GetType()));
            } else {
                pDetails->AddField(field.GetName(), ReadFieldValue(*pRecord, p, field.GetType()));
            }
            // With two fields already there and the second of three list fields left out, the
            // positions become 2, -1 and 3.
            arrPositions[i] = nFirst + nKept++;
        }
        // Turns an index into the list's fields into one into the details' fields. An index that
        // is negative or out of range, or whose field was left out, gives -1.
        auto position = [&](INT_PTR nIndex) {
            return nIndex >= 0 && static_cast<size_t>(nIndex) < arrPositions.size() ? arrPositions[static_cast<size_t>(nIndex)] : -1;
        };
        pDetails->SetExternalUniqueIdFieldIndex(position(m_nExternalUniqueIdFieldIndex));
        pDetails->SetPhoneNumberFieldIndex(position(m_nPhoneFieldIndex));
        pDetails->SetEmailAddressFieldIndex(position(m_nEmailFieldIndex));
        pRecord->Close();
        return true;
    } catch (const _com_error& e) {
        // No row has the id: nothing to report.
        if (e.Error() == DB_E_NOTFOUND) return false;
        ReportCaughtError(strCaller);
    } catch (const CDBException&) {
        ReportCaughtError(strCaller);
    } catch (...) {
        // Not a database error: reported, and the connections stay.
        ReportCaughtError(strCaller);
        return false;
    }
    // Reached only after a reported database error, when the connections are given up.
    CloseConnections(true);
    return false;
}
