// The child rows of a contact list: its fields with their roles and encryption keys, its mails with their
// attachments, and the do-not-contact lists its contacts are checked against.
#include <algorithm>
#include <vector>

#include "db/dbvalue.h"
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrylistsmailattachments.h"
#include "server/configdb/qrylistsmails.h"

namespace {

// The most rows of one multi-row INSERT of fields, and the count from which a role statement is run.
constexpr int kBatchRows = 950;

// A multi-row INSERT: numbers and NULLs stand in the text, texts and bytes are bound. The driver of the
// server database loses its connection beyond a few thousand parameters in one statement, so only the
// values that need it are bound: a full batch of fields binds 1,900.
class CInsertBatch {
public:
    explicit CInsertBatch(const char16_t* pszHead) : m_strHead(pszHead) {}

    // Takes the row by value because bound values are moved out of it. The text and m_values grow
    // in the same step, so question marks and values stay in the same order. A row of 7, a name, 1
    // and NULL becomes (7,?,1,NULL) with one bound value.
    void AddRow(std::vector<CDbValue> row)
    {
        if (m_nRows > 0) m_strRows += u",";
        m_strRows += u"(";
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) m_strRows += u",";
            if (row[i].IsNull()) {
                m_strRows += u"NULL";
            } else if (row[i].GetType() == DbType::Int) {
                m_strRows.AppendFormat(u"%lld", static_cast<long long>(row[i].AsInt64()));
            } else {
                m_strRows += u"?";
                m_values.push_back(std::move(row[i]));
            }
        }
        m_strRows += u")";
        ++m_nRows;
    }
    int GetRowCount() const { return m_nRows; }
    // Runs what has gathered and starts over.
    void Flush(CQelDbODBC& db)
    {
        // A head without rows is not a valid statement; this check lets callers flush at the end
        // even when the last batch went out exactly full.
        if (m_nRows == 0) return;
        db.ExecuteBound(m_strHead + m_strRows, m_values);
        m_strRows.Empty();
        m_values.clear();
        m_nRows = 0;
    }

private:
    CString m_strHead;
    CString m_strRows;
    std::vector<CDbValue> m_values;
    int m_nRows = 0;
};

CDbValue FlagValue(bool b)
{
    // An integer, so that in a CInsertBatch the flag stands in the text and takes no parameter.
    return CDbValue(b ? 1 : 0);
}

}  // namespace

// ---- Fields ---------------------------------------------------------------------------------------------

