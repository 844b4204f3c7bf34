// Reading a contact list's fields and their roles from a database table.
#include <algorithm>

#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "model/lists/contactlistbase.h"
#include "platform/comerror.h"
#include "platform/debug.h"

namespace {

// Detaches the catalogue from the connection however the walk ends.
class CBoundCatalog {
public:
    // Binding may throw _com_error. Both callers therefore build this object inside their try
    // block and report such a failure as false.
    explicit CBoundCatalog(const std::shared_ptr<ado::Connection>& pConnection) : m_pCatalog(std::make_shared<adox::Catalog>())
    {
        m_pCatalog->PutActiveConnection(pConnection);
    }
    // Runs on early returns and when an exception unwinds the scope, so the catalogue has let go
    // of the connection before LoadFieldsFromDatabase closes it.
    ~CBoundCatalog() { m_pCatalog->PutActiveConnection(nullptr); }
    // A copy would share the same catalogue, and the first one destroyed would detach it under the
    // other.
    CBoundCatalog(const CBoundCatalog&) = delete;
    CBoundCatalog& operator=(const CBoundCatalog&) = delete;
    adox::Catalog& operator*() const { return *m_pCatalog; }
    adox::Catalog* operator->() const { return m_pCatalog.get(); }

private:
    std::shared_ptr<adox::Catalog> m_pCatalog;
};

// A 32-bit integer value, or the default for NULL and anything else.
LONG IntValue(const CDbValue& value, LONG nDefault)
{
    // The type is tested before the conversion, so a NULL cell falls back to the caller's default:
    // ReadFieldRoles passes 0 for a role, meaning none, and -1 for an order.
    return value.GetType() == DbType::Int ? static_cast<LONG>(value.AsInt64()) : nDefault;
}

}  // namespace

int CContactListBase::CompareFieldNames(const CContactListField& a, const CContactListField& b)
{
    return a.GetName().CompareNoCase(b.GetName());
}

// Fills vecFields in column order. A missing table answers false with the vector empty, while a
// database error part way leaves the fields read so far.
bool CContactListBase::ReadFieldsFromTable(const std::shared_ptr<ado::Connection>& pConnection, const CString& strTable,
                                           std::vector<CContactListField>& vecFields)
{
    vecFields.clear();
    try {
        CBoundCatalog catalog(pConnection);
        const std::shared_ptr<adox::Table> pTable = catalog->GetTable(strTable);
        if (!pTable) return false;
        for (LONG i = 0; i < pTable->GetColumnCount(); ++i) {
            const std::shared_ptr<adox::Column> pColumn = pTable->GetColumn(i);
            if (IsSystemColumn(pColumn->GetName())) continue;
            CContactListField field;
            field.SetName(pColumn->GetName());
            field.SetTypeFromAdoType(pColumn->GetType());
            field.SetSize(pColumn->GetDefinedSize());
            vecFields.push_back(std::move(field));
        }
    } catch (const _com_error&) {
        return false;
    }
    return true;
}

