// The rights table of a rights profile: what it answers for kinds and objects (related kinds through the
// objects they point at), its copies and equality, its archive form.
#include <gtest/gtest.h>

#include "model/core/objecttype.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::CRelations;
using rightstest::CTable;
using rightstest::Ids;
using rightstest::ToVector;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

// Checks a rights table directly, through the bare CTable, against settings made by hand in each
// test. The setters create an entry per kind, with option settings and their exceptions inside it,
// and the queries then combine these parts. Tests of related kinds also declare a CRelations,
// which installs itself globally and has to be alive while the table is asked. Expected assert
// counts are totals for one test, so they rely on the counter starting at zero and on the order of
// the calls before them.
class RightsTableTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(RightsTableTest, EmptyTableGrantsNothing)
{
    CTable table;
    // None of these kinds has an entry. The queries must refuse without creating one, which the
    // empty kind list further down confirms.
    for (SHORT nType : {0, 2, 7, 17, 30, 44}) {
        EXPECT_FALSE(table.GetAllowNew(nType)) << nType;
        EXPECT_FALSE(table.GetAllowDelete(nType));
        EXPECT_FALSE(table.GetAllowViewDefault(nType));
        EXPECT_FALSE(table.GetAllowEditDefault(nType));
        EXPECT_FALSE(table.IsAllowed(1, nType));
        EXPECT_FALSE(table.IsAllowedWithOwnRestriction(1, nType));
        EXPECT_FALSE(table.HasAnyRight(nType));
        EXPECT_FALSE(table.IsChanged(nType));
        EXPECT_FALSE(table.HasObjectRight(1, nType, 5));
    }
    CList<SHORT, SHORT> types;
    // The 99 is there to be thrown away: GetObjectTypes empties the caller's list first, unlike
    // GetObjectSettings and GetObjectExceptions, which append.
    types.AddTail(99);
    table.GetObjectTypes(types);
    EXPECT_TRUE(types.IsEmpty());

    // The outputs start as the opposite of what is expected, so the checks prove that
    // GetOptionSettings writes both flags and empties the list even when the kind is absent.
    bool bOwn = true, bAllowed = true;
    CList<LONG, LONG> exceptions;
    exceptions.AddTail(1);
    table.GetOptionSettings(1, 2, bOwn, bAllowed, exceptions);
    EXPECT_FALSE(bOwn);
    EXPECT_FALSE(bAllowed);
    EXPECT_TRUE(exceptions.IsEmpty());

    // The table itself has no overall check.
    EXPECT_FALSE(table.HasRight(1, 2, 5));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST_F(RightsTableTest, ExceptionsInvertTheOverallFlag)
{
    // The right is the flag, inverted for listed Ids. With 5 as the exception, an allowed option
    // refuses 5 and grants 6, and a disallowed one grants 5 and refuses 6.
    struct {
        bool bAllowed;
        LONG nId;
        bool bGranted;
    } const cases[] = {{true, 5, false}, {true, 6, true}, {false, 5, true}, {false, 6, false}};
    for (const auto& c : cases) {
        CTable table;
        // The arguments are option, kind, own restriction, allowed, exceptions. The two flags are
        // neighbours of the same type, so swapping them compiles without complaint.
        table.SetOptionSettings(1, 2, false, c.bAllowed, Ids({5}));
        EXPECT_EQ(c.bGranted, table.HasObjectRight(1, 2, c.nId)) << c.bAllowed << " " << c.nId;
        // Another option of the kind grants nothing.
        EXPECT_FALSE(table.HasObjectRight(2, 2, c.nId));
    }
}

TEST_F(RightsTableTest, TaskKindsAreKeptUnderTask)
{
    CTable table;
    // The option is set through 72 and the flags through 71, yet both land in the single entry of
    // kind 7, the only one listed below. Kind 73 was never set and still answers from that entry.
    table.SetOptionSettings(1, 72, true, true, Ids({}));
    table.SetObjectSettings(71, true, false, true, false);
    EXPECT_EQ((std::vector<SHORT>{7}), ToVector(([&] {
                  CList<SHORT, SHORT> types;
                  table.GetObjectTypes(types);
                  return types;
              })()));
    EXPECT_TRUE(table.IsAllowed(1, 71));
    EXPECT_EQ(table.IsAllowed(1, 71), table.IsAllowed(1, 7));
    EXPECT_TRUE(table.GetAllowNew(73));
    EXPECT_TRUE(table.GetAllowViewDefault(7));
    EXPECT_TRUE(table.HasObjectRight(1, 7, 3));
    // The check looks a task kind up as given: callers pass 7.
    EXPECT_FALSE(table.HasObjectRight(1, 71, 3));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);

