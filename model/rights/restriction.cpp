/*
 * Reads and copies the registered rights profile and finds the names of objects by kind and Id.
 * CRestrictionBase handles the profile's contents; added here are one flag read from the property
 * list and the root values on a copy. GetObjectName is static and depends on no profile.
 */
#include "model/rights/restriction.h"

#include "model/core/objecttype.h"
#include "model/rights/rightsobjects.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

void CRestriction::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    if (!list.SetString(strText))
        return;
    // This key has no row in CRestrictionBase::PropertyKeys, so ReadPropertyList would not pick it
    // up.
    m_cati.SetSendChangesToManager(list.GetPropertyBool(u"ChangeManag", false));
    ReadPropertyList(list);
}

void CRestriction::CopyValues(const CRestriction& other)
{
    if (this == &other)
        return;
    CQelObject::CopyValues(other);
    CopyValuesFrom(other);
}

void CRestriction::FillUndefinedManagementFrom(const CRestriction& other, int nUnused)
{
    (void)nUnused;
    m_management.FillUndefinedFrom(other.m_management);
}

void CRestriction::GetObjectName(CString& strName, SHORT nType, LONG nId)
{
    // Emptied before the checks, so a refused kind does not leave the caller's old text standing.
    strName.Empty();
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::Job:
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode:
        ASSERT(!"CRestriction::GetObjectName: jobs are not named by profiles");
        return;
    default:
        break;
    }
    if ((rightsobjects::GetUses(nType) & rightsobjects::KIND_NAMED) == 0) {
        ASSERT(!"CRestriction::GetObjectName: unknown object kind");
        return;
    }
    strName = rightsobjects::GetName(nType, nId);
}

// These definitions match the header's extern declarations; without them, code that uses the
// templates fails to link.
template class CLFObjectMap<CRestriction>;
template class CLFObjectMapAccess<CRestriction>;
template class CLFObjectLoop<CRestriction>;
template class CLFObjectEdit<CRestriction>;
template class CLFObjectMapClassBase<CRestriction, CRestriction>;
template class CLFObjectMapClass<CRestriction, CRestriction>;
