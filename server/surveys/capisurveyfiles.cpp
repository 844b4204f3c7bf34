/*
 * Answers questions about a survey by finding its task, deriving its folder and reading or writing
 * files beneath it. GetSurveyFolder and GetImagePath are the base: the helpers for resources and
 * interviews build on them, and an empty path from them leads to an empty or failed answer. File
 * contents are read afresh for each request; what stays in memory is the next seed of each survey.
 * Seeds and interviews have a mutex each. ICapiSurveys::Get hands out this implementation unless
 * another one has been installed.
 */
#include "server/surveys/capisurveyfiles.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "model/core/qxsharedapp.h"
#include "model/tasks/surveytask.h"
#include "server/base/serverservices.h"
#include "server/sockets/capiquotarequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace fs = std::filesystem;

namespace {

// Reported for any survey file whose time can be read, so a changed file shows in the revision
// date, not in the number.
constexpr LONG REVISION_OF_FILE = 1;

// Null means that the file-based implementation serves. The pointer is not owned and is not
// deleted here.
std::atomic<ICapiSurveys*> s_pInstalled{nullptr};

fs::path PathOf(const CString& str) { return fs::path(str.ToUtf8()); }

// An empty file succeeds with an empty vector. A directory, or a file that cannot be opened, fails
// and leaves arrData as it was.
bool ReadWhole(const fs::path& file, std::vector<BYTE>& arrData)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return false;
    arrData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

// Written beside and renamed, so that a reader never sees half a file.
bool WriteWhole(const fs::path& file, const void* pData, size_t nLength)
{
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system. The name is fixed, "12.txt" giving "12.txt.tmp", so two writers of one target must
    // be kept apart by the caller's lock.
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream stream(temp, std::ios::binary | std::ios::trunc);
        if (!stream) return false;
        stream.write(static_cast<const char*>(pData), static_cast<std::streamsize>(nLength));
        // Flushing brings buffered bytes out now, so a full disk is noticed by the next check and
        // not after the rename. The enclosing block then closes the file before it is renamed.
        stream.flush();
        if (!stream) return false;
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// The numbered resource folders of the survey, in ascending id order, each with its one file.
std::map<LONG, fs::path> Resources(LONG nSurveyId)
{
    std::map<LONG, fs::path> mapResources;
    const CString strFolder = CCapiSurveyFiles::GetSurveyFolder(nSurveyId);
    if (strFolder.IsEmpty()) return mapResources;
    std::error_code ec;
    // With an error code instead of exceptions, a survey without a "Resources" folder simply
    // yields an empty map.
    for (fs::directory_iterator it(PathOf(strFolder) / "Resources", ec), end; !ec && it != end; it.increment(ec)) {
        LONG nId = 0;
        if (!it->is_directory(ec) || !CStaticTools::IsLong(CString::FromUtf8(it->path().filename().string()), nId))
            continue;
        for (fs::directory_iterator file(it->path(), ec); !ec && file != end; file.increment(ec))
            if (file->is_regular_file(ec)) {
                // The first regular file met is taken. Directory order is unspecified, so a second
                // file in the folder would make the choice arbitrary.
                mapResources[nId] = file->path();
                break;
            }
        // Trouble inside one resource folder must not count against the scan of the outer folder.
        ec.clear();
    }
    return mapResources;
}

// Empty when the survey has no folder. Callers must test for that, since a bare "Interviews" would
// be taken relative to the process's current directory.
fs::path InterviewFolder(LONG nSurveyId)
{
    const CString strFolder = CCapiSurveyFiles::GetSurveyFolder(nSurveyId);
    return strFolder.IsEmpty() ? fs::path() : PathOf(strFolder) / "Interviews";
}

// The notes of the stored interviews: interview id -> its property list.
std::map<LONG, CPropertyList> InterviewNotes(LONG nSurveyId)
{
    std::map<LONG, CPropertyList> mapNotes;
    const fs::path folder = InterviewFolder(nSurveyId);
    if (folder.empty()) return mapNotes;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        LONG nId = 0;
        // "12.txt" passes, while "12.int" and "12.txt.tmp" do not, so an interview is listed by
        // its finished note and not by its data.
        if (it->path().extension() != ".txt" || !CStaticTools::IsLong(CString::FromUtf8(it->path().stem().string()), nId))
            continue;
        std::vector<BYTE> arrText;
        if (!ReadWhole(it->path(), arrText)) continue;
        CPropertyList list;
        if (list.SetString(CString::FromUtf8(std::string(arrText.begin(), arrText.end())))) mapNotes[nId] = list;
    }
    return mapNotes;
}

}  // namespace

