// The parser stage's device checks and call-context look-up.
#include "CstaParserChecks.h"

#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaParser.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateDeviceBlocks.h"
#include "CtigateRequestFields.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateSequence.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Decides whether an application's request may name the devices it names, and finds the call it
// acts on. CstaParserCheckDevices runs first and works on the XML in place, converting gateway
// device forms and normalising or adding key ids. CstaParserFindCallContext then reads the
// corrected values, picks a search mode from them and stores the context id in both the wrapper
// and the message. Both return a CSTA error name, or an empty string when the request may go on.
// CstaParserConvertRouteSelect applies the gateway conversion to a selected route, and
// CstaTraceIncomingMessage writes frames to the trace.
constexpr const char* PC_KEY = "keyId";
constexpr const char* PC_OND = "ond";
constexpr const char* PC_UID = "uid";
constexpr const char* PC_PRIVILEGE = "privilegeViolationSpecifiedDevice";
constexpr const char* PC_PICKUP = "invalidPickUpDeviceIdentifier";
constexpr int32_t PC_SVC_CONFERENCE_ADD = 186;
constexpr int32_t PC_CCFLAG2_CLEAR_UNKEYED = 0x80000;
constexpr int PC_B_SIDE = 1;

bool isRequest(const cElementBase& e, const char* name)
{
    // The whole name must match, including case. An element without a name matches nothing.
    return e.GetName() != nullptr && std::strcmp(e.GetName(), name) == 0;
}

// One device of a request: its text and the key id and one-number device
// it carries.
class cDeviceBlock
{
public:
    // The block holds a handle into the request, not a copy, so its setters change the XML that
    // later stages read. An empty or unknown path gives an empty node, on which reads return empty
    // strings and writes do nothing.
    cDeviceBlock(cElementBase& e, const char* path) : m_node(*path != '\0' ? e.GetNode(path) : pugi::xml_node()) {}
    // A device element that exists but has no text counts as absent.
    bool present() const { return !m_node.empty() && !text().empty(); }
    std::string text() const { return m_node.empty() ? std::string() : std::string(m_node.text().get()); }
    std::string key() const { return m_node.attribute(PC_KEY).value(); }
    std::string ond() const { return m_node.attribute(PC_OND).value(); }
    std::string uid() const { return m_node.attribute(PC_UID).value(); }
    void setText(const std::string& v)
    {
        if (!m_node.empty())
            m_node.text().set(v.c_str());
    }
    void setKey(const std::string& v) { setAttribute(PC_KEY, v); }
    void clearOnd() { m_node.remove_attribute(PC_OND); }

private:
    void setAttribute(const char* name, const std::string& v)
    {
        if (m_node.empty())
            return;
        // An existing attribute is reused, because appending without this look-up would leave two
        // attributes of the same name on the node.
        pugi::xml_attribute a = m_node.attribute(name);
        if (a.empty())
            a = m_node.append_attribute(name);
        a.set_value(v.c_str());
    }
    pugi::xml_node m_node;
};

std::string pcInternational(const std::string& number)
{
    char out[64] = {};
    CstaGetInternationalNumFormat(number.c_str(), out, nullptr, false, nullptr);
    // An empty result means that no international form was produced; the number is then used as it
    // came.
    return out[0] != '\0' ? std::string(out) : number;
}

void pcFromEidPlusExtension(int32_t connHandle, cDeviceBlock& d)
{
    // An absent device is left alone, so no text is put into an element that came empty.
    if (!d.present())
        return;
    VString v{std::string_view(d.text())};
    CstaConvertEIDPlusExtensionToSvcID(connHandle, v);
    d.setText(v.c_str());
}

