/*
 * Keeps lists of call results with their texts, show and drop flags, and turns them into XML
 * entries, property lists and three compact texts. InitCallResultDefaults builds three
 * process-wide lists from the built-in table and the stored results. GetResultText and the XML
 * writer fill gaps in a list from the template, while the compact texts merge it with the changes
 * list. Those texts are cached under m_csTexts; SetResults, AddOrReplaceResult, Clear and
 * SetResultCodesTexts reset or replace the cache. The global lists are replaced whole through
 * atomic shared pointers, so a reader keeps the list it loaded.
 */
#include "model/callresults/callresultsettings.h"

#include "infra/xml/xmlnode.h"
#include "model/registry/atomicsharedptr.h"
#include "platform/textcase.h"
#include <string_view>
#include <unordered_map>
#include "tevcmn/propertylist.h"

namespace {

using Result = CCallResultSettings::Result;
using ResultArray = CCallResultSettings::ResultArray;

// The built-in results in their order (string-table texts; ids 17 to 21 are numbered user results).
struct CBuiltIn {
    LONG nResult;
    LONG nSubResult;
    const char16_t* pszText;
};
// Ordered by result and then sub-result. InitCallResultDefaults compares by position with a sorted
// list, so a new row must keep this order and must also be covered by IsBuiltInCallResult.
const CBuiltIn s_arrBuiltIn[] = {
    {0, 0, u"Success"},
    {1, 0, u"No tone"},
    {2, 0, u"Busy"},
    {3, 0, u"No answer"},
    {4, 0, u"Hang up"},
    {5, 0, u"Answering machine"},
    {6, 0, u"Person absent"},
    {7, 0, u"Refused"},
    {8, 0, u"Wrong address"},
    {9, 0, u"Appointment"},
    {9, 1, u"Call back now"},
    {9, 2, u"Cati to web"},
    {9, 3, u"Cati to web (with mail)"},
    {10, 0, u"Quota reached"},
    {11, 0, u"Fax or modem"},
    {12, 0, u"Duplicate"},
    {13, 0, u"Not in target"},
    {14, 0, u"Cannot communicate"},
    {15, 0, u"Client disconnection"},
    {16, 0, u"Undefined telco result"},
    {17, 0, nullptr},
    {18, 0, nullptr},
    {19, 0, nullptr},
    {20, 0, nullptr},
    {21, 0, nullptr},
    {22, 0, u"Abandoned by dialler"},
    {23, 0, u"Nuisance call"},
    {24, 0, u"Refused by agent"},
    {25, 0, u"Agent Phone Unavailable"},
    {26, 0, u"Phone Network Out Of Order"},
    {27, 0, u"Phone Number Changed"},
    {28, 0, u"Call Rejected"},
};

// Codes whose text no list can change.
struct CFixedText {
    LONG nResult;
    const char16_t* pszText;
};
// Matched on the result alone, so a sub-result has no influence on these texts. Of these codes
// only 0 is also in the built-in table.
const CFixedText s_arrFixedTexts[] = {
    {-1, u"Not called"},         {0, u"Success"},        {29, u"Max total calls"},
    {999, u"Not yet started"},   {1000, u"Interview Started"}, {1001, u"Abandoned"},
    {1002, u"Quota reached"},    {1003, u"Offline"},     {1004, u"Finished without saving"},
    {1005, u"Screen-out"},
};

// Codes that an agent may not choose: 10, 14, 15, 16 and 22 to 28. The selection, show and drop
// rules all build on this one test.
bool IsSystemOnlyResult(LONG nResult)
{
    return nResult == 10 || nResult == 14 || nResult == 15 || nResult == 16 || (nResult >= 22 && nResult <= 28);
}

// Holds the plain built-in results. The static is built on first use, which the language makes
// thread-safe, and starts with a default-constructed list, so load gives a non-null pointer before
// InitCallResultDefaults has run.
atomic_shared_ptr<CCallResultSettings>& AbsoluteDefaultList()
{
    static atomic_shared_ptr<CCallResultSettings> s_p = [] {
        atomic_shared_ptr<CCallResultSettings> p;
        p.store(std::make_shared<CCallResultSettings>());
        return p;
    }();
    return s_p;
}

// Holds the built-in results with the stored changes merged in; GetCallResultTemplate hands it
// out.
atomic_shared_ptr<CCallResultSettings>& DefaultList()
{
    static atomic_shared_ptr<CCallResultSettings> s_p = [] {
        atomic_shared_ptr<CCallResultSettings> p;
        p.store(std::make_shared<CCallResultSettings>());
        return p;
    }();
    return s_p;
}

// Holds just the results in which the template differs from the built-in ones; GetResultCodesTexts
// merges a list with it.
atomic_shared_ptr<CCallResultSettings>& DefaultChangesList()
{
    static atomic_shared_ptr<CCallResultSettings> s_p = [] {
        atomic_shared_ptr<CCallResultSettings> p;
        p.store(std::make_shared<CCallResultSettings>());
        return p;
    }();
    return s_p;
}

// "%d@%[^|;]": a number, then '@' and a non-empty text. What cannot be read keeps its value; false when
// not even the number could be read.
bool ScanCodeAndText(const CString& strToken, LONG& nCode, CString& strText)
{
    const char16_t* p = strToken.GetString();
    while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f')
        ++p;
    bool bNegative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    // Needs at least one digit after the optional sign; on failure neither output has been
    // touched.
    if (*p < u'0' || *p > u'9')
        return false;
    int64_t nValue = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        // Further digits are read but no longer added once the value reaches 2^32, so a long run
        // of digits cannot overflow the 64-bit number.
        if (nValue < 0x100000000LL)
            nValue = nValue * 10 + (*p - u'0');
    }
    nCode = static_cast<LONG>(bNegative ? -nValue : nValue);
    // The text runs to the end of the token, so the caller must have split at '|' and ';' already.
    // "9@Busy" gives 9 and "Busy"; "9@" and "9x" give 9 and leave strText as it was.
    if (*p == u'@' && p[1] != 0)
        strText = CString(p + 1);
    return true;
}

