// A category of one byte, as the list tests store them in their rows (X'01' is category 1).
#pragma once

#include "model/contacts/contactcategory.h"

inline CContactCategory OneByteCategory(int n)
{
    CContactCategory category;
    const BYTE b = static_cast<BYTE>(n);
    category.SetBytes(&b, 1);
    return category;
}
