// Base classes of the service plug-ins: a service model (model id 5..511, one
// object per service serving every call) and the events services raise among
// themselves. The plug-ins derive from them and override the operations.
#pragma once

#include <cstdint>

#include "UceEvent.h"

class UceSvcModel : public UceAbstractModel
{
public:
    UceSvcModel() = default;
    UceSvcModel(uceModelID_t id, uceModelPrio_t prio) : UceAbstractModel(id, prio) {}
    ~UceSvcModel() override;

    void initialize() override;
    // 0 started; non-zero refuses the start.
    virtual int initiate(UceDistributor* distributor);
    // 0 stopped; 4 refuses the stop.
    virtual int terminate(UceDistributor* distributor);
    virtual const char* get_service_name();
    // 0 not given, 1 A side, 2 B side, 3 both sides.
    virtual int get_svc_start_side();
    virtual int get_service_type();
    virtual int readModifiedParams(const char* name);
    virtual void freeSvcsRWCtxResources(const uint8_t* buffer, int length);
    virtual bool getSupportedMediaType(unsigned int& mediaType);
    virtual void updateSvcContextLifespan(const uint8_t* buffer, int length);
    virtual bool restartServiceForSubscriberReroute();

    void set_my_stuff(int value) { m_myStuff = value; }

private:
    int32_t m_myStuff = 0;
};

class UceSvcEvent : public UceEvent
{
public:
    UceSvcEvent() = default;
    UceSvcEvent(eUceEventID id, uceModelID_t owner) : UceEvent(id, owner) {}
    ~UceSvcEvent() override;
    void handle(UceAbstractModel* model, UceDistributor* distributor) override;
    void initialize() override;
};

// The name of a service model id for traces ("UnknownSVC" above 262).
const char* uceServiceName(uceModelID_t id);