// A whole integer with an optional sign and white space around it.
bool ReadInteger(std::u16string_view sv, LONG& nValue)
{
    while (!sv.empty() && IsSpace16(sv.front()))
        sv.remove_prefix(1);
    while (!sv.empty() && IsSpace16(sv.back()))
        sv.remove_suffix(1);
    size_t i = 0;
    const bool bNegative = !sv.empty() && sv[0] == u'-';
    if (!sv.empty() && (sv[0] == u'-' || sv[0] == u'+'))
        ++i;
    if (i >= sv.size() || sv[i] < u'0' || sv[i] > u'9')
        return false;
    int64_t nRead = 0;
    for (; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) {
        if (nRead < 0x100000000LL)
            nRead = nRead * 10 + (sv[i] - u'0');
    }
    // Unlike ScanCodeAndText, trailing characters make the whole text invalid: " -1 " gives -1,
    // "12a" is refused and nValue keeps its value.
    if (i != sv.size())
        return false;
    nValue = static_cast<LONG>(bNegative ? -nRead : nRead);
    return true;
}

// Calls fn with each non-empty piece of sv between separators.
template <class Fn>
void ForEachPiece(std::u16string_view sv, char16_t chSeparator, Fn fn)
{
    for (size_t nStart = 0; nStart < sv.size();) {
        size_t nEnd = sv.find(chSeparator, nStart);
        if (nEnd == std::u16string_view::npos)
            nEnd = sv.size();
        // A false result from fn ends the walk. Empty pieces are skipped without calling fn, so
        // "9:1;;5:0;" gives two pieces.
        if (nEnd > nStart && !fn(sv.substr(nStart, nEnd - nStart)))
            return;
        nStart = nEnd + 1;
    }
}

// A "code:sub;" list: items without exactly two integers are ignored.
template <class Apply>
void ForEachCodePair(const CString& strText, Apply apply)
{
    ForEachPiece(strText.view(), u';', [&](std::u16string_view svItem) {
        LONG arrValues[2] = {0, 0};
        int nCount = 0;
        bool bValid = true;
        ForEachPiece(svItem, u':', [&](std::u16string_view svPart) {
            LONG nValue = 0;
            bValid = ReadInteger(svPart, nValue);
            // A third number is counted but not stored, which keeps the index inside the array and
            // lets the count test below refuse the item.
            if (bValid && nCount < 2)
                arrValues[nCount] = nValue;
            ++nCount;
            return bValid;
        });
        // From "9:1;5;7:0:2;x:1" only (9, 1) is applied: the others have one number, three numbers
        // and an unreadable one.
        if (bValid && nCount == 2)
            apply(arrValues[0], arrValues[1]);
        // Goes on with the next item even when this one was refused.
        return true;
    });
}

