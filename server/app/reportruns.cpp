// Report runs on the main thread: the start that the report engine handed back, and the result (or the
// failure) delivered to whoever asked: an API client, the administration window or a supervisor. A
// temporary result file that nobody will read is deleted; every request leaves the report monitor.

#include <memory>

#include "infra/util/utilities.h"
#include "model/agents/agent.h"
#include "server/app/qelapp.h"
#include "server/base/mainthreadfeeds.h"
#include "tevcmn/statictools.h"

namespace {

constexpr LONG REPORT_SERVICE_CLOSED = 116;
// The error text with which the window's own cancellation comes back; no box for it.
constexpr LONG CANCELLED_BY_WINDOW = -3;

}  // namespace

void CQelApp::OnReportDone(WPARAM wParam, LPARAM /*lParam*/)
{
    const auto pResult = TakeRecord<CReportRunResult>(wParam);
    if (!pResult) return;
    const CReportRunResult& r = *pResult;
    IReportEngine* pReports = m_pRequesterLinks->pReports;
    if (r.nErrorCode != 0) DeleteTempFile(r.strResultFile);

    if (r.nIdentity >= 0) {
        std::shared_ptr<IApiSocket> pSocket = FindApiSocket(r.nIdentity);
        if (pSocket && pSocket->IsConnected())
            pSocket->SendReportResult(r.nReportId, r.nErrorCode, r.nErrorCode != 0 ? r.strErrorText : r.strResultFile);
        else if (r.nErrorCode == 0)
            DeleteTempFile(r.strResultFile);
    } else if (r.nRequesterId == CAgent::BUILTIN_USER_ID) {
        if (pReports) {
            if (r.nErrorCode != 0) {
                const bool bCancelled = r.nErrorCode == REPORT_SERVICE_CLOSED &&
                                        CStaticTools::ToLong(r.strErrorText) == CANCELLED_BY_WINDOW;
                if (!bCancelled && m_pRequesterLinks->pWindow)
                    m_pRequesterLinks->pWindow->ShowMessageBoxText(pReports->FormatError(r.nErrorCode, r.strErrorText),
                                                                 true);
                pReports->OnReportFailed(r.nReportId);
            } else if (r.strTargetFile.IsEmpty()) {
                pReports->ShowReport(r.nReportId, r.strResultFile);
            } else {
                // A failed copy is not reported on its own; the window learns of the saved report either way.
                CUtilities::CopyFileBinary(r.strResultFile, r.strTargetFile);
                pReports->OnReportSaved(r.nReportId, r.strTargetFile);
            }
        }
    } else if (CAgent::GetObject(r.nRequesterId) && m_pRequesterLinks->pAgentConnections) {
        if (r.nErrorCode != 0)
            m_pRequesterLinks->pAgentConnections->SendReportError(r.nRequesterId, r.nReportId, r.nErrorCode,
                                                                r.strErrorText);
        else
            m_pRequesterLinks->pAgentConnections->SendReportResult(r.nRequesterId, r.nReportId, r.strResultFile,
                                                                 r.strTargetFile);
    }
    if (pReports) pReports->EndReportRequest(r.nRequesterId, r.nIdentity, r.nReportId);
}

void CQelApp::OnReportContinueRun(WPARAM wParam, LPARAM lParam)
{
    const auto pRun = TakeRecord<CReportRunContinuation>(lParam);
    IReportEngine* pReports = m_pRequesterLinks->pReports;
    if (!pRun || wParam == 0 || !pReports) return;
    if (pRun->pDefinition)
        pReports->RunReportFromDefinition(pRun->nRequesterId, pRun->nIdentity, pRun->nReportId, pRun->nObjectId,
                                          *pRun->pDefinition, pRun->strParameters);
    else
        pReports->RunStoredReport(pRun->nRequesterId, pRun->nIdentity, pRun->nReportId, pRun->nObjectId,
                                  pRun->strParameters);
}