// The device forms of an enterprise-gateway application: endpoint id and
// extension become service ids; a target names the extension behind the
// application's endpoint id.
void pcGatewayForms(const tsMessageWrapper& w, cElementBase& e, const sCtigateDeviceBlocks& b)
{
    cDeviceBlock main(e, b.main), target(e, b.target), secondary(e, b.secondary);
    // For these two requests the target is converted to a service id like any other device. In the
    // remaining requests the target has the application's endpoint id cut out of it instead.
    if (isRequest(e, "JoinCall") || isRequest(e, "MakeCall"))
        pcFromEidPlusExtension(w.m_connHandle, target);
    else
    {
        pcFromEidPlusExtension(w.m_connHandle, main);
        if (target.present())
        {
            std::string t = target.text();
            const std::string eid = CstaGatewayEndpointId(w.m_connHandle);
            // Finds the first occurrence, wherever it stands in the text. With endpoint id "GW7:"
            // the target "GW7:4711" becomes "4711". An empty endpoint id is treated as not found,
            // and the text stays as it is.
            const std::size_t at = eid.empty() ? std::string::npos : t.find(eid);
            if (at != std::string::npos)
                t.erase(at, eid.size());
            target.setText(t);
        }
    }
    pcFromEidPlusExtension(w.m_connHandle, secondary);
    std::string xml;
    e.BuildToXML(xml, true);
    CSTA_INF("Incoming request on Pelantrova connection converted to \n%s", xml.c_str());
}

// The reason returned is the same in both cases; the one-number device only selects the line that
// goes to the log.
const char* pcRefuseKey(const std::string& ond)
{
    if (!ond.empty())
        CSTA_ERR("ONS/OND binding with keyId present. Reject request");
    else
        CSTA_ERR("Application sent SBA request without SBA-enabled");
    return PC_PRIVILEGE;
}

bool pcGroupPickupFlow(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    // If no data can be read for the connection, the feature counts as disabled.
    const bool on = CstaVytData::getAppData(connHandle, app) && app.getCstaEnableGroupPickup();
    CSTA_DET("Application handle %d, ip=%s has Group Pickup Flow %s", connHandle, app.getCstaAppIpAddr().c_str(),
             on ? "enabled" : "disabled");
    return on;
}

} // namespace

