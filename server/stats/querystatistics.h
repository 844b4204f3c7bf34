// Statistics work that the server asks of the statistics writer thread as objects: each carries its
// inputs, runs itself on that thread's statistics facade and returns to the main thread, where
// its requester's result handler reads what it brought back. Held by shared pointers from creation to
// the end of the result handling; filled before posting and then touched by one thread at a time.
#pragma once

#include <map>
#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class CJobInstance;
class CRecordingProcessingStatus;
class CStatDb;
class XDoc;

class IQelQueryStatisticsObject {
public:
    virtual ~IQelQueryStatisticsObject() = default;
    // Once, on the posting thread, when the request is posted.
    virtual void OnPost() {}
    // On the statistics thread, with its facade; true when the work succeeded.
    virtual bool Execute(CStatDb& db) = 0;

    // The supervisor-action source on whose behalf the request runs.
    int m_nRequesterId = -1;
};

class QelQueryStatisticsObject : public IQelQueryStatisticsObject {
public:
    enum EType {
        TYPE_INIT_JOB_INSTANCE = 1,
        TYPE_UPDATE_JOB_INSTANCE = 2,
        TYPE_UPDATE_RECORDING_PROCESSING_STATUS = 3,
        TYPE_IMPORT_STATISTICS_FROM_XML = 4,
    };
    explicit QelQueryStatisticsObject(int nType) : m_nType(nType) {}
    int GetType() const { return m_nType; }

private:
    int m_nType;
};

class CQelQueryStatisticsUpdateJobInstance : public QelQueryStatisticsObject {
public:
    CQelQueryStatisticsUpdateJobInstance() : QelQueryStatisticsObject(TYPE_UPDATE_JOB_INSTANCE) {}
    bool Execute(CStatDb& db) override;

    std::shared_ptr<CJobInstance> m_pJobInstance;
    // The result handler sends the instance's new state to the API connections that follow its job.
    bool m_bNotify = false;
    // The job schedule on whose account the instance changed; -1 for none.
    int m_nScheduleId = -1;
};

class CQelQueryStatisticsUpdateRecordingProcessingStatus : public QelQueryStatisticsObject {
public:
    CQelQueryStatisticsUpdateRecordingProcessingStatus()
        : QelQueryStatisticsObject(TYPE_UPDATE_RECORDING_PROCESSING_STATUS)
    {
    }
    bool Execute(CStatDb& db) override;

    std::shared_ptr<CRecordingProcessingStatus> m_pStatus;
    bool m_bNotify = false;
};

class CQelQueryStatisticsImportStatisticsFromXml : public QelQueryStatisticsObject {
public:
    CQelQueryStatisticsImportStatisticsFromXml()
        : QelQueryStatisticsObject(TYPE_IMPORT_STATISTICS_FROM_XML), m_pIdMap(std::make_shared<std::map<CString, LONG>>())
    {
    }
    // The store's remarks get a heading that names the file; nImportStatus 0 when the file left no
    // remark, else a code (2: its call was imported before).
    bool Execute(CStatDb& db) override;

    // The export file's object ids translated to this installation's, filled by the creator.
    std::shared_ptr<std::map<CString, LONG>> m_pIdMap;
    std::shared_ptr<XDoc> m_pDocument;
    CString m_strFolder;
    // Deleted after a run without problems.
    CString m_strSourceFile;
    bool m_bLastOfRun = false;
    // One flag for every request of a run, set when any of them reports a problem; freed with the last.
    std::shared_ptr<bool> m_pRunProblem;
    SHORT m_nImportStatus = -1;
    CString m_strErrors;
    CString m_strFileName;
};