Result* FindIn(ResultArray& arrResults, LONG nResult, LONG nSubResult)
{
    // The first match wins. The pointer leads into the array and is valid only until the array
    // grows or is reordered.
    for (Result& result : arrResults) {
        if (result.m_nResult == nResult && result.m_nSubResult == nSubResult)
            return &result;
    }
    return nullptr;
}

// Where the first result of each key sits, kept up to date as results are appended: lists read from
// clients can be long, and a search per entry would make reading them quadratic.
class CFirstResultIndex {
public:
    // The index stores positions, so from here on results must be appended through Add, and the
    // array may be sorted only after the last lookup.
    explicit CFirstResultIndex(const ResultArray& arrResults)
    {
        m_map.reserve(static_cast<size_t>(arrResults.GetSize()));
        for (INT_PTR i = 0; i < arrResults.GetSize(); ++i)
            Note(arrResults[i], i);
    }
    const Result* Find(const ResultArray& arrResults, LONG nResult, LONG nSubResult) const
    {
        auto it = m_map.find(Key(nResult, nSubResult));
        return it == m_map.end() ? nullptr : &arrResults[it->second];
    }
    Result* Find(ResultArray& arrResults, LONG nResult, LONG nSubResult) const
    {
        auto it = m_map.find(Key(nResult, nSubResult));
        return it == m_map.end() ? nullptr : &arrResults[it->second];
    }
    void Add(ResultArray& arrResults, const Result& result) { Note(result, arrResults.Add(result)); }

private:
    static uint64_t Key(LONG nResult, LONG nSubResult)
    {
        // The result fills the upper 32 bits and the sub-result the lower ones: (9, 1) becomes
        // 0x900000001. The casts to unsigned keep a negative sub-result from spilling its sign
        // bits into the upper half.
        return (static_cast<uint64_t>(static_cast<uint32_t>(nResult)) << 32) | static_cast<uint32_t>(nSubResult);
    }
    // emplace leaves an existing key alone, so for duplicates the position of the first result
    // stays.
    void Note(const Result& result, INT_PTR nIndex) { m_map.emplace(Key(result.m_nResult, result.m_nSubResult), nIndex); }

    std::unordered_map<uint64_t, INT_PTR> m_map;
};

// Fills what is still empty from one list; true when nothing more is needed.
bool CollectTexts(const ResultArray& arrResults, LONG nResult, LONG nSubResult, CString& strMain, CString& strSub)
{
    // A main text is always needed, a sub text only when a sub-result was asked for. Both strings
    // may already be filled from an earlier list, and filled ones are not overwritten.
    auto bDone = [&] { return !strMain.IsEmpty() && (nSubResult == 0 || !strSub.IsEmpty()); };
    for (const Result& result : arrResults) {
        if (bDone())
            break;
        if (result.m_nResult != nResult)
            continue;
        if (result.m_nSubResult == 0 && strMain.IsEmpty())
            strMain = result.m_strDescription;
        else if (nSubResult != 0 && result.m_nSubResult == nSubResult && strSub.IsEmpty())
            strSub = result.m_strDescription;
    }
    return bDone();
}

}  // namespace

bool IsAgentSelectableResult(LONG nResult)
{
    // Success (0) passes here, although AllowShowOnCati refuses it.
    return !IsSystemOnlyResult(nResult);
}

void GetBuiltInCallResults(ResultArray& arrOut)
{
    arrOut.RemoveAll();
    for (const CBuiltIn& builtIn : s_arrBuiltIn) {
        CString strText;
        // Rows without a text are numbered from 1: result 17 becomes "User-defined 1" and 21
        // becomes "User-defined 5".
        if (builtIn.pszText)
            strText = builtIn.pszText;
        else
            strText.Format(u"User-defined %d", builtIn.nResult - 16);
        // The show flag starts true for codes an agent may select and false for the others; no
        // built-in result drops the call.
        arrOut.Add(Result(builtIn.nResult, builtIn.nSubResult, strText, IsAgentSelectableResult(builtIn.nResult), false));
    }
}

bool IsBuiltInCallResult(LONG nResult, LONG nSubResult)
{
    // Must agree with s_arrBuiltIn: main results 0 to 28 and, for 9 alone, the sub-results 1 to 3.
    if (nSubResult == 0)
        return nResult >= 0 && nResult <= 28;
    return nResult == 9 && nSubResult >= 1 && nSubResult <= 3;
}

