// The link of a speech-analytics job: which recordings of a period are analysed, and how many. Kept in the
// job-link registry and in its own view of it.
#pragma once

#include <vector>

#include "model/jobs/job.h"
#include "model/jobs/joblink.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "platform/oledatetime.h"

class CSpeechJobLink : public CJobLink, public CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink>::GetName;
    static constexpr bool kListsAscending = true;

    CSpeechJobLink() : CJobLink(EObjectType::SpeechJobLink, CJob::JOBTYPE_SPEECH)
    {
        m_odtStartTime.SetStatus(COleDateTime::null);
        m_odtEndTime.SetStatus(COleDateTime::null);
    }
    CSpeechJobLink(const CSpeechJobLink& other) = default;
    ~CSpeechJobLink() override = default;

    // The recording period, UTC; null for no bound.
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    void SetStartTime(const COleDateTime& odt) { m_odtStartTime = odt; }
    const COleDateTime& GetEndTime() const { return m_odtEndTime; }
    void SetEndTime(const COleDateTime& odt) { m_odtEndTime = odt; }
    double GetPercentageToAnalyze() const { return m_dPercentageToAnalyze; }
    void SetPercentageToAnalyze(double dPercentage) { m_dPercentageToAnalyze = dPercentage; }
    LONG GetTimeBetweenProcessingAndDelete() const { return m_nTimeBetweenProcessingAndDelete; }
    void SetTimeBetweenProcessingAndDelete(LONG nTime) { m_nTimeBetweenProcessingAndDelete = nTime; }
    const std::vector<LONG>& GetRecordingIds() const { return m_vecRecordingIds; }
    void ClearRecordingIds() { m_vecRecordingIds.clear(); }
    void AddRecordingId(LONG nRecordingId) { m_vecRecordingIds.push_back(nRecordingId); }

    // The Id of the kind's default object: Lock keeps its token.
    LONG GetLockKeepId() const override { return -1; }

private:
    COleDateTime m_odtStartTime;
    COleDateTime m_odtEndTime;
    double m_dPercentageToAnalyze = 100.0;
    LONG m_nTimeBetweenProcessingAndDelete = -1;
    std::vector<LONG> m_vecRecordingIds;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSpeechJobLink, CJobLinks, CSpeechJobLink>;
extern template class CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink>;
extern template class CLFObjectLoop<CSpeechJobLink>;
extern template class CLFObjectEdit<CSpeechJobLink>;
extern template class CLFObjectMapClassBase<CSpeechJobLink, CSpeechJobLink>;
