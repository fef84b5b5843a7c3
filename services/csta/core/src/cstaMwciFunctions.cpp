// Multi-way call information and CSTA information sent by the CSTA sides.
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "CstaConferenceEvents.h"
#include "CstaEnums.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaMwci.h"
#include "CstaStates.h"
#include "SvcContextIds.h"
#include "UceDistributor.h"
#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "SvcCallServices.h"
#include "UceCsta.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMwciFunctions";
constexpr uint64_t kSmTypePresent = 0x1;  // presence bit of the signalling-manager type

// Header of a message of the current call: trace flag and id of the call.
template <class tMessage>
void fillHeader(tMessage& msg, const sCommonContextId& source, const sCommonContextId& destination, const char* alias,
                int32_t callSide)
{
    msg.m_sourceContext = source;
    msg.m_destContext = destination;
    // A null alias is sent as an empty name, so callers may pass on a missing signalling-manager
    // alias unchecked.
    msg.m_sourceAliasName.set(alias ? alias : "");
    // Without a call context both the trace flag and the trace id are 0, so a header can still be
    // filled when no call is attached.
    msg.m_traceFlag = UceRWcontext && UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg.m_traceId = UceRWcontext ? static_cast<int32_t>(UceRWcontext->getCallTraceId()) : 0;
    msg.m_callSide = callSide;
}

// Returns the result of QuvVytComSendMessage, where 0 means success. The envelope holds only a
// pointer to msg, so msg has to stay alive until the call returns; the callers keep it in a
// unique_ptr until they leave. The length must be the fixed length of the very message type passed
// in.
template <class tMessage>
int send(const char* alias, tMessage& msg, uint32_t length)
{
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), &msg};
    return QuvVytComSendMessage(alias, &out, 2, 0);
}

// The size of the alias field bounds the read, and the copy gives the send functions a terminated
// string for both the log line and the address.
std::string aliasText(const sAliasName& alias) { return std::string(uceGetText(alias.aliasName, sizeof alias.aliasName)); }

// Yields 0 when there is no call context.
int32_t smType(int32_t side) { return UceRWcontext ? UceRWcontext->getLegSignalingManagerType(side) : 0; }
}  // namespace

// Sends the information to this UCE's own alias, but with the header written from the signalling
// manager's point of view: the source is the context and alias of the leg on the given side, the
// destination is the current context. The receiver thus sees it as coming from that leg. Returns
// false only when the send fails.
bool CstaSendMWCIMsgToUce(int32_t side, const sUceMWCInfo& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendMWCIMsgToUce");
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    // Value-initialised, so the header carries a zeroed source context when there is no call
    // context to ask.
    sCommonContextId legContext{};
    if (UceRWcontext)
        UceRWcontext->getLegContextID(side, legContext);
    const char* smAlias = UceRWcontext ? UceRWcontext->getLegSignalingManagerAlias(side) : "";
    fillHeader(*msg, legContext, UceCurrCtxname, smAlias, side);
    // The caller's information goes out as it stands. Unlike the senders that build their own,
    // this one adds no signalling-manager type and no presence bit, so the caller has to have set
    // them.
    msg->m_info = info;
    // CSTA_FAIL at flow level records normal progress here; only the calls at error level report a
    // failure.
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending MWCIMsg type=%d as SM:%s, SMtype:%d, SMside=%d, SMCtx=%s", info.m_multiWayCallInfoType,
              smAlias ? smAlias : "", info.m_smType, side, CstaCtxToStr(&legContext));
    if (send(My_alias_with_backup, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error sending MWCI message to partner UCE: %s. errno: %d", My_alias_with_backup,
                  ___VytErrno);
        return false;
    }
    return true;
}

// The opposite direction of CstaSendMWCIMsgToUce: the source is the current context and the
// destination is the leg's context at its signalling manager. Only the type of information and the
// manager type are filled in.
bool CstaSendMWCInfoMsgToSM(int32_t side, int32_t type)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    // The clearing has to come before the assignments below, which then leave just two values and
    // one presence bit set.
    std::memset(static_cast<void*>(&msg->m_info), 0, sizeof msg->m_info);
    msg->m_info.m_smType = smType(side);
    msg->m_info.m_multiWayCallInfoType = type;
    msg->m_info.m_existingMsgParameters |= kSmTypePresent;
    sCommonContextId legContext{};
    const char* smAlias = UceRWcontext ? UceRWcontext->getLegSignalingManagerAlias(side) : nullptr;
    // The order of the tests matters: the context pointer is checked before it is used, and the
    // alias before its first character is read. getLegContextID reports success with 0. Nothing is
    // sent unless the leg has both a context and a non-empty alias.
    if (!UceRWcontext || UceRWcontext->getLegContextID(side, legContext) != 0 || !smAlias || !smAlias[0])
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCI to SM - %d", ___VytErrno);
        return false;
    }
    fillHeader(*msg, UceCurrCtxname, legContext, My_alias_with_backup, side);
    if (send(smAlias, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCI to SM - %d", ___VytErrno);
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "send UceMwcInfo msg to SM");
    return true;
}

