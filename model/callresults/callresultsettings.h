// CCallResultSettings: a task's call-result list. A task keeps only its own changes and additions
// (sub-results); they are merged over the global default list whenever the results in force are needed.
// Three global lists, each replaced whole and never changed once published:
//   - the absolute default list: the 32 built-in results;
//   - the default list: the built-in results as the stored standard template changes them;
//   - the default-changes list: only the entries in which the default list differs from the built-in one.
// Interviewer clients know the built-in results, so a list reaches them as three compact texts built
// against the default-changes list: "0@Done;9@|1@Call later;12@Duplicate" (texts), "3:0;" (hidden),
// "7:0;" (drop the call). Texts may not contain '@', '|' or ';'.
#pragma once

#include <memory>
#include <mutex>

#include "model/core/stdarray.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CPropertyList;

// Codes that only the system sets (quota, disconnections, dialler and telephony outcomes): false.
bool IsAgentSelectableResult(LONG nResult);

class CCallResultSettings : public CXmlSerializable {
public:
    class Result : public CXmlSerializable {
    public:
        Result() = default;
        Result(LONG nResult, LONG nSubResult, const CString& strDescription, bool bShowOnCati, bool bDropCall)
            : m_nResult(nResult), m_nSubResult(nSubResult), m_strDescription(strDescription), m_bShowOnCati(bShowOnCati),
              m_bDropCall(bDropCall)
        {
        }
        Result(const Result& other) = default;
        Result& operator=(const Result& other) = default;
        ~Result() override = default;

        virtual bool IsEqual(const Result& other) const;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"CallResultSetting"; }
        bool IsEqual(const CXmlSerializable* pOther) const override;
        virtual void WriteAllowDropCall(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
        virtual bool CompareAllowDropCall(const CXmlAttributeSerializationEntry* pEntry,
                                          const CXmlAttributeSerializationEntry* pOtherEntry,
                                          const CXmlSerializable* pOther) const;
        virtual void WriteAllowShowOnCati(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
        virtual bool CompareAllowShowOnCati(const CXmlAttributeSerializationEntry* pEntry,
                                            const CXmlAttributeSerializationEntry* pOtherEntry,
                                            const CXmlSerializable* pOther) const;

        // Whether an editor may change ShowOnCati ("Success" always stays selectable) and DropCall.
        static bool AllowShowOnCati(LONG nResult);
        static bool AllowDropCall(LONG nResult);

        // Flags from the other; its text only when it has one.
        void MergeFrom(const Result& other);
        bool HasSameKey(const Result& other) const { return m_nResult == other.m_nResult && m_nSubResult == other.m_nSubResult; }
        bool operator<(const Result& other) const
        {
            return m_nResult != other.m_nResult ? m_nResult < other.m_nResult : m_nSubResult < other.m_nSubResult;
        }

        LONG m_nResult = 0;
        LONG m_nSubResult = 0;  // 0: the main result of the code
        CString m_strDescription;  // empty: the text of the list underneath
        bool m_bShowOnCati = true;
        bool m_bDropCall = false;
    };
    using ResultArray = CStdArray<Result>;

    CCallResultSettings() = default;
    CCallResultSettings(const CCallResultSettings& other);
    CCallResultSettings& operator=(const CCallResultSettings& other);
    ~CCallResultSettings() override = default;

    virtual bool IsEqual(const CCallResultSettings& other) const;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CallResultSettings"; }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual void GetResultsForXml(const XmlChildArgs& args) const;
    virtual void AddResultFromXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    void Clear();
    void SetResults(const ResultArray& arrResults);
    const ResultArray& GetResults() const { return m_arrResults; }
    void AddOrReplaceResult(const Result& result);
    // Own results only.
    bool FindResult(LONG nResult, LONG nSubResult, Result& result) const;
    // With defaults: the default list merged with the own results (out untouched without a default
    // list); without: the own results.
    void GetResultsInForce(ResultArray& arrOut, bool bWithDefaults) const;
    CString GetResultText(LONG nResult, LONG nSubResult) const;

    // The three compact texts; built on first use after a change.
    void GetResultCodesTexts(CString& strCodes, CString& strHide, CString& strDrop) const;
    CString GetResultCodes() const;
    CString GetHideResultCodes() const;
    CString GetDropCallResultCodes() const;
    void SetResultCodesTexts(const CString& strCodes, const CString& strHide, const CString& strDrop);

    void ToPropertyList(CPropertyList& list, LPCTSTR pszPrefix) const;
    void FromPropertyList(const CPropertyList& list, LPCTSTR pszPrefix);
    CString ToPropertyListString() const;
    void FromPropertyListString(const CString& strText);

    static void CopyResults(const ResultArray& arrSource, ResultArray& arrTarget);
    static void MergeResults(const ResultArray& arrTemplate, const ResultArray& arrOwn, ResultArray& arrOut);
    static void SortResults(ResultArray& arrResults);

private:
    struct CTexts {
        CString m_strCodes;
        CString m_strHide;
        CString m_strDrop;
        bool m_bValid = false;
    };
    CTexts CopyTexts() const;
    void InvalidateTexts();

    ResultArray m_arrResults;
    // Shared lists are read by many threads; the first reader of a text form fills the cache.
    mutable std::mutex m_csTexts;
    mutable CTexts m_texts;
};

// The 32 built-in results in their order, with their texts and flags (the absolute default list), for
// code that completes a stored standard template before it is installed.
void GetBuiltInCallResults(CCallResultSettings::ResultArray& arrOut);
// Result 0 to 28 with sub-result 0, and result 9 with sub-result 1, 2 or 3.
bool IsBuiltInCallResult(LONG nResult, LONG nSubResult);

// The default list; empty pointer when none.
std::shared_ptr<const CCallResultSettings> GetCallResultTemplate();
std::shared_ptr<const CCallResultSettings> GetAbsoluteDefaultCallResultSettings();
std::shared_ptr<const CCallResultSettings> GetDefaultChangesCallResultSettings();
// Rebuilds and publishes the three global lists from the stored standard template's list.
void InitCallResultDefaults(std::shared_ptr<const CCallResultSettings> pStored);