const char* CstaParserCheckDevices(tsMessageWrapper& w, cElementBase& e)
{
    const sCtigateDeviceBlocks* found = CtigateDeviceBlocksOf(e);
    // A request with no known device blocks has nothing to check and passes.
    if (found == nullptr)
        return "";
    const sCtigateDeviceBlocks& b = *found;
    const int tag = e.GetTagId();
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(w.m_connHandle);

    if (isRequest(e, "AssociateData") || isRequest(e, "ClearConnection"))
        CSTA_DET("AssociateData or ClearConnection service received with connection device set to %s",
                 cDeviceBlock(e, b.main).text().c_str());
    // Has to run before the checks below, which compare and look up service ids and would
    // otherwise see the gateway's endpoint id forms.
    if (CstaConnectionRecord::isConnectionHandleForPelantrova(w.m_connHandle))
        pcGatewayForms(w, e, b);

    cDeviceBlock main(e, b.main), target(e, b.target);
    // Tells a key id added below from one the application sent. Without it, the key test further
    // down would refuse an application without shared bridged appearances for a key it never
    // named.
    bool keyBySystem = false;
    if (isRequest(e, "MakeCall"))
    {
        const std::string calling = target.text();
        std::string key = target.key();
        CSTA_INF("MakeCall Calling Device:%s; OND:%s; KeyId:%s", calling.c_str(), target.ond().c_str(), key.c_str());
        // A one-number device equal to the calling device adds nothing. Once it is removed, the
        // keyset test below sees no one-number device and can add the key id.
        if (!calling.empty() && calling == target.ond())
        {
            CSTA_INF("MakeCall Calling Device == OND to remove OND from mapping here");
            target.clearOnd();
        }
        if (key.empty())
        {
            const std::string sid = ctireq::serviceId(calling);
            // The attribute is read afresh here, after the possible removal above. A remaining
            // one-number device prevents a key id from being added, so the two are not combined by
            // this step.
            if (target.ond().empty() && isKeyset(sid.c_str()))
            {
                key = pcInternational(sid);
                target.setKey(key);
                keyBySystem = true;
                CSTA_INF("MakeCall for keyset. KeyId added to: %s", key.c_str());
            }
        }
        else
            target.setKey(pcInternational(key));
    }

    // Key ids: an application names a keyset's line only with shared
    // bridged appearances, and never beside a one-number device.
    const std::string tKey = target.key(), tOnd = target.ond(), dKey = main.key();
    // A target key id sent by the application needs shared bridged appearances and no one-number
    // device beside it. For example, a key id with the feature on passes alone, but is refused
    // together with a one-number device.
    if (!tKey.empty() && !keyBySystem && (!sba || !tOnd.empty()))
        return pcRefuseKey(tOnd);
    if (!dKey.empty())
    {
        // JoinCall may name a key id on its main device without shared bridged appearances. The
        // requests in the rejected list may not, whatever the application's settings.
        if ((!sba && !isRequest(e, "JoinCall")) || cParserThread::isRequestWithKeyIdRejected(tag))
            return pcRefuseKey(tOnd);
        main.setKey(pcInternational(dKey));
    }
    // Applies without a key id too: the listed requests need a main device that passes the device
    // id check.
    if (cParserThread::isRequestWithKeyIdRejected(tag) && !isValidDeviceID(main.text().c_str()))
    {
        CSTA_ERR("Invalid device DN%s", main.text().c_str());
        return PC_PRIVILEGE;
    }

    if (isRequest(e, "GroupPickupCall"))
    {
        const std::string destination = target.text();
        CSTA_INF("Group Pick up Destination Device:%s; OND:%s; KeyId:%s", destination.c_str(), tOnd.c_str(),
                 tKey.c_str());
        // A missing destination and a disabled feature give the same answer, although the log line
        // speaks of the device alone.
        if (destination.empty() || !pcGroupPickupFlow(w.m_connHandle))
        {
            CSTA_INF("Decoded the Group pickup call and device is null");
            return PC_PICKUP;
        }
        if (destination == tOnd)
        {
            CSTA_INF("Group pick up call New destination Device == OND to remove OND from mapping here");
            target.clearOnd();
        }
        // Reached with a key id just when the application has shared bridged appearances and sent
        // no one-number device; the other combinations were refused above with a privilege error.
        if (!tKey.empty())
        {
            CSTA_INF("Decoded the Group pickup call and keyid is not allowed-reject request");
            return PC_PICKUP;
        }
        const std::string sid = ctireq::serviceId(destination);
        // The attribute is read again because tOnd still holds the value from before the removal.
        // The key id is added after the test for a sent key id, so it cannot trigger that refusal.
        if (target.ond().empty() && isKeyset(sid.c_str()))
        {
            const std::string key = pcInternational(sid);
            target.setKey(key);
            CSTA_INF("Group pick up call for keyset. KeyId added to: %s", key.c_str());
        }
    }
    if (isRequest(e, "CallBackNonCallRelated") || isRequest(e, "CancelCallBack"))
    {
        // An SBA application names the line of a keyset originator.
        if (!tKey.empty() ||
            (dKey.empty() && tOnd.empty() && sba && isKeyset(ctireq::serviceId(main.text()).c_str())))
        {
            CSTA_INF("%s called with target key id %s, rejected request:target keyid not allowed or missing in sub "
                     "originating keyset",
                     isRequest(e, "CancelCallBack") ? "Cancel Callbacknoncallrelated" : "Callbacknoncallrelated",
                     tKey.c_str());
            return PC_PRIVILEGE;
        }
    }
    return "";
}

namespace
{
// The requests whose connection may be cleared by a key-less application
// on a keyset line still ringing there.
bool pcRingingLineRequest(const cElementBase& e)
{
    // The look-up uses this list in two ways: to search under any key id for an application with
    // shared bridged appearances, and to let one without them adopt a keyed call that is still
    // ringing.
    return isRequest(e, "AcceptCall") || isRequest(e, "ClearConnection") || isRequest(e, "DeflectCall");
}

void pcSetFlag2(const char* ctxId, int32_t bits)
{
    int32_t b = bits;
    cCstaCallContext::setCstaFlag(ctxId, b, true);
}

int pcLookup(const unsigned char* rcid, const std::string& sid, char (&out)[17], const std::string& ond,
             const char* key, bool anyKey)
{
    // A null key, an empty key and a set key are passed on as three different cases, so callers
    // must not swap null for "". An empty one-number device becomes null. The callers take 0 as
    // found.
    return cCstaCallContext::getCstaCallContextIDFromReportedID(rcid, sid.c_str(), out,
                                                               ond.empty() ? nullptr : ond.c_str(), key, anyKey);
}
} // namespace

