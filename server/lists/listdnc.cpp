// Do-not-contact lists: every phone and e-mail field has a hash column with the keyed hash of its value,
// and a sample list's contacts whose hash a do-not-contact list holds are marked with that list's id, so
// that plain values are never compared across lists. Also the conversion of a field's stored values when
// the field becomes encrypted.
//
// The hash key is derived from the installation's master encryption key: it is the same for every list,
// secret, and stays the same as long as the encrypted fields can be read (docs/formats.md).
#include <algorithm>
#include <mutex>

#include "infra/log/applog.h"
#include "model/core/masterkey.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/sha256.h"
#include "platform/siphash.h"
#include "platform/timeutil.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listhashtable.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listsql.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/statictools.h"

namespace {

// Joins the ids for an IN clause, so 3 and 17 give "3,17". An empty vector gives an empty string,
// which would leave "IN ()", so both callers test for empty ids first.
CString IdList(const std::vector<LONG>& arrIds)
{
    CString str;
    for (LONG nId : arrIds) {
        CString strId;
        strId.Format(u"%ld", nId);
        str += (str.IsEmpty() ? CString() : CString(u",")) + strId;
    }
    return str;
}

// Serves the log texts only: a list that is not found gives an empty name instead of stopping the
// hash run.
CString NameOfList(LONG nListId)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    return pList ? pList->GetName() : CString();
}

using listhelpers::DialectOf;

}  // namespace

// The derived key is kept in statics and made again only when the master key differs from the one
// it was made from. The mutex covers the comparison and the rebuild together, and the key is
// returned by value, so a caller's copy does not change when another thread rebuilds it.
CContactListDB::CHashKey CContactListDB::GetDNCHashKey()
{
    static std::mutex s_mtx;
    static CString s_strMaster;
    static CHashKey s_key{};
    static bool s_bMade = false;
    const CString strMaster = GetMasterEncryptionKey();
    std::lock_guard lock(s_mtx);
    if (!s_bMade || strMaster != s_strMaster) {
        // The label's 27 characters, one zero byte and the master key as UTF-8 form the seed.
        // Changing the label, the separator or their order changes the key, and hashes already
        // stored would no longer match new ones.
        const std::string strSeed = std::string("qel do-not-contact hash key", 27) + '\0' + strMaster.ToUtf8();
        const CSha256::CDigest digest = CSha256::Hash(strSeed.data(), strSeed.size());
        std::copy(digest.begin(), digest.begin() + s_key.size(), s_key.begin());
        s_strMaster = strMaster;
        s_bMade = true;
    }
    return s_key;
}

namespace {

// Feeds the text as UTF-16 code units, low byte first whatever the machine's byte order: "A"
// becomes the bytes 41 00. The stored hashes depend on this layout, so it has to stay as it is.
ULONGLONG SipHashOf(const CContactListDB::CHashKey& key, const CString& strText)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(strText.GetLength()) * 2);
    for (char16_t ch : strText.view()) {
        bytes.push_back(static_cast<uint8_t>(ch & 0xff));
        bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    uint64_t k0 = 0, k1 = 0;
    // Reads two little-endian 64-bit halves, k0 from key bytes 0 to 7 and k1 from bytes 8 to 15.
    // Counting down leaves byte 0 lowest: a half starting 01 02 with zeros after it becomes
    // 0x0201.
    for (int i = 7; i >= 0; --i) {
        k0 = (k0 << 8) | key[static_cast<size_t>(i)];
        k1 = (k1 << 8) | key[static_cast<size_t>(i) + 8];
    }
    return SipHash24(k0, k1, bytes.data(), bytes.size());
}

}  // namespace

// Hashes the text exactly as given. HashDNCValue lowers the case first, so the two agree only for
// text that is already in lower case.
ULONGLONG CContactListDB::CalculateSipHash(const CString& strText) { return SipHashOf(GetDNCHashKey(), strText); }

LONGLONG CContactListDB::HashDNCValue(const CHashKey& key, const CString& strPrefix, const CString& strValue)
{
    CString strText = strPrefix + strValue;
    strText.MakeLower();
    // The hash's 64 bits as the signed bigint column holds them.
    return static_cast<LONGLONG>(SipHashOf(key, strText));
}

// Fetches the key on each call, which takes the key's lock; this suits a single lookup rather than
// a loop over rows.
LONGLONG CContactListDB::HashDNCValue(const CString& strPrefix, const CString& strValue)
{
    return HashDNCValue(GetDNCHashKey(), strPrefix, strValue);
}

