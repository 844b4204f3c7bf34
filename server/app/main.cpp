// qel: the server. Until the rest of start-up lands it prepares its data folder, the master key and the
// configuration database (created or checked, embedded by default), and reports that it is ready.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "db/connectstring.h"
#include "infra/log/applog.h"
#include "platform/msgloop.h"
#include "server/app/startup.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/createandcheck.h"

namespace {

// Until log files are opened the log lines go to the terminal.
class CConsoleAppLog : public CAppLog {
public:
    void WriteLogLine(const CString& strText, int nLevel) override
    {
        SYSTEMTIME st;
        GetSystemTime(&st);
        std::fputs(FormatLogLine(st, GetCurrentThreadId(), nLevel, strText).ToUtf8().c_str(), stdout);
        std::fflush(stdout);
    }
};

// The general settings the start-up needs before the configuration is loaded.
class CEarlySettings : public IStartupSettings {
public:
    bool GetTextSetting(int nId, CString& strValue) override
    {
        strValue = m_values[nId];
        return true;
    }
    void SaveTextSetting(int nId, const CString& strValue) override { m_values[nId] = strValue; }

private:
    std::map<int, CString> m_values;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string strDataFolder = "data";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-data") == 0 && i + 1 < argc) strDataFolder = argv[++i];
    }
    std::error_code ec;
    std::filesystem::create_directories(strDataFolder, ec);
    if (ec) {
        std::fprintf(stderr, "qel: cannot create data folder '%s': %s\n", strDataFolder.c_str(), ec.message().c_str());
        return 1;
    }
    const CString strFolder = CString::FromUtf8(std::filesystem::absolute(strDataFolder).string());

    CConsoleAppLog log;
    SetAppLog(&log);
    CEarlySettings settings;
    CString strWorkingDirectory, strMasterKey;
    if (!EnsureWorkingDirectory(settings, strFolder, strWorkingDirectory) ||
        !LoadMasterKey(settings, strWorkingDirectory, strMasterKey)) {
        SetAppLog(nullptr);
        return 1;
    }

    SetConfigDbTarget({DefaultConfigDbConnectString(strFolder), CString()});
    RunCreateAndCheckScript(nullptr, InitialAccountPassword);
    log.LogInfo(u"%s", CString(u"Configuration database ready: ") + MaskConnectStringPassword(GetConfigDbTarget().m_strConnect));
    SetAppLog(nullptr);
    std::printf("qel: data folder '%s' ready; nothing more to start yet\n", strDataFolder.c_str());
    return 0;
}
