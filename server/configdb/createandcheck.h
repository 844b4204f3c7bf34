// The create-and-check run of the configuration database: the engine of db/schemacheck.h over the
// declarations of configschema.h, on the database the instance is connected to. Beyond the engine it
// gives the default accounts their initial passwords and converts two older general settings, in the
// run's transaction. The engine's failures are logged as message 61363 under "QELCreateAndCheck.sql".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "db/schemacheck.h"
#include "server/base/schemachecklog.h"
#include "platform/cstring.h"

class CQelDbODBC;

class CConfigDbCreateAndCheck : private CAppSchemaCheckLog, public CSchemaCheck {
public:
    // The operation name under which the run's failures are logged.
    static constexpr const char16_t* kScriptName = u"QELCreateAndCheck.sql";

    explicit CConfigDbCreateAndCheck(CQelDbODBC& db);

    // The initial password of a default account (its Name) in stored (encrypted) form; empty leaves the
    // account without one. The installation supplies them; the declarations hold none.
    void SetInitialPasswordSource(std::function<CString(const CString& strAccount)> source)
    {
        m_passwordSource = std::move(source);
    }

    // True when the run completed and kept its changes (a key that cannot be made is a TO CHECK report,
    // not a failure). False when the instance is not connected or the run failed; nothing is kept then.
    bool Run();

protected:
    void LogDbException(const CDBException& e, const CString& strScriptName) override;
    void OnDefaultRow(const CSchemaDataDecl& data, std::vector<CString>& fields, std::vector<CDbValue>& values) override;
    void AfterIndexes() override;

private:
    CQelDbODBC& m_db;
    std::function<CString(const CString&)> m_passwordSource;
};

// The runner of the start-up: logs "Running QELCreateAndCheck.sql" (as a warning and on the splash
// window), opens an instance of its own (writable, errors not shown, connected at once) and runs the
// check on it. False when the database cannot be opened or the run failed (both logged). The application
// runs it before loading the configuration and again when loading fails.
class CSplashWindow;
bool RunCreateAndCheckScript(CSplashWindow* pSplashWindow = nullptr,
                             std::function<CString(const CString& strAccount)> passwordSource = {});
