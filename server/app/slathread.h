// CSLAThread: computes the service levels. Every cycle (about a quarter of a second) it runs, once the
// refresh rate (general setting 13) has passed since the last pass, each SLA's procedure of the
// statistics database for all agents (group 0) and for every inbound group, stores the results in the SLA
// and hands its values text to the main thread for the supervisors; a pass that takes longer than the
// rate pushes the next one back by its own duration. As a side task it retries the activation of the
// web-interviewing servers once a minute while general setting 175 is on.
//
// The database work runs on the thread's own statistics connection (CSLAStatDb). Its cycles are timers of
// the thread's loop, so they follow the process clock.
#pragma once

#include <memory>

#include "infra/threads/winthreadex.h"
#include "platform/cstring.h"

class CStatVirtual;

// The administration window's SLA view: the SLA thread has it refresh its figures after each pass, from
// that thread; the view guards its data with a lock of its own.
class ISLAView {
public:
    virtual ~ISLAView() = default;
    virtual void Refresh() = 0;
};

// The SLA thread's statistics connection.
class CSLAStatDb {
public:
    // The store of the statistics database connection configuration: with its reports string (reports
    // mode) when it has one, else with its string; a data source is served by CStatODBC, anything else by
    // CStatADO. Without the configuration, an ADO store in reports mode.
    CSLAStatDb();
    explicit CSLAStatDb(std::unique_ptr<CStatVirtual> pStore);
    virtual ~CSLAStatDb();
    CSLAStatDb(const CSLAStatDb&) = delete;
    CSLAStatDb& operator=(const CSLAStatDb&) = delete;

    // 0 without a store.
    int RunProcedure(const CString& strCall);

private:
    std::unique_ptr<CStatVirtual> m_pStore;
};

class CSLAThread : public CWinThreadEx {
public:
    static constexpr UINT WM_SLA_CYCLE = WM_USER + 1;
    static constexpr UINT CYCLE_MS = 260;
    static constexpr int WEB_SETTING_CYCLES = 240;  // about a minute
    static constexpr LONG WEB_RETRY_SECONDS = 60;

    CSLAThread();
    // With a store of the caller's (tests).
    explicit CSLAThread(std::unique_ptr<CStatVirtual> pStore);
    ~CSLAThread() override;

    // Shut-down, from another thread: ends the thread after the pass in progress and waits for it
    // without limit.
    void Stop();

    // One pass; nothing before the next run time or while the application stops.
    void CalculateSLAs();
    // The web servers' activation, once a minute at most.
    void ActivateWebServers();

    // Seconds since 1970 from which the next pass runs; 0 until the first.
    LONG GetNextRunTime() const { return m_nNextRunTime; }

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    int ExitInstance() override;

protected:
    void GetThreadName() override;

private:
    void OnCycle();

    CSLAStatDb m_db;
    LONG m_nNextRunTime = 0;
    bool m_bWebRetry = false;
    unsigned m_nCycle = 0;
    UINT_PTR m_nTimer = 0;
};
