// CPropertyList: named values in insertion order with a one-line text form (docs/formats.md).
//
// The text never holds a blank, CR, LF or any other control or non-ASCII character, so it travels as one
// argument of a line protocol as it stands, and a list text nests inside another list's value. Values
// are kept as their texts; the typed setters write and the typed getters read the forms in the format
// document. A getter leaves its out value untouched and returns false when the name is absent or the
// value does not convert to the asked type.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CPropertyList {
public:
    CPropertyList() = default;
    // bFlag is accepted for the callers that pass it; the text form has no variants.
    explicit CPropertyList(LPCTSTR pszText, bool bFlag = false) { SetString(pszText, bFlag); }

    // Replaces the content. A malformed text leaves the list empty and returns false.
    bool SetString(LPCTSTR pszText, bool bFlag = false);
    CString GetString() const;

    int GetCount() const { return static_cast<int>(m_arrEntries.size()); }
    bool HasProperty(LPCTSTR pszName) const { return Find(pszName) != nullptr; }
    void RemoveAll();
    // True when a name or value holds U+0000: the list's text carries it, but most texts made from a
    // value end there, so readers that pass values on refuse such lists.
    bool ContainsNul() const;
    // Two parallel arrays in list order; the values as their texts.
    void GetNamesAndValues(CStringArray& arrNames, CStringArray& arrValues) const;

    // Setting a present name replaces its value in place; a new name goes to the end.
    void SetProperty(LPCTSTR pszName, LPCTSTR pszValue);
    // The whole value, U+0000 included.
    void SetProperty(LPCTSTR pszName, const CString& strValue);
    void SetProperty(LPCTSTR pszName, int32_t nValue);
    void SetProperty(LPCTSTR pszName, int64_t nValue);
    void SetProperty(LPCTSTR pszName, uint32_t nValue);
    void SetProperty(LPCTSTR pszName, uint64_t nValue);
    void SetProperty(LPCTSTR pszName, bool bValue);
    void SetProperty(LPCTSTR pszName, double dValue);
    // bFlag as for the constructor. The default keeps a two-argument call from reaching the double form
    // through COleDateTime's conversion to DATE.
    void SetProperty(LPCTSTR pszName, const COleDateTime& odtValue, bool bFlag = false);

    bool GetProperty(LPCTSTR pszName, CString& strValue) const;
    bool GetProperty(LPCTSTR pszName, int16_t& nValue) const;
    bool GetProperty(LPCTSTR pszName, int32_t& nValue) const;
    bool GetProperty(LPCTSTR pszName, int64_t& nValue) const;
    bool GetProperty(LPCTSTR pszName, uint32_t& nValue) const;
    bool GetProperty(LPCTSTR pszName, uint64_t& nValue) const;
    bool GetProperty(LPCTSTR pszName, bool& bValue) const;
    bool GetProperty(LPCTSTR pszName, double& dValue) const;
    bool GetProperty(LPCTSTR pszName, COleDateTime& odtValue, bool bFlag = false) const;

    // The value, or the default when the name is absent or does not convert.
    LONG GetPropertyLong(LPCTSTR pszName, LONG nDefault = 0) const;
    SHORT GetPropertyShort(LPCTSTR pszName, SHORT nDefault = 0) const;
    bool GetPropertyBool(LPCTSTR pszName, bool bDefault = false) const;
    double GetPropertyDouble(LPCTSTR pszName, double dDefault = 0) const;
    CString GetPropertyString(LPCTSTR pszName, LPCTSTR pszDefault = u"") const;
    // Default: a null date-time.
    COleDateTime GetPropertyDateTime(LPCTSTR pszName) const;
    COleDateTime GetPropertyDateTime(LPCTSTR pszName, const COleDateTime& odtDefault) const;

    // The value forms, shared with code that writes single values the same way.
    static CString DateTimeToText(const COleDateTime& odt);
    static bool TextToDateTime(const CString& str, COleDateTime& odt);

private:
    const CString* Find(LPCTSTR pszName) const;
    void Set(LPCTSTR pszName, CString&& strValue);

    std::vector<std::pair<CString, CString>> m_arrEntries;
    std::unordered_map<CString, size_t> m_mapIndex;  // name -> position in m_arrEntries
};