// An open key means the stored value is cipher and is decrypted first; with no key, or one left
// unopened, the value is taken as plain. Hashes are therefore made from the plain text either way,
// and an encrypted field can match an unencrypted one. NULL and empty variants both give the empty
// string.
CString CContactListDB::HashValueText(const _variant_t& value, const CEncryptionKey* pKey, LONG nType)
{
    const _variant_t plain = pKey && pKey->IsOpen() ? DecryptFieldValue(*pKey, value, nType) : value;
    if (plain.vt == VT_NULL || plain.vt == VT_EMPTY) return CString();
    return CStaticTools::VariantToString(plain, false);
}

// Zero selects the serial path and anything higher the parallel one with that many writers: 9,999
// rows give 0, 10,000 give 1, 250,000 give 2, and 1,000,000 or more give 3.
int CContactListDB::HashWriterCount(LONG nRows)
{
    if (nRows < 10000) return 0;
    if (nRows < 100000) return 1;
    if (nRows < 1000000) return 2;
    return 3;
}

// Takes both marks off the given contacts. An empty vector adds no condition and so clears the
// whole list. CheckDNCList marks only contacts whose mark is NULL, so marks must be cleared here
// before a contact can get another list's id.
bool CContactListDB::ResetDNC(const std::vector<LONG>& arrContactIds)
{
    return RunGuarded(u"CContactListDB::ResetDNC", [&] {
        const CListSql sql = MailSql();
        CString strCondition;
        if (!arrContactIds.empty()) strCondition = sql(u" WHERE {TevInterview} IN (") + IdList(arrContactIds) + u")";
        m_connection.Execute(sql(u"UPDATE {L} SET {TevDoNotCallListId}=NULL,{TevDoNotMailListId}=NULL") + strCondition);
        return true;
    });
}

// Compares hashes as they are stored and computes none: a NULL hash matches nothing, so missing
// hashes have to be filled beforehand. An empty id vector checks the whole list. The result is
// false when either list is not found or the do-not-contact list is deleted, and true when no
// contact matched or a needed field is undefined.
bool CContactListDB::CheckDNCList(LONG nDncListId, const std::vector<LONG>& arrContactIds, bool bCalls, bool bMail)
{
    return RunGuarded(u"CContactListDB::CheckDNCList", [&] {
        std::shared_ptr<const CContactList> pDnc = CContactList::GetObject(nDncListId);
        if (!pDnc || pDnc->IsDeleted()) return false;
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;
        CString strDncTable;
        GetTableNames(nDncListId, false, &strDncTable, nullptr, nullptr);
        const CListSql sql = MailSql();
        const CDbDialect& dialect = sql.Dialect();
        const CString strDnc = dialect.QuoteIdentifier(strDncTable);
        // The column is qualified with its table because the subquery sees both tables; if both
        // lists use the same hash column name, an unqualified one would refer to the inner table.
        auto hashOf = [&](const CString& strTable, const CContactListField& field) {
            return strTable + u"." + dialect.QuoteIdentifier(GetHashColumnName(field));
        };
        CString strIds;
        if (!arrContactIds.empty()) strIds = sql(u" AND {TevInterview} IN (") + IdList(arrContactIds) + u")";
        // Marks only contacts not marked yet: the list checked first keeps its id.
        auto mark = [&](const char16_t* pszMark, const CString& strDncHash, const std::vector<CString>& arrHashes) {
            CString strIn;
            for (const CString& str : arrHashes) strIn += (strIn.IsEmpty() ? CString() : CString(u",")) + str;
            CString strText;
            // For list 7 and two phone fields this gives, quoting aside, UPDATE L SET
            // TevDoNotCallListId=7 WHERE TevDoNotCallListId IS NULL AND EXISTS (SELECT 1 FROM D
            // WHERE D.h IN (L.h1,L.h2)), followed by the id condition, which limits the rows of L
            // and not those of D.
            strText.Format(u"UPDATE %s SET %s=%ld WHERE %s IS NULL AND EXISTS (SELECT 1 FROM %s WHERE %s IN (%s))%s",
                           sql.List().GetString(), dialect.QuoteIdentifier(CString(pszMark)).GetString(), nDncListId,
                           dialect.QuoteIdentifier(CString(pszMark)).GetString(), strDnc.GetString(), strDncHash.GetString(),
                           strIn.GetString(), strIds.GetString());
            m_connection.Execute(strText);
        };
        const CContactListField& phone = pList->GetPhoneNumberField(0);
        const CContactListField& dncPhone = pDnc->GetPhoneNumberField(0);
        // One matching number is enough to mark the contact: the main and the additional phone
        // fields are all compared with the do-not-contact list's phone field 0.
        if (bCalls && phone.IsDefined() && dncPhone.IsDefined()) {
            std::vector<CString> arrHashes{hashOf(sql.List(), phone)};
            for (INT_PTR nIndex : pList->GetAdditionalPhoneNumberFields())
                arrHashes.push_back(hashOf(sql.List(), pList->GetField(nIndex)));
            mark(u"TevDoNotCallListId", hashOf(strDnc, dncPhone), arrHashes);
        }
        // E-mail has its own mark column, so a contact can carry one list's id for calls and
        // another's for mail.
        const CContactListField& email = pList->GetEmailAddressField();
        const CContactListField& dncEmail = pDnc->GetEmailAddressField();
        if (bMail && email.IsDefined() && dncEmail.IsDefined())
            mark(u"TevDoNotMailListId", hashOf(strDnc, dncEmail), {hashOf(sql.List(), email)});
        return true;
    });
}

