// Small views the model's tests share: a span of seconds, a list of ids, a category's bytes.
#pragma once

#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/clist.h"
#include "platform/oledatetime.h"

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

inline std::vector<BYTE> BytesOf(const CContactCategory& category)
{
    const BYTE* p = category.GetData();
    return p ? std::vector<BYTE>(p, p + category.GetSize()) : std::vector<BYTE>();
}

}  // namespace modeltest
