// Report definitions: deep copies of filters and formulas, the change marks, the object kinds a report
// can be run for, and the report field types.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"

namespace {

// Builds the filters the tests feed to a report. Value type 2 marks a filter whose value is asked
// for, the sort UpdateFilterObjectTypes collects; bOperator turns the filter into a connector
// between conditions, which is passed over there even with value type 2.
std::shared_ptr<CReportFilter> Filter(LONG nFieldType, int nValueType, bool bOperator = false)
{
    auto pFilter = std::make_shared<CReportFilter>();
    pFilter->SetFieldType(nFieldType);
    pFilter->SetValueType(nValueType);
    pFilter->SetOperator(bOperator);
    return pFilter;
}

}  // namespace

TEST(Report, FiltersAndFormulasDefaultsAndMarks)
{
    // -1 stands for "not set" in all three codes, so a fresh filter cannot be mistaken for one
    // with a chosen field, comparison or value type.
    const CReportFilter filter;
    EXPECT_EQ(-1, filter.GetFieldType());
    EXPECT_EQ(-1, filter.GetComparisonOperator());
    EXPECT_EQ(-1, filter.GetValueType());
    EXPECT_FALSE(filter.IsOperator());
    // Constructing from a text makes a connector: the operator flag is set, the value type becomes
    // 1 and the text is kept as the string value.
    const CReportFilter connector(CString(u"AND"));
    EXPECT_TRUE(connector.IsOperator());
    EXPECT_EQ(1, connector.GetValueType());
    EXPECT_EQ(CString(u"AND"), connector.GetStringValue());
    // The prompt is derived from the name by appending " ?", although the formula does not ask for
    // its value by default.
    const CReportFormula formula(CString(u"Region"));
    EXPECT_EQ(CString(u"Region ?"), formula.GetPrompt());
    EXPECT_EQ(-1, formula.GetType());
    EXPECT_FALSE(formula.GetAskValue());

    CReport report;
    EXPECT_EQ(30, report.GetObjectType());
    EXPECT_FALSE(report.IsFilterModified());
    EXPECT_FALSE(report.IsFormulasModified());
    // The two change marks are separate: setting filters must leave the formula mark untouched,
    // which is why it is checked before formulas are set.
    report.SetFilters({Filter(-20, 2)});
    EXPECT_TRUE(report.IsFilterModified());
    EXPECT_FALSE(report.IsFormulasModified());
    report.SetFormulas({std::make_shared<CReportFormula>(CString(u"A"))});
    EXPECT_TRUE(report.IsFormulasModified());
    // Both indexes lie outside a list of one entry, one past the end and one before the start; the
    // answer is null in either case.
    EXPECT_EQ(nullptr, report.GetFilterAt(1));
    EXPECT_EQ(nullptr, report.GetFormulaAt(-1));
}

TEST(Report, CopiesOwnTheirFiltersAndFormulasButShareTheState)
{
    CReport report;
    report.SetId(7);
    report.SetType(1);
    auto pShared = Filter(-21, 2);
    // The null entry is deliberate: a copy has to keep it in place, so that the count stays 2 and
    // later indexes do not shift.
    report.SetFilters({pShared, nullptr});
    report.SetFormulas({std::make_shared<CReportFormula>(CString(u"A"))});
    report.SetFilterObjectTypes({-21});
    report.Lock();
    // Without a state, the comparison of the two state pointers below would hold for two nulls and
    // prove nothing.
    ASSERT_NE(nullptr, report.GetState());

    // Setting the list takes the objects themselves.
    EXPECT_EQ(pShared, report.GetFilterAt(0));

    CReport copy(report);
    EXPECT_EQ(report.GetState(), copy.GetState());
    EXPECT_TRUE(copy.IsVersionOf(report));
    EXPECT_EQ(1, copy.GetType());
    // The change mark travels with the copy, as do the type and the filter object types.
    EXPECT_TRUE(copy.IsFilterModified());
    EXPECT_TRUE(copy.HasFilterObjectType(-21));
    ASSERT_EQ(2, copy.GetFilterCount());
    EXPECT_EQ(nullptr, copy.GetFilterAt(1));
    EXPECT_NE(pShared, copy.GetFilterAt(0));
    copy.GetFilterAt(0)->SetFieldName(u"Changed");
    copy.GetFormulaAt(0)->SetValue(u"'x'");
    // Filter() sets no field name, so the original's must still be empty; a shared filter object
    // would show "Changed" here.
    EXPECT_TRUE(report.GetFilterAt(0)->GetFieldName().IsEmpty());
    EXPECT_TRUE(report.GetFormulaAt(0)->GetValue().IsEmpty());

    CReport assigned;
    // Assignment has to clone just as the copy constructor does, here from a copy that was itself
    // edited.
    assigned = copy;
    EXPECT_EQ(CString(u"Changed"), assigned.GetFilterAt(0)->GetFieldName());
    EXPECT_NE(copy.GetFilterAt(0), assigned.GetFilterAt(0));
    EXPECT_EQ(7, assigned.GetId());
}

