// A speech-analytics job: recordings analysed for keywords and by the chosen analytics. Kept in the job
// registry and in its own view of it; the kind's default object (its stored Id-0 row) is kept apart.
#pragma once

#include <memory>
#include <vector>

#include "model/jobs/job.h"
#include "model/jobs/speechjobworkflow.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"

// The settings of one kind of analytics of a speech job.
class CSpeechJobAnalyticsSetting {
public:
    CSpeechJobAnalyticsSetting() = default;
    explicit CSpeechJobAnalyticsSetting(LONG nSpeechJobAnalyticsType) : m_nSpeechJobAnalyticsType(nSpeechJobAnalyticsType) {}

    LONG GetSpeechJobAnalyticsType() const { return m_nSpeechJobAnalyticsType; }
    LONG GetNumberOfOccurencesBeforeNotifyingAgent() const { return m_nNumberOfOccurencesBeforeNotifyingAgent; }
    void SetNumberOfOccurencesBeforeNotifyingAgent(LONG nCount) { m_nNumberOfOccurencesBeforeNotifyingAgent = nCount; }
    LONG GetNumberOfOccurencesBeforeNotifyingSupervisor() const { return m_nNumberOfOccurencesBeforeNotifyingSupervisor; }
    void SetNumberOfOccurencesBeforeNotifyingSupervisor(LONG nCount) { m_nNumberOfOccurencesBeforeNotifyingSupervisor = nCount; }
    LONG GetMinimum() const { return m_nMinimum; }
    void SetMinimum(LONG nMinimum) { m_nMinimum = nMinimum; }
    LONG GetMaximum() const { return m_nMaximum; }
    void SetMaximum(LONG nMaximum) { m_nMaximum = nMaximum; }
    double GetWeight() const { return m_dWeight; }
    void SetWeight(double dWeight) { m_dWeight = dWeight; }
    bool operator==(const CSpeechJobAnalyticsSetting& other) const = default;

private:
    LONG m_nNumberOfOccurencesBeforeNotifyingAgent = 0;
    LONG m_nNumberOfOccurencesBeforeNotifyingSupervisor = 0;
    LONG m_nMinimum = 0;
    LONG m_nMaximum = 0;
    double m_dWeight = 0.0;
    LONG m_nSpeechJobAnalyticsType = 0;
};

class CSpeechJob : public CJob, public CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob>::GetName;
    static constexpr bool kListsAscending = true;

    CSpeechJob() : CJob(EObjectType::SpeechJob, JOBTYPE_SPEECH) {}
    CSpeechJob(const CSpeechJob& other) = default;
    ~CSpeechJob() override = default;

    bool IsEnableEmailReporting() const { return m_bEnableEmailReporting; }
    void SetEnableEmailReporting(bool bEnable) { m_bEnableEmailReporting = bEnable; }
    bool IsEnableDemographicInformation() const { return m_bEnableDemographicInformation; }
    void SetEnableDemographicInformation(bool bEnable) { m_bEnableDemographicInformation = bEnable; }
    bool IsEnableTextBasedAnalytics() const { return m_bEnableTextBasedAnalytics; }
    void SetEnableTextBasedAnalytics(bool bEnable) { m_bEnableTextBasedAnalytics = bEnable; }
    bool IsEnableRealTimeProcessing() const { return m_bEnableRealTimeProcessing; }
    void SetEnableRealTimeProcessing(bool bEnable) { m_bEnableRealTimeProcessing = bEnable; }
    bool IsEnableVoiceBiometryProcessing() const { return m_bEnableVoiceBiometryProcessing; }
    void SetEnableVoiceBiometryProcessing(bool bEnable) { m_bEnableVoiceBiometryProcessing = bEnable; }

    // Keyword groups in order; an Id may occur twice.
    std::vector<LONG>& GetKeywordGroupIds() { return m_vecKeywordGroupIds; }
    const std::vector<LONG>& GetKeywordGroupIds() const { return m_vecKeywordGroupIds; }
    // The speech job links that apply this job.
    std::vector<LONG>& GetSpeechJobLinkIds() { return m_vecSpeechJobLinkIds; }
    const std::vector<LONG>& GetSpeechJobLinkIds() const { return m_vecSpeechJobLinkIds; }
    std::vector<CSpeechJobAnalyticsSetting>& GetAnalyticsSettings() { return m_vecAnalyticsSettings; }
    const std::vector<CSpeechJobAnalyticsSetting>& GetAnalyticsSettings() const { return m_vecAnalyticsSettings; }
    std::vector<CSpeechJobWorkflow>& GetWorkflows() { return m_vecWorkflows; }
    const std::vector<CSpeechJobWorkflow>& GetWorkflows() const { return m_vecWorkflows; }

    // The kind's default object: the starting values of new speech jobs, outside the registry; empty
    // until set. The setter takes an object that already holds a fresh edit-lock token.
    static std::shared_ptr<const CSpeechJob> GetDefaultObject();
    static void SetDefaultObject(std::shared_ptr<const CSpeechJob> pObject);

private:
    bool m_bEnableEmailReporting = false;
    bool m_bEnableDemographicInformation = false;
    bool m_bEnableTextBasedAnalytics = false;
    bool m_bEnableRealTimeProcessing = false;
    bool m_bEnableVoiceBiometryProcessing = false;
    std::vector<LONG> m_vecKeywordGroupIds;
    std::vector<LONG> m_vecSpeechJobLinkIds;
    std::vector<CSpeechJobAnalyticsSetting> m_vecAnalyticsSettings;
    std::vector<CSpeechJobWorkflow> m_vecWorkflows;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSpeechJob, CJobs, CSpeechJob>;
extern template class CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob>;
extern template class CLFObjectLoop<CSpeechJob>;
extern template class CLFObjectEdit<CSpeechJob>;
extern template class CLFObjectMapClassBase<CSpeechJob, CSpeechJob>;
