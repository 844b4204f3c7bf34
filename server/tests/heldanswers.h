// A failed password check holds its connection's answer for a while (CPasswordGuard). For the tests of
// the commands themselves, which feed a connection on the test thread: the held answers are let out by
// moving a clock past the longest hold and running the thread's loop, on a test clock of their own when
// the test has none.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/timeutil.h"
#include "server/sockets/passwordguard.h"
#include "tools/interviewer/interviewerclient.h"

namespace heldanswers {

template <class Connection>
void Release(Connection& connection, CTestClock* pClock = nullptr)
{
    std::optional<CTestClock> local;
    if (!pClock) {
        if (clockwait::IsTestClockActive()) {
            ADD_FAILURE() << "the test's clock must be given";
            return;
        }
        pClock = &local.emplace();
    }
    // An answer let out may let the next line fail and be held in turn.
    for (int i = 0; i < 16 && connection.IsPasswordHoldPending(); ++i) {
        pClock->Advance(CPasswordGuard::LONGEST_DELAY_MS);
        CInterviewerClient::Pump([&] { return !connection.IsPasswordHoldPending(); }, 2000);
    }
    EXPECT_FALSE(connection.IsPasswordHoldPending());
}

}  // namespace heldanswers