// Goes to this UCE's own alias but to another context there. The first parameter is ignored; the
// call side in the header is the side at the destination.
bool CstaSendMWCInfoMsgToUce(int32_t /*side*/, const sCommonContextId& destination, int32_t destinationSide, int32_t type)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_info.m_multiWayCallInfoType = type;
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    if (send(My_alias_with_backup, *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "sending MWCInfo to UCE");
    return true;
}

// Like CstaSendMWCInfoMsgToUce, but the receiver may be a different UCE, named by alias, and the
// caller supplies the complete information instead of just a type.
bool CstaSendMWCInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                    int32_t destinationSide, const sUceMWCInfo& info)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_info = info;
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    const std::string to = aliasText(alias);
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending MWCIMsg type=%d to %s, ctx: %s, side=%d", info.m_multiWayCallInfoType, to.c_str(),
              CstaCtxToStr(&destination), destinationSide);
    if (send(to.c_str(), *msg, cUceMultiWayCallInfo::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending MWCInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "MWCInfo sent");
    return true;
}

// The counterpart of CstaSendMWCInfoMsgToPartnerUce for CSTA data. It can share fillHeader and
// send because both message classes have the same header members; the length passed must be that
// of cCstaInformation.
bool CstaSendCstaInfoMsgToPartnerUce(const sCommonContextId& destination, const sAliasName& alias,
                                     int32_t destinationSide, const sCstaInfoData& data)
{
    auto msg = std::make_unique<cCstaInformation>();
    fillHeader(*msg, UceCurrCtxname, destination, My_alias_with_backup, destinationSide);
    msg->setCstaInfoData(data);
    const std::string to = aliasText(alias);
    CSTA_FAIL(CSTA_LVL_FLOW, "Sending CstaInfoMsg to %s, ctx: %s, side=%d", to.c_str(), CstaCtxToStr(&destination),
              destinationSide);
    if (send(to.c_str(), *msg, cCstaInformation::kFixedLength) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "error sending CstaInfo to UCE - %d", ___VytErrno);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInfo sent");
    return true;
}

// Raises the information as an event through the distributor instead of sending a message, so
// there is no header, no alias and no result to check.
void CstaRaiseMWCIEvent(int32_t side, int32_t type, void* distributor)
{
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, type);
    // These fields are set after initializeMwci so that nothing it writes can replace them.
    info->m_multiWayCallInfoType = type;
    info->m_smType = smType(side);
    info->m_existingMsgParameters |= kSmTypePresent;
    // The side's half call: the incoming one for A, the outgoing one for B.
    SvcMwcUtil::sendMWCIEvent(side == 0 ? 1 : 2, *info, distributor);
}

