// POSITION: the opaque iterator of the list and map classes (a node address; null ends a walk).
#pragma once

#include <cstdint>

struct CPositionTag;
typedef CPositionTag* POSITION;

// A map's start position before its first bucket has been searched.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))
