// CUtilities: static operations that server and tool code share: waits that keep the application
// thread's messages flowing, external programs run with their output captured and a time-out, detached
// programs, process look-ups, file and folder operations, GUIDs, and the run-length and zipped-buffer
// forms of byte buffers.
//
// Programs are never run through a shell: a command line is split into its arguments by the Windows
// quoting rules (SplitCommandLine) and the program started directly. A program run by RunProgram gets a
// process group of its own, and the whole group is killed when the run ends or times out, so helpers
// that it started go with it (unless they left the group). It is also killed when the thread that
// started it dies.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/synch.h"
#include "platform/types.h"

// RunProgram results below 0.
constexpr int RUNPROGRAM_ERROR_PIPE = -2;      // the output pipe could not be created
constexpr int RUNPROGRAM_ERROR_DUP_STDERR = -3;
constexpr int RUNPROGRAM_ERROR_DUP_READ = -4;
constexpr int RUNPROGRAM_ERROR_START = -5;     // the program could not be started
constexpr int RUNPROGRAM_ERROR_TIMEOUT = -6;   // the time-out expired; the program was killed
constexpr int RUNPROGRAM_ERROR_EXITCODE = -7;  // no usable exit code (ended by a signal)

// Result of RunProgramOnThread, posted as the message's lParam; the receiver deletes it.
struct RunProgramResult {
    int m_nExitCode = -1;
    CString m_strOutput;
};

class CUtilities : public CObject {
public:
    // Paths this long or longer are refused by the folder operations, MakeUniqueFileName and
    // RunCommandWithFile, as they always were.
    static constexpr int MAX_PATH_CHARS = 260;

    // Waits: time-outs in seconds, INFINITE = no limit. True when the handle became signalled. On the
    // application object's thread the thread's messages keep being processed meanwhile.
    static bool WaitForObjectWithMessages(const CSyncHandle& hObject, DWORD dwSeconds);
    static bool WaitForSingleObjectUsingDialog(const CSyncHandle& hObject, DWORD dwSeconds);

    // The exit code of the program, or a RUNPROGRAM_ERROR_ value. strOutput receives what it wrote to its
    // standard output and standard error. dwTimeoutMs INFINITE = no limit. strFolder empty = inherit.
    static int RunProgram(const CString& strCommandLine, const CString& strFolder, CString& strOutput,
                          DWORD dwTimeoutMs);
    // RunProgram with strInput (bytes) as the program's standard input, closed after it, so that nothing
    // secret need stand on the command line, which every user of the system can read.
    static int RunProgramWithInput(const CString& strCommandLine, const CString& strFolder,
                                   const std::string& strInput, CString& strOutput, DWORD dwTimeoutMs);
    // RunProgram on the program's own executable with the given arguments, in the current folder.
    static int RunHelperProcess(const CString& strArguments, CString& strOutput, DWORD dwTimeoutMs);
    // Starts the program detached (it outlives the server and is never waited for).
    static bool StartProgram(const CString& strCommandLine, const CString& strFolder);
    // Runs the program on a worker thread without time-out, then posts (nMsg, wParam, new
    // RunProgramResult) to the thread dwNotifyThreadId, or to the application's thread when that is 0 or
    // gone; nothing is posted for nMsg 0. The worker's id, 0 when the thread could not be created.
    static DWORD RunProgramOnThread(const CString& strCommandLine, const CString& strFolder, DWORD dwNotifyThreadId,
                                    UINT nMsg, WPARAM wParam);
    // Starts the command with the path put in for its first "%s" (else appended after a blank), the path
    // quoted (QuoteArgument) so that it stays one argument; does not wait.
    static bool RunCommandWithFile(const CString& strCommandTemplate, const CString& strPath);

    // Opens a file in the program the desktop associates with its kind and returns once that program has
    // ended; false when it could not be started. There is none without a desktop: the administration
    // window installs one.
    class IFileEditor {
    public:
        virtual ~IFileEditor() = default;
        virtual bool EditAndWait(const CString& strPath) = 0;
    };
    // Not owned; null removes it. Any thread.
    static void SetFileEditor(IFileEditor* pEditor);
    // The file-editing thread: has the file edited and, once the editor has ended (at once without one),
    // calls pfnEnded on that thread with pContext and whether the content changed (CRC-32 before and
    // after). False, pfnEnded never called, when the thread cannot be started.
    using PFN_FILE_EDITED = void (*)(void* pContext, bool bChanged);
    static bool EditFileOnThread(const CString& strPath, PFN_FILE_EDITED pfnEnded, void* pContext);

    // A thread of this process that still runs.
    static bool IsThreadRunning(DWORD dwThreadId);
    // Process id 0 = this process. The domain of a local account is the computer's name.
    static bool GetProcessUser(DWORD dwProcessId, CString& strUser, CString& strDomain);
    static CString GetProcessImagePath(DWORD dwProcessId);
    // The process listening on the IPv4 TCP port, the port given in network byte order (as the system's
    // TCP table holds it); 0 when none.
    static DWORD GetListeningProcessId(DWORD dwLocalPort);

    // Windows command-line rules: arguments split at blanks and tabs outside double quotes; 2n
    // backslashes before a quote give n backslashes and the quote delimits, 2n+1 give n and a literal
    // quote; "" inside a quoted argument is a literal quote; other backslashes are literal.
    static std::vector<CString> SplitCommandLine(const CString& strCommandLine);
    // Quotes an argument so that SplitCommandLine gives it back unchanged.
    static CString QuoteArgument(const CString& strArgument);

    // Files and folders. Paths use '/'.
    static CString CreateGuidString();
    static bool CopyFileBinary(const CString& strSource, const CString& strDestination);
    static bool DeleteDirectory(const CString& strFolder);
    static bool CopyDirectory(const CString& strSource, const CString& strDestination);
    static bool CreateDirectoryPath(const CString& strFolder);
    // pszSuffixFormat holds one unsigned placeholder, e.g. u" (%u)".
    static CString CreateUniqueDirectory(const CString& strFolder, LPCTSTR pszSuffixFormat);
    // "b.txt" becomes "b (2).txt", "b (3).txt", ... when the name is taken.
    static void MakeUniqueFileName(CString& strPath);
    static bool PathExists(const CString& strPath);
    static bool DirectoryExists(const CString& strPath);

    // Buffers are replaced by a fresh array (new BYTE[]); the old one is deleted when bFreeInput is set.
    // RunLengthDecode refuses (false, buffer unchanged) data that ends inside a run, without its count.
    static bool RunLengthEncode(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput);
    static bool RunLengthDecode(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput);
    // bCHeap: the input is freed and the output made with free/malloc instead of delete[]/new[]. On
    // failure the buffer and length are unchanged and the input is not freed.
    static bool ZipBuffer(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput, bool bCHeap);
    static bool UnzipBuffer(BYTE*& pBuffer, DWORD& dwLength, bool bFreeInput, bool bCHeap);
    // Largest unzipped size UnzipBuffer accepts; an entry that declares more is refused.
    static constexpr DWORD MAX_UNZIPPED_SIZE = 512u * 1024u * 1024u;

    // 0, the NIS/YP domain of the computer; without one the workgroup flag is set and the name empty.
    static DWORD GetDomainName(CString& strName, bool& bWorkgroup);
};
