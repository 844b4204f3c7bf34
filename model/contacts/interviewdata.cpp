/*
 * Holds the state of one interview, that is four header fields and a map from number keys to
 * answers, and converts it to and from three forms: a binary archive, a property list and a
 * compact string. The two text forms share WriteValues and ReadValues for the answers, and every
 * reader here stores them through SetValue, which keeps empty keys out. Reading adds to the
 * answers already present and replaces those with the same key, so a load that should give an
 * exact copy needs an object without answers.
 */
#include "model/contacts/interviewdata.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "model/core/propertyfields.h"
#include "platform/archive.h"
#include "platform/archivecount.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// One number as "%ld" reads it (white space, a sign, digits), clamped to 32 bits; false when there is none.
bool ScanLong(const char*& p, LONG& nValue)
{
    char* pEnd = nullptr;
    errno = 0;
    // strtoll stops at its own limits when the number is too long, so the clamp below holds for
    // any count of digits: "3000000000" gives 2147483647. Without a number, p and nValue stay as
    // they were.
    const long long n = std::strtoll(p, &pEnd, 10);
    if (pEnd == p) return false;
    p = pEnd;
    nValue = static_cast<LONG>(std::max<long long>(std::numeric_limits<LONG>::min(),
                                                   std::min<long long>(std::numeric_limits<LONG>::max(), n)));
    return true;
}

}  // namespace

void CInterviewData::SetValue(const CKey& key, const CString& strValue)
{
    // GetResponsesByQuestion takes the last number of each key and relies on there being one.
    if (!key.empty()) m_mapValues[key] = strValue;
}

CString CInterviewData::GetValue(const CKey& key) const
{
    const auto it = m_mapValues.find(key);
    // An unknown key and an answer stored as empty text give the same result.
    return it == m_mapValues.end() ? CString() : it->second;
}

void CInterviewData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The casts fix the width of each field in the archive. The reading half below must use
        // the same types in the same order.
        ar << static_cast<int32_t>(m_nInterviewId) << static_cast<int32_t>(m_nSeed)
           << static_cast<BYTE>(m_bCompleted ? 1 : 0) << static_cast<int32_t>(m_nOrdinal);
        WriteArchiveCount(ar, m_mapValues.size());
        for (const auto& [key, strValue] : m_mapValues) {
            // The length is stored in 16 bits, so a key may have at most 65535 numbers.
            ar << static_cast<WORD>(key.size());
            for (LONG n : key)
                ar << static_cast<int32_t>(n);
            ar << strValue;
        }
        return;
    }
    int32_t nId = 0, nSeed = 0, nOrdinal = 0;
    BYTE byCompleted = 0;
    ar >> nId >> nSeed >> byCompleted >> nOrdinal;
    m_nInterviewId = nId;
    m_nSeed = nSeed;
    m_bCompleted = byCompleted != 0;
    m_nOrdinal = nOrdinal;
    // Every answer is read whole before it is kept, so a count the data does not back ends at its end.
    const uint64_t nCount = ReadArchiveCount(ar);
    for (uint64_t i = 0; i < nCount; ++i) {
        WORD wNumbers = 0;
        ar >> wNumbers;
        CKey key;
        for (WORD w = 0; w < wNumbers; ++w) {
            int32_t nNumber = 0;
            ar >> nNumber;
            key.push_back(nNumber);
        }
        CString strValue;
        // The text is read even when the key is empty and SetValue will ignore it, as the next
        // answer starts right behind it.
        ar >> strValue;
        SetValue(key, strValue);
    }
}

void CInterviewData::WriteValues(CPropertyList& properties) const
{
    // The key becomes the property's name, its numbers joined by commas: 4, 2 and 17 give
    // "4,2,17".
    for (const auto& [key, strValue] : m_mapValues)
        properties.SetProperty(CStaticTools::WriteStringSeparatorVectorLong(key, u','), strValue);
}

