// What the interviewer client's local copy of a task is built from: the task's data block for clients,
// its resource files and, for a survey, the quota's contact-category definition and the semi-open answer
// list. The survey and task engines serve it (CCatiSocket::SetTaskData; until then the survey files'
// store serves surveys); each read takes the task's own locks and may run on any connection's thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class ICatiTaskData {
public:
    virtual ~ICatiTaskData() = default;
    // The task's cached data block for clients with its CRC-32; false when it cannot be built.
    virtual bool WriteTaskData(LONG nTaskId, std::vector<BYTE>& arrData, DWORD& dwChecksum) = 0;
    // "<resource id>:<checksum>;" per resource, in the task's resource order; false when the list cannot
    // be read.
    virtual bool GetResourceChecksums(LONG nTaskId, CString& strText) = 0;
    // One resource's bytes; false for an unknown resource or one that cannot be read.
    virtual bool WriteResource(LONG nTaskId, LONG nResourceId, std::vector<BYTE>& arrData) = 0;
    virtual bool GetResourceChecksum(LONG nTaskId, LONG nResourceId, DWORD& dwChecksum) = 0;
    // The loaded survey's quota category definition as its archive block; false when it has none.
    virtual bool GetCategoryDefinitionData(LONG nTaskId, std::vector<BYTE>& arrData) = 0;
    // The loaded survey's semi-open answer list, as the survey state builds it.
    virtual CString GetSemiOpenList(LONG nTaskId) = 0;
};

// A survey's image and resources from the survey files' store; no quota category definition and no
// semi-open list (they come with the survey engine), nothing for other tasks.
class CSurveyFilesTaskData : public ICatiTaskData {
public:
    bool WriteTaskData(LONG nTaskId, std::vector<BYTE>& arrData, DWORD& dwChecksum) override;
    bool GetResourceChecksums(LONG nTaskId, CString& strText) override;
    bool WriteResource(LONG nTaskId, LONG nResourceId, std::vector<BYTE>& arrData) override;
    bool GetResourceChecksum(LONG nTaskId, LONG nResourceId, DWORD& dwChecksum) override;
    bool GetCategoryDefinitionData(LONG /*nTaskId*/, std::vector<BYTE>& /*arrData*/) override { return false; }
    CString GetSemiOpenList(LONG /*nTaskId*/) override { return CString(); }
};
