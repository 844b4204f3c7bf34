/*
 * Carries the outcome of a survey transfer as property-list text and turns it into the message a
 * user reads. ToString and FromString share their keys, so a key renamed in one must be renamed in
 * the other. FromString leaves the requester as it was, since the text holds none.
 */
#include "model/tasks/surveysynchroniseresult.h"

#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

CSurveySynchroniseResult::CSurveySynchroniseResult() : m_odtStartTime(CTimeTools::GetCurrentTimeUTC()) {}

CSurveySynchroniseResult::~CSurveySynchroniseResult() = default;

CString CSurveySynchroniseResult::ToString() const
{
    CPropertyList list;
    list.SetProperty(u"SID", m_nSurveyId);
    list.SetProperty(u"RES", m_nResultCode);
    if (!m_strErrorText.IsEmpty())
        list.SetProperty(u"ERR", m_strErrorText);
    if (!m_strOutputText.IsEmpty())
        list.SetProperty(u"OUT", m_strOutputText);
    list.SetProperty(u"NRC", m_nRecordCount);
    list.SetProperty(u"STT", m_odtStartTime, false);
    list.SetProperty(u"TIM", m_nDuration);
    list.SetProperty(u"INT", m_bIntFlag);
    list.SetProperty(u"ANO", m_bAnoFlag);
    return list.GetString();
}

bool CSurveySynchroniseResult::FromString(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    CString strSurveyId;
    // Only the presence of the key is tested; the number is read again below. The test comes
    // before the first assignment, so a refused text changes no member.
    if (!list.GetProperty(u"SID", strSurveyId))
        return false;
    m_nSurveyId = list.GetPropertyLong(u"SID", 0);
    m_nResultCode = list.GetPropertyLong(u"RES", 0);
    m_strErrorText = list.GetPropertyString(u"ERR");
    m_strOutputText = list.GetPropertyString(u"OUT");
    m_nRecordCount = list.GetPropertyLong(u"NRC", 0);
    m_odtStartTime = list.GetPropertyDateTime(u"STT");
    m_nDuration = list.GetPropertyLong(u"TIM", 0);
    m_bIntFlag = list.GetPropertyBool(u"INT", false);
    m_bAnoFlag = list.GetPropertyBool(u"ANO", false);
    return true;
}

bool CSurveySynchroniseResult::GetMessageText(CString& strText, bool bExport) const
{
    const UINT nFailureId = bExport ? IDS_SURVEY_EXPORT_FAILED : IDS_SURVEY_IMPORT_FAILED;
    // Negative codes are out of range too.
    if (static_cast<unsigned>(m_nResultCode) > RESULT_LAST) {
        // Reached for 13 and also for -1, which the cast turns into 4294967295. The text is filled
        // before the assertion, so the caller has a message along with the false.
        strText.Format(LoadStringText(nFailureId), m_nResultCode, m_strErrorText);
        ASSERT(!"CSurveySynchroniseResult::GetMessageText: unknown result code");
        return false;
    }
    // Code 0 reports the record count and 4 a fixed text without code or error text. The other
    // known codes, such as the initial 3, show both and still return true.
    if (m_nResultCode == RESULT_SUCCESS)
        strText.Format(LoadStringText(bExport ? IDS_SURVEY_EXPORTED : IDS_SURVEY_IMPORTED), m_nRecordCount);
    else if (m_nResultCode == RESULT_FIXED_FAILURE)
        strText = LoadStringText(IDS_SURVEY_SYNCHRONISE_FAILED);
    else
        strText.Format(LoadStringText(nFailureId), m_nResultCode, m_strErrorText);
    return true;
}
