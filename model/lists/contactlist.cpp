/*
 * Connects a contact list to its shared run-time state, reads its field definitions and announces
 * its changes. A list with an Id above 0 gets its state in Lock, which the constructor calls too.
 * The notifications raise a counter in that state and then post to the main thread, so without a
 * state they do nothing.
 */
#include "model/lists/contactlist.h"

#include "db/ado/accessconnectionpool.h"
#include "db/connectstring.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/winapp.h"

CContactList::CContactList() = default;

CContactList::CContactList(LONG nId) : CContactListBase(nId)
{
    if (nId > 0) Lock();
}

void CContactList::Lock()
{
    // An existing state is kept, because the versions of a list share it; a new one would cut this
    // object off from the threads and counters in use.
    if (m_nId > 0 && !m_pState) SetObjectState(std::make_shared<CContactListState>(m_nId));
    CQelObject::Lock();
    if (m_nId > 0) ApplySettings();
}

DWORD CContactList::GetConfiguredLockTimeout()
{
    constexpr DWORD kBeforeSettingsMs = 15000;
    return CGeneralSettingBase::IsLoaded() ? static_cast<DWORD>(CSettings::GetWaitTimeout()) : kBeforeSettingsMs;
}

bool CContactList::SetLockTimeout(DWORD dwTimeout) const
{
    // Only a list with the server's state has locks to time out.
    if (!GetListState()) return false;
    return CContactListBase::SetLockTimeout(dwTimeout);
}

bool CContactList::ReadFields(std::vector<CContactListField>& vecFields, bool bExternal) const
{
    // A data path takes precedence: when one is set, the data source name is not looked at.
    if (bExternal && HasExternalDataPath()) return ReadFieldsFromAccessFile(GetExternalDataPath(), vecFields);
    CString strConnect;
    CString strTable;
    if (bExternal) {
        if (!GetExternalDataDSN().IsEmpty()) strConnect = MakeDataSourceConnectString(GetExternalDataDSN());
        strTable = GetExternalDataTable();
    } else {
        // List 12 has its contacts in TevList12, or in TevDoNotContactList12 when it is a
        // do-not-contact list.
        strTable.Format(IsDoNotContactList() ? u"TevDoNotContactList%ld" : u"TevList%ld", GetId());
        if (const auto pConfiguration = CDatabaseConnectionConfiguration::GetObject(GetDatabaseConnectionConfiguration()))
            strConnect = pConfiguration->GetConnectionString();
    }
    // Reached with an empty string when external data has no data source name, or when the list's
    // connection configuration is not found.
    if (strConnect.IsEmpty()) return false;
    return LoadFieldsFromDatabase(strConnect, strTable, CString(), vecFields);
}

bool CContactList::ReadFieldsFromAccessFile(const CString& strPath, std::vector<CContactListField>& vecFields)
{
    if (strPath.IsEmpty()) return false;
    CString strError;
    const std::shared_ptr<ado::Connection> pConnection = OpenAccessConnection(strPath, &strError, kAccessSlotWaitMs);
    if (!pConnection) return false;
    bool bRead = ReadFieldsFromTable(pConnection, u"TevListe", vecFields);
    // The roles go into the same vector, so the fields must have been read first.
    if (bRead) bRead = ReadFieldRoles(pConnection, u"TevListFieldRoles", vecFields);
    try {
        // An error on closing is swallowed so that the release below still runs and bRead keeps
        // the result of the reading.
        pConnection->Close();
    } catch (const _com_error&) {
    }
    ReleaseAccessConnection();
    return bRead;
}

void CContactList::AssignFrom(const CQelObject& other)
{
    // An object of another kind gives a null cast and changes nothing. Naming the base operator
    // leaves the registry part of this object out of the assignment.
    if (const auto* pOther = dynamic_cast<const CContactListBase*>(&other)) CContactListBase::operator=(*pOther);
}

void CContactList::UpdateUsedAsDoNotContactList() const
{
    const auto pState = GetSharedState();
    if (!pState) return;
    bool bUsed = false;
    Loop loop(true);
    // One list that names this Id settles the answer, so the loop stops there.
    while (loop.HasNext() && !bUsed) {
        const std::shared_ptr<const CContactList> pList = loop.GetNext();
        bUsed = pList && pList->GetDoNotContactListMap().count(GetId()) > 0;
    }
    // Written when false as well, so the mark goes away once no list names this one.
    SetUsedAsDoNotContactList(bUsed);
}

void CContactList::NotifyStateChanged() const
{
    const auto pState = GetListState();
    if (!pState) return;
    // Raised before the post, so the main thread finds the new count when it handles the message.
    pState->IncrementChangeCounter(true);
    // Without an application (the tools, the tests) nobody waits for the message.
    if (AfxGetApp()) PostToMainThread(WM_MAIN_LIST_STATE_CHANGED, 0, GetId());
}

void CContactList::NotifyAvailabilityChanged() const
{
    const auto pState = GetListState();
    if (!pState) return;
    // The message is the same as in NotifyStateChanged; the false passed here is what tells the
    // two kinds of change apart.
    pState->IncrementChangeCounter(false);
    if (AfxGetApp()) PostToMainThread(WM_MAIN_LIST_STATE_CHANGED, 0, GetId());
}

template class CLFObjectMap<CContactList>;
template class CLFObjectMapAccess<CContactList>;
template class CLFObjectLoop<CContactList>;
template class CLFObjectEdit<CContactList>;
template class CLFObjectMapClassBase<CContactList, CContactList>;
template class CLFObjectMapClass<CContactList, CContactList>;
