/*
 * Covers both ends of a survey-file conversion: the server's end, which starts a tool process and
 * reads its answer, and the tool's end, which does the conversion. The two share no memory: the
 * request travels as one command-line argument, and the answer comes back as an exit code and
 * output text. On success that text is the path of a temporary image file, which outlives the tool
 * process.
 */
#include "server/app/qeshelper.h"

#include <algorithm>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytaskbase.h"
#include "server/lists/lsthelper.h"

namespace qeshelper {

namespace {

constexpr int OP_CONVERT = 1;

}  // namespace

bool RunQesHelperProcess(const CString& strAction, LONG nSurveyId, const CString& strPath, CString& strResult)
{
    // A negative setting counts as 0. The value is in seconds for the log and is multiplied for
    // the call, so 30 becomes 30000 milliseconds.
    const auto nTimeoutSeconds = static_cast<DWORD>(std::max<LONG>(0, CSettings::GetExternalQesActionTimeout()));
    CAppLog* pLog = GetAppLog();
    if (pLog)
        pLog->LogDebug(2, u"Helper process for qes action '%s' on file '%s' for survey %ld started (timeout: %u s)...",
                       strAction.GetString(), strPath.GetString(), nSurveyId, nTimeoutSeconds);
    CString strTool;
    // For action "convert", survey 12 and path /data/a.qes this gives
    // "-qes-convert:12;/data/a.qes".
    strTool.Format(u"-qes-%s:%ld;%s", strAction.GetString(), nSurveyId, strPath.GetString());
    CString strOutput;
    const int nCode = lsthelper::RunToolProcess(lsthelper::BuildToolArguments(strTool), nTimeoutSeconds * 1000, strOutput);
    if (nCode == 0) {
        strResult = strOutput;
        if (pLog) {
            if (strOutput.IsEmpty())
                pLog->LogDebug(2, u"Helper process for qes action '%s' on file '%s' for survey %ld completed successfully",
                               strAction.GetString(), strPath.GetString(), nSurveyId);
            else
                pLog->LogDebug(2, u"Helper process for qes action '%s' on file '%s' for survey %ld completed successfully with result '%s'",
                               strAction.GetString(), strPath.GetString(), nSurveyId, strOutput.GetString());
        }
        return true;
    }
    if (pLog)
        pLog->LogDebug(2, u"Helper process for qes action '%s' on file '%s' for survey %ld failed with error %ld: %s",
                       strAction.GetString(), strPath.GetString(), nSurveyId, static_cast<LONG>(nCode), strOutput.GetString());
    strResult = lsthelper::FormatToolError(nCode, strOutput);
    return false;
}

// Returns the exit code for the tool process; strMessage holds the image path on success and the
// error text otherwise.
int RunSurveyTool(int nOperation, LONG nSurveyId, const CString& strPath, CString& strMessage)
{
    (void)nSurveyId;
    if (nOperation != OP_CONVERT) {
        strMessage = u"RunSurveyTool: not available";
        return -1;
    }
    CQxSharedApp* pApp = GetSharedApp();
    // Without a shared application the name stays empty, so the check below covers both failures
    // and pApp is not null after it.
    const CString strImage = pApp ? pApp->GetTempFileName(u"QEX") : CString();
    if (strImage.IsEmpty()) {
        strMessage = u"No temporary file can be made for the questionnaire image";
        return TOOL_ACTION_FAILED;
    }
    CString strError;
    if (!CSurveyTaskBase::ConvertQesToQexFile(strPath, strImage, strError)) {
        // A failed conversion may leave a partial image, and nobody would learn its name to delete
        // it.
        pApp->DeleteTempFile(strImage);
        strMessage = strError;
        return TOOL_ACTION_FAILED;
    }
    // The image is left on disk on purpose: whoever receives the path now has to delete it.
    strMessage = strImage;
    return TOOL_SUCCESS;
}

}  // namespace qeshelper
