// CQxhubUpdater: the client of the local update service, a separate program of the installation that
// runs setups with the rights and life span the server lacks (it may wait for the server to end and
// start it again). The request goes over TCP to 127.0.0.1: one or two lines ended by "\r", fields
// separated by form feeds. The updater downloads nothing.
//
// Before a setup is handed over, its SHA-256 digest must be one of the trusted digests of the setting
// "UpdateSetupSha256" (hexadecimal digests separated by blanks, commas or semicolons); a setup that is
// not is refused and never reaches the service. Without trusted digests no setup is run.
//
// CQxhubUpdateCounter detects update loops: a peer program that asks for the same update again within a
// minute is most likely failing to install it and starting over.
#pragma once

#include <map>

#include "infra/threads/readerwriterlock.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

inline constexpr const char* UPDATE_SETUP_DIGESTS_SETTING = "UpdateSetupSha256";

// The trusted setup digests, set from the setting at start-up.
void SetTrustedSetupDigests(const CString& strDigests);
CString GetTrustedSetupDigests();

class CQxhubUpdater : public CObject {
public:
    // dwPauseMs: the wait after sending before the connection is closed, which gives the service time
    // to read the request.
    explicit CQxhubUpdater(int nPort, DWORD dwPauseMs = 1000);
    ~CQxhubUpdater() override;

    // Runs the setup through the service, then starts strAppToStartup (nothing when empty). Deleting
    // the setup may be asked only together with waiting. True when the request went out.
    bool DoStandardUpdateWithStartUpArgs(const CString& strSetupPath, const CString& strSetupArgs,
                                         const CString& strAppToStartup, const CString& strAppToStartupArgs,
                                         CString& strError, bool bDeleteSetup, bool bWait);
    // The program itself is started again with its own arguments, each quoted.
    bool DoStandardUpdate(const CString& strSetupPath, const CString& strSetupArgs, CString& strError,
                          bool bDeleteSetup, bool bWait);
    // strAppToStartup is started with one blank as its arguments.
    bool DoStandardUpdateWithStartUp(const CString& strSetupPath, const CString& strSetupArgs,
                                     const CString& strAppToStartup, CString& strError, bool bDeleteSetup,
                                     bool bWait);
    bool TestConnection(CString& strError);
    bool SendRequest(const CString& strRequest, CString& strError);
    // The login session of the own process; false when it has none.
    static bool GetSessionId(DWORD& dwSessionId);

    // The request text; dwSessionId is left out when bHasSession is false.
    static CString BuildRequest(const CString& strSetupPath, const CString& strSetupArgs,
                                const CString& strAppToStartup, const CString& strAppToStartupArgs,
                                bool bDeleteSetup, bool bWait, bool bHasSession, DWORD dwSessionId);
    // True when the file's SHA-256 digest is trusted; otherwise false with the reason.
    static bool IsTrustedSetup(const CString& strSetupPath, CString& strError);

private:
    // A connected socket, or -1 with the error text (the two texts differ between the callers).
    int Connect(CString& strError, LPCTSTR pszSocketFormat, LPCTSTR pszConnectFormat) const;

    int m_nPort;
    DWORD m_dwPause;
};

class CQxhubUpdateCounter {
public:
    // True when the key asked within the last minute; the first request after that is recorded anew.
    bool IsRepeatedUpdate(const CString& strKey);
    bool IsRepeatedUpdate(const CString& strKey, const COleDateTime& odtNowUtc);

private:
    CReaderWriterLock m_lock;
    std::map<CString, COleDateTime> m_mapLastRequests;  // UTC time of each key's recorded request
};
