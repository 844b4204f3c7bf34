#include "model/core/objectpropertylist.h"

void AddObjectProperties(CPropertyList& list, const CQelObject& object)
{
    list.SetProperty(u"Id", static_cast<int32_t>(object.GetId()));
    list.SetProperty(u"Name", object.GetName());
    list.SetProperty(u"Desc", object.GetDescription());
    list.SetProperty(u"Del", object.IsDeleted());
}

void ReadObjectProperties(const CPropertyList& list, CQelObject& object)
{
    int32_t nId = object.GetId();
    if (list.GetProperty(u"Id", nId))
        object.SetId(nId);
    CString strText;
    if (list.GetProperty(u"Name", strText))
        object.SetName(strText);
    if (list.GetProperty(u"Desc", strText))
        object.SetDescription(strText);
    bool bDeleted = object.IsDeleted();
    if (list.GetProperty(u"Del", bDeleted))
        object.SetDeleted(bDeleted);
}

CString ObjectPropertyListText(const CQelObject& object)
{
    CPropertyList list;
    AddObjectProperties(list, object);
    return list.GetString();
}
