// Classification of a received QSIG message before it is decoded: which
// call-engine messages it stands for, by its type, the call state and the
// operations of its Facility elements.
#include "LnqtmMapping.h"

#include "LnqtmConv.h"
#include "Q931Elements.h"
#include "RoseDispatch.h"
#include "UceBaseMsg.h"

#include <string>

namespace LNQTM
{
namespace
{

using S = SMFacade;


// The kind of the first component of a Facility element; kind is the
// component kind (1 invoke, 2 result, 3 error, 4 reject). A segment is
// collected and answers 0 until its component is complete; an element
// without components raises the codec's error.
SMFacade::eRoseOperation facilityIEOperation(const Q931::ITU_IE& ie, SMFacade* facade,
                                              sSegmentedAPDUField& segments, int& kind)
{
    // Stays 0 on the early returns below, so a caller that compares kind with 1 or 2 never matches
    // an element of another type or a segment that is still being collected.
    kind = 0;
    if (ie.Id() != Q931::IE_FACILITY)
        return S::RoseNone;
    // An element without a component has no first one to take: the codec
    // refuses it ("Insufficient Data") and the caller sees the error.
    const Q932::FacilityIE element(ie);
    // Only the first component decides; further components of the same element play no part in the
    // classification.
    std::unique_ptr<Q932::RoseAPDU> component = element.operation(0);
    // A segment invoke is only a wrapper. Once handle_apduSegmentation answers 0, the reassembled
    // component takes its place and runs through the same tests as an unsegmented one. segments
    // must therefore be the same object for all elements of one message, or the parts would not
    // come together.
    if (const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        inv != nullptr && ASN1::sameValue(inv->operation(), NQ_Operation(LNQ_OP_APDU_SEGMENT)))
    {
        if (handle_apduSegmentation(element, segments, facade) != 0)
            return S::RoseNone;
        component = getAssembledOperation(segments, facade);
    }
    if (const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(component.get()))
    {
        kind = 1;
        return translateOperation(inv->operation());
    }
    // A result, error or reject is named through its invoke id, which the facade resolves to an
    // operation. The kind is the tag number: a return result has the identifier 0xA2, and 0xA2 &
    // 0x1F = 2.
    kind = component->identifier() & 0x1F;
    const SMFacade::eRoseOperation op = facade->invokeIdToOperation(component->id());
    // Answers to a group indication count as no operation, so only an invoke can lead
    // classifyFacility to an INFO REQUEST for it.
    return op == S::RoseGroupIndicationOn || op == S::RoseGroupIndicationOff ? S::RoseNone : op;
}


// Moves the Facility elements whose operation and component kind match out
// of qsig into removed; a message whose only element matches stays whole
// (true, nothing moved).
bool checkAndRemoveOperation(std::vector<uint8_t>& qsig, SMFacade* facade, SMFacade::eRoseOperation op, int wanted,
                             std::vector<uint8_t>& removed)
{
    // qsig and removed are written only after the walk, so both early returns and a codec error on
    // the way leave the caller's octets as they were.
    const Q931::ITU_Message message(qsig);
    if (message.NumIEs() == 0)
        return false;
    const std::vector<uint8_t>& o = message.octets();
    // The header is the protocol discriminator, the length octet of the call reference, the call
    // reference and the message type. With a two-octet call reference, o[1] & 0x0F is 2 and the
    // header has 2 + 3 = 5 octets.
    const std::size_t headerLength = static_cast<std::size_t>(o[1] & 0x0F) + 3;
    const std::vector<uint8_t> header(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(headerLength));
    // Both parts start from the same header, so each remains a complete message with the original
    // type and call reference.
    Q931::ITU_Message kept(header);
    Q931::ITU_Message moved(header);
    bool found = false;
    sSegmentedAPDUField segments;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        int kind = 0;
        if (ie.Id() == Q931::IE_FACILITY && facilityIEOperation(ie, facade, segments, kind) == op && kind == wanted)
        {
            // Moving the only element would leave a bare header behind. The caller gets true with
            // removed still empty and can give the whole message the new type instead.
            if (message.NumIEs() == 1)
                return true;
            moved.AddIE(ie);
            found = true;
        }
        else
            kept.AddIE(ie);
    }
    // Rebuilt from the header and the kept elements in their old order, even when nothing matched.
    qsig = kept.octets();
    if (moved.NumIEs() > 0)
    {
        traceText(facade, S::TraceInfo, "CheckAndRemoveOperation- Operation has been found and removed");
        removed = moved.octets();
    }
    return found;
}

bool hasHoldNotification(const Q931::ITU_Message& message)
{
    // The first hold or retrieval indicator settles it; an indicator for which
    // notificationDescription answers false is passed over.
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        uint32_t description = 0;
        const Q931::ITU_IE ie = message.IE(i);
        if (ie.Id() == Q931::IE_NOTIFICATION && notificationDescription(ie, description) &&
            (description == NOTIFICATION_REMOTE_HOLD || description == NOTIFICATION_REMOTE_RETRIEVAL))
            return true;
    }
    return false;
}