// ---- Result ----------------------------------------------------------------------------------------------

bool CCallResultSettings::Result::IsEqual(const Result& other) const
{
    return m_nResult == other.m_nResult && m_nSubResult == other.m_nSubResult &&
           m_strDescription == other.m_strDescription && m_bShowOnCati == other.m_bShowOnCati &&
           m_bDropCall == other.m_bDropCall;
}

bool CCallResultSettings::Result::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const Result*>(pOther);
    return p && IsEqual(*p);
}

void CCallResultSettings::Result::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // Both numbers are keys, because several results share a main code, such as 9/0 and 9/1.
    DeclareXmlLong(pAttributes, u"Result", m_nResult, XML_KEY);
    DeclareXmlLong(pAttributes, u"SubResult", m_nSubResult, XML_KEY);
    DeclareXmlString(pAttributes, u"Description", m_strDescription);
    DeclareXmlBool(pAttributes, u"ShowOnCati", m_bShowOnCati);
    DeclareXmlBool(pAttributes, u"DropCall", m_bDropCall);
    // The two Allow attributes are computed from the result code, so they have a writer and a
    // comparer but no reader, and loading cannot set them.
    DeclareXmlCustomAttribute(pAttributes, u"AllowShowOnCati", static_cast<XmlAttributeWriter>(&Result::WriteAllowShowOnCati),
                              nullptr, static_cast<XmlAttributeComparer>(&Result::CompareAllowShowOnCati));
    DeclareXmlCustomAttribute(pAttributes, u"AllowDropCall", static_cast<XmlAttributeWriter>(&Result::WriteAllowDropCall),
                              nullptr, static_cast<XmlAttributeComparer>(&Result::CompareAllowDropCall));
}

void CCallResultSettings::Result::WriteAllowDropCall(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The writer produces the whole attribute including its name; the trailing space separates it
    // from whatever follows.
    strOut.AppendFormat(u"AllowDropCall=\"%s\" ", AllowDropCall(m_nResult) ? u"true" : u"false");
}

bool CCallResultSettings::Result::CompareAllowDropCall(const CXmlAttributeSerializationEntry*,
                                                       const CXmlAttributeSerializationEntry*,
                                                       const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const Result*>(pOther);
    // Compares the computed permissions, not the codes, so two different results can match in this
    // attribute.
    return p && AllowDropCall(m_nResult) == AllowDropCall(p->m_nResult);
}

void CCallResultSettings::Result::WriteAllowShowOnCati(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"AllowShowOnCati=\"%s\" ", AllowShowOnCati(m_nResult) ? u"true" : u"false");
}

bool CCallResultSettings::Result::CompareAllowShowOnCati(const CXmlAttributeSerializationEntry*,
                                                         const CXmlAttributeSerializationEntry*,
                                                         const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const Result*>(pOther);
    return p && AllowShowOnCati(m_nResult) == AllowShowOnCati(p->m_nResult);
}

bool CCallResultSettings::Result::AllowShowOnCati(LONG nResult)
{
    // Success is excluded on top of the system-only codes: 0 and 10 give false, 5 gives true.
    return nResult != 0 && !IsSystemOnlyResult(nResult);
}

bool CCallResultSettings::Result::AllowDropCall(LONG nResult)
{
    // Result 10 is the one system-only code for which dropping the call may be set.
    return !IsSystemOnlyResult(nResult) || nResult == 10;
}

void CCallResultSettings::Result::MergeFrom(const Result& other)
{
    // The flags are always taken over, but an empty description means "not changed" and keeps the
    // present text. The changes list relies on this, as it blanks texts that equal the built-in
    // ones.
    m_bShowOnCati = other.m_bShowOnCati;
    m_bDropCall = other.m_bDropCall;
    if (!other.m_strDescription.IsEmpty())
        m_strDescription = other.m_strDescription;
}

// ---- CCallResultSettings ----------------------------------------------------------------------------------

CCallResultSettings::CCallResultSettings(const CCallResultSettings& other)
    : CXmlSerializable(other), m_arrResults(other.m_arrResults), m_texts(other.CopyTexts())
{
}

CCallResultSettings& CCallResultSettings::operator=(const CCallResultSettings& other)
{
    if (this == &other)
        return *this;
    CXmlSerializable::operator=(other);
    // Copied under the other object's lock before this object's lock is taken. The two mutexes are
    // never held together, so assignments in opposite directions cannot block each other.
    CTexts texts = other.CopyTexts();
    m_arrResults = other.m_arrResults;
    std::lock_guard<std::mutex> lock(m_csTexts);
    m_texts = texts;
    return *this;
}

