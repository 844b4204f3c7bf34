// The WAV images interviewers' clients send: any bytes are read or refused with the reader's exception,
// never beyond the image, and the sound data of an image that was read is never longer than the image.
#include <cstdint>
#include <cstdlib>

#include "server/base/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CWavFile file(CString(u"fuzz.wav"));
    try {
        file.ReadImage(pData, nSize);
    } catch (const CWavFileException&) {
        return 0;
    }
    if (file.GetSoundData().size() > nSize || file.GetChannels() == 0)
        std::abort();
    return 0;
}
