// CProfileFile: one file that stands in for one registry hive of the profile (the machine's or the
// user's). It holds keys by their full path ("Software\Vantrel\QEL\Settings"), and in each key typed
// values by name; key paths and value names are matched without regard to case, as in the registry.
// The text form is in docs/formats.md ("Profile files").
//
// A file that cannot be read or is not valid is reported with its path (and line) and is never
// written over: the store then refuses every write. Writes rewrite the whole file through a temporary
// file that is renamed over it, under a lock on the folder, after reading the file again, so a value
// another process stored since is kept.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

struct CProfileValue {
    DWORD m_dwType = REG_NONE;
    std::vector<BYTE> m_data;  // as the registry keeps it: texts UTF-16LE with their null character

    static CProfileValue FromDword(DWORD dwValue);
    static CProfileValue FromText(const CString& strText, DWORD dwType = REG_SZ);
    friend bool operator==(const CProfileValue&, const CProfileValue&) = default;
};

// The content of one file, keys and values in the order they were first stored.
class CProfileHive {
public:
    struct CKey {
        CString m_strPath;
        std::vector<std::pair<CString, CProfileValue>> m_values;
    };

    const CProfileValue* Find(const CString& strKey, const CString& strName) const;
    void Set(const CString& strKey, const CString& strName, const CProfileValue& value);
    bool Remove(const CString& strKey, const CString& strName);
    const std::vector<CKey>& GetKeys() const { return m_keys; }
    bool IsEmpty() const { return m_keys.empty(); }

private:
    friend bool ParseProfileText(std::string_view, CProfileHive&, int&, CString&);
    CKey* FindKey(const CString& strKey);
    const CKey* FindKey(const CString& strKey) const;

    std::vector<CKey> m_keys;
};

// Reads a file's text; false with the line (1-based) and what is wrong there. The hive is left empty then.
bool ParseProfileText(std::string_view text, CProfileHive& hive, int& nErrorLine, CString& strWhat);
// The text of a hive; ParseProfileText reads it back to the same content.
std::string FormatProfileText(const CProfileHive& hive);

class CProfileFile {
public:
    explicit CProfileFile(const CString& strPath) : m_strPath(strPath) {}
    CProfileFile(const CProfileFile&) = delete;
    CProfileFile& operator=(const CProfileFile&) = delete;

    const CString& GetPath() const { return m_strPath; }

    // Reads the file; a missing file is an empty profile. False, with a text naming the file (and the
    // line when it is not valid), when it cannot be read or is not valid.
    bool Load(CString& strError);
    // The file's state at the last Load or write: false after a failed Load.
    bool IsUsable() const;

    bool QueryValue(const CString& strKey, const CString& strName, CProfileValue& value) const;
    // False, with the reason in pstrError when given, when the file is not usable, the key path holds a
    // control character, or the file cannot be read again or written.
    bool SetValue(const CString& strKey, const CString& strName, const CProfileValue& value,
                  CString* pstrError = nullptr);
    bool DeleteValue(const CString& strKey, const CString& strName, CString* pstrError = nullptr);

private:
    template <class Change>
    bool Write(Change change, CString* pstrError);
    bool ReadFile(CProfileHive& hive, CString& strError) const;

    const CString m_strPath;
    mutable std::mutex m_mutex;  // m_hive and m_bUsable
    CProfileHive m_hive;
    bool m_bUsable = false;
};