// The pointer is loaded once, so the test and the use see the same value. The static instance is
// built on the first call and shared by all callers, which keeps the seed counters in one place.
ICapiSurveys& ICapiSurveys::Get()
{
    static CCapiSurveyFiles s_files;
    ICapiSurveys* pInstalled = s_pInstalled.load();
    return pInstalled ? *pInstalled : s_files;
}

// The installed object must outlive its use, as only its address is kept. Null brings back the
// file-based implementation; references already obtained from Get do not change.
void ICapiSurveys::Install(ICapiSurveys* pSurveys) { s_pInstalled = pSurveys; }

CString CCapiSurveyFiles::GetImagePath(LONG nSurveyId)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey || pSurvey->GetPath().IsEmpty()) return CString();
    fs::path file = PathOf(pSurvey->GetPath());
    // "a.dat" with working directory "/srv/s" becomes "/srv/s/a.dat"; an absolute path is kept as
    // it is.
    if (file.is_relative() && !pSurvey->GetWorkingDirectory().IsEmpty()) file = PathOf(pSurvey->GetWorkingDirectory()) / file;
    return CString::FromUtf8(file.string());
}

CString CCapiSurveyFiles::GetSurveyFolder(LONG nSurveyId)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return CString();
    if (!pSurvey->GetWorkingDirectory().IsEmpty()) return pSurvey->GetWorkingDirectory();
    const CString strImage = GetImagePath(nSurveyId);
    // "/srv/s/a.dat" gives "/srv/s". A bare "a.dat" has no parent, so without a working directory
    // that survey has no folder.
    return strImage.IsEmpty() ? CString() : CString::FromUtf8(PathOf(strImage).parent_path().string());
}

// The task's existence is enough; whether its file can be read is not checked here.
bool CCapiSurveyFiles::IsLoaded(LONG nSurveyId) { return CSurveyTask::GetObject(nSurveyId) != nullptr; }

bool CCapiSurveyFiles::SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam)
{
    // Nothing to load: the answer goes at once, as for a loaded survey.
    return PostToMainThread(nMessage, IsLoaded(nSurveyId) ? 1 : 0, lParam);
}

// On failure both outputs keep their values, so the caller must set them beforehand.
void CCapiSurveyFiles::GetRevision(LONG nSurveyId, LONG& nRevisionId, COleDateTime& odtRevisionDate)
{
    std::error_code ec;
    const CString strImage = GetImagePath(nSurveyId);
    if (strImage.IsEmpty()) return;
    const auto tWritten = fs::last_write_time(PathOf(strImage), ec);
    if (ec) return;
    // The file clock may count from another epoch than the system clock, hence the conversion
    // before to_time_t, which also drops fractions of a second.
    const auto tSystem = std::chrono::file_clock::to_sys(tWritten);
    nRevisionId = REVISION_OF_FILE;
    odtRevisionDate = COleDateTime::FromTimeTUtc(std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(tSystem)));
}

LONG CCapiSurveyFiles::GetAvailableSeedForCapi(LONG nSurveyId, LONG /*nAgentId*/)
{
    if (!CSurveyTask::GetObject(nSurveyId)) return 0;
    std::lock_guard<std::mutex> lock(m_mtxSeeds);
    auto it = m_mapNextSeed.find(nSurveyId);
    // The first request for a survey scans the stored notes; later ones count on from memory. With
    // interviews 3 and 7 stored it gives 8, then 9; with none stored it starts at 1. The lock
    // covers the scan, so two first requests cannot start from the same number. Zero is the answer
    // for an unknown survey.
    if (it == m_mapNextSeed.end()) {
        LONG nHighest = 0;
        for (const auto& [nId, note] : InterviewNotes(nSurveyId)) nHighest = std::max(nHighest, nId);
        it = m_mapNextSeed.emplace(nSurveyId, nHighest + 1).first;
    }
    // Each seed is handed out once.
    return it->second++;
}

bool CCapiSurveyFiles::WriteTaskData(LONG nSurveyId, std::vector<BYTE>& arrImage, DWORD& dwChecksum)
{
    const CString strImage = GetImagePath(nSurveyId);
    if (strImage.IsEmpty() || !ReadWhole(PathOf(strImage), arrImage)) return false;
    // Computed from the bytes just read, so image and checksum match even if the file is replaced
    // meanwhile.
    dwChecksum = CStaticTools::GetChecksumForMemory(arrImage.data(), arrImage.size());
    return true;
}

