// PDLL: a shared library that code loads by name only while it needs it, so that a library or function
// the system lacks makes that code fail instead of the program's start. Load and Free are counted; the
// Free that ends the count unloads the library and forgets its name. Subclasses resolve their functions
// once the library is loaded and note a missing one.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class PDLL {
public:
    PDLL() = default;
    PDLL(const PDLL&) = delete;
    PDLL& operator=(const PDLL&) = delete;

    // Counted: only the first Load loads (true when it did); only the Free that ends the count unloads
    // (true then). A Free with nothing counted is false and changes nothing.
    virtual bool Load();
    virtual bool Free();
    // Releases the library whatever the count.
    virtual ~PDLL();

    // Refused (false) while the library is loaded; null clears the name.
    bool SetLibraryName(LPCTSTR pszName);
    // Takes the name when one is given, then loads the stored name (not counted).
    void LoadLibraryByName(LPCTSTR pszName);
    bool IsLoaded() const { return m_hLibrary != nullptr; }
    bool AllFunctionsFound() const { return !m_bFunctionMissing; }

protected:
    // The function's address; null, with the missing flag set, when the library is not loaded or lacks it.
    void* ResolveFunction(const char* pszName);

private:
    void* m_hLibrary = nullptr;
    CString m_strLibraryName;  // empty: none
    LONG m_nLoadCount = 0;
    bool m_bFunctionMissing = false;
};
