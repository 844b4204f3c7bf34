// The survey extended properties: numbered speeder and straightliner settings with their defaults.
#include "model/tasks/surveytaskbase.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Defaults are kept as text because own values are text too, so both pass through the same
// conversion: number 10 holds ".3" and becomes a number only in GetDouble.
struct CExtendedDefault {
    int nNumber;
    const char16_t* pszText;
};
// In the order of the known numbers.
constexpr CExtendedDefault kExtendedDefaults[] = {
    {1, u"0"},  {2, u"1"}, {3, u"3"},  {6, u"20"},  {4, u"1"},  {5, u"40"},  {7, u"0"},  {8, u"3"},
    {9, u"5"}, {10, u".3"}, {11, u"5"}, {12, u"1"}, {13, u"1"}, {14, u"2"}, {15, u"20,50,100"}, {16, u"0"},
};

// Null is the mark of a number outside the table; IsKnownNumber, GetText and FindExtendedText all
// rely on it.
const char16_t* FindExtendedDefault(int nNumber)
{
    for (const CExtendedDefault& entry : kExtendedDefaults)
        if (entry.nNumber == nNumber) return entry.pszText;
    return nullptr;
}

// The own value, else the default; null (a fault) for a number of neither.
const CString* FindExtendedText(const std::map<int, CString>& mapValues, int nNumber, CString& strDefault)
{
    auto it = mapValues.find(nNumber);
    // An own value wins even when it is an empty text. The pointer leads into the map itself, so
    // it must not be kept once that entry may be erased.
    if (it != mapValues.end()) return &it->second;
    const char16_t* pszDefault = FindExtendedDefault(nNumber);
    if (!pszDefault) {
        ASSERT(!"extended property without a value or a default");
        return nullptr;
    }
    // The default is copied into the caller's string because the result must point to a CString
    // that outlives this call. The caller has to keep strDefault alive while it uses the pointer.
    strDefault = pszDefault;
    return &strDefault;
}

// Builds the name under which a setting is stored, such as "ExpProp6" for number 6. Writing and
// reading share it; with another format, lists written earlier would no longer yield their values.
CString ExtendedPropertyKey(int nNumber)
{
    CString strKey;
    strKey.Format(u"ExpProp%d", nNumber);
    return strKey;
}

}  // namespace

const std::vector<int>& CSurveyTaskBase::CExtendedProperties::GetKnownNumbers()
{
    // Built once, on the first call, from the defaults table, so a number added there is at once
    // known, written and read. The order is the table's: 1, 2, 3, 6, 4, 5, 7 and so on.
    static const std::vector<int> s_vecNumbers = [] {
        std::vector<int> vec;
        for (const CExtendedDefault& entry : kExtendedDefaults) vec.push_back(entry.nNumber);
        return vec;
    }();
    return s_vecNumbers;
}

bool CSurveyTaskBase::CExtendedProperties::IsKnownNumber(int nNumber)
{
    return FindExtendedDefault(nNumber) != nullptr;
}

CString CSurveyTaskBase::CExtendedProperties::GetText(int nNumber) const
{
    auto it = m_mapValues.find(nNumber);
    if (it != m_mapValues.end()) return it->second;
    const char16_t* pszDefault = FindExtendedDefault(nNumber);
    // An unknown number gives an empty text without the assertion that GetLong and GetDouble raise
    // through FindExtendedText.
    return pszDefault ? CString(pszDefault) : CString();
}

const std::vector<int>& CSurveyTaskBase::CExtendedProperties::GetWebNumbers()
{
    // A fixed choice from the known numbers, without 4, 5, 6, 15 and 16. It is not derived from
    // the table, so a new number has to be added here as well if it belongs to this set.
    static const std::vector<int> s_vecNumbers{1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14};
    return s_vecNumbers;
}

int32_t CSurveyTaskBase::CExtendedProperties::GetLong(int nNumber) const
{
    CString strDefault;
    const CString* pText = FindExtendedText(m_mapValues, nNumber, strDefault);
    // With no own value, number 8 converts its default "3"; a number with neither value nor
    // default gives 0 after the assertion.
    return pText ? CStaticTools::ToLong(*pText) : 0;
}

double CSurveyTaskBase::CExtendedProperties::GetDouble(int nNumber) const
{
    CString strDefault;
    const CString* pText = FindExtendedText(m_mapValues, nNumber, strDefault);
    // SetDouble passes the same true when it turns the number into text; keep the two calls alike
    // so that a stored value reads back.
    return pText ? CStaticTools::ToDouble(*pText, true) : 0.0;
}

std::vector<int32_t> CSurveyTaskBase::CExtendedProperties::GetList(int nNumber) const
{
    std::vector<int32_t> vec;
    // Goes through GetText, so the default applies here too: number 15 without an own value splits
    // "20,50,100" at the commas, and number 6 has the single entry "20".
    CStaticTools::FindTokensInt(GetText(nNumber), u',', vec);
    return vec;
}

