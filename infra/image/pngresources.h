// The program's PNG resources (in place of a resource section): pictures by their integer id.
#pragma once

#include <cstddef>

#include "platform/types.h"

// False when there is no PNG resource with the id.
bool FindPngResource(UINT nId, const BYTE*& pData, size_t& nSize);
