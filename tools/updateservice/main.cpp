// qel-update-service-peer [port]: a stand-in for the local update service that prints each request it
// gets, one field a line, and whether it has the protocol's form. Ends on end of standard input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tools/updateservice/updateservicepeer.h"

int main(int argc, char** argv)
{
    CUpdateServicePeer peer;
    if (!peer.Start(static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 1919))) {
        std::perror("listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", peer.GetPort());
    std::fflush(stdout);
    size_t nShown = 0;
    std::thread printer([&] {
        for (;;) {
            auto arrRequests = peer.WaitForRequests(nShown + 1, 1000);
            for (; nShown < arrRequests.size(); ++nShown) {
                const CUpdateServiceRequest& request = arrRequests[nShown];
                std::printf("request %zu: %s\n", nShown + 1, request.strError.empty() ? "ok" : request.strError.c_str());
                for (const auto& arrFields : request.arrLines) {
                    for (const std::string& strField : arrFields)
                        std::printf("  [%s]\n", strField.c_str());
                    std::printf("\n");
                }
                std::fflush(stdout);
            }
        }
    });
    printer.detach();
    std::string strLine;
    while (std::getline(std::cin, strLine)) {
    }
    peer.Stop();
    return 0;
}
