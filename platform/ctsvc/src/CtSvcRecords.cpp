// The records of the call-transfer service: the blind-transfer request read
// within its size, the second call's SETUP, the call-transfer information
// and the completion it sends.
#include "CtSvc.h"

#include <cstdio>
#include <cstring>

namespace CTSVC
{
namespace
{
constexpr size_t kSpe = offsetof(sUceMWCInfo, m_mwciSpeData);
constexpr size_t kOwnDeviceOffset = kSpe + 44;  // in the destination element
constexpr size_t kRequestEnd = kSpe + sizeof(sMwciBlindTransferReq);
constexpr int32_t kSecondCallBlind = 2;  // m_ctSecondCallType of a blind transfer
constexpr int32_t kConsultation = 1;     // transfer kind, and the attended completion's m_ctType
constexpr int32_t kSingleStep = 1;       // transfer type of a phone's blind transfer
constexpr size_t kConsultRequestEnd = kSpe + sizeof(sMwciTransferReq);
constexpr size_t kTransferResultEnd = kSpe + sizeof(sMwciTransferResult);

// Information of `kind` from the second call to D1's side `side` of `call`
// (or from a call to one of its legs).
void fromSecondCall(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                    const sCommonContextId& secondCall, int32_t kind)
{
    msg = cUceMultiWayCallInfo();
    msg.m_destContext = call;
    msg.m_sourceContext = secondCall;
    msg.m_sourceAliasName.set(alias);
    msg.m_callSide = side;
    msg.m_info.m_multiWayCallInfoType = kind;
}

bool hasName(const sCommonContextId& id)
{
    // The null id has 0xFF in its first name bytes.
    return id.contextName[0] != 0 && !(id.contextName[0] == 0xFF && id.contextName[1] == 0xFF);
}

template <typename T>
T readAt(const uint8_t* p, size_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
}  // namespace

namespace
{
// The request of either road: a CSTA one carries the CSTA-request mark and
// names its transfer type, a phone's carries no mark and no type (a single
// step is meant).
eCtSvcRefusal readBlind(const uint8_t* info, size_t len, sCtSvcRequest& out, bool csta)
{
    out = sCtSvcRequest{};
    if (info == nullptr || len < offsetof(sUceMWCInfo, m_multiWayCallInfoType) + sizeof(int32_t))
        return CTSVC_TOO_SHORT;
    if (readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_BLIND_TRANSFER_REQ)
        return CTSVC_NOT_A_REQUEST;
    if (len <= offsetof(sUceMWCInfo, m_mwciFlags) || len < kRequestEnd)
        return CTSVC_TOO_SHORT;
    if (((info[offsetof(sUceMWCInfo, m_mwciFlags)] & UCE_MWCI_FLAGS_CSTA_REQUEST) != 0) != csta)
        return CTSVC_NOT_A_REQUEST;
    sMwciBlindTransferReq req;
    std::memcpy(&req, info + kSpe, sizeof req);
    out.m_transferType = csta ? req.m_transferType : kSingleStep;
    out.m_autoAnswer = req.m_autoAnswer != 0;
    out.m_ownDevice = readAt<int32_t>(info, kOwnDeviceOffset) != 0;
    out.m_destinationElement = req.m_destination;
    out.m_transferringOnd = req.m_transferringOnd;
    if (csta)
        out.m_transferredToOnd = req.m_transferredToOnd;
    // The text of an element of an unknown kind or without digits is empty.
    if (req.m_destination.m_addressType != UCE_ADDRESS_TYPE_E164 && req.m_destination.m_addressType != UCE_ADDRESS_TYPE_SIPURL)
        return CTSVC_NO_DESTINATION;
    if (req.m_destination.get(out.m_destination, sizeof out.m_destination) == 0)
        return CTSVC_NO_DESTINATION;
    if (out.m_transferType < 1 || out.m_transferType > 4)
        return CTSVC_UNKNOWN_TYPE;
    return CTSVC_OK;
}
}  // namespace

eCtSvcRefusal readBlindTransfer(const uint8_t* info, size_t len, sCtSvcRequest& out)
{
    return readBlind(info, len, out, true);
}

eCtSvcRefusal readPhoneBlindTransfer(const uint8_t* info, size_t len, sCtSvcRequest& out)
{
    return readBlind(info, len, out, false);
}

void buildSecondCallSetup(const sCtSvcRequest& request, const sCtSvcFirstCall& first, cUceSetup& setup)
{
    setup = cUceSetup();
    setup.m_sourceContext = first.m_d2LegContext;
    setup.m_sourceAliasName.set(first.m_d2Alias);
    setup.m_callSide = 0;
    setup.m_smType = first.m_d2SmType;
    setup.m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;
    setup.m_callingParty.m_address = first.m_d2Number;
    setup.m_calledParty = request.m_destinationElement;
    setup.m_calledPartyReceived = 1;
    setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
    sUceTransferInfo& bt = setup.m_bt;
    bt.m_partnerCallSide = first.m_transferringSide;
    bt.m_partnerContext = first.m_context;
    bt.m_firstCallContext = first.m_context;
    bt.m_ctSecondCallType = kSecondCallBlind;
    bt.m_transferSubKind = request.m_transferType;
    // A hand-over to one of the user's devices names it twice: dialable and
    // as the device (the second call reads both).
    if (!request.m_transferredToOnd.isNull())
    {
        bt.m_transferAddress = request.m_destinationElement;
        bt.m_targetOnd = request.m_transferredToOnd;
    }
    char d1[129] = {};
    first.m_d1Number.get(d1, sizeof d1);
    bt.m_transferringDnInfo.setDn(d1);
    bt.m_transferringAlias.set(first.m_d1Alias);
    setup.m_svcInitRequest.m_startService = 1;
    setup.m_svcInitRequest.m_startServiceId = kServiceId;
}

bool firstCallOf(const cUceSetup& setup, sCommonContextId& first, int32_t& transferringSide)
{
    if (!hasParam(setup, UCE_MSGPARAM_EXT1_BT_IND) || setup.m_bt.m_ctSecondCallType != kSecondCallBlind ||
        setup.m_bt.m_partnerContext.contextName[0] == 0)
        return false;
    if (setup.m_bt.m_partnerCallSide != 0 && setup.m_bt.m_partnerCallSide != 1)
        return false;
    first = setup.m_bt.m_partnerContext;
    transferringSide = setup.m_bt.m_partnerCallSide;
    return true;
}

void buildTransferInfo(cCstaInformation& msg, const sCommonContextId& call, int32_t side, const char* alias,
                       const sCtSvcTransferInfo& info)
{
    msg = cCstaInformation();
    msg.m_destContext = call;
    msg.m_sourceAliasName.set(alias);
    // The service takes it in the first call and hands the record to D1's
    // CSTA side as the data of a CSTA-information event (the side reads the
    // record from the event, not from the message).
    msg.m_callSide = kServiceId;
    sCstaInfoData data{};
    data.m_CstaInfoType = CSTAINFO_TYPE_CALL_TRANSFER;
    data.m_side = side;
    std::memcpy(data.m_data, &info, sizeof info);
    msg.setCstaInfoData(data);
}

void buildCompletion(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                     const sCommonContextId& secondCall)
{
    fromSecondCall(msg, call, side, alias, secondCall, UCE_MWCI_CT_COMPLETE_PRIMARY);
    sMwciCtComplete& ct = msg.m_info.m_mwciSpeData.m_ctComplete;
    ct.callStatus = 0;
    ct.isLocalTransfer = 1;
    ct.m_ctType = kSecondCallBlind;
    ct.m_transferringInfoContext = secondCall;
    ct.m_transferringInfo = 1;
}

void buildTimeOut(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                  const sCommonContextId& secondCall)
{
    buildCompletion(msg, call, side, alias, secondCall);
    msg.m_info.m_multiWayCallInfoType = UCE_MWCI_CT_TIME_OUT;
    msg.m_info.m_mwciSpeData.m_ctComplete.callStatus = 1;  // the target was still alerting
}

bool isOwnTimeOut(const uint8_t* info, size_t len)
{
    if (info == nullptr || len < kSpe + sizeof(sMwciCtComplete))
        return false;
    if (readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CT_TIME_OUT)
        return false;
    sMwciCtComplete ct;
    std::memcpy(&ct, info + kSpe, sizeof ct);
    return ct.isLocalTransfer == 1 && ct.m_ctType == kSecondCallBlind && ct.m_transferringInfo == 1 &&
           ct.m_transferringInfoContext.contextName[0] != 0;
}

bool isOwnCompletion(const uint8_t* info, size_t len)
{
    constexpr size_t kCt = kSpe;
    if (info == nullptr || len < kCt + sizeof(sMwciCtComplete))
        return false;
    if (readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CT_COMPLETE_PRIMARY)
        return false;
    sMwciCtComplete ct;
    std::memcpy(&ct, info + kCt, sizeof ct);
    return ct.isLocalTransfer == 1 && ct.m_ctType == kSecondCallBlind && ct.m_transferringInfo == 1 &&
           ct.m_transferringInfoContext.contextName[0] != 0;
}

namespace
{
// The request of either road: a CSTA one carries the CSTA-request mark, a
// phone's (a signalling manager's for a REFER with Replaces) none.
eCtSvcRefusal readConsult(const uint8_t* info, size_t len, sCtSvcConsultRequest& out, bool csta)
{
    out = sCtSvcConsultRequest{};
    if (info == nullptr || len < offsetof(sUceMWCInfo, m_multiWayCallInfoType) + sizeof(int32_t))
        return CTSVC_TOO_SHORT;
    if (readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CALL_TRANSFER_REQ)
        return CTSVC_NOT_A_REQUEST;
    if (len <= offsetof(sUceMWCInfo, m_mwciFlags) || len < kConsultRequestEnd)
        return CTSVC_TOO_SHORT;
    if (((info[offsetof(sUceMWCInfo, m_mwciFlags)] & UCE_MWCI_FLAGS_CSTA_REQUEST) != 0) != csta)
        return CTSVC_NOT_A_REQUEST;
    sMwciTransferReq req;
    std::memcpy(&req, info + kSpe, sizeof req);
    out.m_secondCall = req.m_partnerContext;
    out.m_d1SideInSecond = req.m_partnerCallSide;
    std::memcpy(out.m_partnerAlias, req.m_partnerAlias.aliasName, sizeof out.m_partnerAlias - 1);
    out.m_partnerAlias[sizeof out.m_partnerAlias - 1] = '\0';
    if (!hasName(out.m_secondCall) || (out.m_d1SideInSecond != 0 && out.m_d1SideInSecond != 1))
        return CTSVC_NO_DESTINATION;
    return CTSVC_OK;
}
}  // namespace

eCtSvcRefusal readConsultTransfer(const uint8_t* info, size_t len, sCtSvcConsultRequest& out)
{
    return readConsult(info, len, out, true);
}

eCtSvcRefusal readPhoneConsultTransfer(const uint8_t* info, size_t len, sCtSvcConsultRequest& out)
{
    return readConsult(info, len, out, false);
}

void buildSecondCallReport(cUceMultiWayCallInfo& msg, const sCommonContextId& secondCall, int32_t side,
                           const char* alias, const sCommonContextId& firstCall, int32_t d1SideInFirst, bool csta)
{
    msg = cUceMultiWayCallInfo();
    msg.m_destContext = secondCall;
    // No sender context: a call that has ended in between is answered by
    // the engine with a RELEASE towards the sender's call side 0, which would
    // drop a party of the first call.
    msg.m_sourceContext.setNull();
    msg.m_sourceAliasName.set(alias);
    msg.m_callSide = side;
    msg.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER;
    if (csta)
        msg.m_info.m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    sMwciTransferResult& result = msg.m_info.m_mwciSpeData.m_transferResult;
    result.m_transferKind = kConsultation;
    result.m_partnerCallSide = d1SideInFirst;
    result.m_partnerContext = firstCall;
}

bool readSecondCallReport(const uint8_t* info, size_t len, sCommonContextId& firstCall, int32_t& d1SideInFirst)
{
    if (info == nullptr || len < kTransferResultEnd)
        return false;
    if (readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CALL_TRANSFER)
        return false;
    sMwciTransferResult result;
    std::memcpy(&result, info + kSpe, sizeof result);
    if (result.m_transferKind != kConsultation || !hasName(result.m_partnerContext) ||
        (result.m_partnerCallSide != 0 && result.m_partnerCallSide != 1))
        return false;
    firstCall = result.m_partnerContext;
    d1SideInFirst = result.m_partnerCallSide;
    return true;
}

void buildDenial(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                 const sCommonContextId& partner)
{
    msg = cUceMultiWayCallInfo();
    msg.m_destContext = call;
    msg.m_sourceAliasName.set(alias);
    msg.m_callSide = side;
    msg.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_DENIED;
    msg.m_info.m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    sMwciTransferResult& result = msg.m_info.m_mwciSpeData.m_transferResult;
    result.m_transferKind = kConsultation;
    result.m_responseCode = 0;
    result.m_partnerContext = partner;
}

bool isOwnDenial(const uint8_t* info, size_t len)
{
    if (info == nullptr || len < kTransferResultEnd)
        return false;
    return readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) == UCE_MWCI_CALL_TRANSFER_DENIED &&
           (info[offsetof(sUceMWCInfo, m_mwciFlags)] & UCE_MWCI_FLAGS_CSTA_REQUEST) != 0 &&
           readAt<int32_t>(info, kSpe + offsetof(sMwciTransferResult, m_transferKind)) == kConsultation;
}

void buildConsultCompletion(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                            const sCommonContextId& otherCall, bool primary, bool alerting)
{
    buildCompletion(msg, call, side, alias, otherCall);
    msg.m_info.m_multiWayCallInfoType = primary ? UCE_MWCI_CT_COMPLETE_PRIMARY : UCE_MWCI_CT_COMPLETE_SECONDARY;
    msg.m_info.m_mwciSpeData.m_ctComplete.m_ctType = kConsultation;
    msg.m_info.m_mwciSpeData.m_ctComplete.callStatus = alerting ? 1 : 0;
}

bool isOwnConsultCompletion(const uint8_t* info, size_t len)
{
    if (info == nullptr || len < kSpe + sizeof(sMwciCtComplete))
        return false;
    const int32_t kind = readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType));
    if (kind != UCE_MWCI_CT_COMPLETE_PRIMARY && kind != UCE_MWCI_CT_COMPLETE_SECONDARY)
        return false;
    sMwciCtComplete ct;
    std::memcpy(&ct, info + kSpe, sizeof ct);
    return ct.isLocalTransfer == 1 && ct.m_ctType == kConsultation && ct.m_transferringInfo == 1 &&
           hasName(ct.m_transferringInfoContext);
}
void buildPhoneFailure(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                       const sCommonContextId& secondCall, int32_t cause, int32_t sipCode)
{
    fromSecondCall(msg, call, side, alias, secondCall, UCE_MWCI_CALL_TRANSFER_FAIL);
    msg.m_info.m_mwciSpeData.m_transferFailure.m_causeValue = cause;
    msg.m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = sipCode;
}

