// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// The services library's view of the call for the plug-in's tests: a
// services context of the test's own, nothing else.
#pragma once

#include "SvcCallServices.h"
#include "SvcServicesContext.h"

class cCstaTestCallAccess final : public cSvcCallAccess
{
public:
    int32_t legKind(int32_t) const override { return 0; }
    bool setSynchronizationData(const sSynchronizationData&, int32_t) override { return false; }
    void saveMediaTraits(int32_t, uint32_t, uint8_t) override {}
    int raise(void*, int32_t, int32_t, const void*, uint32_t) override { return -1; }
    cServicesContext* servicesContext() override { return &m_services; }

    cServicesContext m_services;
};