CCallResultSettings::CTexts CCallResultSettings::CopyTexts() const
{
    std::lock_guard<std::mutex> lock(m_csTexts);
    return m_texts;
}

void CCallResultSettings::InvalidateTexts()
{
    std::lock_guard<std::mutex> lock(m_csTexts);
    m_texts.m_bValid = false;
}

bool CCallResultSettings::IsEqual(const CCallResultSettings& other) const
{
    if (this == &other)
        return true;
    // Each cache is copied under its own lock, one after the other, so the comparison itself runs
    // without a lock.
    CTexts mine = CopyTexts();
    CTexts theirs = other.CopyTexts();
    if (mine.m_strCodes != theirs.m_strCodes || mine.m_strHide != theirs.m_strHide ||
        mine.m_strDrop != theirs.m_strDrop || mine.m_bValid != theirs.m_bValid)
        return false;
    if (m_arrResults.GetSize() != other.m_arrResults.GetSize())
        return false;
    // Results are paired by their key, so two lists holding the same results in a different order
    // still match.
    const CFirstResultIndex index(m_arrResults);
    for (const Result& theirResult : other.m_arrResults) {
        const Result* pMine = index.Find(m_arrResults, theirResult.m_nResult, theirResult.m_nSubResult);
        if (!pMine || !pMine->IsEqual(theirResult))
            return false;
    }
    return true;
}

bool CCallResultSettings::IsEqual(const CXmlSerializable* pOther) const
{
    auto p = dynamic_cast<const CCallResultSettings*>(pOther);
    return p && IsEqual(*p);
}

void CCallResultSettings::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"CallResultSetting", static_cast<XmlChildWriter>(&CCallResultSettings::GetResultsForXml),
                    static_cast<XmlChildReader>(&CCallResultSettings::AddResultFromXml),
                    static_cast<XmlChildWriter>(&CCallResultSettings::GetResultsForXml), XML_CHILD_SHARED);
}

void CCallResultSettings::GetResultsForXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    ResultArray arrInForce;
    // Writes the list merged with the template, so the XML also carries results this list does not
    // define itself.
    GetResultsInForce(arrInForce, true);
    for (const Result& result : arrInForce)
        args.pSharedList->push_back(std::make_shared<Result>(result));
}

void CCallResultSettings::AddResultFromXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    Result result;
    result.LoadFromXml(pNode, nContext);
    // An entry with no description that is shown and does not drop the call is left out. Accepted
    // entries are appended, without a search for an existing result of the same key.
    if (!result.m_strDescription.IsEmpty() || !result.m_bShowOnCati || result.m_bDropCall)
        m_arrResults.Add(result);
}

void CCallResultSettings::Clear()
{
    m_arrResults.RemoveAll();
    std::lock_guard<std::mutex> lock(m_csTexts);
    m_texts = CTexts();
}

void CCallResultSettings::SetResults(const ResultArray& arrResults)
{
    // The cached texts were made from the old results, so they are marked stale and rebuilt on the
    // next request.
    InvalidateTexts();
    m_arrResults = arrResults;
    SortResults(m_arrResults);
}

void CCallResultSettings::AddOrReplaceResult(const Result& result)
{
    InvalidateTexts();
    // Replaces the whole result, including an empty description, unlike MergeFrom. A new one goes
    // to the end without sorting; SetResults and MergeResults do sort.
    if (Result* pOwn = FindIn(m_arrResults, result.m_nResult, result.m_nSubResult))
        *pOwn = result;
    else
        m_arrResults.Add(result);
}

bool CCallResultSettings::FindResult(LONG nResult, LONG nSubResult, Result& result) const
{
    for (const Result& own : m_arrResults) {
        if (own.m_nResult == nResult && own.m_nSubResult == nSubResult) {
            result = own;
            return true;
        }
    }
    return false;
}

void CCallResultSettings::GetResultsInForce(ResultArray& arrOut, bool bWithDefaults) const
{
    if (!bWithDefaults) {
        CopyResults(m_arrResults, arrOut);
        return;
    }
    // The shared pointer keeps this template alive during the merge even if InitCallResultDefaults
    // stores a new one meanwhile.
    std::shared_ptr<const CCallResultSettings> pDefault = GetCallResultTemplate();
    if (pDefault)
        MergeResults(pDefault->m_arrResults, m_arrResults, arrOut);
}