bool readPhoneFailure(const uint8_t* info, size_t len, int32_t& cause, int32_t& sipCode)
{
    if (info == nullptr || len < kSpe + sizeof(sMwciTransferFailure) ||
        readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_CALL_TRANSFER_FAIL ||
        (info[offsetof(sUceMWCInfo, m_mwciFlags)] & UCE_MWCI_FLAGS_CSTA_REQUEST) != 0)
        return false;
    cause = readAt<int32_t>(info, kSpe + offsetof(sMwciTransferFailure, m_causeValue));
    sipCode = readAt<int32_t>(info, kSpe + offsetof(sMwciTransferFailure, m_sipResponseCode));
    return true;
}
int32_t causeOfSipAnswer(int32_t sipCode)
{
    // The usual mapping of a refusal to its release cause (the rest: 0).
    static constexpr struct
    {
        int32_t code, cause;
    } kCauses[] = {{404, 1}, {408, 102}, {410, 22}, {480, 18}, {484, 28}, {486, 17},
                   {488, 88}, {600, 17}, {603, 21}, {604, 1}};
    for (const auto& c : kCauses)
        if (c.code == sipCode)
            return c.cause;
    return 0;
}

void buildUpdateContext(cUceMultiWayCallInfo& msg, const sCommonContextId& leg, int32_t side, const char* alias,
                        const sCommonContextId& call)
{
    fromSecondCall(msg, leg, side, alias, call, UCE_MWCI_UPDATE_CTX_REQ);
    sMwciUpdateCtxData& update = msg.m_info.m_mwciSpeData.m_updateCtx;
    update.m_engineContext = call;
    update.m_alias.set(alias);
    update.m_flipSide = static_cast<uint8_t>(side);
}

bool readUpdateAnswer(const uint8_t* info, size_t len, bool& updated)
{
    if (info == nullptr || len < kSpe + sizeof(sMwciUpdateCtxData) ||
        readAt<int32_t>(info, offsetof(sUceMWCInfo, m_multiWayCallInfoType)) != UCE_MWCI_UPDATE_CTX_RESP)
        return false;
    updated = info[kSpe + offsetof(sMwciUpdateCtxData, m_result)] != 0;
    return true;
}
}  // namespace CTSVC
