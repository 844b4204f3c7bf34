// The survey extended properties: numbered speeder and straightliner settings with their defaults.
#include "model/tasks/surveytaskbase.h"
#include "tevcmn/propertylist.h"

namespace {

struct CExtendedDefault {
    int nNumber;
    const char16_t* pszText;
};
// In the order of the known numbers.
constexpr CExtendedDefault kExtendedDefaults[] = {
    {1, u"0"},  {2, u"1"}, {3, u"3"},  {6, u"20"},  {4, u"1"},  {5, u"40"},  {7, u"0"},  {8, u"3"},
    {9, u"5"}, {10, u".3"}, {11, u"5"}, {12, u"1"}, {13, u"1"}, {14, u"2"}, {15, u"20,50,100"}, {16, u"0"},
};

}  // namespace

const std::vector<int>& CSurveyTaskBase::CExtendedProperties::GetKnownNumbers()
{
    static const std::vector<int> s_vecNumbers = [] {
        std::vector<int> vec;
        for (const CExtendedDefault& entry : kExtendedDefaults) vec.push_back(entry.nNumber);
        return vec;
    }();
    return s_vecNumbers;
}

bool CSurveyTaskBase::CExtendedProperties::IsKnownNumber(int nNumber)
{
    for (const CExtendedDefault& entry : kExtendedDefaults)
        if (entry.nNumber == nNumber) return true;
    return false;
}

CString CSurveyTaskBase::CExtendedProperties::GetText(int nNumber) const
{
    auto it = m_mapValues.find(nNumber);
    if (it != m_mapValues.end()) return it->second;
    for (const CExtendedDefault& entry : kExtendedDefaults)
        if (entry.nNumber == nNumber) return CString(entry.pszText);
    return CString();
}

const std::vector<int>& CSurveyTaskBase::CExtendedProperties::GetWebNumbers()
{
    static const std::vector<int> s_vecNumbers;
    return s_vecNumbers;
}

int32_t CSurveyTaskBase::CExtendedProperties::GetLong(int /*nNumber*/) const
{
    return 0;
}

double CSurveyTaskBase::CExtendedProperties::GetDouble(int /*nNumber*/) const
{
    return 0;
}

int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederBehaviour() const
{
    return GetLong(1);
}

void CSurveyTaskBase::CExtendedProperties::SetSpeederBehaviour(int32_t /*n*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederMeasure() const
{
    return GetLong(2);
}

void CSurveyTaskBase::CExtendedProperties::SetSpeederMeasure(int32_t /*n*/) {}

double CSurveyTaskBase::CExtendedProperties::GetSpeederThreshold() const
{
    return GetDouble(3);
}

void CSurveyTaskBase::CExtendedProperties::SetSpeederThreshold(double /*d*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetSpeederRepeatEvery() const
{
    return GetLong(4);
}

void CSurveyTaskBase::CExtendedProperties::SetSpeederRepeatEvery(int32_t /*n*/) {}

double CSurveyTaskBase::CExtendedProperties::GetInitialSpeedMedian() const
{
    return GetDouble(5);
}

std::vector<int32_t> CSurveyTaskBase::CExtendedProperties::GetSpeederDetectAfter() const
{
    return {};
}

void CSurveyTaskBase::CExtendedProperties::SetSpeederDetectAfter(const std::vector<int32_t>& /*vecCounts*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerBehaviour() const
{
    return GetLong(7);
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerBehaviour(int32_t /*n*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerMinRows() const
{
    return GetLong(8);
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerMinRows(int32_t /*n*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerMinColumns() const
{
    return GetLong(9);
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerMinColumns(int32_t /*n*/) {}

double CSurveyTaskBase::CExtendedProperties::GetOpposedGridDetection() const
{
    return GetDouble(10);
}

void CSurveyTaskBase::CExtendedProperties::SetOpposedGridDetection(double /*d*/) {}

double CSurveyTaskBase::CExtendedProperties::GetStraightlinerDetectionPercent() const
{
    return GetDouble(11);
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerDetectionPercent(double /*d*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetExitAfterOpposedGrids() const
{
    return GetLong(12);
}

void CSurveyTaskBase::CExtendedProperties::SetExitAfterOpposedGrids(int32_t /*n*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetExitAfterNonOpposedGrids() const
{
    return GetLong(13);
}

void CSurveyTaskBase::CExtendedProperties::SetExitAfterNonOpposedGrids(int32_t /*n*/) {}

double CSurveyTaskBase::CExtendedProperties::GetNonOpposedGridThreshold() const
{
    return GetDouble(14);
}

void CSurveyTaskBase::CExtendedProperties::SetNonOpposedGridThreshold(double /*d*/) {}

std::vector<int32_t> CSurveyTaskBase::CExtendedProperties::GetStraightlinerDetectAfter() const
{
    return {};
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerDetectAfter(const std::vector<int32_t>& /*vecCounts*/) {}

int32_t CSurveyTaskBase::CExtendedProperties::GetStraightlinerRepeatEvery() const
{
    return GetLong(16);
}

void CSurveyTaskBase::CExtendedProperties::SetStraightlinerRepeatEvery(int32_t /*n*/) {}

void CSurveyTaskBase::CExtendedProperties::WriteProperties(CPropertyList& /*list*/) const {}

void CSurveyTaskBase::CExtendedProperties::ReadProperties(const CPropertyList& /*list*/) {}
