// Survey feedback in the archive form web-interviewing servers send. Whatever is read must be written
// back as bytes that read to the same record (one store is a fixed point), and the attachments must hold
// no more than the input's bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/tasks/surveyfeedback.h"
#include "platform/archive.h"
#include "platform/memfile.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

std::vector<BYTE> StoreFeedback(CSurveyFeedback& feedback)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    feedback.Serialize(ar);
    return file.GetData();
}

void LoadFeedback(CSurveyFeedback& feedback, const BYTE* pData, size_t nSize)
{
    CMemFile file(pData, static_cast<UINT>(nSize));
    CArchive ar(&file, CArchive::load);
    feedback.Serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CSurveyFeedback feedback;
    LoadFeedback(feedback, pData, nSize);
    Check(feedback.GetInterviewData().size() + feedback.GetScreenshotData().size() <= nSize);
    const std::vector<BYTE> written = StoreFeedback(feedback);
    CSurveyFeedback back;
    LoadFeedback(back, written.data(), written.size());
    Check(StoreFeedback(back) == written);
    return 0;
}
