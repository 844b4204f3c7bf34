/*
 * Copies an object's common fields into a property list and back through the object's getters and
 * setters, with the head functions doing Id, Name and Desc and the full ones adding Del.
 */
#include "model/core/objectpropertylist.h"

void AddObjectHeadProperties(CPropertyList& list, const CQelObject& object)
{
    list.SetProperty(u"Id", static_cast<int32_t>(object.GetId()));
    list.SetProperty(u"Name", object.GetName());
    list.SetProperty(u"Desc", object.GetDescription());
}

void AddObjectProperties(CPropertyList& list, const CQelObject& object)
{
    AddObjectHeadProperties(list, object);
    list.SetProperty(u"Del", object.IsDeleted());
}

void ReadObjectHeadProperties(const CPropertyList& list, CQelObject& object)
{
    // Starts from the current id; the setter runs only when the key was found.
    int32_t nId = object.GetId();
    if (list.GetProperty(u"Id", nId))
        object.SetId(nId);
    // One buffer serves both texts; since each setter depends on its own key being found, a name
    // read earlier cannot end up as the description.
    CString strText;
    if (list.GetProperty(u"Name", strText))
        object.SetName(strText);
    if (list.GetProperty(u"Desc", strText))
        object.SetDescription(strText);
}

void ReadObjectProperties(const CPropertyList& list, CQelObject& object)
{
    ReadObjectHeadProperties(list, object);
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