bool CQelDbODBC::GetContactListFields(CContactListBase& list)
{
    CString strSql;
    // Rows of one field follow each other; its roles without an order come first, then by order and role,
    // the same on every backend.
    strSql.Format(u"SELECT lf.[FieldName], lf.[IsDynamic], lf.[IsExport], lf.[IsEncrypted], lf.[EncryptionKeyData], "
                  u"qel_datalength(lf.[EncryptionKeyData]), lf.[Type], lf.[Size], lfr.[Role], lfr.[Order] "
                  u"FROM [ListsFields] lf LEFT JOIN [ListsFieldsRoles] lfr ON lf.[ListID] = lfr.[ListID] AND lf.[FieldName] = lfr.[FieldName] "
                  u"WHERE lf.[ListID]=%ld ORDER BY lf.[FieldName], CASE WHEN lfr.[Order] IS NULL THEN 0 ELSE 1 END, lfr.[Order], lfr.[Role]",
                  list.GetId());
    CRecordset rs(&m_database);
    rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
    std::vector<CContactListField> vecFields;
    // Becomes the return value: whether at least one field has a type other than 0. It says
    // nothing about success, as errors are not caught here.
    bool bTyped = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CDbValue value;
        rs.GetFieldValue(0, value);
        // Rows of older writers hold names with their apostrophes doubled.
        CString strName(value.AsText());
        strName.Replace(CString(u"''"), CString(u"'"));
        // Searched from the end because the rows of a field follow each other, so the match is
        // normally the field added last. The name is compared after its apostrophes are reduced,
        // so rows in the old and the new spelling end up in one field.
        auto it = std::find_if(vecFields.rbegin(), vecFields.rend(), [&](const CContactListField& f) { return f.GetName() == strName; });
        CContactListField* pField = it != vecFields.rend() ? &*it : nullptr;
        if (!pField) {
            CContactListField field;
            field.SetName(strName);
            auto flag = [&](short nColumn) {
                rs.GetFieldValue(nColumn, value);
                return !value.IsNull() && value.AsInt64() == 1;
            };
            field.SetDynamic(flag(1));
            field.SetExported(flag(2));
            field.SetEncrypted(flag(3));
            rs.GetFieldValue(4, value);
            if (value.GetType() == DbType::Blob) {
                std::vector<BYTE> vecKey = value.AsBlob();
                // Overwrites value, hence the copy of the key above. Bytes beyond the stored
                // length are cut off: 40 bytes read with a length of 32 leave 32. A length that is
                // missing or not smaller changes nothing.
                rs.GetFieldValue(5, value);
                if (!value.IsNull() && value.AsInt64() >= 0 && static_cast<size_t>(value.AsInt64()) < vecKey.size())
                    vecKey.resize(static_cast<size_t>(value.AsInt64()));
                field.SetEncryptionKeyData(vecKey);
            }
            rs.GetFieldValue(6, value);
            field.SetType(static_cast<SHORT>(value.AsInt64()));
            rs.GetFieldValue(7, value);
            field.SetSize(static_cast<LONG>(value.AsInt64()));
            bTyped = bTyped || field.GetType() != 0;
            vecFields.push_back(field);
            // Taken after push_back, which can move the elements. The pointer holds only until the
            // next push_back and is looked up anew for each row.
            pField = &vecFields.back();
        }
        rs.GetFieldValue(8, value);
        // The LEFT JOIN gives a field without roles one row with a NULL role; the field is kept.
        if (!value.IsNull()) {
            const SHORT nRole = static_cast<SHORT>(value.AsInt64());
            rs.GetFieldValue(9, value);
            // Role 0 is passed over, and -1 stands for a role without an order.
            if (nRole != 0) pField->AddRole(nRole, value.IsNull() ? -1 : static_cast<SHORT>(value.AsInt64()));
        }
    }
    rs.Close();
    // Handed over only after the last row, so a read that fails midway leaves the list's fields as
    // they were.
    list.SetFields(std::move(vecFields), false);
    return bTyped;
}

