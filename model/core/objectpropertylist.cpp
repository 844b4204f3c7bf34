#include "model/core/objectpropertylist.h"

void AddObjectProperties(CPropertyList& list, const CQelObject& object)
{
    list.SetProperty(u"Id", static_cast<int32_t>(object.GetId()));
    list.SetProperty(u"Name", object.GetName());
    list.SetProperty(u"Desc", object.GetDescription());
    list.SetProperty(u"Del", object.IsDeleted());
}

CString ObjectPropertyListText(const CQelObject& object)
{
    CPropertyList list;
    AddObjectProperties(list, object);
    return list.GetString();
}
