/*
 * Holds a report's type, its filters and formulas, and the object kinds it can be run for. Copying
 * clones the filters and formulas, while the setters keep the caller's shared objects and raise a
 * changed flag. UpdateFilterObjectTypes derives the kinds from the current filters; no setter
 * calls it, so the kinds stay as they were until it runs.
 */
#include "model/reports/report.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

namespace {

// The field types that stand for references to configuration objects.
constexpr LONG kFirstObjectFieldType = -42;
constexpr LONG kLastObjectFieldType = -20;
constexpr int kValueAskedAtRun = 2;
constexpr LONG kReportDefinition = 1;

// Clones through T's copy constructor, so an element of a class derived from T would keep only its
// T part.
template <class T>
std::vector<std::shared_ptr<T>> DeepCopy(const std::vector<std::shared_ptr<T>>& arrSource)
{
    std::vector<std::shared_ptr<T>> arrCopy;
    arrCopy.reserve(arrSource.size());
    // An empty element stays empty.
    for (const std::shared_ptr<T>& p : arrSource) arrCopy.push_back(p ? std::make_shared<T>(*p) : nullptr);
    return arrCopy;
}

}  // namespace

CReport::CReport() : CQelObject(static_cast<SHORT>(EObjectType::Report)) {}

CReport::CReport(const CReport& other) : CQelObject(other), CLFObjectMapClass<CReport, CReport>(other)
{
    CopyReport(other);
}

CReport& CReport::operator=(const CReport& other)
{
    if (this != &other) {
        CQelObject::operator=(other);
        CopyReport(other);
    }
    return *this;
}

// The changed flags are copied too, so a copy of an edited report still counts as changed.
void CReport::CopyReport(const CReport& other)
{
    m_bFilterModified = other.m_bFilterModified;
    m_bFormulasModified = other.m_bFormulasModified;
    m_nType = other.m_nType;
    m_arrFilterObjectTypes = other.m_arrFilterObjectTypes;
    m_arrFilters = DeepCopy(other.m_arrFilters);
    m_arrFormulas = DeepCopy(other.m_arrFormulas);
}

void CReport::Lock()
{
    // The new state is set before the base Lock runs, so that call already works on it.
    if (m_nId != GetLockKeepId())
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString CReport::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

std::shared_ptr<CReportFilter> CReport::GetFilterAt(int nIndex) const
{
    // The range check precedes the cast, which would turn -1 into a huge index. Null can also mean
    // an empty element within range.
    if (nIndex < 0 || nIndex >= GetFilterCount()) return nullptr;
    return m_arrFilters[static_cast<size_t>(nIndex)];
}

void CReport::SetFilters(const FilterArray& arrFilters)
{
    m_arrFilters = arrFilters;
    m_bFilterModified = true;
}

std::shared_ptr<CReportFormula> CReport::GetFormulaAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetFormulaCount()) return nullptr;
    return m_arrFormulas[static_cast<size_t>(nIndex)];
}

void CReport::SetFormulas(const FormulaArray& arrFormulas)
{
    m_arrFormulas = arrFormulas;
    m_bFormulasModified = true;
}

void CReport::UpdateFilterObjectTypes()
{
    m_arrFilterObjectTypes.clear();
    std::vector<LONG> arrRepeated;
    for (const std::shared_ptr<CReportFilter>& pFilter : m_arrFilters) {
        if (!pFilter || pFilter->IsOperator() || pFilter->GetValueType() != kValueAskedAtRun) continue;
        const LONG nCode = pFilter->GetFieldType();
        if (nCode < kFirstObjectFieldType || nCode > kLastObjectFieldType) continue;
        // The first filter of a kind enters the list and each later one is noted as a repeat:
        // codes -42, -30, -30 give the list {-42, -30} and the repeats {-30}, which leaves {-42}
        // at the end.
        if (HasFilterObjectType(nCode))
            arrRepeated.push_back(nCode);
        else
            m_arrFilterObjectTypes.push_back(nCode);
    }
    // A report definition's parameters are described by the report engine; without that description the
    // codes of the filters stay as they are, repeated ones included.
    if (m_nType == kReportDefinition) return;
    // A kind asked for twice cannot take the one object the report is run for.
    for (LONG nCode : arrRepeated) {
        auto it = std::find(m_arrFilterObjectTypes.begin(), m_arrFilterObjectTypes.end(), nCode);
        // A kind asked for three times is noted as a repeat twice; the second pass finds it
        // already gone, and erasing end() would be undefined.
        if (it != m_arrFilterObjectTypes.end()) m_arrFilterObjectTypes.erase(it);
    }
}

// These definitions match the extern template declarations in the header, which keep other sources
// from instantiating the members implicitly.
template class CLFObjectMap<CReport>;
template class CLFObjectMapAccess<CReport>;
template class CLFObjectLoop<CReport>;
template class CLFObjectEdit<CReport>;
template class CLFObjectMapClassBase<CReport, CReport>;
template class CLFObjectMapClass<CReport, CReport>;