void classifyFacility(sQSIGUceItem& item, SIPQ_Facade* facade, S::CallStates state, std::vector<sQSIGUceItem>& items)
{
    // Without interworking the message stays a FACILITY as a whole, and only a return result (kind
    // 2) of the spe operation is singled out. This path adds one or two items.
    if (!facade->isInterworking())
    {
        item.m_uceType = UCE_MSGTYPE_FACILITY;
        traceText(facade, S::TraceInfo,
              "Facility in Tandem we need to check for spe.rr. Original QSIG size=" + std::to_string(item.m_qsig.size()));
        std::vector<uint8_t> removed;
        const bool found = checkAndRemoveOperation(item.m_qsig, facade, S::RoseSpe, 2, removed);
        traceText(facade, S::TraceInfo,
              "After CheckAndRemoveOperation(spe.rr) QSIG size=" + std::to_string(item.m_qsig.size()) +
                  " and new QSIG size=" + std::to_string(removed.size()) + ", spe.rr " + (found ? "found" : "not found"));
        // Five octets are a bare header with a two-octet call reference, so a larger size means
        // that an element was moved. The rest of the message goes first as FACILITY, the moved
        // result second as MWC_INFO.
        if (removed.size() > 5)
        {
            traceText(facade, S::TraceError, "Spe.rr has been found and transfered to new message");
            items.push_back(item);
            items.push_back(sQSIGUceItem{removed, UCE_MSGTYPE_MWC_INFO, 0});
            return;
        }
        if (found)
        {
            traceText(facade, S::TraceError, "Spe.rr has been found -Unique Facility IE");
            // removed is empty here because the result was the only element, so the one item
            // changes its type and no second item is made.
            item.m_uceType = UCE_MSGTYPE_MWC_INFO;
        }
        items.push_back(item);
        return;
    }
    // Parsed before the calling name is taken out further down, so the operation list and the hold
    // test see the complete message.
    const Q931::ITU_Message message(item.m_qsig);
    const bool notification = hasHoldNotification(message);
    const std::vector<S::eRoseOperation> ops = getFacilityOperations(message, facade);
    // From here the rules run in a fixed order: some overwrite the type an earlier rule set,
    // others act only while m_uceType is still 0. Moving a rule changes which one wins.
    auto set = [&](int32_t type, int32_t op) {
        item.m_uceType = type;
        item.m_operation = op;
    };
    const bool progressing = state == S::Proceeding || state == S::Delivered;
    if (hasOperation(ops, S::RoseDivLeg) && progressing)
        set(UCE_MSGTYPE_PROGRESS, S::RoseDivLeg);
    // Only the type is replaced; m_operation keeps what the rule above set. A divLeg together with
    // a path replacement in Proceeding gives MWC_INFO with RoseDivLeg.
    if (hasOperation(ops, S::RosePathReplacement) || hasOperation(ops, S::RoseCallTransfer) ||
        hasOperation(ops, S::RoseCallRerouting) || hasOperation(ops, S::RoseCallCompletion))
        item.m_uceType = UCE_MSGTYPE_MWC_INFO;
    // Overrides the rules above. Switching on and switching off both put RoseGroupIndicationOn
    // into the item.
    if (hasOperation(ops, S::RoseGroupIndicationOn) || hasOperation(ops, S::RoseGroupIndicationOff))
        set(UCE_MSGTYPE_INFO_REQUEST, S::RoseGroupIndicationOn);
    // The facade is told of the operation in any case; the item becomes a FACILITY for it only
    // when no rule above has claimed the message.
    if (hasOperation(ops, S::RoseSpe))
    {
        facade->setReceived_SpeInv();
        if (item.m_uceType == 0)
            set(UCE_MSGTYPE_FACILITY, S::RoseSpe);
    }
    // Needs the divLeg as well. It comes after the group indication and does not test m_uceType,
    // so it replaces whatever has been set so far.
    if (hasOperation(ops, S::RoseAdditionalCallProgress) && progressing && hasOperation(ops, S::RoseDivLeg))
        set(UCE_MSGTYPE_PROGRESS, S::RoseAdditionalCallProgress);
    // Records that Lintra-N alone gave the item its type. The calling name rule below must tell
    // this from an MWC_INFO that came, for example, from a path replacement.
    bool lintraOnly = false;
    if (item.m_uceType == 0 && hasOperation(ops, S::RoseLintraN))
    {
        set(UCE_MSGTYPE_MWC_INFO, S::RoseLintraN);
        traceText(facade, S::TraceInfo, "RX-FACILITY: Facility with lintra-n info only. Set uceMsg to UCE_MSGTYPE_MWC_INFO");
        lintraOnly = true;
    }
    if (item.m_uceType == 0 && hasOperation(ops, S::RoseImpactLevel))
    {
        set(UCE_MSGTYPE_MWC_INFO, S::RoseImpactLevel);
        traceText(facade, S::TraceInfo,
              "RX-FACILITY: Facility with ImpactLevel info ONLY. Set uceMsg to UCE_MSGTYPE_MWC_INFO");
    }
    bool notificationItem = false;
    // Copied before checkAndRemoveOperation can shorten item.m_qsig, so the notification item
    // still carries the complete message.
    const std::vector<uint8_t> whole = item.m_qsig;
    if (notification)
    {
        // If another rule has claimed the message, the hold notification gets an item of its own;
        // otherwise the message itself becomes the FACILITY for it.
        if (item.m_uceType != 0)
            notificationItem = true;
        else
            set(UCE_MSGTYPE_FACILITY, S::RoseRemoteHoldRetrieve);
    }
    bool nameItem = false;
    std::vector<uint8_t> nameQsig;
    if (hasOperation(ops, S::RoseCallingName))
    {
        if (facade->getCallingNameReceived())
            traceText(facade, S::TraceInfo,
                  "RX-FACILITY: Calling Name info ignored because it has already been received in a previous message.");
        else if (item.m_uceType == 0)
        {
            // m_operation stays 0 and the name is left in the message, because no other rule needs
            // the item.
            item.m_uceType = UCE_MSGTYPE_MWC_INFO;
            traceText(facade, S::TraceInfo,
                  "RX-FACILITY: Facility with Calling Name info only. Set uceMsg to UCE_MSGTYPE_MWC_INFO");
        }
        else
        {
            // The name invoke (kind 1) leaves the message before the choice below: beside a bare
            // Lintra-N it is dropped, otherwise it travels in its own MWC_INFO item.
            checkAndRemoveOperation(item.m_qsig, facade, S::RoseCallingName, 1, nameQsig);
            if (item.m_uceType == UCE_MSGTYPE_MWC_INFO && lintraOnly)
                traceText(facade, S::TraceInfo,
                      "Found Calling Name IE: FACILITY also has Lintra-N but no other usefull operations. CallingName "
                      "is removed from QSIG message");
            else
            {
                nameItem = true;
                traceText(facade, S::TraceInfo, "Found Calling Name IE: will handle it with a seperate UceMwcInfo");
            }
        }
    }
    // The order is main item, notification, name. A group indication with a remote hold and a
    // first calling name yields three: INFO_REQUEST without the name, FACILITY with the whole
    // message, and MWC_INFO with the name alone.
    items.push_back(item);
    if (notificationItem)
        items.push_back(sQSIGUceItem{whole, UCE_MSGTYPE_FACILITY, S::RoseRemoteHoldRetrieve});
    if (nameItem)
        items.push_back(sQSIGUceItem{nameQsig, UCE_MSGTYPE_MWC_INFO, 0});
}