bool CQelDbODBC::SaveContactListFields(CContactListBase& list)
{
    const CString strOperation = QelDbOperationName(u"SaveContactListFields");
    const INT_PTR nFields = list.GetFieldCount(true);
    CAppLog* pLog = GetAppLog();
    // Nothing is deleted in this case: rows already stored for the list stay.
    if (nFields == 0) {
        if (pLog)
            pLog->LogDebug(1, u"Skipped saving list field for list %s (ID %ld) to database - the list has not fields", list.GetName(),
                           list.GetId());
        return true;
    }
    // Changes the list itself before any row is written, and the changes stay in it even if the
    // rewrite fails.
    for (INT_PTR i = 0; i < nFields; ++i) {
        CContactListField& field = list.GetField(i);
        if (field.IsEncrypted() && field.HasRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID)) {
            if (pLog)
                pLog->LogError(u"Field %s in list %s (ID %ld) has encryption enabled while it has the 'external unique ID' role - "
                               u"this is not allowed. Field encryption will be disabled.",
                               field.GetName(), list.GetName(), list.GetId());
            field.SetEncrypted(false);
        }
        // The order of the conditions matters. A key is generated only for an encrypted field that
        // has none, so an existing key is not replaced here; the log is tested last so that a
        // missing log does not prevent the generation.
        if (field.IsEncrypted() && !field.HasEncryptionKeyData() && !field.GenerateEncryptionKey() && pLog)
            pLog->LogError(u"%s: no encryption key could be made for field %s in list %s (ID %ld): the master encryption key is "
                           u"not loaded",
                           strOperation, field.GetName(), list.GetName(), list.GetId());
    }
    const std::vector<INT_PTR>& vecAdditional = list.GetAdditionalPhoneNumberFields();
    return RewriteChildRows(strOperation, [&] {
        CString strSql;
        // Both tables are cleared first because the inserts below write the full set; rows left
        // behind would duplicate fields or keep removed ones.
        strSql.Format(u"DELETE FROM [ListsFields] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        strSql.Format(u"DELETE FROM [ListsFieldsRoles] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        CInsertBatch fields(u"INSERT INTO [ListsFields]([ListID],[FieldName],[Type],[Size],[IsDynamic],[IsExport],[IsEncrypted],"
                            u"[EncryptionKeyData]) VALUES ");
        CInsertBatch roles(u"INSERT INTO [ListsFieldsRoles]([ListID],[FieldName],[Role],[Order]) VALUES ");
        for (INT_PTR i = 0; i < nFields; ++i) {
            const CContactListField& field = list.GetField(i);
            std::vector<BYTE> vecKey;
            // Does not depend on IsEncrypted: a field whose encryption is off but which still has
            // key data keeps it in the table.
            const bool bKey = field.HasEncryptionKeyData() && field.GetEncryptionKeyData(vecKey);
            fields.AddRow({CDbValue(list.GetId()), CDbValue(field.GetName().str()), CDbValue(field.GetType()), CDbValue(field.GetSize()),
                           FlagValue(field.IsDynamic()), FlagValue(field.IsExported()), FlagValue(field.IsEncrypted()),
                           bKey ? CDbValue(std::move(vecKey)) : CDbValue()});
            // Exactly one row is added per field, so the count cannot jump over the limit: 2,000
            // fields go out as 950, 950 and 100.
            if (fields.GetRowCount() == kBatchRows) fields.Flush(*this);
            for (INT_PTR r = 0; r < field.GetRoleCount(); ++r) {
                const SHORT nRole = CContactListField::GetRoleOfEntry(field.GetRoleEntry(r));
                CDbValue order;
                // The order is the field's place in the vector of field indexes: with 4 and 2 in
                // it, field 4 gets 0 and field 2 gets 1. Other roles, and a field not in the
                // vector, get NULL, which loads as -1.
                if (nRole == CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER) {
                    auto it = std::find(vecAdditional.begin(), vecAdditional.end(), i);
                    if (it != vecAdditional.end()) order = CDbValue(static_cast<int32_t>(it - vecAdditional.begin()));
                }
                roles.AddRow({CDbValue(list.GetId()), CDbValue(field.GetName().str()), CDbValue(static_cast<int32_t>(nRole)), order});
            }
            // Tested after all roles of a field, so a batch can run past the limit: 949 rows and a
            // field with three roles make 952. Roles may be sent before the rows of their fields.
            if (roles.GetRowCount() >= kBatchRows) roles.Flush(*this);
        }
        fields.Flush(*this);
        roles.Flush(*this);
    });
}

// ---- Mails ----------------------------------------------------------------------------------------------

bool CQelDbODBC::GetContactListMails(CContactListBase& list)
{
    if (!CheckConnection()) return false;
    try {
        CQryListsMails rs(&m_database);
        rs.FilterByListID(list.GetId());
        rs.m_strSort = CString(u"[Number] ASC");
        rs.Open();
        // False means no connection or no mails and leaves the list's mails untouched; errors are
        // thrown instead.
        if (rs.IsEOF()) {
            rs.Close();
            return false;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CContactListMail mail;
            mail.SetTemplatePath(rs.m_TemplatePath);
            mail.SetSubject(rs.m_Subject);
            mail.SetDynamicFilterScript(rs.m_DynamicFilterCode);
            // Invitation attachments are stored under reminder number 0, matching
            // SaveContactListMail, so the invitation's own Number is not used. This opens a second
            // recordset while the outer one is still on its row.
            ReadMailAttachments(list.GetId(), rs.m_Type == CContactListBase::MAIL_INVITATION ? 0 : rs.m_Number, mail);
            if (rs.m_Type == CContactListBase::MAIL_INVITATION)
                list.SetInvitationMail(mail);
            else if (rs.m_Type == CContactListBase::MAIL_REMINDER)
                list.SetMail(rs.m_Number, mail);
        }
        rs.Close();
        return true;
    } catch (...) {
        // The list load fails with it.
        ReportCaughtError(QelDbOperationName(u"GetContactListMails"));
        throw;
    }
}

void CQelDbODBC::ReadMailAttachments(LONG nListId, LONG nReminderNumber, CContactListMail& mail)
{
    // Has no handler of its own: a failure passes to GetContactListMails, which reports it and
    // throws it on.
    CQryListsMailAttachments rs(&m_database);
    rs.FilterByListIdAndReminderNumber(nListId, nReminderNumber);
    // In the order in which they were stored.
    rs.m_strSort = CString(u"[ListMailAttachmentID]");
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) mail.AddAttachment(rs.m_Path, rs.m_Dynamic == TRUE);
    rs.Close();
}

