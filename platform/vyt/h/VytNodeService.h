// Services hosted by the node daemon (vytnode).
//
// A service keeps state that must outlive the node's programs or be shared
// between them (timers, context store, configuration, alarms, statistics). It
// lives in the vyt library, registers a factory with VYT_NODE_SERVICE, and the
// daemon creates one instance of each at start. The daemon's single thread
// calls every method: a service needs no locks of its own for what only the
// daemon touches, and must not block.
//
// Messages to the daemon's logical name ("vytnode") that the daemon does not
// handle itself are offered to the services in registration order until one
// takes them. A request (info.replyExpected) is answered by the service that
// takes it, with VytComReply.
#pragma once

#include "VytCom.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sVytNodeContext
{
    int nodeId = 1;
    std::string nodeDir;
    std::string runDir;
    std::string logDir;
    std::string cfgFile;
    // Writes one line to the daemon's log (<log>/vytnode.log).
    std::function<void(const std::string&)> log;
};

class cVytNodeService
{
public:
    using tClock = std::chrono::steady_clock;

    virtual ~cVytNodeService() = default;

    // Short name for the log ("timers", "config").
    virtual const char* name() const = 0;

    // Called once before the node starts its programs. false stops the node.
    virtual bool start(const sVytNodeContext& context) = 0;

    // A message to the daemon: true when this service took it.
    virtual bool handle(const VytComMsg_t& msg, const VytComMsgInfo_t& info) = 0;

    // When the service next wants tick(); tClock::time_point::max() for never.
    virtual tClock::time_point nextTick() const { return tClock::time_point::max(); }
    virtual void tick(tClock::time_point /*now*/) {}

    // A process registered for messages (name), or ended / unregistered.
    virtual void processUp(const std::string& /*name*/) {}
    virtual void processDown(const std::string& /*name*/) {}

    // The node stops: the programs are already gone.
    virtual void stop() {}
};

using tVytNodeServiceFactory = std::function<std::unique_ptr<cVytNodeService>()>;

// Adds a factory; the daemon creates the services in the order added.
bool vytRegisterNodeService(const char* name, tVytNodeServiceFactory factory);

struct sVytNodeServiceEntry
{
    std::string name;
    tVytNodeServiceFactory factory;
};
const std::vector<sVytNodeServiceEntry>& vytNodeServices();

// Registers a service class (default-constructible) at library load:
//   VYT_NODE_SERVICE(cTimerService);
#define VYT_NODE_SERVICE(cls)                                                                                          \
    [[maybe_unused]] static const bool s_vytNodeService_##cls =                                                     \
        vytRegisterNodeService(#cls, [] { return std::unique_ptr<cVytNodeService>(new cls()); })