// The decision by message type; true when the message fits the state.
bool classify(sQSIGUceItem& item, uint8_t type, SIPQ_Facade* facade, S::CallStates state,
              std::vector<sQSIGUceItem>& items)
{
    auto one = [&](int32_t uceType) {
        item.m_uceType = uceType;
        items.push_back(item);
    };
    // Once uceMessageTypeOf has called setUceReleased, later clearing messages become untyped
    // items. A DISCONNECT followed by a RELEASE gives UCE_MSGTYPE_RELEASE first and 0 second.
    auto released = [&](const char* why) {
        if (facade->isUceReleased())
        {
            traceText(facade, S::TraceInfo, "qtunnel::uceMessageTypeOf: Suppressing multiple UceRelease");
            one(0);
            return;
        }
        if (why != nullptr)
            traceText(facade, S::TraceInfo, why);
        one(UCE_MSGTYPE_RELEASE);
    };
    // Each branch adds its item even when the state does not fit; the return value only decides
    // whether the caller traces an error.
    switch (type)
    {
    case Q931::ALERTING:
        one(UCE_MSGTYPE_ADDRCOMPL);
        return state == S::Initiated || state == S::Proceeding || state == S::Present;
    case Q931::CALL_PROCEEDING: one(0); return state == S::Initiated;
    case Q931::PROGRESS: one(UCE_MSGTYPE_PROGRESS); return state != S::NullState && state <= 9;
    case Q931::SETUP: one(UCE_MSGTYPE_SETUP); return state == S::NullState;
    case Q931::CONNECT:
        // Such a CONNECT does not reach the engine as an ANSWER, and it counts as valid in any
        // state because the branch returns before the state test.
        if (facade->isInterworking() && facade->checkData(FACADE_DATA_GROUP_INDICATION))
        {
            traceText(facade, S::TraceInfo, "RX-CONNECT: NW-CPU -> UceNull");
            one(0);
            return true;
        }
        one(UCE_MSGTYPE_ANSWER);
        return state != S::NullState && state <= 9;
    case Q931::CONNECT_ACKNOWLEDGE: one(0); return true;
    case Q931::DISCONNECT:
    case Q931::RELEASE_COMPLETE: released(nullptr); return true;
    case Q931::RELEASE:
        // Past the Active state, or for an interworking message-waiting or call-completion
        // request, the engine gets no RELEASE. This test comes before the duplicate check in
        // released.
        if (state > S::Active || ((facade->checkData(FACADE_DATA_MWI) || facade->checkData(FACADE_DATA_CALL_COMPLETION)) &&
                                  facade->isInterworking()))
        {
            traceText(facade, S::TraceError, "RELEASE-->NULL(uce)");
            one(0);
            return true;
        }
        released("RX-RELEASE: Q931::RELEASE->UceRelease for Bearer Call");
        return true;
    case Q931::FACILITY: classifyFacility(item, facade, state, items); return true;
    case Q931::NOTIFY:
        // Without interworking each NOTIFY goes on as FACILITY; with it only hold and retrieval
        // do, and any other NOTIFY becomes an untyped item.
        if (!facade->isInterworking())
            one(UCE_MSGTYPE_FACILITY);
        else if (hasHoldNotification(Q931::ITU_Message(item.m_qsig)))
        {
            item.m_operation = S::RoseRemoteHoldRetrieve;
            one(UCE_MSGTYPE_FACILITY);
        }
        else
            one(0);
        return true;
    default: one(0); return false;
    }
}
}  // namespace

