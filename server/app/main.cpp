// qel: the server. The command line picks the run mode (server in the foreground, service, settings
// editor, tools); see programmain.h.
#include <vector>

#include "platform/cstring.h"
#include "platform/file.h"
#include "server/app/programmain.h"

int main(int argc, char** argv)
{
    // Before any thread exists: a file that reaches the file-size limit fails its write, it does not end
    // the server.
    IgnoreFileSizeLimitSignal();
    std::vector<CString> arrArgs;
    for (int i = 0; i < argc; ++i) arrArgs.push_back(CString::FromUtf8(argv[i]));
    return ProgramMain(arrArgs);
}
