// The hashing of a large list as a pipeline: one reader, one hasher and one to three writers, each on a
// thread and (reader and writers) on a database connection of its own, joined by queues. A governor bounds
// the values between the reader and the writers. The caller's thread waits for all of them.
//
// Each stage ends by itself: the reader always sends its end mark, the hasher one per writer. A database
// error cancels the run: the reader stops reading, and writers that are still running skip their update,
// so that the rows not written keep a NULL hash and are hashed again by the next run. The errors are
// reported on the caller's thread once every stage has ended.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listhashtable.h"
#include "tevcmn/encryptionkey.h"

namespace {

template <class T>
class CQueue {
public:
    void Send(T value)
    {
        {
            std::lock_guard lock(m_mtx);
            m_items.push_back(std::move(value));
        }
        m_cv.notify_one();
    }
    T Receive()
    {
        std::unique_lock lock(m_mtx);
        m_cv.wait(lock, [this] { return !m_items.empty(); });
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<T> m_items;
};

// The values in flight between the reader's acquire and a writer's receipt.
class CPipelineGovernor {
public:
    explicit CPipelineGovernor(LONG nCapacity) : m_nCapacity(nCapacity) {}
    // False when the run was cancelled.
    bool AcquireSlot()
    {
        std::unique_lock lock(m_mtx);
        m_cv.wait(lock, [this] { return m_bCancelled || m_nInFlight < m_nCapacity; });
        if (m_bCancelled) return false;
        ++m_nInFlight;
        return true;
    }
    void ReleaseSlot()
    {
        {
            std::lock_guard lock(m_mtx);
            --m_nInFlight;
        }
        m_cv.notify_all();
    }
    void WaitUntilEmpty()
    {
        std::unique_lock lock(m_mtx);
        m_cv.wait(lock, [this] { return m_bCancelled || m_nInFlight <= 0; });
    }
    void Cancel()
    {
        {
            std::lock_guard lock(m_mtx);
            m_bCancelled = true;
        }
        m_cv.notify_all();
    }
    bool IsCancelled()
    {
        std::lock_guard lock(m_mtx);
        return m_bCancelled;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    const LONG m_nCapacity;
    LONG m_nInFlight = 0;
    bool m_bCancelled = false;
};

struct SHashJob {
    LONG nListId = 0;
    CString strConnect;
    CString strTable;
    CString strField;
    LONG nType = 0;
    CString strHashColumn;
    CString strPrefix;
    bool bAll = false;
    int nWriters = 1;
};

// An id of 0 ends a queue's stream.
using CValueQueue = CQueue<std::pair<LONG, CString>>;
using CHashQueue = CQueue<std::pair<LONG, LONGLONG>>;

std::shared_ptr<ado::Connection> OpenStageConnection(const SHashJob& job)
{
    auto pConnection = std::make_shared<ado::Connection>();
    pConnection->PutConnectionTimeout(CContactListDB::kConnectionTimeout);
    pConnection->Open(job.strConnect);
    pConnection->PutCommandTimeout(CSettings::GetInt(GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT));
    return pConnection;
}

CString CurrentErrorText()
{
    try {
        throw;
    } catch (const _com_error& e) {
        return CContactListDB::FormatComError(e);
    } catch (const CDBException& e) {
        return CContactListDB::FormatDbError(e);
    } catch (const std::exception& e) {
        return CString::FromUtf8(e.what());
    } catch (...) {
        return CString(u"unknown error");
    }
}

void ReadValues(const SHashJob& job, const CEncryptionKey& key, CPipelineGovernor& governor, CValueQueue& values, CString& strError)
{
    try {
        std::shared_ptr<ado::Connection> pConnection = OpenStageConnection(job);
        ado::Recordset rs;
        rs.Open(HashReadSql(pConnection->GetDbConnection().GetDialect(), job.strTable, job.strField, job.strHashColumn, job.bAll),
                pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const LONG nId = CADODatabase::GetFieldLong(rs, 0, 0);
            CString strText = CContactListDB::HashValueText(CADODatabase::GetFieldVariant(rs, 1), &key, job.nType);
            if (!governor.AcquireSlot()) break;
            values.Send({nId, std::move(strText)});
        }
        rs.Close();
        pConnection->Close();
    } catch (...) {
        strError = CurrentErrorText();
        governor.Cancel();
    }
    values.Send({0, CString()});
    governor.WaitUntilEmpty();
}

void HashValues(const SHashJob& job, CValueQueue& values, CHashQueue& hashes)
{
    const CContactListDB::CHashKey key = CContactListDB::GetDNCHashKey();
    for (;;) {
        auto [nId, strValue] = values.Receive();
        if (nId == 0) break;
        hashes.Send({nId, CContactListDB::HashDNCValue(key, job.strPrefix, strValue)});
    }
    for (int i = 0; i < job.nWriters; ++i) hashes.Send({0, 0});
}

void WriteHashes(const SHashJob& job, int nWriter, CHashQueue& hashes, CPipelineGovernor& governor, std::mutex& mtxUpdate,
                 CString& strError)
{
    try {
        std::shared_ptr<ado::Connection> pConnection = OpenStageConnection(job);
        CADOConnection connection(pConnection);
        CString strTempName;
        strTempName.Format(u"TevHash%ld_%ld", job.nListId, static_cast<LONG>(nWriter));
        CHashTempTable temp(connection, strTempName, CContactListDB::kHashBatchSize);
        for (;;) {
            auto [nId, nHash] = hashes.Receive();
            if (nId == 0) break;
            governor.ReleaseSlot();
            temp.Add(nId, nHash);
        }
        if (governor.IsCancelled()) return;
        // The writers' updates of the list table one at a time.
        std::lock_guard lock(mtxUpdate);
        temp.Apply(job.strTable, job.strHashColumn);
    } catch (...) {
        strError = CurrentErrorText();
        governor.Cancel();
        // Stops receiving; what is still queued is left to the other writers or dropped with the run.
    }
}

}  // namespace

bool CContactListDB::CalculateSipHashParallel(const CString& strTable, const CString& strField, LONG nType, const CString& strHashColumn,
                                              const CString& strPrefix, const CEncryptionKey& key, bool bAll, int nWriters)
{
    SHashJob job;
    job.nListId = m_nListId;
    job.strConnect = m_strConnectionString;
    job.strTable = strTable;
    job.strField = strField;
    job.nType = nType;
    job.strHashColumn = strHashColumn;
    job.strPrefix = strPrefix;
    job.bAll = bAll;
    job.nWriters = std::max(1, nWriters);
    CValueQueue values;
    CHashQueue hashes;
    CPipelineGovernor governor(kHashPipelineCapacity);
    std::mutex mtxUpdate;
    CString strReadError;
    std::vector<CString> arrWriteErrors(static_cast<size_t>(job.nWriters));
    {
        std::vector<std::jthread> threads;
        threads.emplace_back([&] { ReadValues(job, key, governor, values, strReadError); });
        threads.emplace_back([&] { HashValues(job, values, hashes); });
        for (int i = 0; i < job.nWriters; ++i)
            threads.emplace_back([&, i] { WriteHashes(job, i + 1, hashes, governor, mtxUpdate, arrWriteErrors[static_cast<size_t>(i)]); });
    }
    if (!strReadError.IsEmpty()) ReportDatabaseError(u"CContactListDB::CalculateSipHash(read_data_agent)", strReadError);
    for (const CString& strError : arrWriteErrors)
        if (!strError.IsEmpty()) ReportDatabaseError(u"CContactListDB::CalculateSipHash(write_hashes_agent)", strError);
    return true;
}
