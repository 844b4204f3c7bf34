// The table bindings of groups, memberships, numbers, mailboxes, rights profiles, skills, SLAs, routes,
// projects, callback shifts and time-zone sets on both backends: each opens on its table (its columns and
// member types agree with the table's declaration), and the filter operations find their rows, on a closed
// binding for the next open and on an open one by requerying.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "server/configdb/qryallowedoutboundgroups.h"
#include "server/configdb/qrycallbackshiftnodes.h"
#include "server/configdb/qrycallbackshifts.h"
#include "server/configdb/qrycapigroup.h"
#include "server/configdb/qrycapimembership.h"
#include "server/configdb/qrycodinggroup.h"
#include "server/configdb/qrycodingmembership.h"
#include "server/configdb/qryemailbox.h"
#include "server/configdb/qryforbiddendestination.h"
#include "server/configdb/qryinboundgroup.h"
#include "server/configdb/qryinboundnumber.h"
#include "server/configdb/qrymembership.h"
#include "server/configdb/qryoutboundgroup.h"
#include "server/configdb/qryparameter.h"
#include "server/configdb/qryparametervalue.h"
#include "server/configdb/qryproject.h"
#include "server/configdb/qryprojectnextroutes.h"
#include "server/configdb/qryrestriction.h"
#include "server/configdb/qryroute.h"
#include "server/configdb/qryskill.h"
#include "server/configdb/qrysla.h"
#include "server/configdb/qrytimezonematchingset.h"
#include "server/configdb/qrytimezonematchingsetrules.h"
#include "server/tests/configtablestestenv.h"

