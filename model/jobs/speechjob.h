// A speech-analytics job: recordings of a period analysed for keywords. Kept in the job registry and in its
// own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/jobs/job.h"

class CSpeechJob : public CJob, public CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob>::GetName;
    static constexpr bool kListsAscending = true;

    CSpeechJob() : CJob(EObjectType::SpeechJob, JOBTYPE_SPEECH) {}
    CSpeechJob(const CSpeechJob& other) = default;
    ~CSpeechJob() override = default;
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSpeechJob, CJobs, CSpeechJob>;
