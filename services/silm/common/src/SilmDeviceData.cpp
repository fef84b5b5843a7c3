// What the monitoring services read of a side's numbers, device and
// contact, of the supervisor's numbers, of the media-server circuit, and
// what they write into the buffered SETUP and ANSWER.
#include "SilmCallData.h"

#include <cstring>
#include <memory>

#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcCalledNumber.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceAnswer.h"
#include "UceEnums.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "VytCtx.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
constexpr const char* kRequester = "uce";
constexpr uint64_t kHdSwapBarred = 0x40000000000ull;  // set 3: keep the subscriber's own number
constexpr uint64_t kHdNotActive = 0x20000000000ull;   // set 3: the hot-desking session does not count
constexpr uint64_t kDeviceRenegotiateSdpOnAnswer = 0x80000000ull;

std::string selectedDn(int side)
{
    cMsgSubDn dn;
    dn.setDnNull();
    if (UceRWcontext == nullptr || UceRWcontext->getSelectedDn(dn, side) == 0 || dn.isNull()) return {};
    return std::string(dn.getDn());
}

std::string internalDisplayDn(int side)
{
    sUceDisplayInfo display{};
    if (UceRWcontext == nullptr || UceRWcontext->getInternalDisplay(display, side) == 0) return {};
    return std::string(display.m_number.m_numInfo.m_number.getDn());
}
}  // namespace

bool SilmGetSubscriberDnByCallSide(sSilmDnInfo& info, int side)
{
    info.m_hotDesking.initialize();
    if (!SilmGetSubscriberDnByCallSide(info.m_numbers, info.m_device, side)) return false;
    info.m_hotDesking.m_subscriberDn = info.m_numbers.m_subDn[0].getDn();
    char remote[64] = {};
    if (svcUtility::isCallingPartyHdActive(info.m_hotDesking.m_subscriberDn.c_str(), remote, sizeof remote) &&
        !UceRWcontext->checkStatusIndication3(kHdNotActive)) {
        info.m_hotDesking.m_remoteDn = remote;
        SilmTraceInfo("Retrieved RemoteDn(%s) for Active HD session.", remote);
        info.m_hotDesking.m_active = true;
    }
    return true;
}

bool SilmGetDeviceInfoByCallside(int side, sSilmDeviceInfo& info)
{
    SilmTraceInfo("SilmGetDeviceInfoByCallside(%d)", side);
    if (!SilmGetSubscriberDnByCallSide(info.m_dn, side)) {
        SilmTraceError("Unable to determine the DN.");
        return false;
    }
    cMsgHostAddressPort subaddress;
    subaddress.init();
    if (UceRWcontext->getPartySubaddress(subaddress, side) != 1) {
        SilmTraceWarning("Unable to retrieve the subscriber's Subaddress info");
        return false;
    }
    info.m_contact = {};
    std::string number(info.m_dn.m_numbers.m_subDn[0].getDn());
    const sAssociatedDevice& device = info.m_dn.m_device;
    if (device.isOnd()) {
        // An external device has an endpoint of its own; an internal one is
        // looked up by its own number.
        if (device.m_number.m_endpointId != -1) {
            SilmTraceInfo("Using default epId/contactId values for Ext.OND");
            info.m_contact = {-1, -1};
            return true;
        }
        SilmTraceInfo("Swapping ONS for internal OND.");
        number = std::string(device.getDnUri());
    } else if (info.m_dn.m_hotDesking.m_active && !UceRWcontext->checkStatusIndication3(kHdSwapBarred)) {
        SilmTraceInfo("Swapping RemoteDn for Active HD session.");
        number = info.m_dn.m_hotDesking.m_remoteDn;
    }
    if (!SilmGetDeviceContactInfo(number, subaddress, info.m_contact)) {
        SilmTraceError("Unable to retrieve the device contact info.");
        return false;
    }
    return true;
}

