// The property-list form of a task and of its run-time state.
#include "model/core/objectpropertylist.h"
#include "model/tasks/taskbase.h"
#include "tevcmn/propertylist.h"

CString CTaskBase::ToPropertyList() const
{
    CPropertyList list;
    WriteProperties(list);
    return list.GetString();
}

void CTaskBase::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    ReadProperties(list);
}

void CTaskBase::WriteProperties(CPropertyList& list) const
{
    AddObjectProperties(list, *this);
}

void CTaskBase::ReadProperties(const CPropertyList& list)
{
    ReadObjectProperties(list, *this);
}

void CTaskBase::WriteStateProperties(CPropertyList& /*list*/) const {}

void CTaskBase::ReadStateProperties(const CPropertyList& /*list*/) {}