void CInterviewData::ReadValues(const CPropertyList& properties)
{
    CStringArray arrNames, arrValues;
    properties.GetNamesAndValues(arrNames, arrValues);
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(arrNames[i], u',', arrNumbers);
        // In the full property list the answers stand beside named fields such as IID; a name that
        // yields no numbers is no answer and is passed over.
        if (arrNumbers.IsEmpty()) continue;
        SetValue(CKey(arrNumbers.begin(), arrNumbers.end()), arrValues[i]);
    }
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// One table serves both directions, so a field added here is written and read alike. Changing a
// name makes lists written before lose that field.
const propertyfields::SField CInterviewData::s_arrPropertyFields[] = {
    Field<CInterviewData, &CInterviewData::m_nInterviewId>(u"IID"),
    Field<CInterviewData, &CInterviewData::m_nSeed>(u"SD"),
    Field<CInterviewData, &CInterviewData::m_bCompleted>(u"COM"),
    Field<CInterviewData, &CInterviewData::m_nOrdinal>(u"ORD"),
    // The answers, each under its loop and question numbers: the row's name is none of theirs.
    Custom(
        u"",
        [](CPropertyList& list, LPCTSTR, const void* p) { Self<CInterviewData>(p).WriteValues(list); },
        [](const CPropertyList& list, LPCTSTR, void* p) { Self<CInterviewData>(p).ReadValues(list); }),
};

CString CInterviewData::ToPropertyListString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CInterviewData::FromPropertyListString(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

CString CInterviewData::ToCompactString() const
{
    CPropertyList properties;
    WriteValues(properties);
    CString strText;
    // The result looks like "12,5,1,3;" followed by the property list of the answers and a closing
    // vertical tab, which FromCompactString strips again.
    strText.Format(u"%ld,%ld,%d,%d;%s\v", m_nInterviewId, m_nSeed, m_bCompleted ? 1 : 0, static_cast<int>(m_nOrdinal),
                   properties.GetString().GetString());
    return strText;
}

void CInterviewData::FromCompactString(const CString& strText)
{
    // The four numbers as a scan would take them: each one up to the first that does not match.
    const std::string strUtf8 = strText.ToUtf8();
    // Points into strUtf8, which has to outlive the scan. Digits and commas are single bytes in
    // UTF-8, so a byte-wise scan is enough.
    const char* p = strUtf8.c_str();
    LONG nId = 0, nSeed = 0, nCompleted = 0, nOrdinal = 0;
    // Fields behind the first mismatch keep their present values: "12,5" sets the id and the seed
    // and leaves the other two alone.
    if (ScanLong(p, nId)) {
        m_nInterviewId = nId;
        if (*p == ',' && ScanLong(++p, nSeed)) {
            m_nSeed = nSeed;
            if (*p == ',' && ScanLong(++p, nCompleted)) {
                m_bCompleted = nCompleted != 0;
                if (*p == ',' && ScanLong(++p, nOrdinal)) m_nOrdinal = nOrdinal;
            }
        }
    }

    // The header numbers contain no semicolon, so the first one ends them and later ones belong to
    // the list. Without any, the whole text is read as the list.
    const int nSemicolon = strText.Find(u';');
    CString strList = nSemicolon < 0 ? strText : strText.Mid(nSemicolon + 1);
    int nLength = strList.GetLength();
    while (nLength > 0 && strList[nLength - 1] == u'\v')
        --nLength;
    ReadValues(CPropertyList(strList.Left(nLength)));
}

std::set<CInterviewDataEx::CResponse> CInterviewDataEx::GetResponsesByQuestion() const
{
    std::set<CResponse> responses;
    // The last number of the key is the question and those before it are the loop path: 4,2,17
    // becomes question 17 under 4,2. A key of one number gives an empty path.
    for (const auto& [key, strValue] : GetValues())
        responses.insert(CResponse{key.back(), CKey(key.begin(), key.end() - 1), strValue});
    return responses;
}
