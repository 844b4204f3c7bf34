// All MFC-shaped collections; include the single header you need where you can.
#pragma once

#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cmap.h"