bool CCapiSurveyFiles::GetTaskDataChecksum(LONG nSurveyId, DWORD& dwChecksum)
{
    std::vector<BYTE> arrImage;
    return WriteTaskData(nSurveyId, arrImage, dwChecksum);
}

// Builds text such as "3:123;7:456;" in ascending id order. A survey without resources succeeds
// with empty text; one unreadable file fails the call, leaving the entries gathered so far in
// strText.
bool CCapiSurveyFiles::GetResourceChecksums(LONG nSurveyId, CString& strText)
{
    if (!CSurveyTask::GetObject(nSurveyId)) return false;
    strText.Empty();
    for (const auto& [nId, file] : Resources(nSurveyId)) {
        std::vector<BYTE> arrData;
        if (!ReadWhole(file, arrData)) return false;
        CString strEntry;
        strEntry.Format(u"%ld:%u;", nId, static_cast<unsigned>(CStaticTools::GetChecksumForMemory(arrData.data(), arrData.size())));
        strText += strEntry;
    }
    return true;
}

bool CCapiSurveyFiles::GetResourceFile(LONG nSurveyId, LONG nResourceId, std::vector<BYTE>& arrData, CString& strPath)
{
    // The id is looked up among the numbered folders: a client's number never becomes a path itself.
    const std::map<LONG, fs::path> mapResources = Resources(nSurveyId);
    const auto it = mapResources.find(nResourceId);
    if (it == mapResources.end() || !ReadWhole(it->second, arrData)) return false;
    strPath = CString::FromUtf8(it->second.string());
    return true;
}

bool CCapiSurveyFiles::WriteInterviewFromMemory(LONG nSurveyId, LONG nInterviewId, std::vector<BYTE>& arrData,
                                                LONG nAgentId, bool bCompleted)
{
    const fs::path folder = InterviewFolder(nSurveyId);
    if (folder.empty() || nInterviewId < 0) return false;
    // Held from the ownership check to the last write. Otherwise two agents sending the same new
    // id could both find no note and both go on.
    std::lock_guard<std::mutex> lock(m_mtxInterviews);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string strId = std::to_string(nInterviewId);
    // The same interviewer may send an interview again; nobody else may overwrite it.
    std::vector<BYTE> arrNote;
    CPropertyList stored;
    if (fs::exists(folder / (strId + ".txt"), ec)) {
        // A note that cannot be read or parsed refuses the upload, because the owner cannot be
        // established.
        if (!ReadWhole(folder / (strId + ".txt"), arrNote) ||
            !stored.SetString(CString::FromUtf8(std::string(arrNote.begin(), arrNote.end()))) ||
            stored.GetPropertyLong(u"AgentId", -1) != nAgentId)
            return false;
    }
    // The reader's two zero bytes are no part of what is stored.
    const size_t nLength = arrData.size() >= 2 ? arrData.size() - 2 : arrData.size();
    // Data first, note second, because the note is what makes the interview count. Ten bytes
    // received are stored as eight.
    if (!WriteWhole(folder / (strId + ".int"), arrData.data(), nLength)) return false;
    CPropertyList note;
    note.SetProperty(u"AgentId", static_cast<int32_t>(nAgentId));
    note.SetProperty(u"Completed", bCompleted);
    note.SetProperty(u"Received", CTimeTools::GetCurrentTimeUTC());
    const std::string strNote = note.GetString().ToUtf8();
    if (!WriteWhole(folder / (strId + ".txt"), strNote.data(), strNote.size())) return false;
    // Emptied on success only; after a refusal the caller still has the bytes.
    arrData.clear();
    return true;
}

LONG CCapiSurveyFiles::GetInterviewsForAgent(LONG nSurveyId, LONG nAgentId)
{
    // Keeps the count from running in the middle of an upload. Completed and uncompleted
    // interviews count alike.
    std::lock_guard<std::mutex> lock(m_mtxInterviews);
    LONG nCount = 0;
    for (const auto& [nId, note] : InterviewNotes(nSurveyId))
        if (note.GetPropertyLong(u"AgentId", -1) == nAgentId) ++nCount;
    return nCount;
}

bool CCapiSurveyFiles::PostCapiQuotaRequest(LONG nSurveyId, LONG nAgentId, const CCapiRequestCounter& pCounter)
{
    // No survey thread here: the quota goes from the caller's thread.
    ICapiQuotaRequests* pQuota = ServerServices().pCapiQuota.load();
    // False means that no quota service is present. True says that the request was passed on, not
    // how it was answered.
    if (!pQuota) return false;
    pQuota->SendCapiSurveyQuota(nSurveyId, nAgentId, pCounter);
    return true;
}
