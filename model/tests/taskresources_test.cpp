// The server layer of a task's run-time state: the resource checksums and the resource cache, the
// cached task data loaded on demand, the update from a file and the suspension.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/core/cacheholder.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/taskstate.h"
#include "platform/memfile.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "tevcmn/statictools.h"

namespace {

constexpr int kResourceCacheSizeSettingId = 403;

// A kind's state: its resources and content come from what the test gives it, and it counts the reads.
class CResourceTaskState : public CTaskState {
public:
    explicit CResourceTaskState(LONG nTaskId) : CTaskState(nTaskId) {}

    void SetChecksums(std::map<LONG, DWORD> mapChecksums)
    {
        CWriteLockGuard guard(GetResourcesLock());
        m_mapResourceChecksums = std::move(mapChecksums);
        SetResourcesRead(true);
    }

    bool ReadResource(LONG nResourceId, CFile* pFile) override
    {
        ++m_nResourceReads;
        const std::string strBytes = "resource " + std::to_string(nResourceId);
        pFile->Write(strBytes.data(), static_cast<UINT>(strBytes.size()));
        if (const auto pCache = GetResourceCache()) {
            auto* pEntry = new ResourceFile{std::vector<BYTE>(strBytes.begin(), strBytes.end()), u"res.png"};
            pCache->Add({GetParentId(), nResourceId}, pEntry, false);
        }
        return true;
    }

    bool LoadData(bool bFull, bool /*bForce*/, CString* pError) override
    {
        ++m_nDataLoads;
        if (!m_bCanLoad) {
            if (pError)
                *pError = u"cannot read";
            return false;
        }
        CMemFile file;
        file.SetData(bFull ? std::vector<BYTE>{1, 2, 3, 4} : std::vector<BYTE>{5, 6});
        (bFull ? GetFullData() : GetLightData()).LoadFromMemFile(file);
        return true;
    }

    void ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId) override
    {
        m_nUpdateSource = nSource;
        m_arrUpdate = std::move(arrData);
        m_dwUpdateChecksum = dwChecksum;
        m_nUpdateRequestId = nRequestId;
    }

    int m_nResourceReads = 0;
    int m_nDataLoads = 0;
    bool m_bCanLoad = true;
    int m_nUpdateSource = 0;
    std::vector<BYTE> m_arrUpdate;
    DWORD m_dwUpdateChecksum = 0;
    int m_nUpdateRequestId = 0;
};

std::string ResourceFileBytes(const CMemFile& file)
{
    return std::string(file.GetData().begin(), file.GetData().end());
}

class TaskResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        CGeneralSettingBase::SetLoaded();
        m_nOldCacheSize = CSettings::GetResourceCacheSize();
    }
    void TearDown() override
    {
        CSettings::SetInt(kResourceCacheSizeSettingId, m_nOldCacheSize);
        CTaskState::DestroyResourceCache();
    }

    LONG m_nOldCacheSize = 0;
};

}  // namespace

