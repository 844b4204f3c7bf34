/*
 * Runs the requests on the CStatDb they are handed: each Execute passes its stored inputs to the
 * matching call and returns that call's result.
 */
#include "server/stats/querystatistics.h"

#include "infra/xml/xdoc.h"
#include "server/stats/statdb.h"

bool CQelQueryStatisticsUpdateJobInstance::Execute(CStatDb& db) { return db.UpdateJobInstance(m_pJobInstance); }

bool CQelQueryStatisticsUpdateRecordingProcessingStatus::Execute(CStatDb& db)
{
    return db.UpdateRecordingProcessingStatus(m_pStatus);
}

bool CQelQueryStatisticsImportStatisticsFromXml::Execute(CStatDb& db)
{
    // m_pIdMap is dereferenced and so must not be null; the constructor supplies an empty map.
    const bool bResult = db.ImportStatisticsFromXml(m_pDocument.get(), *m_pIdMap, m_strFolder, m_strErrors,
                                                       m_nImportStatus);
    // The heading is added only to existing remarks, so an empty m_strErrors still means there
    // were none.
    if (!m_strErrors.IsEmpty()) {
        CString strHeading;
        strHeading.Format(u"Errors found in %s during statistics import:\r\n", m_strFileName);
        m_strErrors = strHeading + m_strErrors;
    }
    return bResult;
}
