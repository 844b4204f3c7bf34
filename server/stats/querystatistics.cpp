#include "server/stats/querystatistics.h"

#include "infra/xml/xdoc.h"

bool CQelQueryStatisticsImportStatisticsFromXml::Execute(IStatisticsQueryStore& store)
{
    const bool bResult = store.ImportStatisticsFromXml(m_pDocument.get(), *m_pIdMap, m_strFolder, m_strErrors,
                                                       m_nImportStatus);
    if (!m_strErrors.IsEmpty()) {
        CString strHeading;
        strHeading.Format(u"Errors found in %s during statistics import:\r\n", m_strFileName);
        m_strErrors = strHeading + m_strErrors;
    }
    return bResult;
}
