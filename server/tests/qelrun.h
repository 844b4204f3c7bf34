// The qel program started as the machine would start it, in a folder of the test's own: its data folder,
// its user's configuration folder and its output. Runs end by themselves, or are stopped with SIGTERM.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cstring.h"
#include "testsupport/tempdir.h"

extern char** environ;

class CQelRun {
public:
    CQelRun() : m_strDir(m_folder.Dir())
    {
        m_env["XDG_CONFIG_HOME"] = m_strDir + "/config";
        m_env["NOTIFY_SOCKET"] = "";
    }
    ~CQelRun()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CQelRun(const CQelRun&) = delete;
    CQelRun& operator=(const CQelRun&) = delete;

    std::string Data() const { return m_strDir + "/data"; }
    std::string UserProfile() const { return m_strDir + "/config/qel/qel.profile"; }
    const std::string& Dir() const { return m_strDir; }

    // Runs qel with the arguments; its exit status, its output in Output().
    int Run(const std::vector<std::string>& arrArgs)
    {
        const pid_t pid = Spawn(arrArgs);
        if (pid < 0) return pid;
        return Wait(pid);
    }
    // Runs the server until its start-up has completed (or it ended), then stops it with SIGTERM; its
    // exit status. Output() holds its output and its logs.
    int RunUntilStarted(const std::vector<std::string>& arrArgs)
    {
        Start(arrArgs);
        return Stop();
    }
    // Starts the server and waits until its start-up has completed; false when it ended first or did not
    // complete within the time. The server runs on until Stop.
    bool Start(const std::vector<std::string>& arrArgs, int nTimeoutMs = 60000)
    {
        m_pid = Spawn(arrArgs);
        if (m_pid < 0) return false;
        return WaitForLog("QEL startup completed", nTimeoutMs);
    }
    // Waits until the running server's logs hold the text; false when it ended or the time passed.
    bool WaitForLog(const std::string& strText, int nTimeoutMs)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (m_pid > 0) {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_pid = -1;
                m_nStatus = Collect(nStatus);
                return false;
            }
            // In the logs, or in the output when the logs are off.
            if (ReadLogs().find(strText) != std::string::npos || ReadBytes(OutputFile()).find(strText) != std::string::npos)
                return true;
            if (std::chrono::steady_clock::now() > tEnd) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Stops a running server with SIGTERM; its exit status (or that of a run that ended by itself).
    int Stop()
    {
        if (m_pid <= 0) return m_nStatus;
        kill(m_pid, SIGTERM);
        const int nStatus = Wait(m_pid);
        m_pid = -1;
        return nStatus;
    }
    // The main and debug logs of the data folder (UTF-16 files), as UTF-8.
    std::string ReadLogs() const
    {
        std::string strLogs;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Data(), ec)) {
            const std::string strName = entry.path().filename().string();
            if (strName.rfind("Qel", 0) != 0 || entry.path().extension() != ".txt") continue;
            const std::string strBytes = ReadBytes(entry.path().string());
            std::u16string strText;
            for (size_t i = 2; i + 1 < strBytes.size(); i += 2)
                strText += static_cast<char16_t>(static_cast<unsigned char>(strBytes[i]) | (static_cast<unsigned char>(strBytes[i + 1]) << 8));
            strLogs += CString(strText.c_str()).ToUtf8();
        }
        return strLogs;
    }
    // Standard output, standard error and the logs of the last run that ended.
    const std::string& Output() const { return m_strOutput; }
    bool Says(const std::string& strText) const { return m_strOutput.find(strText) != std::string::npos; }
    // Standard error alone.
    const std::string& Errors() const { return m_strErrors; }

    std::map<std::string, std::string> m_env;

private:
    pid_t Spawn(const std::vector<std::string>& arrArgs)
    {
        // Each run's logs alone.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Data(), ec))
            if (entry.path().filename().string().rfind("Qel", 0) == 0 && entry.path().extension() == ".txt")
                std::filesystem::remove(entry.path(), ec);
        std::vector<std::string> env;
        for (char** p = environ; *p; ++p) {
            const std::string strVar = *p;
            if (!m_env.count(strVar.substr(0, strVar.find('=')))) env.push_back(strVar);
        }
        for (const auto& [strName, strValue] : m_env)
            if (!strValue.empty()) env.push_back(strName + "=" + strValue);
        std::vector<std::string> args{QEL_PROGRAM_PATH};
        args.insert(args.end(), arrArgs.begin(), arrArgs.end());
        std::vector<char*> argv, envp;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, OutputFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, ErrorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int nSpawn = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (nSpawn != 0) return -1000 - nSpawn;
        return pid;
    }
    int Wait(pid_t pid)
    {
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        return Collect(nStatus);
    }
    int Collect(int nStatus)
    {
        m_strErrors = ReadBytes(ErrorFile());
        m_strOutput = ReadBytes(OutputFile()) + m_strErrors + ReadLogs();
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }
    std::string OutputFile() const { return m_strDir + "/output.txt"; }
    std::string ErrorFile() const { return m_strDir + "/errors.txt"; }

    CTempDir m_folder;
    std::string m_strDir;
    std::string m_strOutput;
    std::string m_strErrors;
    pid_t m_pid = -1;
    int m_nStatus = -1;
};