CString CCallResultSettings::GetResultText(LONG nResult, LONG nSubResult) const
{
    // Fixed texts come first, so a description given to 0 or 1001 in a list is not used here.
    for (const CFixedText& fixed : s_arrFixedTexts) {
        if (fixed.nResult == nResult)
            return CString(fixed.pszText);
    }
    CString strMain, strSub;
    // This list comes first and the template fills what is missing. With the built-in texts, 9/1
    // gives "Appointment - Call back now". A sub-result without a text gives the main text alone,
    // and a missing main text becomes "Unknown".
    if (!CollectTexts(m_arrResults, nResult, nSubResult, strMain, strSub)) {
        if (std::shared_ptr<const CCallResultSettings> pDefault = GetCallResultTemplate())
            CollectTexts(pDefault->m_arrResults, nResult, nSubResult, strMain, strSub);
    }
    if (strMain.IsEmpty())
        strMain = u"Unknown";
    if (!strSub.IsEmpty())
        strMain += u" - " + strSub;
    return strMain;
}

void CCallResultSettings::GetResultCodesTexts(CString& strCodes, CString& strHide, CString& strDrop) const
{
    // Held for the whole rebuild, so callers arriving together wait for one build and then read
    // its result. MergeResults and the loading of the global list do not take this mutex.
    std::lock_guard<std::mutex> lock(m_csTexts);
    if (!m_texts.m_bValid) {
        ResultArray arrWork;
        // Merged with the changes list and not with the template, so built-in results that nobody
        // changed do not appear in the texts.
        if (std::shared_ptr<const CCallResultSettings> pChanges = GetDefaultChangesCallResultSettings())
            MergeResults(pChanges->m_arrResults, m_arrResults, arrWork);
        CString strC, strH, strD;
        LONG nLast = -1;
        for (INT_PTR i = 0; i < arrWork.GetSize(); ++i) {
            const Result& result = arrWork[i];
            // Results without a text are skipped before nLast is set, so a sub-result after such a
            // main result still gets its own code header below.
            if (result.m_strDescription.IsEmpty())
                continue;
            if (result.m_nSubResult > 0) {
                // Opens the main code when the last item written belongs to another result: 9/1
                // alone gives "9@|1@Call back now", while after 9/0 it gives "9@Appointment|1@Call
                // back now". The test for i covers a first result whose code equals the start
                // value -1.
                if (i == 0 || nLast != result.m_nResult)
                    strC.AppendFormat(u";%d@", result.m_nResult);
                strC.AppendFormat(u"|%d@%s", result.m_nSubResult, result.m_strDescription);
            } else {
                strC.AppendFormat(u";%d@%s", result.m_nResult, result.m_strDescription);
            }
            nLast = result.m_nResult;
        }
        // Each main item was written with a leading ';', so the first one is removed here.
        strC.Trim(u';');
        strC.Trim();
        // The flags are collected for results without a text too. If 5/0 is both hidden and
        // dropping, each of the two texts gets "5:0;".
        for (const Result& result : arrWork) {
            if (!IsAgentSelectableResult(result.m_nResult))
                continue;
            if (!result.m_bShowOnCati)
                strH.AppendFormat(u"%d:%d;", result.m_nResult, result.m_nSubResult);
            if (result.m_bDropCall)
                strD.AppendFormat(u"%d:%d;", result.m_nResult, result.m_nSubResult);
        }
        m_texts.m_strCodes = strC;
        m_texts.m_strHide = strH;
        m_texts.m_strDrop = strD;
        m_texts.m_bValid = true;
    }
    strCodes = m_texts.m_strCodes;
    strHide = m_texts.m_strHide;
    strDrop = m_texts.m_strDrop;
}

CString CCallResultSettings::GetResultCodes() const
{
    CString strCodes, strHide, strDrop;
    GetResultCodesTexts(strCodes, strHide, strDrop);
    return strCodes;
}

CString CCallResultSettings::GetHideResultCodes() const
{
    CString strCodes, strHide, strDrop;
    GetResultCodesTexts(strCodes, strHide, strDrop);
    return strHide;
}

CString CCallResultSettings::GetDropCallResultCodes() const
{
    CString strCodes, strHide, strDrop;
    GetResultCodesTexts(strCodes, strHide, strDrop);
    return strDrop;
}

