// Small views the model's tests share: a span of seconds, a list of ids, contact lists as pairs, a
// category's bytes, the keys of a property-list text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "model/lists/activelist.h"
#include "platform/clist.h"
#include "platform/oledatetime.h"
#include "tevcmn/propertylist.h"

namespace modeltest {

inline COleDateTimeSpan Seconds(LONG nSeconds)
{
    return COleDateTimeSpan(0, 0, 0, nSeconds);
}

inline std::vector<LONG> IdsOf(const CList<LONG, LONG>& list)
{
    std::vector<LONG> vec;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        vec.push_back(list.GetNext(pos));
    return vec;
}

// Configured or effective contact lists as (Id, Active) pairs.
using ActiveListPairs = std::vector<std::pair<LONG, bool>>;
inline ActiveListPairs PairsOf(const std::vector<ActiveList>& vecLists)
{
    ActiveListPairs vec;
    for (const ActiveList& entry : vecLists) vec.emplace_back(entry.Id, entry.Active);
    return vec;
}

inline std::vector<BYTE> BytesOf(const CContactCategory& category)
{
    const BYTE* p = category.GetData();
    return p ? std::vector<BYTE>(p, p + category.GetSize()) : std::vector<BYTE>();
}

// In the text's order.
inline std::vector<std::string> PropertyKeys(const CString& strList)
{
    CStringArray arrNames, arrValues;
    CPropertyList(strList, false).GetNamesAndValues(arrNames, arrValues);
    std::vector<std::string> vecKeys;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        vecKeys.push_back(arrNames[i].ToUtf8());
    return vecKeys;
}

}  // namespace modeltest