const char* CstaParserFindCallContext(cMessage& message, tsMessageWrapper& w, cElementBase& e,
                                      std::string& requestDevice)
{
    requestDevice.clear();
    const bool join = isRequest(e, "JoinCall");
    // JoinCall names its call in activeCall; for other requests the element depends on the
    // request.
    const char* connection = join ? "activeCall" : CtigateRequestConnection(&e);
    const sCtigateDeviceBlocks* blocks = CtigateDeviceBlocksOf(e);
    if (connection == nullptr || blocks == nullptr)
        return "";
    std::string callId, deviceId;
    e.GetData(std::string(connection) + "/callID", callId);
    e.GetData(std::string(connection) + "/deviceID", deviceId);
    const std::string sid = ctireq::serviceId(deviceId);
    // Set before the first refusal below, so that an error answer can name this device.
    requestDevice = sid;
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(w.m_connHandle);
    cDeviceBlock main(e, blocks->main), target(e, blocks->target), second(e, blocks->secondary);
    unsigned char rcid[16];
    cCstaCallContext::reportedCallIdStringToBin(callId.c_str(), rcid);

    if (join)
    {
        // Stricter than the device checks, which let a target key id pass for an application with
        // shared bridged appearances.
        if (!target.key().empty())
            return PC_PRIVILEGE;
        // An application without shared bridged appearances cannot name the line, so the key id is
        // taken from the first connected call on the keyset. This comes before the exit for a
        // missing call id, so a join by device alone gets the key id too.
        if (main.key().empty() && !sba && isKeyset(sid.c_str()) && main.ond().empty())
        {
            std::vector<cCstaCallContext> connected;
            cCstaCallContext::getCstaSpecificStateCallCtxs(sid.c_str(), rcid, connected, CSTA_CONNECTED);
            if (!connected.empty() && connected[0].m_keyId[0] != '\0')
                main.setKey(connected[0].m_keyId);
        }
        if (callId.empty())
        {
            CSTA_INF("JoinCall with device only. Do not look for any existing call context.");
            return "";
        }
    }
    const std::string heldKey = second.key();
    if (!heldKey.empty() && (isRequest(e, "AlternateCall") || isRequest(e, "ReconnectCall")))
    {
        // Alternate and reconnect refuse a key id on the secondary device without shared bridged
        // appearances. Transfer and conference, below, convert it without that condition.
        if (!sba)
            return pcRefuseKey("");
        second.setKey(pcInternational(heldKey));
    }
    if (!heldKey.empty() && (isRequest(e, "TransferCall") || isRequest(e, "ConferenceCall")))
        second.setKey(pcInternational(heldKey));
    if (isRequest(e, "ConferenceCall") && sid.size() <= 16 &&
        SDAL::SdalSvcDataModifier::isServiceAssignedToDn(sid.c_str(), PC_SVC_CONFERENCE_ADD, 0))
    {
        // Adding to a line conference: the call is the one of the active
        // connection.
        e.GetData("activeCall/callID", callId);
        // The binary id must be rebuilt whenever callId changes, since the look-ups below search
        // by rcid and not by the text.
        cCstaCallContext::reportedCallIdStringToBin(callId.c_str(), rcid);
        cCstaCallContext member;
        // Zero means that the device already has a context flagged as a conference member, and
        // this is just logged. Otherwise the active call is looked up directly and stored in the
        // wrapper alone; the general look-up below may still replace it.
        if (cCstaCallContext::getCstaContextWithFlag(sid.c_str(), CCFLAG_LCS_MEMBER, member) == 0)
            CSTA_INF("Add To Conference request from DN: %s ", sid.c_str());
        else
        {
            char direct[17] = {};
            if (pcLookup(rcid, sid, direct, "", nullptr, false) == 0)
                CstaCopyText(w.m_callContextId, sizeof w.m_callContextId, direct);
        }
    }
    // A request naming no call (empty or zero call id) is left to the
    // sequence stage, which answers it or lets a phone take it.
    if (callId.find_first_not_of('0') == std::string::npos)
        return "";

    // Read after the JoinCall step, so a key id borrowed there counts as given and selects the
    // keyed search.
    const std::string dKey = main.key(), dOnd = main.ond();
    // How the device was named: without a key id by an ordinary application, without one by an
    // application with shared bridged appearances, or with a key id or one-number device.
    enum eMode
    {
        MODE_PLAIN,
        MODE_SBA,
        MODE_KEYED
    };
    // A key id or one-number device outranks the application's setting. With shared bridged
    // appearances on and key id "4711" the mode is MODE_KEYED; with neither attribute it is
    // MODE_SBA.
    const eMode mode = !dKey.empty() || !dOnd.empty() ? MODE_KEYED : sba ? MODE_SBA : MODE_PLAIN;
    // The null key and false stay as they are for MODE_PLAIN. MODE_KEYED passes the key id, or
    // null if there is just a one-number device. MODE_SBA accepts any key id for the ringing-line
    // requests and passes an empty key for the others.
    const char* key = nullptr;
    bool anyKey = false;
    if (mode == MODE_KEYED)
        key = dKey.empty() ? nullptr : dKey.c_str();
    else if (mode == MODE_SBA && pcRingingLineRequest(e))
        anyKey = true;
    else if (mode == MODE_SBA)
        key = "";
    char ctxId[17] = {};
    int rc = pcLookup(rcid, sid, ctxId, dOnd, key, anyKey);
    // Remembers that the call exists under a key id the request did not name, which changes the
    // error returned at the end.
    bool keyedElsewhere = false;
    if (rc == 0 && dKey.empty())
    {
        cCstaCallContext ctx(cCstaCallContext::NO_ID);
        // The request named no key id but the call found has one, so it is written into the
        // request for the stages that read the XML later.
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0 && ctx.m_keyId[0] != '\0')
            main.setKey(ctx.m_keyId);
        if (mode == MODE_SBA && isRequest(e, "ClearConnection"))
            pcSetFlag2(ctxId, PC_CCFLAG2_CLEAR_UNKEYED);
    }
    else if (rc != 0 && mode == MODE_PLAIN)
    {
        // The call may be there only as a keyed appearance of the device.
        char keyed[17] = {};
        // Searches again, this time accepting any key id. A hit does not yet mean success; the
        // conditions below decide whether the request may use that call.
        if (pcLookup(rcid, sid, keyed, dOnd, nullptr, true) == 0)
        {
            keyedElsewhere = true;
            cCstaCallContext ctx(cCstaCallContext::NO_ID);
            // The keyed call is adopted if the request is one of the ringing-line kinds and the
            // call has a key id, is on the side PC_B_SIDE and is not established. An established
            // call fails the last test and leads to "requestIncompatibleWithConnection".
            if (pcRingingLineRequest(e) && cCstaCallContext::getCstaCallContextFromSharedMemory(keyed, ctx) == 0 &&
                ctx.m_keyId[0] != '\0' && ctx.m_callSide == PC_B_SIDE && (ctx.m_flags & CCFLAG_ESTABLISHED) == 0)
            {
                CSTA_INF("Terminating side CSTA CallContext found with keyId=%s in EARLY state", ctx.m_keyId);
                main.setKey(ctx.m_keyId);
                if (isRequest(e, "ClearConnection"))
                    pcSetFlag2(keyed, PC_CCFLAG2_CLEAR_UNKEYED);
                // From here the adopted call is handled like a direct hit: its id replaces the
                // failed one and rc is cleared to match.
                CstaCopyText(ctxId, sizeof ctxId, keyed);
                rc = 0;
            }
        }
    }
    // Line-conference members outside CSTA control.
    if (rc != 0 && (isRequest(e, "ChangeConnectionInformation") || isRequest(e, "ClearConnection")) &&
        !CstaServiceProvisionedForDN(sid.c_str()))
    {
        // Clearing needs just the device and call id, while changing also passes the key id, uid
        // and sharing setting to choose the member. A match must leave its context id in ctxId,
        // which is copied out below.
        const bool member =
            isRequest(e, "ClearConnection")
                ? CstaParserNonCstaMemberOfClear(sid, rcid, ctxId)
                : CstaParserNonCstaMemberOfChange(sid, dKey, main.uid(), sba, rcid, ctxId);
        // Without a member the earlier failure code is kept, so the request still ends in an
        // error.
        rc = member ? 0 : rc;
    }
    if (rc == 0)
    {
        CSTA_DET("CallID: %s: DeviceID: %s: map to cstaCtxID: %s", callId.c_str(), deviceId.c_str(), ctxId);
        CstaCopyText(w.m_callContextId, sizeof w.m_callContextId, ctxId);
        // The wrapper and the message must carry the same context id, so both are set together.
        CstaCopyText(message.m_contextKey, sizeof message.m_contextKey, ctxId);
        cCstaCallContext ctx(cCstaCallContext::NO_ID);
        // ConsultationCall leaves the trace context as it was. For other requests the context id
        // of the call found goes into the shared uceCtxStr, which the incoming traces print.
        if (!isRequest(e, "ConsultationCall") && cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0 &&
            ctx.m_uceCallContextId[0] != '\0')
        {
            CstaCopyText(CstaVytMessage::uceCtxStr, sizeof CstaVytMessage::uceCtxStr, ctx.m_uceCallContextId);
            // The first two characters are overwritten as a mark: "00A1B2" becomes "FFA1B2". The
            // test on the second one keeps the terminator of a one-character id in place.
            CstaVytMessage::uceCtxStr[0] = 'F';
            if (CstaVytMessage::uceCtxStr[1] != '\0')
                CstaVytMessage::uceCtxStr[1] = 'F';
        }
        return "";
    }
    CSTA_ERR("no call for incoming XML");
    // A deflect on a keyset gets its own error when the key id does not resolve to the device
    // itself, meaning that the request concerns another line than the keyset's own.
    if (isRequest(e, "DeflectCall") && isKeyset(sid.c_str()) && ctireq::serviceId(dKey) != sid)
    {
        CSTA_INF("CstaError set to invalidDestination due to Deflect request for keyset secondary line");
        return "invalidDestination";
    }
    // Tells the application whether the call exists under a key id it cannot use this way, or was
    // not found at all.
    return keyedElsewhere ? "requestIncompatibleWithConnection" : "invalidConnectionID";
}