namespace
{
// The address of a role in public form.
std::string publicAddress(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

std::string_view participantText(const char* field, size_t size) { return uceGetText(field, size); }
}  // namespace

// Reports a conference in one of two cases: it has just been formed with three participants, or a
// device joins one that is already running. Returns false when there is no side data, the
// conference can't be read, or an event send gives anything but 1. It returns true as well when no
// event was called for. The remote party's device entry is updated before each send that needs it.
bool CstaSendConfEventsIfNeeded(sUceMWCInfo& info, UceDistributor* distributor, bool bargeIn)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    SSAL::sConfData conference;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::getConfDataEntry(info.m_conferenceId, conference) != SSAL::SSAL_OK ||
        SSAL::SsalConfDataModifier::confDataGetParticipants(info.m_conferenceId, participants) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendConfEventsIfNeeded: ERROR retrieving conference data from SSAL");
        return false;
    }
    // The count is read separately from the participant list, so it says nothing certain about the
    // list's length. That is why the code below also tests empty() and size() before it takes an
    // entry.
    const int count = SSAL::SsalConfDataModifier::getNrOfParticipants(conference.m_confId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendConfEventsIfNeeded: m_confStatus=%d", conference.m_confStatus);
    const int32_t type = info.m_multiWayCallInfoType;
    const int32_t remote = side->m_remoteParty;
    const bool running = conference.m_confStatus == SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    if (count == 3 && !running && !participants.empty())
    {
        const SSAL::sParticipant& first = participants.front();
        const sCommonContextId firstContext = CstaParticipantContext(first);
        const std::string firstDn(participantText(first.m_cstaParticipantDn, sizeof first.m_cstaParticipantDn));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendConfEventsIfNeeded: Last Added=%s, ucectx=%s, A_PARTY=%s, B_PARTY=%s",
                   firstDn.c_str(), CstaCtxToStr(&firstContext), publicAddress(CSTA_A_PARTY).c_str(),
                   publicAddress(CSTA_B_PARTY).c_str());
        if (type == UCE_MWCI_BARGEIN)
        {
            // On barge-in the second entry of the list becomes the remote party. With a single
            // entry no event is sent and the function carries on.
            if (participants.size() >= 2)
            {
                CstaSetDeviceInfo(remote, &*std::next(participants.begin()));
                if (CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, participants, side->m_remoteSide, type, bargeIn,
                                               nullptr) != 1)
                    return false;
            }
        }
        else
        {
            // The event is sent only by the side whose own party is the first entry, by number and
            // by context. The number alone would also match the same device in another context.
            // Both numbers are cut to 128 characters before they are compared.
            if (std::string_view(firstDn).substr(0, 128) ==
                    std::string_view(publicAddress(side->m_localParty)).substr(0, 128) &&
                svcUtility::isSameContext(firstContext, UceCurrCtxname))
            {
                // The remote party is shown as the initiator of the conference, not as another
                // entry of the list.
                CstaSetDeviceInfo(remote, &conference.m_initiator);
                if (CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, participants, side->m_remoteSide, type, false,
                                               nullptr) != 1)
                    return false;
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendConfEventsIfNeeded: FRN2277 Conference Initiator = %s",
                       std::string(participantText(conference.m_initiator.m_cstaParticipantDn,
                                                   sizeof conference.m_initiator.m_cstaParticipantDn))
                           .c_str());
        }
    }
    else if (running)
    {
        if (type == UCE_MWCI_NOTIFY_OK || type == UCE_MWCI_BARGEIN)
        {
            const std::string_view adding = info.m_mwciSpeData.m_conf.m_addingDevice.get();
            const SSAL::sParticipant* found = nullptr;
            // An over-long address is not searched for at all; found stays null and the second
            // warning below is logged too.
            if (adding.size() > 128)
                CSTA_FAIL(CSTA_LVL_WARN, "CstaSendConfEventsIfNeeded: copyCstrValid source too long");
            else
                for (const SSAL::sParticipant& p : participants)
                    if (participantText(p.m_participantDn, sizeof p.m_participantDn) == adding)
                    {
                        found = &p;
                        break;
                    }
            const std::string addingText(adding);
            if (found)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendConfEventsIfNeeded: Adding device is %s", addingText.c_str());
                CstaSetDeviceInfo(remote, found);
            }
            else
                CSTA_FAIL(CSTA_LVL_WARN, "CstaSendConfEventsIfNeeded: ERROR finding Adding device %s in SSAL",
                          addingText.c_str());
        }
        else if (type == UCE_MWCI_BRIDGE && !participants.empty())
            CstaSetDeviceInfo(remote, &participants.front());
        // Sent for every type of information while the conference runs, even when the adding
        // device was not found; the remote entry then keeps its earlier content.
        if (CstaSendSccEventsToCtigate(CSTA_EVENT_CONFERENCED, participants, side->m_remoteSide, type, bargeIn,
                                       nullptr) != 1)
            return false;
    }
    // From here on no pointer or reference to a participant may be used.
    participants.clear();
    // Runs only if no event send above failed, since those paths have already returned. The
    // service is stopped only if neither this side nor its peer is marked for a conference.
    if (type == UCE_MWCI_NOTIFY_OK && !(side->m_flags & CSTA_CONFERENCE_REQUESTED) &&
        !isSetInPeerContext(CSTA_SCC_CONFERENCE) && distributor)
    {
        const bool aSide = side->m_localSide == 0;
        // The model of the opposite side is stopped: local side 0 stops CSTA-B, the other stops
        // CSTA-A. A result other than 0 only leaves out the trace and does not change the return
        // value.
        if (distributor->stop_service(aSide ? CSTA_B_MODEL_ID : CSTA_A_MODEL_ID) == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "LCS in progress - terminate %s", aSide ? "CSTA-B" : "CSTA-A");
    }
    return true;
}