    // NormalizeObjectType takes its argument by reference and rewrites it as well as returning it:
    // 73 becomes 7 in both places. The unknown 100 comes back unchanged, and the running assert
    // count goes from 1 to 2 over the two calls.
    SHORT nType = 73;
    EXPECT_EQ(7, CRestrictionObjectSettings::NormalizeObjectType(nType));
    EXPECT_EQ(7, nType);
    nType = 100;
    EXPECT_EQ(100, CRestrictionObjectSettings::NormalizeObjectType(nType));
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(RightsTableTest, RelatedKindsAreJudgedThroughWhatTheyPointAt)
{
    // Construction installs these relations for the table's lookups, so the object must live until
    // the last check. Without it the table could not get from a link, schedule or job to its
    // target.
    CRelations relations;
    relations.m_links[40] = {900, ObjectTypeCode(EObjectType::ContactList), 10};        // job link of list 10
    relations.m_links[41] = {901, ObjectTypeCode(EObjectType::SurveyTask), 20};         // speech link of survey 20
    relations.m_links[42] = {902, ObjectTypeCode(EObjectType::SurveyTask), 21};         // survey 21 is not viewable
    relations.m_schedules[60] = 40;
    CTable table;
    // Option 5 is disallowed for lists with 10 as the exception, so list 10 is granted. Schedule
    // 60 leads to link 40 and so to list 10, and job 900 reaches the same list through its first
    // link.
    table.SetOptionSettings(5, ObjectTypeCode(EObjectType::ContactList), false, false, Ids({10}));
    table.SetOptionSettings(1, ObjectTypeCode(EObjectType::ContactList), false, true, Ids({}));
    // Survey targets are judged under the Task kind. Option 1 is allowed there except for 21, so
    // survey 20 may be viewed and survey 21 may not.
    table.SetOptionSettings(1, ObjectTypeCode(EObjectType::Task), false, true, Ids({21}));
    // Option 5 is granted for every speech job, so jobs 901 and 902 both pass. The refusal of link
    // 42 can then come only from the missing view right on survey 21.
    table.SetOptionSettings(5, ObjectTypeCode(EObjectType::SpeechJob), false, true, Ids({}));
    struct {
        const char* pszCase;
        SHORT nType;
        LONG nId;
        bool bGranted;
    } const cases[] = {
        {"job link: its list's right", ObjectTypeCode(EObjectType::JobLink), 40, true},
        {"job link that cannot be resolved", ObjectTypeCode(EObjectType::JobLink), 77, false},
        {"job schedule: its job link", ObjectTypeCode(EObjectType::JobSchedule), 60, true},
        {"job schedule that cannot be resolved", ObjectTypeCode(EObjectType::JobSchedule), 61, false},
        {"list job: its job's link", ObjectTypeCode(EObjectType::ContactListJobEmail), 900, true},
        {"list job without a link", ObjectTypeCode(EObjectType::ContactListJobUpdateData), 999, false},
        {"speech link: view on the target and the right on its job", ObjectTypeCode(EObjectType::SpeechJobLink), 41,
         true},
        {"speech link whose target may not be viewed", ObjectTypeCode(EObjectType::SpeechJobLink), 42, false},
        {"speech link that cannot be found", ObjectTypeCode(EObjectType::SpeechJobLink), 78, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bGranted, table.HasObjectRight(5, c.nType, c.nId)) << c.pszCase;
    // The list itself lacks option 6: its job link and schedule do too.
    EXPECT_FALSE(table.HasObjectRight(6, ObjectTypeCode(EObjectType::JobLink), 40));
    EXPECT_FALSE(table.HasObjectRight(6, ObjectTypeCode(EObjectType::JobSchedule), 60));
}

TEST_F(RightsTableTest, RightsThroughOutboundGroups)
{
    CRelations relations;
    relations.AddGroup(3, 20);
    relations.AddGroup(4);
    relations.m_agentGroups[17] = 3;
    relations.m_agentGroups[18] = 9;  // a group that does not exist
    CTable table;
    // Option 4 is allowed for outbound groups except group 4. Agent 17 and task 20 both lead to
    // group 3 and are granted, while group 4 is refused when asked for directly.
    table.SetOptionSettings(4, ObjectTypeCode(EObjectType::OutboundGroup), false, true, Ids({4}));
    table.SetOptionSettings(4, ObjectTypeCode(EObjectType::Report), false, false, Ids({30}));
    EXPECT_TRUE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::Agent), 17));
    // Group 9 is no exception, so the flag alone would grant it. The refusal shows that a group
    // which is not live gives no right, whatever the settings say.
    EXPECT_FALSE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::Agent), 18));
    EXPECT_TRUE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::Task), 20));
    EXPECT_TRUE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::OutboundGroup), 3));
    EXPECT_FALSE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::OutboundGroup), 4));
    // A kind without an outbound group, and reports, which keep their own entry.
    EXPECT_FALSE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::InboundGroup), 3));
    // No group is looked up for a report: 30 is the exception of a disallowed option and is
    // granted, 31 is not listed and is refused.
    EXPECT_TRUE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::Report), 30));
    EXPECT_FALSE(table.HasRightByOutboundGroup(4, ObjectTypeCode(EObjectType::Report), 31));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(RightsTableTest, KindsAreMadeBySettersAndKeepWhatTheyDoNotSet)
{
    CTable table;
    // The Ids are out of order and 7 is given twice. They read back as 5, 7 because exceptions are
    // kept sorted and without duplicates.
    table.SetOptionSettings(3, 2, true, false, Ids({7, 5, 7}));
    // All four start true, so reading false proves that an entry made by SetOptionSettings alone
    // has its flags cleared and that the getter wrote them.
    bool bNew = true, bDelete = true, bViewDefault = true, bEditDefault = true;
    CList<LONG, LONG> options;
    ASSERT_TRUE(table.GetObjectSettings(2, bNew, bDelete, bViewDefault, bEditDefault, options));
    EXPECT_FALSE(bNew || bDelete || bViewDefault || bEditDefault);
    EXPECT_FALSE(table.IsChanged(2));
    bool bOwn = false, bAllowed = true;
    CList<LONG, LONG> exceptions;
    table.GetOptionSettings(3, 2, bOwn, bAllowed, exceptions);
    EXPECT_TRUE(bOwn);
    EXPECT_FALSE(bAllowed);
    EXPECT_EQ((std::vector<LONG>{5, 7}), ToVector(exceptions));

    // The flags leave options and the mark alone; new option settings replace the exceptions.
    table.SetChanged(2, true);
    table.SetObjectSettings(2, true, false, false, true);
    table.SetOptionSettings(3, 2, false, true, Ids({9}));
    EXPECT_TRUE(table.IsChanged(2));
    EXPECT_TRUE(table.GetAllowNew(2));
    EXPECT_TRUE(table.GetAllowEditDefault(2));
    // The list still holds 5 and 7 from the earlier read. Getting just 9 shows that
    // GetOptionSettings empties it before filling.
    table.GetOptionSettings(3, 2, bOwn, bAllowed, exceptions);
    EXPECT_EQ((std::vector<LONG>{9}), ToVector(exceptions));

    // The appending getters do not empty the caller's list; absent kinds leave the outputs alone.
    options.RemoveAll();
    table.SetOptionSettings(1, 2, false, false, Ids({}));
    table.GetObjectSettings(2, bNew, bDelete, bViewDefault, bEditDefault, options);
    table.GetObjectSettings(2, bNew, bDelete, bViewDefault, bEditDefault, options);
    // Options come in ascending order although 3 was set before 1, and the pair appears twice
    // because the second call appended to the first.
    EXPECT_EQ((std::vector<LONG>{1, 3, 1, 3}), ToVector(options));
    CList<LONG, LONG> ids;
    table.GetObjectExceptions(3, 2, ids);
    table.GetObjectExceptions(3, 2, ids);
    table.GetObjectExceptions(3, 5, ids);
    EXPECT_EQ((std::vector<LONG>{9, 9}), ToVector(ids));
    bNew = true;
    EXPECT_FALSE(table.GetObjectSettings(5, bNew, bDelete, bViewDefault, bEditDefault, options));
    EXPECT_TRUE(bNew);
    EXPECT_EQ(4, options.GetCount());

    table.RemoveAll();
    EXPECT_EQ(0, table.GetObjectTypeCount());
}