// Counts the rows first, because the count decides whether there is work at all and how many
// writers it gets. With bAll false only rows whose hash is NULL are taken; bAll true is for a
// changed prefix, where existing hashes are out of date. Having nothing to do counts as success.
bool CContactListDB::CalculateFieldHashDNC(const CContactListField& field, const CString& strPrefix, bool bAll)
{
    const CString strCaller(u"CContactListDB::CalculateFieldHashDNC");
    if (!EnsureConnection(strCaller)) return false;
    GetTableNames(m_nListId, false, &m_strListTableName, nullptr, nullptr);
    const CString strHash = GetHashColumnName(field);
    // Starts at -1 so that a count that could not be read fails below, while a real 0 returns
    // success.
    LONG nCount = -1;
    try {
        const CDbDialect& dialect = DialectOf(m_connection);
        CString strCount = u"SELECT COUNT(*) FROM " + dialect.QuoteIdentifier(m_strListTableName);
        if (!bAll) strCount += u" WHERE " + dialect.QuoteIdentifier(strHash) + u" IS NULL";
        auto pRs = m_connection.OpenRecordset(strCount, ado::adOpenForwardOnly, ado::adLockReadOnly);
        if (pRs && !pRs->IsEOF()) nCount = GetFieldLong(*pRs, 0, -1);
    } catch (const _com_error&) {
        ReportCaughtError(strCaller);
        CloseConnections(true);
        return false;
    } catch (const CDBException&) {
        ReportCaughtError(strCaller);
        CloseConnections(true);
        return false;
    }
    if (nCount == 0) return true;
    if (nCount < 0) return false;

    // Stays unopened for a plain field, which tells HashValueText to use the values as stored.
    CEncryptionKey key;
    if (field.IsEncrypted()) {
        CAppLog* pLog = GetAppLog();
        if (!field.HasEncryptionKeyData()) {
            if (pLog) pLog->LogError(u"%s: Failed to open field encryption key for [%s]: ke is missing", strCaller, field.GetName());
            return false;
        }
        // Open is called on this local object and not on the field's own key. A key that does not
        // open ends the run before any row is read, so cipher is never hashed as if it were plain
        // text.
        key = *field.GetEncryptionKey();
        if (!key.Open()) {
            if (pLog) pLog->LogError(u"%s: Failed to open field encryption key for [%s]", strCaller, field.GetName());
            return false;
        }
    }
    const CString strList = NameOfList(m_nListId);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Calculating %ld hashes for field %s for list %s (ID %ld) ...", nCount, field.GetName(), strList, m_nListId);
    const ULONGLONG nStart = GetTickCount64();
    const int nWriters = HashWriterCount(nCount);
    const bool bResult = nWriters == 0
                             ? CalculateSipHashSerial(m_strListTableName, field.GetName(), field.GetType(), strHash, strPrefix, key, bAll)
                             : CalculateSipHashParallel(m_strListTableName, field.GetName(), field.GetType(), strHash, strPrefix,
                                                        key, bAll, nWriters);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, u"Calculating %ld hashes for field %s for list %s (ID %ld) completed - total duration: %ld ms", nCount,
                       field.GetName(), strList, m_nListId, static_cast<LONG>(GetTickCount64() - nStart));
    return bResult;
}