void CSurveyTaskBase::CExtendedProperties::SetLong(int nNumber, int32_t n)
{
    // The map holds only texts, so the typed setters convert first and leave the storing to
    // SetText.
    SetText(nNumber, CStaticTools::ToString(n));
}

void CSurveyTaskBase::CExtendedProperties::SetDouble(int nNumber, double d)
{
    SetText(nNumber, CStaticTools::ToString(d, true));
}

void CSurveyTaskBase::CExtendedProperties::SetList(int nNumber, const std::vector<int32_t>& vec)
{
    // The comma must stay the one that GetList splits at.
    SetText(nNumber, CStaticTools::WriteTokensInt(vec, u','));
}

// The named accessors from here on only bind a number to a type. A getter and its setter must use
// the same number and the same kind of conversion, since the stored text carries no type.
int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederBehaviour() const { return GetLong(1); }
void CSurveyTaskBase::CExtendedProperties::SetSpeederBehaviour(int32_t n) { SetLong(1, n); }
int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederMeasure() const { return GetLong(2); }
void CSurveyTaskBase::CExtendedProperties::SetSpeederMeasure(int32_t n) { SetLong(2, n); }
double CSurveyTaskBase::CExtendedProperties::GetSpeederThreshold() const { return GetDouble(3); }
void CSurveyTaskBase::CExtendedProperties::SetSpeederThreshold(double d) { SetDouble(3, d); }
int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederRepeatEvery() const { return GetLong(4); }
void CSurveyTaskBase::CExtendedProperties::SetSpeederRepeatEvery(int32_t n) { SetLong(4, n); }
// Reads as 40 until number 5 has a value of its own.
double CSurveyTaskBase::CExtendedProperties::GetInitialSpeedMedian() const { return GetDouble(5); }
std::vector<int32_t> CSurveyTaskBase::CExtendedProperties::GetSpeederDetectAfter() const { return GetList(6); }
void CSurveyTaskBase::CExtendedProperties::SetSpeederDetectAfter(const std::vector<int32_t>& vecCounts) { SetList(6, vecCounts); }
int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerBehaviour() const { return GetLong(7); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerBehaviour(int32_t n) { SetLong(7, n); }
int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerMinRows() const { return GetLong(8); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerMinRows(int32_t n) { SetLong(8, n); }
int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerMinColumns() const { return GetLong(9); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerMinColumns(int32_t n) { SetLong(9, n); }
double CSurveyTaskBase::CExtendedProperties::GetOpposedGridDetection() const { return GetDouble(10); }
void CSurveyTaskBase::CExtendedProperties::SetOpposedGridDetection(double d) { SetDouble(10, d); }
double CSurveyTaskBase::CExtendedProperties::GetStraightlinerDetectionPercent() const { return GetDouble(11); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerDetectionPercent(double d) { SetDouble(11, d); }
int32_t CSurveyTaskBase::CExtendedProperties::GetExitAfterOpposedGrids() const { return GetLong(12); }
void CSurveyTaskBase::CExtendedProperties::SetExitAfterOpposedGrids(int32_t n) { SetLong(12, n); }
int32_t CSurveyTaskBase::CExtendedProperties::GetExitAfterNonOpposedGrids() const { return GetLong(13); }
void CSurveyTaskBase::CExtendedProperties::SetExitAfterNonOpposedGrids(int32_t n) { SetLong(13, n); }
double CSurveyTaskBase::CExtendedProperties::GetNonOpposedGridThreshold() const { return GetDouble(14); }
void CSurveyTaskBase::CExtendedProperties::SetNonOpposedGridThreshold(double d) { SetDouble(14, d); }
std::vector<int32_t> CSurveyTaskBase::CExtendedProperties::GetStraightlinerDetectAfter() const { return GetList(15); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerDetectAfter(const std::vector<int32_t>& vecCounts) { SetList(15, vecCounts); }
int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerRepeatEvery() const { return GetLong(16); }
void CSurveyTaskBase::CExtendedProperties::SetStraightlinerRepeatEvery(int32_t n) { SetLong(16, n); }

void CSurveyTaskBase::CExtendedProperties::WriteProperties(CPropertyList& list) const
{
    for (int nNumber : GetKnownNumbers()) {
        auto it = m_mapValues.find(nNumber);
        // Only own values are written. With just number 4 set to 2, the list receives "ExpProp4"
        // alone, and the other settings go on following the table's defaults after they are read
        // back.
        if (it != m_mapValues.end()) list.SetProperty(ExtendedPropertyKey(nNumber).GetString(), it->second);
    }
}

void CSurveyTaskBase::CExtendedProperties::ReadProperties(const CPropertyList& list)
{
    for (int nNumber : GetKnownNumbers()) {
        CString strText;
        // A property that the list lacks creates no entry, so its default still applies; an entry
        // already in the map stays as it was. Only known numbers are looked up, and other
        // properties in the list are ignored.
        if (list.GetProperty(ExtendedPropertyKey(nNumber).GetString(), strText)) m_mapValues[nNumber] = strText;
    }
}