TEST_F(RightsTableTest, AnyRightOnAKind)
{
    // New, delete and view default each count as a right, edit default does not. Option 1 counts
    // through an exception or the own restriction but not through its plain allowed flag, and
    // option 2 does not count even with both flags set.
    struct {
        const char* pszCase;
        void (*pfnSet)(CTable&);
        bool bAny;
    } const cases[] = {
        {"new", [](CTable& t) { t.SetObjectSettings(2, true, false, false, false); }, true},
        {"delete", [](CTable& t) { t.SetObjectSettings(2, false, true, false, false); }, true},
        {"view default", [](CTable& t) { t.SetObjectSettings(2, false, false, true, false); }, true},
        {"edit default only", [](CTable& t) { t.SetObjectSettings(2, false, false, false, true); }, false},
        {"one exception of view", [](CTable& t) { t.SetOptionSettings(1, 2, false, false, Ids({4})); }, true},
        {"view with own restriction", [](CTable& t) { t.SetOptionSettings(1, 2, true, true, Ids({})); }, true},
        {"view alone", [](CTable& t) { t.SetOptionSettings(1, 2, false, true, Ids({})); }, false},
        {"edit for all", [](CTable& t) { t.SetOptionSettings(2, 2, true, true, Ids({})); }, false},
    };
    for (const auto& c : cases) {
        // A new table for each case, so a right set by an earlier case cannot make a later one
        // pass.
        CTable table;
        c.pfnSet(table);
        EXPECT_EQ(c.bAny, table.HasAnyRight(2)) << c.pszCase;
    }
}

