// CWavFile: a RIFF/WAVE sound file: its format (tag, channels, sample rate, bits per sample) and its sound
// data, read from a byte image received from a client and written to a file with a fresh header.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CWavFileException {
public:
    explicit CWavFileException(const CString& strMessage) : m_strMessage(strMessage) {}
    const CString& GetErrorMessage() const { return m_strMessage; }

private:
    CString m_strMessage;
};

class CWavFile {
public:
    // A file still to be written at the path.
    explicit CWavFile(const CString& strPath) : m_strPath(strPath) {}

    // Reads the format and sound data of a WAV image; throws CWavFileException when the image is not one.
    void ReadImage(const BYTE* pData, size_t nBytes);
    // Reads the file at the path; a missing file leaves the wave empty. Throws when the file cannot be
    // read or is no WAV file.
    void ReadFile();
    // Appends the part of the source that starts nOffsetMs in and lasts nDurationMs (-1: to its end); an
    // empty wave takes the source's format. Offset and duration may overshoot the source by up to a
    // second (then they are cut), and are taken in whole sample frames. Throws on a format mismatch
    // and on a part beyond the source.
    void Append(const CWavFile& source, LONG nOffsetMs, LONG nDurationMs);
    bool HasData() const { return !m_vecData.empty(); }
    // Bytes per sample frame and per second.
    WORD GetBlockAlign() const { return static_cast<WORD>(m_nChannels * ((m_nBitsPerSample + 7) / 8)); }
    DWORD GetByteRate() const { return m_nSampleRate * GetBlockAlign(); }
    // Takes the format and all the sound data of another file.
    void CopySoundData(const CWavFile& source);
    // Writes the file whole (through a temporary file), replacing one of that name; throws on failure.
    void Write() const;

    WORD GetFormatTag() const { return m_nFormatTag; }
    WORD GetChannels() const { return m_nChannels; }
    DWORD GetSampleRate() const { return m_nSampleRate; }
    WORD GetBitsPerSample() const { return m_nBitsPerSample; }
    const std::vector<BYTE>& GetSoundData() const { return m_vecData; }

private:
    CString m_strPath;
    WORD m_nFormatTag = 1;  // PCM
    WORD m_nChannels = 0;
    DWORD m_nSampleRate = 0;
    WORD m_nBitsPerSample = 0;
    std::vector<BYTE> m_vecData;
};