bool SilmGetDeviceContactInfo(const std::string& number, const cMsgHostAddressPort& subaddress,
                              sSilmContactInfo& contact)
{
    SilmTraceInfo("SilmGetDeviceContactInfo(DN=%s)", number.c_str());
    char host[72] = {};
    std::memcpy(host, subaddress.m_host.m_text, ::strnlen(subaddress.m_host.m_text, 71));
    XLA::XlaEpInfoRequestMsg epRequest;
    std::strncpy(epRequest.m_requester, kRequester, sizeof epRequest.m_requester - 1);
    auto ep = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    if (!epRequest.addAlias(number.c_str()) || XLA::xlaGetEpInfo(epRequest, *ep) != 1 ||
        ep->m_returnCode != XLA::XLA_RC_FOUND) {
        SilmTraceError("xlaGetEpInfo failure.");
        return false;
    }
    contact.m_endpointId = ep->m_epId;
    XLA::XlaContactInfoRequestMsg listRequest;
    std::strncpy(listRequest.m_requester, kRequester, sizeof listRequest.m_requester - 1);
    listRequest.m_epId = ep->m_epId;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    if (XLA::xlaGetContactList(listRequest, *list) != 1 || list->m_returnCode != XLA::XLA_RC_SUCCESS) {
        SilmTraceError("SIP EP xlaGetContactList Failure with epId=%d", ep->m_epId);
        return false;
    }
    if (list->m_numContacts <= 0) {
        SilmTraceError("xlaRepMsg.contactList is empty.");
        return false;
    }
    const int count = list->m_numContacts < XLA::XLA_MAX_CONTACTS ? list->m_numContacts : XLA::XLA_MAX_CONTACTS;
    for (int i = 0; i < count; ++i) {
        const XLA::XlaContact& c = list->m_contacts[i];
        SilmTraceInfo("repMsg.contactList = %s,hostAddr %s, in req %s", c.m_contactUri, c.m_host, host);
        if (std::strcmp(c.m_host, host) == 0 && c.m_port == subaddress.m_port) {
            SilmTraceInfo("repMsg.contact id %d FOUND!!", c.m_bindingId);
            contact.m_contactId = c.m_bindingId;
            return true;
        }
    }
    SilmTraceWarning("Using Ext. contactId because it couldn't be matched from XLA.");
    contact.m_contactId = -1;
    return true;
}

bool SilmGetTargetContextUceAlias(const sCommonContextId& target, char (&alias)[16])
{
    // The stored record of a call is its call context's image; the alias of
    // the engine that holds the call lies at 3992 of it.
    constexpr size_t kAliasAt = 3992;
    static_assert(kAliasAt + 16 <= static_cast<size_t>(UCE_CTX_RECORD_SIZE));
    auto record = std::make_unique<unsigned char[]>(UCE_CTX_RECORD_SIZE);
    void* data = record.get();
    int length = UCE_CTX_RECORD_SIZE;
    if (VytCtxGetContext(target.contextName, UCE_CTX_NAME_LENGTH, UCE_CTX_TYPE, &length, &data) != 0 ||
        length < static_cast<int>(kAliasAt + 16)) {
        SilmTraceError("Failed to get the uceRwContext ptr of the target uce context");
        return false;
    }
    std::memset(alias, 0, sizeof alias);
    std::memcpy(alias, record.get() + kAliasAt, ::strnlen(reinterpret_cast<const char*>(record.get() + kAliasAt), 15));
    return true;
}

bool SilmGetBufferedAnswer(cUceBaseMsg*& answer)
{
    answer = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getBuffMsgList().getMsgWithId(answer, UCE_MSGTYPE_ANSWER) == 0 &&
           answer != nullptr;
}

namespace
{
// The side's selected number, else its internal display number, else the
// party of the buffered SETUP; each found one traced with its source.
struct sNumberTraces
{
    const char* selected;
    const char* display;
    const char* setup;
};
std::string numberOfSide(int side, const sNumberTraces& traces, bool (*fromSetup)(char*, size_t))
{
    std::string dn = selectedDn(side);
    if (!dn.empty()) {
        SilmTraceInfo(traces.selected, dn.c_str());
        return dn;
    }
    dn = internalDisplayDn(side);
    if (!dn.empty()) {
        SilmTraceInfo(traces.display, dn.c_str());
        return dn;
    }
    char party[128] = {};
    if (fromSetup(party, sizeof party)) {
        SilmTraceInfo(traces.setup, party);
        return party;
    }
    return {};
}
}  // namespace

std::string SilmSupervisorCtxGetSupervisorDn()
{
    static constexpr sNumberTraces kTraces{"SILM Supervisor DN from Selected DN (%s)",
                                           "SILM Supervisor DN from Internal Display DN (%s)",
                                           "SILM Supervisor DN from buffered UceSetup (%s)"};
    return numberOfSide(0, kTraces, svcUtility::getCallingPartyNumber);
}

