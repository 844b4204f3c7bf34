// The link of a speech-analytics job. Kept in the job-link registry and in its own view of it.
#pragma once

#include "model/registry/lffilteredobjectmap.h"
#include "model/jobs/job.h"
#include "model/jobs/joblink.h"

class CSpeechJobLink : public CJobLink, public CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink>::GetName;
    static constexpr bool kListsAscending = true;

    CSpeechJobLink() : CJobLink(EObjectType::SpeechJobLink, CJob::JOBTYPE_SPEECH) {}
    CSpeechJobLink(const CSpeechJobLink& other) = default;
    ~CSpeechJobLink() override = default;

    // The Id of the kind's default object: Lock keeps its token.
    LONG GetLockKeepId() const override { return -1; }
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSpeechJobLink, CJobLinks, CSpeechJobLink>;
