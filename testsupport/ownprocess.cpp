#include "testsupport/ownprocess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "db/connectstring.h"

extern char** environ;

int RunTestsInOwnProcess(const std::string& strFilter, const std::map<std::string, std::string>& mapSet)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        const std::string strVar = *p;
        const size_t nEquals = strVar.find('=');
        if (mapSet.count(strVar.substr(0, nEquals)) == 0) env.push_back(strVar);
    }
    for (const auto& [strName, strValue] : mapSet)
        if (!strValue.empty()) env.push_back(strName + "=" + strValue);
    std::vector<char*> envp;
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    std::string strExe = "/proc/self/exe", strArgument = "--gtest_filter=" + strFilter;
    char* argv[] = {strExe.data(), strArgument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, strExe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid) return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

std::string PgSqlDataSourceSection(const std::string& strName)
{
    const char* pszPg = std::getenv("QEL_TEST_PGSQL");
    if (!pszPg || !*pszPg) return std::string();
    const CString strPg = CString::FromUtf8(pszPg);
    auto value = [&](const char16_t* pszKey) { return GetConnectStringValue(strPg, pszKey).ToUtf8(); };
    return "[" + strName + "]\nDriver = PostgreSQL Unicode\nServername = " + value(u"Server") + "\nPort = " + value(u"Port") +
           "\nDatabase = " + value(u"Database") + "\nUsername = " + value(u"Uid") + "\nPassword = " + value(u"Pwd") + "\n";
}
