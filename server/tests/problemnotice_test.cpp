// Problem notices go to the built-in user's window or to a supervisor's console, never to nobody unnoticed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tests/updatetestenv.h"

namespace {

class ProblemNoticeTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // The profile gets no rights at all: the callback leaves the restrictions as they were
        // handed over.
        AddProfile(1, u"Supervisors", [](CRestrictionManagement&) {});
        AddSupervisor(17, u"sue", 1);
        AddSupervisor(19, u"ann", 1);
        // Supervisor 19 exists but stays without a session, which separates "not connected" from
        // "unknown", the case of id 999.
        m_sessions.Connect({17});
    }
};

TEST_F(ProblemNoticeTest, ReachesTheBuiltInUserOrAConnectedSupervisor)
{
    EXPECT_TRUE(m_app->NotifyProblem(CAgent::BUILTIN_USER_ID, 0, 0, CString(u"see the log")));
    EXPECT_TRUE(m_app->NotifyProblem(17, 1, 12, CString(u"mailing failed")));
    EXPECT_FALSE(m_app->NotifyProblem(19, 1, 12, CString(u"mailing failed"))) << "no connection";
    EXPECT_FALSE(m_app->NotifyProblem(999, 1, 12, CString(u"mailing failed"))) << "no such supervisor";
    // The whole list is compared, so the notice for the built-in user and the two refused ones
    // must have sent nothing to a console.
    EXPECT_EQ(std::vector<std::string>{"CHKLGF 1 12 mailing failed\rto 17"}, m_sessions.TakeSent());
}

}  // namespace