namespace {

// Tests recordset bindings against a real database, once for each backend. One test opens and
// reads the bindings through a table of function pointers, one writes rows and finds them again
// through the filter operations, and one looks at the members straight after construction. The two
// function templates do the work with the database, so a further binding needs just a further
// table entry or a further block. The bindings share the connection that m_pDb hands out and are
// used one after the other.
class ConfigBindingsTest : public CConfigTablesTest {};

// Opens the binding on its whole table and reads every row once.
template <class TQry>
void OpenAndRead(CDatabase& database)
{
    TQry rs(&database);
    rs.Open();
    // The loop has no body because the reading itself is the test: moving on makes the binding
    // fetch the next row into its members. On an empty table it ends at once, and only the open
    // has been tested.
    for (; !rs.IsEOF(); rs.MoveNext()) {
    }
    rs.Close();
}

TEST_P(ConfigBindingsTest, EveryBindingOpensOnItsTable)
{
    // The function pointers give the different template instances one common type, so a single
    // loop can run them. The name serves only the failure trace.
    struct {
        const char* pszBinding;
        void (*pfnOpen)(CDatabase&);
    } const arrBindings[] = {
        {"InboundGroup", &OpenAndRead<CQryInboundGroup>},
        {"Membership", &OpenAndRead<CQryMembership>},
        {"OutboundGroup", &OpenAndRead<CQryOutboundGroup>},
        {"CapiGroup", &OpenAndRead<CQryCapiGroup>},
        {"CapiMembership", &OpenAndRead<CQryCapiMembership>},
        {"CodingGroup", &OpenAndRead<CQryCodingGroup>},
        {"CodingMembership", &OpenAndRead<CQryCodingMembership>},
        {"InboundNumber", &OpenAndRead<CQryInboundNumber>},
        {"EmailBox", &OpenAndRead<CQryEmailBox>},
        {"Restriction", &OpenAndRead<CQryRestriction>},
        {"ForbiddenDestination", &OpenAndRead<CQryForbiddenDestination>},
        {"AllowedOutboundGroups", &OpenAndRead<CQryAllowedOutboundGroups>},
        {"Skill", &OpenAndRead<CQrySkill>},
        {"SLA", &OpenAndRead<CQrySLA>},
        {"Route", &OpenAndRead<CQryRoute>},
        {"ParameterValue", &OpenAndRead<CQryParameterValue>},
        {"Project", &OpenAndRead<CQryProject>},
        {"Parameter", &OpenAndRead<CQryParameter>},
        {"ProjectNextRoutes", &OpenAndRead<CQryProjectNextRoutes>},
        {"CallBackShifts", &OpenAndRead<CQryCallBackShifts>},
        {"CallBackShiftNodes", &OpenAndRead<CQryCallBackShiftNodes>},
        {"TimezoneMatchingSet", &OpenAndRead<CQryTimezoneMatchingSet>},
        {"TimezoneMatchingSetRules", &OpenAndRead<CQryTimezoneMatchingSetRules>},
    };
    for (const auto& b : arrBindings) {
        SCOPED_TRACE(b.pszBinding);
        // An exception becomes a failure of this one entry and the loop goes on, so a single run
        // names all the bindings that don't fit their tables.
        EXPECT_NO_THROW(b.pfnOpen(m_pDb->GetDatabase()));
    }
    // The skills come in Id order without a sort of the caller's.
    CQrySkill skills(&m_pDb->GetDatabase());
    // Read before an open, so the sort has to come from the constructor.
    EXPECT_EQ(skills.m_strSort, CString(u"[SkillID]"));
    // The coding tables are named with their schema, which the connection's own schema replaces.
    CQryCodingMembership coding(&m_pDb->GetDatabase());
    // Only the name as the binding gives it is compared, with dbo still in it. That the table can
    // be opened under it on both backends is shown by the CodingMembership entry in the loop
    // above.
    EXPECT_EQ(coding.GetDefaultSQL(), CString(u"[dbo].[CodingMemberships]"));
}

// Two rows under the parents 5 and 6 (fnFill sets the columns the table needs besides), then the filter
// operation: on the closed binding it is kept for the next open; on the open one it requeries.
template <class TQry>
void ExpectFilterFindsItsRows(CDatabase& database, LONG TQry::*pParent, BOOL (TQry::*pfnFilter)(int),
                              const std::function<void(TQry&)>& fnFill)
{
    TQry rs(&database);
    // No row has the parent -999, so the first open must come up empty. That shows the filter is
    // applied, and the open binding can then be used for adding rows.
    EXPECT_TRUE((rs.*pfnFilter)(-999));
    rs.Open();
    EXPECT_TRUE(rs.IsEOF());
    for (LONG nParent : {5, 6}) {
        // The order is that of MFC recordsets: AddNew begins the record, the members set after it
        // form the row, and Update writes it.
        rs.AddNew();
        rs.*pParent = nParent;
        fnFill(rs);
        rs.Update();
    }
    // Closed here so that the next filter call meets a closed binding again.
    rs.Close();

    // The new condition has to replace the one on -999; if the two were joined, no row would be
    // found.
    EXPECT_TRUE((rs.*pfnFilter)(5));
    rs.Open();
    // Without a current row the members would say nothing, so the check is an ASSERT. It leaves
    // this helper only, not the test that called it.
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.*pParent, 5);
    rs.MoveNext();
    // A filter that let all rows through would show the row of parent 6 here.
    EXPECT_TRUE(rs.IsEOF());
    // The binding stands at the end of the first result, and no Open or Requery follows: the
    // filter call alone must bring it to the row of parent 6.
    EXPECT_TRUE((rs.*pfnFilter)(6));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.*pParent, 6);
    rs.Close();
}

