// CConfigurationLoader: the loading of the configuration at start-up. Every object kind is loaded from the
// configuration database into its registry in a fixed order, in passes: a step that fails ends the pass,
// the create-and-check run repairs the database, the database's own error reporting is switched on, and
// the next pass starts again from the general settings.
//
// The passes are bounded: a database that the check cannot repair would otherwise keep a service loading
// for ever. After the last pass the loader gives up with an error line naming the step that failed, so
// that the start ends with a non-zero exit status and the service manager's restart policy sees it.
//
// A stop asked for while loading is honoured between two steps; nothing is then completed.
//
// An operation the configuration database does not have yet in this build ("not available") is no
// failure of the database: its step is skipped with a warning, so that the server starts with the kinds
// that exist. Every other false result is a failure as above.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "platform/types.h"

class CAppLog;
class IQelDb;

class CConfigurationLoader {
public:
    // The first pass and the passes after a create-and-check run.
    static constexpr int MAX_LOADING_PASSES = 4;
    // The built-in user: the server itself, whose settings and workspace start-up loads.
    static constexpr LONG BUILT_IN_USER_ID = -3;

    enum EResult { Loaded, Stopped, GaveUp };

    // What a step does besides the plain loads of the database interface.
    enum EStepKind { StepLoad, StepAlarmGeneral, StepOwnWorkspace };
    using PFN_LOAD = bool (IQelDb::*)();
    struct CStep {
        LPCTSTR pszLogLine;
        bool bSplash;
        EStepKind nKind;
        PFN_LOAD pfnFirst;   // null for the special kinds
        PFN_LOAD pfnSecond;  // null when the step has one load
    };
    // The steps in their order.
    static const CStep* GetSteps(size_t& nCount);

    // The application's part of a pass.
    class IHost {
    public:
        virtual ~IHost() = default;
        virtual bool IsStopRequested() = 0;
        // The create-and-check run; its result is only logged.
        virtual bool RunCreateAndCheckScript() = 0;
        // The preparation after the general settings and the database connection configurations: false
        // ends the start (a failure no further pass can mend).
        virtual bool PrepareLoadingPass(IQelDb& db) = 0;
        // The built-in user's settings with their one-time import from the profile.
        virtual void LoadBuiltInUserSettings(IQelDb& db) = 0;
        // The special steps.
        virtual bool LoadAlarmGeneral(IQelDb& db) = 0;
        virtual bool LoadOwnWorkspace(IQelDb& db) = 0;
        // A step is about to load: the splash window moves on when bSplash is set.
        virtual void OnStep(const CStep& step) = 0;
    };

    CConfigurationLoader(IQelDb& db, IHost& host, CAppLog& log) : m_db(db), m_host(host), m_log(log) {}

    EResult Run();
    // The passes begun by the last Run.
    int GetPassCount() const { return m_nPasses; }
    // The line logged when the last Run gave up after its passes; empty otherwise.
    const CString& GetGiveUpText() const { return m_strGiveUp; }

private:
    // One pass; false when it failed (m_strFailedStep says where). bFatal: the start cannot go on.
    bool RunPass(bool& bFatal);
    // One load of a step: true when it succeeded or when the operation is not available in this build.
    bool Load(PFN_LOAD pfnLoad, LPCTSTR pszStep);

    IQelDb& m_db;
    IHost& m_host;
    CAppLog& m_log;
    int m_nPasses = 0;
    CString m_strFailedStep;
    CString m_strGiveUp;
};