// Expects the fields from ReadFieldsFromTable and changes them in place: roles come from the fixed
// column names or from the rows of the roles table, and then fields with equal names are merged. A
// database error returns before the merge, and roles added up to that point remain.
bool CContactListBase::ReadFieldRoles(const std::shared_ptr<ado::Connection>& pConnection, const CString& strRolesTable,
                                      std::vector<CContactListField>& vecFields)
{
    auto renameFirst = [&](LPCTSTR pszColumn, const CString& strName) {
        auto it = std::find_if(vecFields.begin(), vecFields.end(),
                               [&](const CContactListField& f) { return f.GetName().CompareNoCase(pszColumn) == 0; });
        if (it != vecFields.end()) it->SetName(strName);
    };
    try {
        CBoundCatalog catalog(pConnection);
        CString strFound;
        // The search runs from the last table to the first and stops at a match. It keeps the
        // catalogue's own spelling of the name, which is what the query quotes.
        for (LONG i = catalog->GetTableCount() - 1; i >= 0 && strFound.IsEmpty(); --i) {
            const auto pTable = catalog->GetTable(i);
            if (pTable && pTable->GetName().CompareNoCase(strRolesTable) == 0) strFound = pTable->GetName();
        }
        if (strFound.IsEmpty()) {
            // Without a roles table the list file's fixed column names carry the roles.
            for (CContactListField& field : vecFields) {
                if (field.GetName().CompareNoCase(u"TevExternalUniqueId") == 0) field.AddRole(CContactListField::ROLE_EXTERNAL_UNIQUE_ID, 0);
                if (field.GetName().CompareNoCase(u"TevTelephone") == 0) field.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
                if (field.GetName().CompareNoCase(u"TevEmail") == 0) field.AddRole(CContactListField::ROLE_EMAIL_ADDRESS, 0);
            }
            // Returning here skips the sort, so without a roles table the fields stay in column
            // order.
            return true;
        }
        ado::Recordset rs;
        // Names quoted by the dialect: the roles table's name comes from the caller.
        rs.Open(u"SELECT " + catalog->Quote(u"FieldName") + u"," + catalog->Quote(u"Role") + u"," + catalog->Quote(u"Order") +
                    u" FROM " + catalog->Quote(strFound),
                pConnection);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CString strName(rs.GetField(0).GetValue().AsText());
            const LONG nRole = IntValue(rs.GetField(1).GetValue(), 0);
            const SHORT nOrder = static_cast<SHORT>(IntValue(rs.GetField(2).GetValue(), -1));
            // Translated before the role tests, so that both the renaming and the exact match
            // below see the replaced name.
            if (strName.CompareNoCase(u"TevInterview") == 0) strName = u"TevExternalUniqueId";
            // Renaming has to come before roles are added. A row with name Phone and the phone
            // role first turns column TevTelephone into Phone, and the loop below then finds it
            // under that name. If the table also had a Phone column, two fields now share the
            // name, which the merge at the end resolves.
            if (nRole == CContactListField::ROLE_EXTERNAL_UNIQUE_ID) renameFirst(u"TevExternalUniqueId", strName);
            if (nRole == CContactListField::ROLE_PHONE_NUMBER) renameFirst(u"TevTelephone", strName);
            if (nRole == CContactListField::ROLE_EMAIL_ADDRESS) renameFirst(u"TevEmail", strName);
            // Role 0 is no role: AddRole refuses it.
            if (nRole == 0) continue;
            for (CContactListField& field : vecFields)
                if (field.GetName() == strName) field.AddRole(static_cast<SHORT>(nRole), nOrder);
        }
        rs.Close();
    } catch (const _com_error&) {
        ASSERT(!"CContactListBase::ReadFieldRoles: database error");
        return false;
    }
    // Descending order by name makes equal names neighbours, which the merge relies on. Stability
    // keeps column order among them and so decides which one is the later.
    std::stable_sort(vecFields.begin(), vecFields.end(),
                     [](const CContactListField& a, const CContactListField& b) { return CompareFieldNames(a, b) > 0; });
    // Fields that now share a name: the one with more roles stays (the later one on a tie).
    for (size_t i = vecFields.size(); i-- > 1;) {
        // Going from the end down, an erase shifts just the fields already compared. With Phone (0
        // roles), Phone (1 role), Email, the pass at i = 2 finds different names, and the one at i
        // = 1 removes index 0 because 0 <= 1.
        if (vecFields[i - 1].GetName() != vecFields[i].GetName()) continue;
        const bool bRemoveEarlier = vecFields[i - 1].GetRoleCount() <= vecFields[i].GetRoleCount();
        vecFields.erase(vecFields.begin() + static_cast<std::ptrdiff_t>(bRemoveEarlier ? i - 1 : i));
    }
    return true;
}

bool CContactListBase::LoadFieldsFromDatabase(const CString& strConnect, const CString& strTable, const CString& strRolesTable,
                                              std::vector<CContactListField>& vecFields) const
{
    auto pConnection = std::make_shared<ado::Connection>();
    // Has to be set before Open, since ADO applies it while the connection is being established.
    pConnection->PutConnectionTimeout(15);
    try {
        pConnection->Open(strConnect);
    } catch (const _com_error&) {
        return false;
    }
    const bool bRead = ReadFieldsFromTable(pConnection, strTable, vecFields);
    // Roles are optional: an empty table name skips them, and the answer to the caller depends on
    // the fields alone.
    if (!strRolesTable.IsEmpty()) ReadFieldRoles(pConnection, strRolesTable, vecFields);
    pConnection->Close();
    return bRead;
}