std::string SilmSupervisorCtxGetBargeInTargetDn(const UceCallEvent* event)
{
    if (event != nullptr) {
        SilmTraceInfo("Get target Dn from event");
        if (event->get_event_id() != EvUCERoutingResponse) return {};
        static_assert(sizeof(XLA::XlaTransReplyMsg) <= UCE_EVENT_DATA_SIZE);
        auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
        std::memcpy(static_cast<void*>(reply.get()), event->get_data(), sizeof *reply);
        return std::string(reply->m_callInfo.m_destDn,
                           ::strnlen(reply->m_callInfo.m_destDn, sizeof reply->m_callInfo.m_destDn));
    }
    if (m_gpSilmSupervisorContext != nullptr) {
        const std::string agent(m_gpSilmSupervisorContext->sup().m_agentTargetDn.m_subDn[0].getDn());
        if (!agent.empty()) return agent;
    }
    static constexpr sNumberTraces kTraces{"SILM Barge-in target DN from Selected DN (%s)",
                                           "SILM Barge-in target DN from Internal Display DN (%s)",
                                           "SILM Barge-in target DN from buffered UceSetup (%s)"};
    return numberOfSide(1, kTraces, svcUtility::getCalledPartyNumber);
}

bool SilmGetMediaServerConferenceCircuitInfo(sSilmMediaServerInfo& info)
{
    std::memset(&info, 0, sizeof info);
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) == 0 || ms == nullptr) {
        SilmTraceError("Unable to get the MS context");
        return false;
    }
    if (!ms->isInConference()) return false;
    info.m_hasCircuit = 1;
    info.m_gwIndex = ms->getGwIndex();
    std::memcpy(info.m_circuit.m_circuitId, ms->getGwCircuitId(), sizeof info.m_circuit.m_circuitId - 1);
    return true;
}

bool SilmGetMediaServerConferenceCircuitInfoInFailover(sSilmMediaServerInfo& info, int side)
{
    std::memset(&info, 0, sizeof info);
    if (UceRWcontext == nullptr || !UceRWcontext->isMediaServerActive()) return false;
    int16_t gateway = -1;
    char circuit[16] = {};
    // A leg without a kept circuit has none to give: not answered as one.
    if (UceRWcontext->getLegMsGateway(side, gateway, circuit) != 0) return false;
    info.m_hasCircuit = 1;
    info.m_gwIndex = gateway;
    std::memcpy(info.m_circuit.m_circuitId, circuit, sizeof info.m_circuit.m_circuitId - 1);
    return true;
}

namespace
{
const cSvcMsContext* legOf(int side, const char* error)
{
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) == 0 || ms == nullptr) {
        SilmTraceError("%s", error);
        return nullptr;
    }
    auto leg = std::make_unique<sMsGatewayInfo>();
    return ms->getLegInfo(*leg, side) == cSvcMsContext::kLegOk ? ms : nullptr;
}
}  // namespace

bool SilmGetLegConnectionId(int side, sConnectionId& id)
{
    const cSvcMsContext* ms = legOf(side, "SilmGetLegConnectionId::Error accessing the msContext. ");
    if (ms == nullptr) return false;
    std::memset(&id, 0, sizeof id);
    std::memcpy(id.m_id, ms->legConnectionId(side), ::strnlen(ms->legConnectionId(side), sizeof id.m_id));
    return true;
}

bool SilmGetLegCnfPortMode(int side, int32_t* mode)
{
    const cSvcMsContext* ms = legOf(side, "SilmGetLegPortMode::Error accessing the msContext. ");
    if (ms == nullptr || mode == nullptr) return false;
    *mode = ms->legPortMode(side);
    return true;
}

void SilmSetCalledPartyInSetup(cUceSetup* setup, const std::string& number, int32_t natureOfAddress,
                               int32_t numberingPlan)
{
    if (setup == nullptr) return;
    setup->m_calledParty.init();
    setup->m_calledParty.setE164Address(number.substr(0, 31), numberingPlan, natureOfAddress);
}

void SilmSetCalledPartyInSetupMsg(const std::string& number, cUceSetup* setup)
{
    SilmSetCalledPartyInSetup(setup, number, 0, 1);
    SilmTraceInfo("Set Dn = %s as called party in setup msg", number.c_str());
}

void SilmSetRenegotiateSDPOnAns()
{
    if (UceRWcontext == nullptr) return;
    UceRWcontext->setStatusIndication2(kDeviceRenegotiateSdpOnAnswer);
    cUceBaseMsg* answer = nullptr;
    if (!SilmGetBufferedAnswer(answer)) {
        SilmTraceInfo("Could not retrieve buffered answer message. Maybe early state");
        return;
    }
    reinterpret_cast<cUceAnswer*>(answer)->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP;
    SilmTraceInfo("Set RENEGOTIATE_SDP flag");
}
}  // namespace silmService
