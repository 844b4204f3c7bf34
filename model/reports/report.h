// A report definition: the report file (kept in the configuration database), the filters and formulas
// with which it runs, and the object kinds it can be run for. Kept in its own registry; all versions of a
// report share its run-time state, but each version has its own filter and formula objects.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include <algorithm>
#include <memory>
#include <vector>

#include "model/reports/reportfilter.h"
#include "model/reports/reportformula.h"
#include "platform/cstring.h"

class CReport : public CQelObject, public CLFObjectMapClass<CReport, CReport> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CReport, CReport>::GetName;

    using FilterArray = std::vector<std::shared_ptr<CReportFilter>>;
    using FormulaArray = std::vector<std::shared_ptr<CReportFormula>>;

    CReport();
    // Copies the object's values (sharing token and run-time state) and deep copies of the filters and
    // formulas, so that an edited copy never changes another version.
    CReport(const CReport& other);
    CReport& operator=(const CReport& other);
    ~CReport() override = default;

    // Every report whose Id is not the lock-keep id (0) gets a new run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;

    // 0: a report file (its menu offers every export format), 1: a report definition.
    LONG GetType() const { return m_nType; }
    void SetType(LONG nType) { m_nType = nType; }

    // The filters in their order; setting the list takes the given objects (not copies) and marks the
    // filters as changed, which makes the next save rewrite their rows.
    int GetFilterCount() const { return static_cast<int>(m_arrFilters.size()); }
    std::shared_ptr<CReportFilter> GetFilterAt(int nIndex) const;
    void SetFilters(const FilterArray& arrFilters);
    bool IsFilterModified() const { return m_bFilterModified; }
    void SetFilterModified(bool b) { m_bFilterModified = b; }
    // The same for the formulas.
    int GetFormulaCount() const { return static_cast<int>(m_arrFormulas.size()); }
    std::shared_ptr<CReportFormula> GetFormulaAt(int nIndex) const;
    void SetFormulas(const FormulaArray& arrFormulas);
    bool IsFormulasModified() const { return m_bFormulasModified; }
    void SetFormulasModified(bool b) { m_bFormulasModified = b; }

    // The report filter object types (-42 to -20) of the objects the report can be run for.
    const std::vector<LONG>& GetFilterObjectTypes() const { return m_arrFilterObjectTypes; }
    void SetFilterObjectTypes(const std::vector<LONG>& arrCodes) { m_arrFilterObjectTypes = arrCodes; }
    bool HasFilterObjectType(LONG nCode) const
    {
        return std::find(m_arrFilterObjectTypes.begin(), m_arrFilterObjectTypes.end(), nCode) !=
               m_arrFilterObjectTypes.end();
    }
    // Rebuilds the filter object types: the object kinds for which exactly one condition filter asks for
    // an object when the report runs. The parameters of a report definition (type 1) count too once the
    // report engine describes them; until then such a report keeps the codes of its filters as they are.
    void UpdateFilterObjectTypes();

private:
    void CopyReport(const CReport& other);

    bool m_bFilterModified = false;
    bool m_bFormulasModified = false;
    LONG m_nType = 0;
    std::vector<LONG> m_arrFilterObjectTypes;
    FilterArray m_arrFilters;
    FormulaArray m_arrFormulas;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CReport>;
extern template class CLFObjectMapAccess<CReport>;
extern template class CLFObjectLoop<CReport>;
extern template class CLFObjectEdit<CReport>;
extern template class CLFObjectMapClassBase<CReport, CReport>;
extern template class CLFObjectMapClass<CReport, CReport>;
