// One entry of a contact's call history: its defaults, copies, the recovery time that is never null, the
// order by time, and its archive form byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/contacts/call.h"
#include "model/tests/archivebytes.h"
#include "platform/archive.h"
#include "platform/memfile.h"

namespace {

// One Serialize call serves both directions, so the mode given to the archive decides that this
// one writes. The entry comes by non-const reference, since the member that also loads has to be
// able to change it.
std::vector<BYTE> Store(CCall& call)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    call.Serialize(ar);
    return file.GetData();
}

// The entry starts with its defaults and is then filled from the bytes in the order in which Store
// writes them. Nothing is caught here, so an archive exception reaches the caller, which the test
// with the shortened bytes relies on.
CCall Load(const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CCall call;
    call.Serialize(ar);
    return call;
}

// Entries made here share one date and differ by the hour alone, so the hour decides their order.
// The call id serves as a label to recognise an entry after sorting.
CCall At(int nHour, LONG nCallId)
{
    CCall call;
    call.SetTime(COleDateTime(2026, 3, 2, nHour, 0, 0));
    call.SetCallId(nCallId);
    return call;
}

TEST(CallHistory, NewEntryAndItsArchiveForm)
{
    CCall call;
    EXPECT_EQ(COleDateTime::null, call.GetTime().GetStatus());
    // A new entry does start with a null recovery time, stored as Time(2) below. The rule that it
    // is never null belongs to SetRecoverTime, not to the constructor.
    EXPECT_EQ(COleDateTime::null, call.GetRecoverTime().GetStatus());
    // Long 0, the empty text, then the other members in declaration order.
    const auto expected = CArchiveBytes()
                              .Long(0)
                              .Text(u"")
                              .Long(0)
                              .Time(2)
                              .Long(0)
                              .Long(0)
                              .Long(0)
                              .Word(0)
                              .Word(0)
                              .Long(0)
                              .Time(2)
                              .Get();
    EXPECT_EQ(expected, Store(call));
}

TEST(CallHistory, ArchiveFormOfAFilledEntryReadsBack)
{
    // Each number member has its own value, so two members read in swapped order would show. The
    // time 46083.5 counts days from 30 December 1899: day 46083 is 2 March 2026 and .5 is noon.
    const auto bytes = CArchiveBytes()
                           .Long(-7)
                           .Text(u"0301")
                           .Long(12)
                           .Time(0, 46083.5)
                           .Long(3600)
                           .Long(-1800)
                           .Long(2)
                           .Word(-3)
                           .Word(4)
                           .Long(1)
                           .Time(0, 0)
                           .Get();
    CCall call = Load(bytes);
    EXPECT_EQ(-7, call.GetCallId());
    EXPECT_EQ(CString(u"0301"), call.GetTelephone());
    EXPECT_EQ(12, call.GetAgentId());
    EXPECT_EQ(COleDateTime(2026, 3, 2, 12, 0, 0), call.GetTime());
    EXPECT_EQ(3600, call.GetAgentUTCOffset());
    EXPECT_EQ(-1800, call.GetRespondentUTCOffset());
    EXPECT_EQ(2, call.GetShift());
    EXPECT_EQ(-3, call.GetResult());
    EXPECT_EQ(4, call.GetSubResult());
    EXPECT_EQ(1, call.GetDerivation());
    EXPECT_EQ(COleDateTime(0.0), call.GetRecoverTime());
    EXPECT_EQ(bytes, Store(call));

    // A short archive is the archive's error.
    const std::vector<BYTE> cut(bytes.begin(), bytes.end() - 3);
    EXPECT_THROW(Load(cut), CArchiveException);
}

TEST(CallHistory, CopiesAndTheRecoveryTimeThatIsNeverNull)
{
    CCall call = At(9, 5);
    call.SetTelephone(u"0170");
    call.SetRecoverTime(COleDateTime(2026, 3, 1, 0, 0, 0));
    CCall copy(call);
    // Built empty first, so that the next line runs the assignment operator and not the copy
    // constructor.
    CCall assigned;
    assigned = call;
    for (const CCall* p : {&copy, &assigned}) {
        EXPECT_EQ(call.GetTime(), p->GetTime());
        EXPECT_EQ(call.GetTelephone(), p->GetTelephone());
        EXPECT_EQ(call.GetRecoverTime(), p->GetRecoverTime());
    }
    // A null recovery time, as the database gives for a contact never recovered, is the valid zero date.
    call.SetRecoverTime(COleDateTime(2026, 3, 1, 0, 0, 0));
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    // The entry holds 1 March at this point, so the zero date below proves that a null replaces
    // the old value instead of being ignored.
    call.SetRecoverTime(odtNull);
    EXPECT_EQ(COleDateTime::valid, call.GetRecoverTime().GetStatus());
    EXPECT_EQ(0.0, static_cast<DATE>(call.GetRecoverTime()));
}

TEST(CallHistory, OrderByTime)
{
    CCall none;
    const struct {
        CCall first, second;
        int nExpected;
    } cases[] = {
        {At(9, 1), At(10, 2), -1},
        {At(10, 1), At(9, 2), 1},
        {At(9, 1), At(9, 2), 0},
        {none, At(9, 2), 0},  // a null time is neither earlier nor later
        {At(9, 1), none, 0},
    };
    // The third case has equal times but ids 1 and 2 and still gives 0, so the id breaks no ties.
    for (const auto& c : cases) EXPECT_EQ(c.nExpected, CCall::CompareByTime(c.first, c.second));

    // No entry here lacks a time. A null time compares equal to both 9 and 10 o'clock although
    // those two differ, which is not the consistent order std::sort requires.
    std::vector<CCall> calls{At(11, 1), At(8, 2), At(10, 3), At(9, 4)};
    std::sort(calls.begin(), calls.end(), [](const CCall& a, const CCall& b) { return CCall::CompareByTime(a, b) < 0; });
    std::vector<LONG> ids;
    for (const CCall& c : calls) ids.push_back(c.GetCallId());
    EXPECT_EQ((std::vector<LONG>{2, 4, 3, 1}), ids);
}

}  // namespace
