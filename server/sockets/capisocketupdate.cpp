// The client-update offer and the setup download of the face-to-face client, and of the other client
// programs that connect to the same listeners; both work before logon.
#include <stdexcept>

#include "model/core/qxsharedapp.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/serverplaceholders.h"
#include "server/base/serverservices.h"
#include "server/sockets/capisocket.h"
#include "server/sockets/clientupdates.h"
#include "server/sockets/servedfile.h"

namespace {

constexpr int c_arrOfferFlag[] = {GS_CAPI_SOCKET_1_REQUIRE_PASSWORD, GS_CAPI_SOCKET_2_REQUIRE_PASSWORD};

bool IsCapiClient(const CString& strClient) { return strClient == u"TevraFexa"; }

// The face-to-face client's setup folder, else the one of every other client program.
CString SetupFolder(const CString& strClient)
{
    if (IsCapiClient(strClient)) return CSettings::GetPath(GS_SETUPS_TEVRAFEXA, false, true, false);
    return CSettings::AddTrailingBackslash(CSettings::GetPath(GS_AUTO_UPDATER_FEXAFORCE_PATH_TO_UPDATE_FILE, false, true, false));
}

}  // namespace

void CCapiSocket::ProcessCommandFCINFO(CStringArray& arrArgs)
{
    if (arrArgs.GetSize() < 1 || arrArgs.GetSize() > 2) return;
    const CString strSub = arrArgs.GetSize() == 2 ? arrArgs[1] : CString();
    CString strPath, strVersion;
    IClientUpdates* pUpdates = ServerServices().pClientUpdates.load();
    if (!pUpdates || !pUpdates->FindNewestCompatibleExecutable(SetupFolder(arrArgs[0]), strSub, strPath, strVersion)) {
        strVersion = u"0.0.0.0";
        strPath = u" ";
    }
    const CString strServerVersion = GetSharedApp() ? GetSharedApp()->GetVersionString() : CString();
    SendFormatted(u"FCINFO %d %s %s %d %s\r", CSettings::GetBool(c_arrOfferFlag[m_nConnectionType - 1]) ? 1 : 0,
                  strServerVersion, strVersion, static_cast<int>(CSettings::GetInt(GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_STYLE)),
                  EncodeParameter(strPath));
}

void CCapiSocket::ProcessCommandUPDATE(CStringArray& arrArgs)
{
    // Fewer arguments end in the socket base's handler-exception path: logged, nothing answered.
    if (arrArgs.GetSize() < 3) throw std::invalid_argument("UPDATE needs the client, a value and the file");
    const CString& strClient = arrArgs[0];
    const CString& strRequested = arrArgs[2];
    CString strOptions;
    if (IsCapiClient(strClient)) {
        strOptions = CSettings::GetString(GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_ARGUMENTS);
        ExpandServerPlaceholders(strOptions, PLACEHOLDER_CAPI);
    }
    servedfile::SendFile(*this, u"UPDATE", SetupFolder(strClient), strRequested, strOptions);
}