void CCallResultSettings::SetResultCodesTexts(const CString& strCodes, const CString& strHide, const CString& strDrop)
{
    m_arrResults.RemoveAll();
    {
        std::lock_guard<std::mutex> lock(m_csTexts);
        m_texts.m_strCodes = strCodes;
        m_texts.m_strHide = strHide;
        m_texts.m_strDrop = strDrop;
        // The given texts become the cache as they are, so the getters return them unchanged until
        // the cache is marked stale or cleared.
        m_texts.m_bValid = true;
    }

    // Form 1, one pass: items end at '|' (a sub-result follows) or ';' (a main result follows). An item
    // that names no result (empty, or without a readable number) changes nothing, and the sub-results
    // after it have no main result to belong to.
    const std::u16string_view svCodes = strCodes.view();
    bool bIsMain = true;
    bool bHasMain = false;
    LONG nCurrentCode = -1;
    size_t nStart = 0;
    for (size_t i = 0; i <= svCodes.size(); ++i) {
        // A ';' is assumed after the last character, which closes the final item without separate
        // code behind the loop.
        const char16_t ch = i < svCodes.size() ? svCodes[i] : u';';
        if (ch != u'|' && ch != u';')
            continue;
        const CString strToken(svCodes.substr(nStart, i - nStart));
        nStart = i + 1;
        Result result;
        if (bIsMain) {
            // In "9@Appointment|1@Call back now;17@Own" this reads 9, then the '|' makes the next
            // item sub-result 1 of 9, and the ';' makes 17 a main result again.
            bHasMain = ScanCodeAndText(strToken, result.m_nResult, result.m_strDescription);
            nCurrentCode = result.m_nResult;
            if (bHasMain)
                m_arrResults.Add(result);
        } else if (bHasMain) {
            result.m_nResult = nCurrentCode;
            ScanCodeAndText(strToken, result.m_nSubResult, result.m_strDescription);
            // A sub-result of 0 would stand for the main result itself, so just positive numbers
            // are stored.
            if (result.m_nSubResult > 0)
                m_arrResults.Add(result);
        }
        // The separator that ends this item decides how the next one is read.
        bIsMain = ch == u';';
    }

    // Built after the codes are read, since they were added straight to the array and the index
    // must know them.
    CFirstResultIndex index(m_arrResults);
    ForEachCodePair(strHide, [this, &index](LONG nResult, LONG nSubResult) {
        if (Result* pResult = index.Find(m_arrResults, nResult, nSubResult))
            pResult->m_bShowOnCati = false;
        else
            index.Add(m_arrResults, Result(nResult, nSubResult, CString(), false, false));
    });
    // Sees the results the hide pass added: with "5:0;" in both texts, 5/0 becomes one result that
    // is hidden and drops the call. A code found here alone is added as shown.
    ForEachCodePair(strDrop, [this, &index](LONG nResult, LONG nSubResult) {
        if (Result* pResult = index.Find(m_arrResults, nResult, nSubResult))
            pResult->m_bDropCall = true;
        else
            index.Add(m_arrResults, Result(nResult, nSubResult, CString(), true, true));
    });
    // Must come last, because sorting moves results away from the positions held by the index.
    SortResults(m_arrResults);
}

void CCallResultSettings::ToPropertyList(CPropertyList& list, LPCTSTR pszPrefix) const
{
    CString strCodes, strHide, strDrop;
    GetResultCodesTexts(strCodes, strHide, strDrop);
    CString strPrefix(pszPrefix);
    // The three names under the prefix must match those in FromPropertyList. A different prefix
    // lets several lists share one property list.
    list.SetProperty(strPrefix + u"UDRC", strCodes);
    list.SetProperty(strPrefix + u"Hide", strHide);
    list.SetProperty(strPrefix + u"Drop", strDrop);
}

void CCallResultSettings::FromPropertyList(const CPropertyList& list, LPCTSTR pszPrefix)
{
    CString strPrefix(pszPrefix);
    SetResultCodesTexts(list.GetPropertyString(strPrefix + u"UDRC"), list.GetPropertyString(strPrefix + u"Hide"),
                        list.GetPropertyString(strPrefix + u"Drop"));
}

CString CCallResultSettings::ToPropertyListString() const
{
    CPropertyList list;
    ToPropertyList(list, u"");
    return list.GetString();
}

