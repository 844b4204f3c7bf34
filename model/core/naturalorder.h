// Natural order of names shown to people ("Group 2" before "Group 10", "Agent 007" equal to "Agent 7"):
// runs of digits compare by their value, letters optionally without regard to case. Blanks and leading
// zeros before a character are skipped; when both texts end, the one that skipped more zeros last sorts
// after. Used by the list and tree controls, the object pickers and the workspace menu.
#pragma once

#include <memory>
#include <string_view>

#include "platform/cstring.h"

class CQelObject;

// Negative when a sorts before b, positive when after, 0 when equal in this order.
int CompareNatural(const CString& strA, const CString& strB, bool bIgnoreCase);
// The digit runs at the start of the two texts: the longer run is the greater number; of two runs of
// one length the first differing digit decides.
int CompareDigitRuns(std::u16string_view a, std::u16string_view b);
// CompareNatural of the objects' names, ignoring case; an empty pointer sorts first.
int CompareObjectNames(const std::shared_ptr<const CQelObject>& pA, const std::shared_ptr<const CQelObject>& pB);
