// The least service plug-in: it loads, registers one service model and
// answers. Started on a call, the service watches the SETUP of the incoming
// side and answers its sender with a SETUPACK that names the engine's call
// context; a FACILITY addressed to the service is answered with a FACILITY and
// ends the call (the call's context is deleted).
#include <cstring>

#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"

namespace {
constexpr uceModelID_t kExampleService = 240;
constexpr uceModelPrio_t kExamplePriority = 300;

// Answers the sender of the current message with a message of the same call.
void answer(cUceBaseMsg& reply, uint32_t length)
{
    const cUceBaseMsg* in = UceCurrentMsg;
    reply.m_sourceContext = UceCurrCtxname;
    reply.m_destContext = in->m_sourceContext;
    reply.m_sourceAliasName.set(My_alias_with_backup);
    reply.m_callSide = in->m_callSide;
    char dest[17];
    std::memcpy(dest, in->m_sourceAliasName.aliasName, 16);
    dest[16] = '\0';
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), &reply};
    QuvVytComSendMessage(dest, &msg, 2, 0);
}

class cUceExampleSvcModel : public UceSvcModel
{
public:
    cUceExampleSvcModel() : UceSvcModel(kExampleService, kExamplePriority) {}

    int initiate(UceDistributor* distributor) override
    {
        return distributor->register_for_preprocessing(1, EvUCESetupCommon, this, false) == 0 ? 0 : 1;
    }
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor*) override
    {
        if (event == EvUCESetupCommon && UceCurrentMsg != nullptr) {
            cUceSetupAck ack;
            answer(*reinterpret_cast<cUceBaseMsg*>(&ack), ack.sendLength());
        }
        return 0;
    }
    void process(UceEvent* event, UceDistributor* distributor) override
    {
        if (event->get_event_id() != EvUCEFacilityA || UceCurrentMsg == nullptr) return;
        cUceFacility facility;
        answer(*reinterpret_cast<cUceBaseMsg*>(&facility), facility.sendLength());
        distributor->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, kExampleService);
    }
    int get_svc_start_side() override { return 1; }
    const char* get_service_name() override { return "EXAMPLE"; }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cUceExampleSvcModel(), false);
}