TEST_F(TaskResourcesTest, ChecksumsInBothFormsAndOneByOne)
{
    CResourceTaskState state(5);
    CString strText = u"stale";
    EXPECT_TRUE(state.GetResourceChecksums(strText));
    EXPECT_TRUE(strText.IsEmpty());

    // Ids in ascending order whatever order they were added in.
    state.SetChecksums({{7, 200}, {5, 100}, {-2, 4294967295u}});
    EXPECT_TRUE(state.GetResourceChecksums(strText));
    EXPECT_EQ(u"-2:4294967295;5:100;7:200;", strText);
    std::map<LONG, DWORD> mapChecksums{{99, 1}};
    EXPECT_TRUE(state.GetResourceChecksums(mapChecksums));
    EXPECT_EQ((std::map<LONG, DWORD>{{-2, 4294967295u}, {5, 100}, {7, 200}}), mapChecksums);

    DWORD dwChecksum = 0;
    EXPECT_TRUE(state.GetResourceChecksum(7, &dwChecksum));
    EXPECT_EQ(200u, dwChecksum);
    EXPECT_FALSE(state.GetResourceChecksum(6, &dwChecksum));

    // While another thread writes, the readers give up after the state's lock time-out, and the lock
    // logs it.
    std::promise<void> holding, release;
    std::thread writer([&] {
        CWriteLockGuard guard(state.GetResourcesLock());
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    {
        CTestClock clock;
        CTestClock::CAutoAdvance follow(clock, GetCurrentThreadId());
        CMemoryAppLog log(1);
        EXPECT_FALSE(state.GetResourceChecksums(mapChecksums));
        EXPECT_TRUE(mapChecksums.empty());
        EXPECT_FALSE(state.GetResourceChecksum(7, &dwChecksum));
        const auto lines = log.Lines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(0, lines[0].second.Find(u"Failed to get reader lock (timeout 60000 ms)"));
    }
    release.set_value();
    writer.join();

    // Unloading the resources empties the map.
    EXPECT_TRUE(state.Unload(false, true));
    EXPECT_TRUE(state.GetResourceChecksums(strText));
    EXPECT_TRUE(strText.IsEmpty());
    EXPECT_FALSE(state.IsResourcesRead());
}

// The cache's capacity comes from the setting each time the cache is made: 0 means every request reads
// the resource, otherwise the second request is served from the cache, with the file's name, until the
// task's resources are unloaded. Entries are kept per task.
TEST_F(TaskResourcesTest, ResourcesAreServedFromTheCacheWhileOneExists)
{
    const struct {
        LONG nCapacity;
        int nReadsForTwoRequests;
    } cases[] = {{0, 2}, {-1, 2}, {1, 1}, {10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCapacity);
        CSettings::SetInt(kResourceCacheSizeSettingId, c.nCapacity);
        CTaskState::CreateResourceCache();
        EXPECT_EQ(c.nCapacity >= 1, CTaskState::GetResourceCache() != nullptr);
        CResourceTaskState state(8);
        for (int i = 0; i < 2; ++i) {
            CMemFile file;
            EXPECT_TRUE(state.WriteResource(3, &file));
            EXPECT_EQ("resource 3", ResourceFileBytes(file));
            if (i == 1 && c.nReadsForTwoRequests == 1)
                EXPECT_EQ(u"res.png", file.GetFilePath());
        }
        EXPECT_EQ(c.nReadsForTwoRequests, state.m_nResourceReads);

        // Another task's resource of the same id is its own, and survives this task's unload.
        CResourceTaskState other(9);
        CMemFile otherFile;
        EXPECT_TRUE(other.WriteResource(3, &otherFile));
        EXPECT_EQ(1, other.m_nResourceReads);
        EXPECT_TRUE(state.Unload(false, true));
        CMemFile again;
        EXPECT_TRUE(state.WriteResource(3, &again));
        EXPECT_EQ(c.nReadsForTwoRequests + 1, state.m_nResourceReads);
        if (c.nCapacity >= 2) {
            EXPECT_TRUE(other.WriteResource(3, &otherFile));
            EXPECT_EQ(1, other.m_nResourceReads);
        }
    }
    CTaskState::DestroyResourceCache();
    EXPECT_EQ(nullptr, CTaskState::GetResourceCache());
}

// The cached data are written from a copy; an empty buffer is loaded first, and a failed load leaves
// the file untouched.
TEST_F(TaskResourcesTest, TaskDataIsLoadedOnDemandAndWrittenWithItsCrc)
{
    CResourceTaskState state(4);
    for (const bool bFull : {true, false}) {
        SCOPED_TRACE(bFull);
        const std::vector<BYTE> arrExpected = bFull ? std::vector<BYTE>{1, 2, 3, 4} : std::vector<BYTE>{5, 6};
        const DWORD dwCrc = CStaticTools::GetChecksumForMemory(arrExpected.data(), arrExpected.size());
        const int nLoadsBefore = state.m_nDataLoads;
        CMemFile file;
        DWORD dwChecksum = 0;
        EXPECT_TRUE(state.WriteTaskData(bFull, &file, &dwChecksum, nullptr));
        EXPECT_EQ(arrExpected, file.GetData());
        EXPECT_EQ(dwCrc, dwChecksum);
        DWORD dwAgain = 0;
        EXPECT_TRUE(state.GetTaskDataChecksum(bFull, &dwAgain, nullptr));
        EXPECT_EQ(dwCrc, dwAgain);
        EXPECT_EQ(nLoadsBefore + 1, state.m_nDataLoads) << "loaded once, then served from the buffer";
    }

    // Unloading the data makes the next download load again; a load that fails writes nothing.
    EXPECT_TRUE(state.Unload(true, false));
    state.m_bCanLoad = false;
    CMemFile file;
    file.Write("keep", 4);
    DWORD dwChecksum = 77;
    CString strError;
    EXPECT_FALSE(state.WriteTaskData(false, &file, &dwChecksum, &strError));
    EXPECT_EQ("keep", ResourceFileBytes(file));
    EXPECT_EQ(77u, dwChecksum);
    EXPECT_EQ(u"cannot read", strError);
    EXPECT_FALSE(state.GetTaskDataChecksum(true, &dwChecksum, nullptr));
    state.m_bCanLoad = true;
    EXPECT_TRUE(state.WriteTaskData(false, &file, &dwChecksum, nullptr));
    EXPECT_EQ(std::string("keep") + "\x05\x06", ResourceFileBytes(file));
}

TEST_F(TaskResourcesTest, AnUpdateFromAFileTakesItsBytesWithTheirChecksum)
{
    CResourceTaskState state(4);
    CMemFile file;
    file.SetData({9, 8, 7});
    state.ReceiveUpdateFromFile(2, &file);
    EXPECT_EQ(2, state.m_nUpdateSource);
    EXPECT_EQ((std::vector<BYTE>{9, 8, 7}), state.m_arrUpdate);
    const BYTE arrBytes[] = {9, 8, 7};
    EXPECT_EQ(CStaticTools::GetChecksumForMemory(arrBytes, 3), state.m_dwUpdateChecksum);
    EXPECT_EQ(-1, state.m_nUpdateRequestId);
    EXPECT_EQ(0u, file.GetLength()) << "the bytes belong to the update";

    state.ReceiveUpdateFromFile(3, nullptr);
    EXPECT_EQ(3, state.m_nUpdateSource);
    EXPECT_TRUE(state.m_arrUpdate.empty());
    EXPECT_EQ(0u, state.m_dwUpdateChecksum);
}

// A running suspension is neither extended nor shortened, and the first look after its end clears it;
// checked from several points of the clock.
TEST_F(TaskResourcesTest, SuspensionEndsOnTimeAndIsNotExtended)
{
    for (const DWORD dwPhase : {0u, 1u, 999u, 86399999u}) {
        SCOPED_TRACE(dwPhase);
        CTestClock clock;
        clock.Advance(dwPhase);
        CTaskState state(2);
        EXPECT_FALSE(state.IsSuspended());
        state.Suspend(3000);
        clock.Advance(1000);
        state.Suspend(10000);
        EXPECT_TRUE(state.IsSuspended());
        clock.Advance(1999);
        EXPECT_TRUE(state.IsSuspended()) << "the first end stands";
        clock.Advance(1);
        EXPECT_FALSE(state.IsSuspended());
        state.Suspend(10000);
        clock.Advance(9999);
        EXPECT_TRUE(state.IsSuspended()) << "a new suspension after the end";
        clock.Advance(1);
        EXPECT_FALSE(state.IsSuspended());
    }
}