void CstaParserConvertRouteSelect(const tsMessageWrapper& w, cElementBase& e)
{
    CSTA_INF("Found Routeing Application request");
    // The caller selects by the prefix "Route", so other routing requests arrive here too and
    // leave unchanged, as does a RouteSelect from a connection that is not a gateway's.
    if (!isRequest(e, "RouteSelect") || !CstaConnectionRecord::isConnectionHandleForPelantrova(w.m_connHandle))
        return;
    cDeviceBlock route(e, "routeSelected");
    if (!route.present())
        return;
    std::string t = route.text();
    const std::string eid = CstaGatewayEndpointId(w.m_connHandle);
    // Same cut as for a gateway's target device: the first occurrence of the endpoint id goes, and
    // an empty endpoint id changes nothing.
    const std::size_t at = eid.empty() ? std::string::npos : t.find(eid);
    if (at != std::string::npos)
        t.erase(at, eid.size());
    route.setText(t);
    std::string xml;
    e.BuildToXML(xml, true);
    CSTA_INF("Incoming request on Pelantrova connection converted to \n%s", xml.c_str());
}

void CstaTraceIncomingMessage(int32_t connHandle, const char* text, int32_t length)
{
    CstaConnectionRecord r;
    // A negative length must not reach the trace, because "%.*s" ignores a negative precision and
    // would read on to a terminator the frame need not have. A connection without a record is not
    // traced, since the addresses come from that record.
    if (text == nullptr || length < 0 || CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
        return;
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "Incoming TTUD message conHdl=%d, msglen=%d, lip=%s, lport=%d, rip=%s, rport=%d, ttudAlias=%s, "
                  "uce_ctx=%s, message=%.*s",
                  connHandle, length, r.m_localAddrText, r.m_localAddr.port, r.m_remoteAddrText, r.m_remoteAddr.port,
                  r.m_ttudProc, CstaVytMessage::uceCtxStr, length, text);
}
