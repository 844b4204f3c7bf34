/*
 * Keeps the single default speech job in one static slot, which the getter and setter reach only
 * under the default-object guard.
 */
#include "model/jobs/speechjob.h"

namespace {

std::shared_ptr<const CSpeechJob>& DefaultSpeechJobSlot()
{
    static std::shared_ptr<const CSpeechJob> s_pDefault;
    return s_pDefault;
}

}  // namespace

std::shared_ptr<const CSpeechJob> CSpeechJob::GetDefaultObject()
{
    lfobjectmap::CDefaultObjectGuard guard;
    // The pointer is copied while the guard is held, so the caller's object stays alive even if
    // the default is replaced afterwards.
    return DefaultSpeechJobSlot();
}

void CSpeechJob::SetDefaultObject(std::shared_ptr<const CSpeechJob> pObject)
{
    {
        lfobjectmap::CDefaultObjectGuard guard;
        DefaultSpeechJobSlot().swap(pObject);
    }
    // The previous default object is released outside the mutex.
}
