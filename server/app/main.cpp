// qel: the server. Until start-up lands it only prepares its data folder and reports that it is ready.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string strDataFolder = "data";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-data") == 0 && i + 1 < argc) strDataFolder = argv[++i];
    }
    std::error_code ec;
    std::filesystem::create_directories(strDataFolder, ec);
    if (ec) {
        std::fprintf(stderr, "qel: cannot create data folder '%s': %s\n", strDataFolder.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("qel: data folder '%s' ready; nothing more to start yet\n", strDataFolder.c_str());
    return 0;
}
