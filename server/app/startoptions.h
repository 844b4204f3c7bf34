// What the administrator allows one start of the server, from its command line.
#pragma once

struct CQelStartOptions {
    // A new, empty embedded configuration database in place of one that went missing (-newconfiguration).
    bool m_bNewConfiguration = false;
    // Store this data folder's paths in place of those of the folder it was copied or moved from (-relocate).
    bool m_bRelocate = false;
    // The connection string came from the command line, where other users see it in the process list.
    bool m_bConnectStringOnCommandLine = false;
};