TEST_P(ConfigBindingsTest, FilterOperationsFindTheirRows)
{
    CDatabase& database = m_pDb->GetDatabase();
    {
        // The inner scope ends the trace with the block. The checks sit in a shared helper, so
        // without the trace a failure wouldn't tell which binding it belongs to.
        SCOPED_TRACE("ForbiddenDestination");
        // The binding type has to be written out: a lambda is not yet a std::function, so the
        // compiler can't deduce TQry from the last argument.
        ExpectFilterFindsItsRows<CQryForbiddenDestination>(database, &CQryForbiddenDestination::m_RestrictionID,
                                                           &CQryForbiddenDestination::FilterByRestrictionID,
                                                           [](CQryForbiddenDestination& rs) { rs.m_Destination = CString(u"0900"); });
    }
    {
        SCOPED_TRACE("AllowedOutboundGroups");
        ExpectFilterFindsItsRows<CQryAllowedOutboundGroups>(database, &CQryAllowedOutboundGroups::m_RestrictionID,
                                                            &CQryAllowedOutboundGroups::FilterByRestrictionID,
                                                            [](CQryAllowedOutboundGroups& rs) { rs.m_OutboundGroupID = 2; });
    }
    {
        SCOPED_TRACE("ParameterValue");
        ExpectFilterFindsItsRows<CQryParameterValue>(database, &CQryParameterValue::m_RouteID, &CQryParameterValue::FilterByRouteID,
                                                     [](CQryParameterValue& rs) { rs.m_Value = CString(u"v"); });
    }
    {
        SCOPED_TRACE("Parameter");
        ExpectFilterFindsItsRows<CQryParameter>(database, &CQryParameter::m_ProjectID, &CQryParameter::FilterByProjectID,
                                                [](CQryParameter& rs) { rs.m_ParameterName = CString(u"[ROUTE]x"); });
    }
    {
        SCOPED_TRACE("ProjectNextRoutes");
        ExpectFilterFindsItsRows<CQryProjectNextRoutes>(database, &CQryProjectNextRoutes::m_ProjectID,
                                                        &CQryProjectNextRoutes::FilterByProjectID,
                                                        [](CQryProjectNextRoutes& rs) { rs.m_NextRouteID = 3; });
    }
    {
        SCOPED_TRACE("TimezoneMatchingSetRules");
        ExpectFilterFindsItsRows<CQryTimezoneMatchingSetRules>(database, &CQryTimezoneMatchingSetRules::m_TimezoneMatchingSetId,
                                                               &CQryTimezoneMatchingSetRules::FilterByTimezoneMatchingSetId,
                                                               [](CQryTimezoneMatchingSetRules& rs) {
                                                                   rs.m_Prefix = CString(u"+49");
                                                                   // Replaces the starting value of -1, which
                                                                   // StartingValuesOfTheMembers checks.
                                                                   rs.m_TimezoneId = 12;
                                                               });
    }
    {
        SCOPED_TRACE("Membership");
        ExpectFilterFindsItsRows<CQryMembership>(database, &CQryMembership::m_InboundGroupID, &CQryMembership::FilterByInboundGroupID,
                                                 [](CQryMembership& rs) { rs.m_AgentID = 4; });
    }
}

TEST_P(ConfigBindingsTest, StartingValuesOfTheMembers)
{
    CDatabase& database = m_pDb->GetDatabase();
    // No binding is opened in this test, so the values are those of the constructors. The coding
    // memberships start inactive and the other two active, so shared code can't count on one
    // default.
    EXPECT_EQ(CQryMembership(&database).m_Active, TRUE);
    EXPECT_EQ(CQryCapiMembership(&database).m_Active, TRUE);
    EXPECT_EQ(CQryCodingMembership(&database).m_Active, FALSE);
    const CQryOutboundGroup outbound(&database);
    EXPECT_EQ(outbound.m_ManDiaTriggersOutboundTask, TRUE);
    EXPECT_EQ(outbound.m_IsNuisanceMessageInterruptAble, TRUE);
    EXPECT_EQ(outbound.m_MaxPercentageNuisanceCalls, 0.0);
    // Null and not some zero date, so an unset time can be told from a real one.
    EXPECT_EQ(outbound.m_CreationTime.GetStatus(), COleDateTime::null);
    EXPECT_EQ(CQryInboundNumber(&database).m_DefaultTimezone, -1);
    EXPECT_EQ(CQryTimezoneMatchingSetRules(&database).m_TimezoneId, -1);
    const CQryProject project(&database);
    EXPECT_EQ(project.m_NoFreshCallsOutsideShifts, TRUE);
    // EXPECT_EQ compares exactly. This holds while the member is a double that is given 0.1
    // itself; a float or a computed value could differ in the last digits.
    EXPECT_EQ(project.m_ForceUnusedContactsLevel, 0.1);
    const CQryRestriction restriction(&database);
    for (BOOL bEnv : {restriction.m_EnvEnableCapi, restriction.m_EnvEnableInbound, restriction.m_EnvEnableOutbound,
                      restriction.m_EnvEnableCoding, restriction.m_EnvEnableWeb})
        EXPECT_EQ(bEnv, TRUE);
    EXPECT_EQ(restriction.m_CodingSupervisor, FALSE);
}

// The TEST_P bodies are only patterns until their suite is instantiated; this line supplies the
// backends they run on.
QEL_INSTANTIATE_BACKENDS(ConfigBindingsTest);

}  // namespace
