// The one set of services that the server's areas reach each other through. Each pointer is filled by
// the part that serves it: the application object fills those it serves itself when it is made and
// empties them when it goes, so that an area uses a service without seeing the application class. A
// pointer stays null while nothing serves it, and the area then does what it does without that service.
// A test may put a stand-in in place of one and takes it out again.
#pragma once

#include <atomic>

class IActionExchangeHost;
class IAgentMembershipHost;
class IAgentStateSettings;
class IApiSocketDirectory;
class ICapiQuotaRequests;
class IClientRequests;
class IClientUpdates;
class IConfigDbSource;
class IDataFolderSource;
class IListGlobalPosts;
class ILiveCallHost;
class IOutboundGroupHost;
class IMessageIdSource;
class IRuntimeLinks;
class IStatisticsAnswers;
class IStatisticsSink;
class IStopSignal;
class ISupervisorActionLog;

struct CServerServices {
    std::atomic<IStopSignal*> pStopSignal{nullptr};
    std::atomic<IStatisticsSink*> pStatistics{nullptr};
    std::atomic<IRuntimeLinks*> pRuntimeLinks{nullptr};
    std::atomic<ISupervisorActionLog*> pActionLog{nullptr};
    std::atomic<IMessageIdSource*> pMessageIds{nullptr};
    std::atomic<IApiSocketDirectory*> pApiSockets{nullptr};
    std::atomic<IClientUpdates*> pClientUpdates{nullptr};
    std::atomic<ICapiQuotaRequests*> pCapiQuota{nullptr};
    std::atomic<IAgentStateSettings*> pAgentStateSettings{nullptr};
    std::atomic<IClientRequests*> pClientRequests{nullptr};
    std::atomic<IConfigDbSource*> pConfigDb{nullptr};
    std::atomic<IListGlobalPosts*> pListGlobalPosts{nullptr};
    std::atomic<ILiveCallHost*> pLiveCalls{nullptr};
    std::atomic<IOutboundGroupHost*> pOutboundGroups{nullptr};
    std::atomic<IAgentMembershipHost*> pAgentMemberships{nullptr};
    std::atomic<IActionExchangeHost*> pActionExchange{nullptr};
    std::atomic<IDataFolderSource*> pDataFolder{nullptr};
    std::atomic<IStatisticsAnswers*> pStatisticsAnswers{nullptr};
};

// Process-wide.
CServerServices& ServerServices();