void CCallResultSettings::FromPropertyListString(const CString& strText)
{
    CPropertyList list(strText);
    FromPropertyList(list, u"");
}

void CCallResultSettings::CopyResults(const ResultArray& arrSource, ResultArray& arrTarget)
{
    // Without this test, emptying the target would also empty the source.
    if (&arrSource == &arrTarget)
        return;
    arrTarget.RemoveAll();
    arrTarget.Append(arrSource);
}

void CCallResultSettings::MergeResults(const ResultArray& arrTemplate, const ResultArray& arrOwn, ResultArray& arrOut)
{
    // The arguments may be the same array.
    ResultArray arrMerged(arrTemplate);
    CFirstResultIndex index(arrMerged);
    for (const Result& own : arrOwn) {
        // A result known to the template takes the own flags and a non-empty own text; an unknown
        // one is added whole. Template 9/0 "Appointment", shown, with own 9/0 without text,
        // hidden, gives "Appointment", hidden.
        if (Result* pMerged = index.Find(arrMerged, own.m_nResult, own.m_nSubResult))
            pMerged->MergeFrom(own);
        else
            index.Add(arrMerged, own);
    }
    SortResults(arrMerged);
    arrOut = std::move(arrMerged);
}

void CCallResultSettings::SortResults(ResultArray& arrResults)
{
    arrResults.Sort([](const Result& a, const Result& b) { return a < b; });
}

// ---- Global lists ----------------------------------------------------------------------------------------

std::shared_ptr<const CCallResultSettings> GetCallResultTemplate()
{
    return DefaultList().load();
}

std::shared_ptr<const CCallResultSettings> GetAbsoluteDefaultCallResultSettings()
{
    return AbsoluteDefaultList().load();
}

std::shared_ptr<const CCallResultSettings> GetDefaultChangesCallResultSettings()
{
    return DefaultChangesList().load();
}

// Builds the three lists completely and stores them at the end, so an early return leaves the
// global lists as they were. A null pStored means no stored changes, and the template then equals
// the built-in results.
void InitCallResultDefaults(std::shared_ptr<const CCallResultSettings> pStored)
{
    auto pAbsolute = std::make_shared<CCallResultSettings>();
    pAbsolute->Clear();
    ResultArray arrBuiltIn;
    GetBuiltInCallResults(arrBuiltIn);
    for (const Result& builtIn : arrBuiltIn)
        pAbsolute->AddOrReplaceResult(builtIn);
    if (!GetCallResultTemplate())
        return;

    ResultArray arrDefault;
    CCallResultSettings::MergeResults(pAbsolute->GetResults(), pStored ? pStored->GetResults() : ResultArray(), arrDefault);
    // Drops stored results that are not built in. Going backwards keeps the positions still to be
    // visited right after a removal.
    for (INT_PTR i = arrDefault.GetSize() - 1; i >= 0; --i) {
        if (!IsBuiltInCallResult(arrDefault[i].m_nResult, arrDefault[i].m_nSubResult))
            arrDefault.RemoveAt(i);
    }
    auto pDefault = std::make_shared<CCallResultSettings>();
    pDefault->SetResults(arrDefault);

    if (!GetDefaultChangesCallResultSettings())
        return;
    // After the removal above, this list holds the same keys as the built-in list, and both are in
    // order of result and sub-result. That is why position i names the same result in both below.
    ResultArray arrChanges(pDefault->GetResults());
    const ResultArray& arrAbsolute = pAbsolute->GetResults();
    // Must run from the end: a removal shifts just the positions already compared, so those below
    // i still line up with arrAbsolute.
    for (INT_PTR i = arrChanges.GetSize() - 1; i >= 0; --i) {
        const Result& builtIn = arrAbsolute[i];
        Result& change = arrChanges[i];
        // An unchanged result is removed, and one changed only in its flags loses its text. If 5/0
        // keeps "Answering machine" but now drops the call, the change has an empty text and the
        // drop flag, so it shows up in the drop codes and not among the texts.
        if (change.IsEqual(builtIn))
            arrChanges.RemoveAt(i);
        else if (change.m_strDescription == builtIn.m_strDescription)
            change.m_strDescription.Empty();
    }
    auto pChanges = std::make_shared<CCallResultSettings>();
    pChanges->SetResults(arrChanges);

    AbsoluteDefaultList().store(std::move(pAbsolute));
    DefaultList().store(std::move(pDefault));
    DefaultChangesList().store(std::move(pChanges));
}