TEST(Report, FilterObjectTypesAreTheKindsAskedForExactlyOnce)
{
    struct {
        const char* pszName;
        LONG nType;
        // The range rows fix the accepted field codes at -42 to -20, with -43 and -19 outside. A
        // code seen twice drops out for good, so a third agent does not bring it back; the rest
        // stay in the order they first appear: -25, null, -20, -30, -20 gives -25, -30.
        std::vector<std::shared_ptr<CReportFilter>> arrFilters;
        std::vector<LONG> arrExpected;
    } const arrCases[] = {
        {"one agent", 0, {Filter(-20, 2)}, {-20}},
        {"two agents", 0, {Filter(-20, 2), Filter(-20, 2)}, {}},
        {"three agents", 0, {Filter(-20, 2), Filter(-20, 2), Filter(-20, 2)}, {}},
        {"fixed value or operator", 0, {Filter(-20, 1), Filter(-21, 2, true), Filter(-22, 3)}, {}},
        {"range ends", 0, {Filter(-42, 2), Filter(-19, 2), Filter(-43, 2), Filter(-9, 2)}, {-42}},
        {"order kept", 0, {Filter(-25, 2), nullptr, Filter(-20, 2), Filter(-30, 2), Filter(-20, 2)}, {-25, -30}},
        // Without the engine's description of its parameters, a report definition keeps its filters' codes.
        {"definition", 1, {Filter(-20, 2), Filter(-20, 2), Filter(-21, 2)}, {-20, -21}},
    };
    for (const auto& c : arrCases) {
        CReport report;
        report.SetType(c.nType);
        // A stale entry that no row expects, so the update must replace the list and not add to
        // it.
        report.SetFilterObjectTypes({-39});
        report.SetFilters(c.arrFilters);
        report.UpdateFilterObjectTypes();
        EXPECT_EQ(c.arrExpected, report.GetFilterObjectTypes()) << c.pszName;
    }
}

TEST(Report, FieldTypeValuesAndNames)
{
    // Just the last flag is true, which ties GetAMS to that argument and keeps GetAEO apart from
    // it.
    const CReportFieldType type(-4, CString(u"Date / Time Interval"), false, 0, CString(u"From 99"), false, false, true);
    EXPECT_EQ(31, type.GetObjectType());
    EXPECT_EQ(-4, type.GetId());
    EXPECT_EQ(CString(u"Date / Time Interval"), type.GetDescription());
    EXPECT_TRUE(type.GetName().IsEmpty());
    EXPECT_TRUE(type.GetSQL().IsEmpty());
    EXPECT_TRUE(type.GetHint().IsEmpty());
    EXPECT_EQ(CString(u"From 99"), type.GetMask());
    EXPECT_TRUE(type.GetAMS());
    EXPECT_FALSE(type.GetAEO());
    EXPECT_FALSE(type.UsesSharedState());

    // Field types keep their names empty, so they never clash; Mask and SQL take no part in equality.
    CReportFieldType other(type);
    // A different id with an equally empty name: a check that took two empty names for a clash
    // would return true and set an error.
    other.SetId(-5);
    int nError = 0;
    EXPECT_FALSE(type.ValidateAgainst(other, nError));
    EXPECT_EQ(0, nError);
    // The id goes back to -4 so that mask and SQL are the sole differences left for the equality
    // check.
    other.SetId(-4);
    other.SetMask(u"other");
    other.SetSQL(u"SELECT 1");
    EXPECT_TRUE(other.IsEqualTo(type));
}