TEST_F(RightsTableTest, ChangedMarks)
{
    CTable table;
    table.SetChanged(11, true);
    table.SetObjectSettings(2, true, true, true, true);
    // IsAnyChanged takes six kinds, and -1 fills the places not needed. Kind 11 is tried in the
    // first and the last place, so a skipped end would show.
    EXPECT_EQ(table.IsChanged(11), table.IsAnyChanged(11, -1, -1, -1, -1, -1));
    EXPECT_TRUE(table.IsAnyChanged(-1, -1, -1, -1, -1, 11));
    EXPECT_FALSE(table.IsAnyChanged(2, -1, -1, -1, -1, -1));
    EXPECT_FALSE(table.IsChanged(-1));
    // Kind 2 got its flags without being marked. SetAllChanged marks it, and ResetChanged then
    // clears the marks of both kinds.
    table.SetAllChanged();
    EXPECT_TRUE(table.IsChanged(2));
    table.ResetChanged();
    EXPECT_FALSE(table.IsAnyChanged(2, 11, -1, -1, -1, -1));
}

TEST_F(RightsTableTest, CopiesAreDeepAndEqualityCoversEveryPart)
{
    CTable table;
    table.SetObjectSettings(2, true, false, true, false);
    table.SetOptionSettings(1, 2, true, false, Ids({5, 6}));
    table.SetOptionSettings(4, 0, false, true, Ids({}));
    // This copy is made before any change and serves as the reference. If a copy shared entries
    // with its source, changing one would show in the comparison with the other.
    CTable copy(table);
    EXPECT_TRUE(copy == table);

    // Each change touches one part of the table. The last only creates an unmarked, empty entry
    // for kind 30, and even that must make the tables unequal.
    struct {
        const char* pszChange;
        void (*pfnChange)(CTable&);
    } const changes[] = {
        {"changed mark", [](CTable& t) { t.SetChanged(2, true); }},
        {"a flag", [](CTable& t) { t.SetObjectSettings(2, true, true, true, false); }},
        {"an exception", [](CTable& t) { t.SetOptionSettings(1, 2, true, false, Ids({5})); }},
        {"own restriction", [](CTable& t) { t.SetOptionSettings(1, 2, false, false, Ids({5, 6})); }},
        {"another option", [](CTable& t) { t.SetOptionSettings(7, 2, false, false, Ids({})); }},
        {"another kind", [](CTable& t) { t.SetChanged(30, false); }},
    };
    for (const auto& c : changes) {
        CTable other;
        other = table;
        c.pfnChange(other);
        // Both directions are compared, because an entry present in only one table has to be
        // noticed from either side.
        EXPECT_FALSE(other == table) << c.pszChange;
        EXPECT_FALSE(table == other) << c.pszChange;
        EXPECT_TRUE(copy == table) << c.pszChange;  // the source is untouched
    }
    // Assigning a table to itself must keep its contents. An assignment that empties its target
    // before copying would lose them here.
    CTable& self = copy;
    copy = self;
    EXPECT_TRUE(copy == table);
}