void CQelDbODBC::SaveContactListMail(const CContactListMail& mail, LONG nListId, LONG nType, LONG nNumber)
{
    // Only adds rows, so earlier rows of the same mail must be gone before the call or they would
    // stand beside the new ones. The type is written as 1 or 0, while GetContactListMails compares
    // it with the MAIL_ constants, which therefore have to keep these values.
    ExecuteBound(CString(u"INSERT INTO [ListsMails] ([ListID], [Type], [Number], [TemplatePath], [Subject], [DynamicFilterCode]) "
                         u"VALUES (?, ?, ?, ?, ?, ?)"),
                 {CDbValue(nListId), CDbValue(nType == CContactListBase::MAIL_REMINDER ? 1 : 0), CDbValue(nNumber),
                  CDbValue(mail.GetTemplatePath().str()), CDbValue(mail.GetSubject().str()), CDbValue(mail.GetDynamicFilterScript().str())});
    const LONG nReminderNumber = nType == CContactListBase::MAIL_REMINDER ? nNumber : 0;
    // Inserted one by one in list order; ReadMailAttachments sorts by the row Id to get this order
    // back.
    for (INT_PTR i = 0; i < mail.GetAttachmentCount(); ++i) {
        const CContactListMailAttachment& attachment = mail.GetAttachment(i);
        ExecuteBound(CString(u"INSERT INTO [ListsMailAttachments] ([ListID], [Path], [Dynamic], [ReminderNumber]) VALUES (?, ?, ?, ?)"),
                     {CDbValue(nListId), CDbValue(attachment.m_strPath.str()), FlagValue(attachment.m_bDynamic), CDbValue(nReminderNumber)});
    }
}

// ---- Do-not-contact lists -------------------------------------------------------------------------------

bool CQelDbODBC::GetContactListDoNotContactLists(CContactListBase& list)
{
    // Emptied before the query, so a failed read leaves none or only the lists read so far.
    list.ClearDoNotContactLists();
    CString strSql;
    // Do-not-contact lists that were deleted no longer count.
    strSql.Format(u"SELECT [DoNotContactListID],[DoNotCall],[DoNotMail] FROM [ListsDoNotContactLists] WHERE [ListID]=%ld AND "
                  u"[DoNotContactListID] IN (SELECT [ListID] FROM [Lists] WHERE [Deleted]=0)",
                  list.GetId());
    CRecordset rs(&m_database);
    rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CDbValue id, call, mail;
        rs.GetFieldValue(0, id);
        rs.GetFieldValue(1, call);
        rs.GetFieldValue(2, mail);
        list.SetDoNotContactList(static_cast<LONG>(id.AsInt64()), call.AsInt64() != 0, mail.AsInt64() != 0);
    }
    rs.Close();
    return true;
}

bool CQelDbODBC::SaveContactListDoNotContactLists(const CContactListBase& list)
{
    return RewriteChildRows(QelDbOperationName(u"SaveContactListDoNotContactLists"), [&] {
        CString strSql;
        strSql.Format(u"DELETE FROM [ListsDoNotContactLists] WHERE [ListID]=%ld", list.GetId());
        ExecuteBound(strSql);
        // The flag bits are split into two columns: an entry with only DNC_MAIL set is stored as
        // DoNotCall 0 and DoNotMail 1. As the old rows are deleted above, a list skipped here also
        // loses its earlier row.
        for (const auto& [nId, nFlags] : list.GetDoNotContactListMap()) {
            // Lists that are gone or deleted are left out.
            if (!CContactList::ExistsNotDeleted(nId)) continue;
            ExecuteBound(CString(u"INSERT INTO [ListsDoNotContactLists]([ListID],[DoNotContactListID],[DoNotCall],[DoNotMail]) "
                                 u"VALUES (?,?,?,?)"),
                         {CDbValue(list.GetId()), CDbValue(nId), FlagValue((nFlags & CContactListBase::DNC_CALL) != 0),
                          FlagValue((nFlags & CContactListBase::DNC_MAIL) != 0)});
        }
    });
}