std::vector<SMFacade::eRoseOperation> getFacilityOperations(const Q931::ITU_Message& message, SMFacade* facade)
{
    // Takes at most one operation per element, in element order, and keeps duplicates. Codec
    // errors pass through to the caller; uceMessageTypeOf turns them into an untyped item.
    std::vector<SMFacade::eRoseOperation> ops;
    sSegmentedAPDUField segments;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        int kind = 0;
        const SMFacade::eRoseOperation op = facilityIEOperation(message.IE(i), facade, segments, kind);
        if (op == S::RoseNone)
            continue;
        ops.push_back(op);
        traceText(facade, S::TraceInfo,
              std::string("Found ") + operationToStr(op) + " operation in IE num=" + std::to_string(i));
    }
    return ops;
}

bool hasOperation(const std::vector<SMFacade::eRoseOperation>& ops, SMFacade::eRoseOperation op)
{
    for (SMFacade::eRoseOperation o : ops)
        if (o == op)
            return true;
    return false;
}

SMFacade::eRoseOperation getFacilityIEOperation(const Q931::ITU_IE& ie, SMFacade* facade,
                                                sSegmentedAPDUField& segments, int& kind)
{
    return facilityIEOperation(ie, facade, segments, kind);
}

void uceMessageTypeOf(const std::vector<uint8_t>& qsig, SIPQ_Facade* facade, std::vector<sQSIGUceItem>& items)
{
    // Without a facade there is no call state to judge by, so the message is passed on as one
    // untyped item.
    if (facade == nullptr)
    {
        items.push_back(sQSIGUceItem{qsig, 0, 0});
        return;
    }
    const S::CallStates state = facade->getCallState();
    const uint8_t type = qsigMessageType(qsig);
    // items may already hold entries of the caller; the release test, the count and the item trace
    // look only at what is added from here on.
    const std::size_t before = items.size();
    sQSIGUceItem item{qsig, 0, 0};
    bool valid = false;
    try
    {
        traceText(facade, S::TraceInfo,
              "ENTERING uceMessageTypeOf in state " + callStateName(state) + " with QSIG " + qsigMessageName(type) +
                  " (size=" + std::to_string(qsig.size()) + ")");
        valid = classify(item, type, facade, state, items);
        // Marked after classify, because released asks for the same mark: set any earlier, it
        // would suppress the first RELEASE too.
        if (items.size() > before && items.back().m_uceType == UCE_MSGTYPE_RELEASE)
            facade->setUceReleased();
    }
    catch (const std::exception& e)
    {
        traceText(facade, S::TraceInfo, std::string("qtunnel--Exception! ") + e.what());
        // classify may have set a type before the codec failed, for example FACILITY without
        // interworking. The message still goes on as one item, but untyped.
        item.m_uceType = 0;
        items.push_back(item);
        valid = false;
    }
    if (!valid)
        traceText(facade, S::TraceError, "qtunnel::*** Invalid Message for Call State! ***");
    traceText(facade, S::TraceInfo,
          "EXITING uceMessageTypeOf: " + qsigMessageName(type) + " (size=" + std::to_string(qsig.size()) +
              ") mapped to " + std::to_string(items.size() - before) + " UCE items: ");
    for (std::size_t i = before; i < items.size(); ++i)
        traceText(facade, S::TraceInfo,
              "uceMessageTypeOf: UCE Item " + std::to_string(i - before) + ": " +
                  uceMessageName(static_cast<unsigned>(items[i].m_uceType)) +
                  " with QSIG size=" + std::to_string(items[i].m_qsig.size()) + " ");
}
}  // namespace LNQTM