TEST_F(RightsTableTest, ArchiveFormAndReadingIntoATable)
{
    CTable table;
    table.SetObjectSettings(2, true, false, true, false);
    table.SetOptionSettings(1, 2, false, true, Ids({7, 5}));
    table.SetChanged(2, true);
    const std::vector<BYTE> bytes = rightstest::Store(table);
    // Counts, options and Ids take four bytes, the kind two and each flag one, lowest byte first.
    // Allowed comes before own restriction, the reverse of the setter's order. The exceptions
    // given as 7, 5 are stored as 5, 7, and the changed mark set above has no byte.
    const std::vector<BYTE> expected = {
        1, 0, 0, 0,              // kinds
        2, 0, 1, 0, 1, 0,        // type 2, new, delete, view default, edit default
        1, 0, 0, 0,              // options
        1, 0, 0, 0, 1, 0,        // option 1, allowed, own restriction
        2, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0,  // exceptions
    };
    EXPECT_EQ(expected, bytes);

    // Reading keeps kinds the archive lacks and replaces the others whole, unmarked.
    CTable target;
    // Kind 17 is absent from the archive and must survive. Kind 2 is present, so its option 9 and
    // its mark must both go.
    target.SetOptionSettings(1, 17, true, true, Ids({}));
    target.SetOptionSettings(9, 2, true, true, Ids({}));
    target.SetChanged(2, true);
    rightstest::Load(target, bytes);
    EXPECT_TRUE(target.IsAllowed(1, 17));
    EXPECT_FALSE(target.IsAllowed(9, 2));
    EXPECT_FALSE(target.IsChanged(2));
    // The expected result is built separately: the source without its mark, plus kind 17. Full
    // equality then also catches leftovers that the single checks miss.
    CTable unmarked(table);
    unmarked.ResetChanged();
    unmarked.SetOptionSettings(1, 17, true, true, Ids({}));
    EXPECT_TRUE(target == unmarked);

    // A cut archive, or one whose count claims more than it holds, is an error and changes nothing.
    for (size_t nCut : {size_t(2), size_t(9), bytes.size() - 1}) {
        // The 32 bytes are cut inside the kind count (2), before the last flag of kind 2 (9) and
        // inside the last exception (31). Kind 5 is there beforehand, so a count still at 1 shows
        // that no half-read kind was added.
        CTable cut;
        cut.SetChanged(5, true);
        std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(nCut));
        EXPECT_THROW(rightstest::Load(cut, part), CArchiveException) << nCut;
        EXPECT_EQ(1, cut.GetObjectTypeCount());
    }
    CTable huge;
    // The count has all bits set while only the two bytes of one kind follow. Reading must fail
    // when the data runs out and leave the table empty.
    EXPECT_THROW(rightstest::Load(huge, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0}), CArchiveException);
    EXPECT_EQ(0, huge.GetObjectTypeCount());
}