// Reads the values over the member connection while a second connection collects id and hash pairs
// in a temporary table, then writes the hash column from that table in one step.
bool CContactListDB::CalculateSipHashSerial(const CString& strTable, const CString& strField, LONG nType, const CString& strHashColumn,
                                            const CString& strPrefix, const CEncryptionKey& key, bool bAll)
{
    const CString strCaller(u"CContactListDB::CalculateSipHashSerial");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<ado::Connection> pHashing;
    try {
        CString strError;
        if (!OpenConnectionForList(pHashing, &strError, strCaller)) {
            ReportDatabaseError(strCaller, strError);
            return false;
        }
        pHashing->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
        CADOConnection hashing(pHashing);
        CString strTempName;
        // The list id keeps the names of different lists apart: list 42 uses TevHash42.
        strTempName.Format(u"TevHash%ld", m_nListId);
        CHashTempTable temp(hashing, strTempName, kHashBatchSize);
        auto pRs = m_connection.OpenRecordset(HashReadSql(DialectOf(m_connection), strTable, strField, strHashColumn, bAll),
                                              ado::adOpenForwardOnly, ado::adLockReadOnly);
        // Fetched once before the loop, so all rows of this run are hashed with one key even if
        // the master key changes meanwhile.
        const CHashKey hashKey = GetDNCHashKey();
        for (; !pRs->IsEOF(); pRs->MoveNext())
            temp.Add(GetFieldLong(*pRs, 0, 0), HashDNCValue(hashKey, strPrefix, HashValueText(GetFieldVariant(*pRs, 1), &key, nType)));
        // The reading side is finished before the list table is updated over the other connection;
        // in SQLite an open reader can hold up another connection's write.
        pRs->Close();
        // The hash column is written only here, so a failure before leaves it as it was.
        temp.Apply(strTable, strHashColumn);
        pHashing->Close();
        return true;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // pHashing is declared outside the try block so that it can still be closed here. An error
    // from this Close is swallowed, since the failure that led here has already been reported.
    if (pHashing) {
        try {
            pHashing->Close();
        } catch (...) {
        }
    }
    CloseConnections(true);
    return false;
}

// Looks the address up by hash, so case does not matter and an encrypted e-mail field can be
// searched without decrypting each row in the query.
bool CContactListDB::ContainsContactWithEmailAddress(const CString& strAddress)
{
    const CString strCaller(u"CContactListDB::ContainsContactWithEmailAddress");
    if (!EnsureConnection(strCaller)) return false;
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    // A list without an e-mail field has no hash column to look in.
    if (!pList || !pList->GetEmailAddressField().IsDefined()) return false;
    const CContactListField email = pList->GetEmailAddressField();
    // Rows without a hash could not be found, so the missing ones are filled first. The prefix is
    // empty here and in the lookup below; the two must stay equal.
    CalculateFieldHashDNC(email, CString(), false);
    return RunGuarded(strCaller, [&] {
        const CListSql sql = MailSql();
        CBoundStatement st;
        st.m_strText = sql(u"SELECT COUNT(*) FROM {L} WHERE ") + sql.Dialect().QuoteIdentifier(GetHashColumnName(email)) + u"=?";
        st.AddInt64(HashDNCValue(CString(), strAddress));
        auto pRs = st.Prepare().ExecuteQuery(m_connection);
        const LONG nCount = pRs && !pRs->IsEOF() ? GetFieldLong(*pRs, 0, 0) : 0;
        if (pRs) pRs->Close();
        return nCount >= 1;
    });
}

// The field must already carry its new flag; a field not marked as encrypted is refused. On false,
// OnEncryptField turns the flag back to fit the stored values.
bool CContactListDB::EncryptField(const CContactListField& field)
{
    if (!field.IsEncrypted()) return false;
    return ReplaceFieldColumn(u"CContactListDB::EncryptField", field, true);
}

// The mirror of EncryptField: the flag must already be off, while the field's key is still needed
// to read the old values.
bool CContactListDB::DecryptField(const CContactListField& field)
{
    if (field.IsEncrypted()) return false;
    return ReplaceFieldColumn(u"CContactListDB::DecryptField", field, false);
}

// Converts every stored value into a working column, then drops the old column and gives the
// working one its name. The old column stays in place until the last row is converted, so a
// failure during conversion loses no data.
bool CContactListDB::ReplaceFieldColumn(const CString& strCaller, const CContactListField& field, bool bEncrypt)
{
    if (!EnsureConnection(strCaller)) return false;
    // The key of a field whose mark was just taken off is still the field's.
    CContactListField keyed = field;
    keyed.SetEncrypted(true);
    const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(keyed);
    if (!pKey) return false;
    const ConnectionPtr pConnection = m_connection.GetConnection();
    const CDbDialect& dialect = DialectOf(m_connection);
    const bool bFile = dialect.GetKind() == DbDialectKind::SQLite;
    auto pCatalog = std::make_shared<adox::Catalog>();
    pCatalog->PutActiveConnection(pConnection);
    TablePtr pTable;
    if (!FindTable(pCatalog, m_strListTableName, pTable)) return false;
    // The working column has the layout the field takes: its cipher column, or its plain one.
    const CContactListField& target = field;
    const CString strTemp = field.GetName() + u"_temp";
    const ado::DataTypeEnum eType = static_cast<ado::DataTypeEnum>(target.GetColumnAdoType(true));
    // The column has to be nullable: rows whose old value is NULL are skipped by the loop and keep
    // NULL here.
    if (!CreateField(pTable, strTemp, eType, target.GetColumnSize(), false, adox::adColFixed | adox::adColNullable)) return false;
    RefreshTable(pCatalog, pTable);

    const CString strTable = dialect.QuoteIdentifier(m_strListTableName);
    const CString strColumn = dialect.QuoteIdentifier(field.GetName());
    const CString strId = dialect.QuoteIdentifier(CString(u"TevInterview"));
    try {
        // One command serves all rows. Its parameters follow the question marks: 0 is the
        // converted value, 1 the contact's id.
        CADOCommand update;
        update.SetCommand(u"UPDATE " + strTable + u" SET " + dialect.QuoteIdentifier(strTemp) + u"=? WHERE " + strId + u"=?", bFile);
        update.AddParameter(bEncrypt ? ado::adVarBinary : eType, bEncrypt ? 2147483647 : target.GetColumnSize());
        update.AddParameter(ado::adInteger, -1);
        auto pRs = m_connection.OpenRecordset(u"SELECT " + strId + u"," + strColumn + u" FROM " + strTable + u" WHERE NOT " + strColumn +
                                                  u" IS NULL",
                                              ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !pRs->IsEOF(); pRs->MoveNext()) {
            // A value that does not decrypt is written as NULL.
            const _variant_t value = bEncrypt ? EncryptFieldValue(*pKey, ReadFieldValue(*pRs, 1, field.GetType()), field.GetType())
                                              : DecryptFieldValue(*pKey, GetFieldVariant(*pRs, 1), field.GetType());
            update.SetParameter(0, value);
            update.SetParameterLong(1, GetFieldLong(*pRs, 0, 0));
            update.Execute(m_connection);
        }
        pRs->Close();
        update.DetachConnection();
    } catch (...) {
        ReportCaughtError(strCaller);
        // Removes the half-filled working column, so that a later attempt can create it again
        // under the same name.
        DropField(pConnection, pTable, strTemp, false);
        return false;
    }
    // The triggers name the phone and e-mail columns: they go while the column is replaced.
    const bool bTriggerColumn = IsHashDNCField(field);
    if (bTriggerColumn) {
        std::vector<CString> statements;
        for (const CString& strTrigger : {m_strListTableName + u"_WorkingPriority", m_strListTableName + u"_WorkingPriorityTelephony",
                                          m_strListTableName + u"_WorkingPriorityWeb", m_strListTableName + u"_ResetHashDNC"})
            for (const CString& str : dialect.DropTrigger(strTrigger, m_strListTableName)) statements.push_back(str);
        for (const CString& str : statements) m_connection.Execute(str);
    }
    // Indexes go before their column, because SQLite refuses to drop a column that an index still
    // uses.
    DropFieldIndexes(pConnection, pTable, field.GetName(), s_bSql2000);
    // The rename has to wait until the old column is gone and its name is free. If the drop fails,
    // the working column is removed and the field keeps its old values.
    const bool bDropped = DropField(pConnection, pTable, field.GetName(), false);
    if (bDropped) {
        RefreshTable(pCatalog, pTable);
        RenameField(pConnection, pTable, strTemp, field.GetName());
    } else {
        DropField(pConnection, pTable, strTemp, false);
    }
    // Runs whether or not the column was replaced, since the triggers were already dropped above
    // and the table needs them in both cases.
    if (bTriggerColumn) {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        std::vector<CContactListField> arrFields;
        if (pList) pList->GetFields(arrFields, false);
        VerifyCreatePriorityTrigger(m_strListTableName, pConnection);
        VerifyCreateResetHashDNCTrigger(m_strListTableName, arrFields, pConnection);
    }
    return bDropped;
}
