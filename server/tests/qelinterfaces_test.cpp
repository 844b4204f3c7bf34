// The qel program's own start-up serves every interface between the server's areas, except those whose
// serving subsystem is still to come: the start names each one it leaves empty, and a new empty one, or
// one that lost its server, fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/tests/qelrun.h"

namespace {

// Every "Startup: Interface <name> is not served" line of the output, by name.
std::set<std::string> UnservedInterfaces(const std::string& strOutput)
{
    static const std::string strBefore = "Startup: Interface ";
    static const std::string strAfter = " is not served";
    std::set<std::string> setNames;
    for (size_t nAt = strOutput.find(strBefore); nAt != std::string::npos; nAt = strOutput.find(strBefore, nAt + 1)) {
        const size_t nStart = nAt + strBefore.size();
        const size_t nEnd = strOutput.find(strAfter, nStart);
        if (nEnd != std::string::npos && strOutput.find('\n', nStart) > nEnd) setNames.insert(strOutput.substr(nStart, nEnd - nStart));
    }
    return setNames;
}

TEST(QelProgram, StartUpServesEveryInterfaceButThoseOfSubsystemsToCome)
{
    const std::set<std::string> setToCome = {
        "IApiSessions",            // the API socket
        "IApiSockets",             // the API socket
        "ICodingSurveys",          // the survey engine
        "IMailingServices",        // the mail campaigns
        "IRelatedObjects",         // the relations the rights are judged through, over the registries
        "IReportEngine",           // reporting
        "ISurveyRuntime",          // the survey engine
        "IWebAnswers",             // the web-interviewing link
        "IWebFarmLink",            // the web-interviewing link
    };
    CQelRun run;
    ASSERT_EQ(run.RunUntilStarted({"-debug", "-data", run.Data()}), 0) << run.Output();
    ASSERT_TRUE(run.Says("QEL startup completed")) << run.Output();
    EXPECT_EQ(UnservedInterfaces(run.Output()), setToCome) << run.Output();
    EXPECT_TRUE(run.Says("WARNING\tStartup: Interface ISurveyRuntime is not served")) << run.Output();
}

}  // namespace
