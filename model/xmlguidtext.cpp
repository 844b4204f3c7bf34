#include "model/xmlvaluetext.h"
#include "platform/debug.h"

namespace xmlvalue {

CString GuidToText(const void*) { ASSERT(!"GUID attributes need the common library"); return CString(); }
void TextToGuid(LPCTSTR, void*) { ASSERT(!"GUID attributes need the common library"); }
bool EqualGuids(const void*, const void*) { ASSERT(!"GUID attributes need the common library"); return false; }

}  // namespace xmlvalue
