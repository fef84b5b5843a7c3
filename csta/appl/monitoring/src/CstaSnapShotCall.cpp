// The call snapshot.
#include "CstaSnapShotCall.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSnapShotResponse.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"
#include "MlhgTbl.h"
#include "SsalCallData.h"
#include "SsalConfData.h"
#include "SsalParticipant.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// With the application's consultation setting, the context may consult.
constexpr int32_t SC_FLAG_CONSULT = 0x10000;
constexpr int32_t SC_SP_CONSULT = 0x20;
// The literal does not fit a signed 32-bit integer, hence the unsigned suffix and the cast; as a
// handle it reads -2147483647. CstaSnapshotServices exchanges it for -1 before asking for the
// consultation setting.
constexpr int32_t SC_HANDLE_INTERNAL = static_cast<int32_t>(0x80000001u);
} // namespace

namespace
{
// Services permitted (and the vendor data that go with them) are reported
// only while the node sends them.
bool scServicesSent()
{
    // Only the start of the text is compared, and case counts: "YES" and "YES,x" pass, while
    // "yes", " YES" and an empty text do not.
    return CstaVytData::GetText(cstakey::SendingServicesPermittedEnabled).rfind("YES", 0) == 0;
}
} // namespace

// Fills the caller's list from the context's permission mask, or through the keyset rule for a
// secondary line the application may not see as such. When services are not being sent the list is
// left as it came, so callers pass in an empty one.
void CstaSnapshotServices(const cCstaCallContext& c, bool sba, int32_t connHandle, std::vector<unsigned>& services)
{
    if (!scServicesSent())
        return;
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba)
    {
        // The rule replaces the mask entirely: returning here means neither m_servicesPermitted
        // nor the consultation bit below plays a part for such a line.
        SPRule_Keyset(c, services, -1);
        CSTA_INF("Suppressing SP for sec line in non-SBA application response");
        return;
    }
    // The mask is a local copy, so the bit added for consultation reaches this one answer and is
    // not stored in the context.
    int32_t mask = c.m_servicesPermitted;
    // Both the context's flag and the setting of the application are needed. A mask of 0x3 then
    // becomes 0x23; a mask that already has the bit is unchanged.
    if ((c.m_flags & SC_FLAG_CONSULT) != 0 &&
        CstaVytData::GetConsultationCallOnHold(connHandle == SC_HANDLE_INTERNAL ? -1 : connHandle))
        mask |= SC_SP_CONSULT;
    ConvertIntToSPParmList(mask, services);
}

namespace
{
// A join-call request set the flow direction of the context.
constexpr int32_t SC_FLAG_JOIN_FLOW = 0x100000;
// This number and the two below serve twice: as service numbers looked up in the services list and
// as tag ids passed to scVendor. A changed value would alter both the search and the element
// written.
constexpr unsigned SC_SINGLE_STEP_TRANSFER = 86;
constexpr unsigned SC_HANDOVER = 2433;
constexpr unsigned SC_SEAMLESS_HANDOVER = 2434;
constexpr const char* SC_MEDIA_SERVER = "MEDIA_SERVER";
// Compared as a whole string with m_uceCallContextId, so just the exact 32 upper-case characters
// match.
constexpr const char* SC_NO_ENGINE_CALL = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
// A call appearance of a keyset line that still alerts.
constexpr int32_t SC_LINE_ALERTING = 5;

std::string scTag(int tag)
{
    // An id without a name gives a null pointer, from which a std::string must not be built;
    // callers get an empty name instead.
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

// Finds the vendor child or creates it, so asking twice for the same tag under the same parent
// yields one element. The services code relies on this: scServices and sScResponse::add both ask
// for list 2432 and write into the same node.
pugi::xml_node scVendor(pugi::xml_node parent, int tag)
{
    const std::string n = std::string(XMLData::VendorPrefix()) + ":" + scTag(tag);
    pugi::xml_node c = parent.child(n.c_str());
    return c ? c : parent.append_child(n.c_str());
}

// The requesting device's contexts go first, in the order found; a keyset's
// other line alerting stays behind while its primary line alerts.
bool scOrder(std::vector<cCstaCallContext>& calls, const std::string& device)
{
    // This pass over all contexts must be finished before any swap, since the primary line that
    // alerts may stand behind the secondary line being judged.
    bool primaryAlerting = false;
    for (const cCstaCallContext& c : calls)
        primaryAlerting = primaryAlerting ||
                          ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING);
    bool found = false;
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        if (device != calls[i].m_deviceDN)
            continue;
        // Set before the checks below, so a context that is not moved, because it is inactive or
        // alerts on another line, still counts as found and keeps the request from being refused.
        found = true;
        if (i == 0 || is_sba_connection_inactive_mode(&calls[i]))
            continue;
        // Contexts are moved by swapping with the front, not by inserting. With A foreign and D1,
        // D2 the device's own, A D1 D2 becomes D1 A D2 and then D2 A D1, so the last one that
        // qualifies ends up first.
        if (calls[i].m_connectionState == CSTA_ALERTING && isKeyset(device.c_str()) &&
            (calls[i].m_flags & CCFLAG_KEYSET_PRIMARYLINE) == 0 && primaryAlerting)
            CSTA_INF("Skip adding non primary alerting line in first place");
        else
            std::swap(calls[0], calls[i]);
    }
    return found;
}

// What an application without shared appearances sees of a line appearance:
// one alerting secondary line (without its key) when no primary line
// alerts, no queued appearance, no held one that did not hold the call.
bool scShownToNonSba(cCstaCallContext& c, bool& primaryAlerting)
{
    // Handles the alerting secondary line completely, both outcomes returning, so the appearance
    // and hold checks below see only the other contexts.
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING)
    {
        if (primaryAlerting)
        {
            CSTA_INF("Suppressing ctx %s in alerting", c.m_cstaCtxId);
            return false;
        }
        CSTA_INF("In ctx %s alerting set keyid to null", c.m_cstaCtxId);
        // The key is erased in the caller's context itself, which is why the context is taken by
        // non-const reference; the walk that follows then treats it as a context without a line.
        c.m_keyId[0] = '\0';
        // Written through the caller's reference: the first alerting secondary line is let through
        // and each later one in the same loop is suppressed, just as if a primary line were
        // alerting.
        primaryAlerting = true;
        return true;
    }
    if ((c.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0)
    {
        CSTA_INF("Suppressing ctx %s in queued state", c.m_cstaCtxId);
        return false;
    }
    // Of the held appearances, only the one marked as holding the call passes; the mark tells it
    // from lines that merely show the held state.
    if ((c.m_connectionState == CSTA_HOLD || c.m_connectionState == CSTA_HOLDONHELD) &&
        (c.m_flags2 & CCFLAG2_HOLDING_CTX) == 0)
    {
        CSTA_INF("Suppressing ctx %s in hold", c.m_cstaCtxId);
        return false;
    }
    return true;
}

// The secondary-line, intercom and broadcast marks of the device's own call.
void scMarkers(cElementBase& response, const cCstaCallContext& c, bool sba, int32_t handle)
{
    // An application with shared appearances gets the line's key in the entry and needs no mark.
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba)
        scVendor(CstaVendorPrivateNode(response), 2420);
    // The intercom mark takes precedence: a context with both flags gets 2422 alone, and the
    // private data setting is then not even asked for.
    if ((c.m_flags2 & CCFLAG2_INTERCOM) != 0)
        scVendor(CstaVendorPrivateNode(response), 2422);
    else if ((c.m_flags & CCFLAG_BROADCAST) != 0 && CstaVytData::getCstaEnablePrivateDataPresentationV8(handle))
        scVendor(CstaVendorPrivateNode(response), 2423);
}

// The services the context's connection may request, as last reported; a
// secondary line shown to an application without shared appearances gets
// the keyset rule's.
void scServices(cElementBase& response, const cCstaCallContext& c, bool sba, bool mine, int32_t handle,
                std::vector<unsigned>& services)
{
    // The list is filled for every context that comes here, since each entry reports its services.
    // What follows the next check is vendor data for the requesting device's own context on handle
    // -1.
    CstaSnapshotServices(c, sba, handle, services);
    if (!scServicesSent() || handle != -1 || !mine || ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba))
        return;
    pugi::xml_node priv = CstaVendorPrivateNode(response);
    // Single step transfer is written inside list 2432, not beside it. The handover services are
    // added to that list later, by sScResponse::add.
    if (std::find(services.begin(), services.end(), SC_SINGLE_STEP_TRANSFER) != services.end())
        scVendor(scVendor(priv, 2432), static_cast<int>(SC_SINGLE_STEP_TRANSFER));
    // The phone learns which of its endpoints the call is on.
    const std::string epid(c.m_reportingDevEPID, ::strnlen(c.m_reportingDevEPID, sizeof c.m_reportingDevEPID));
    // The text is set even when it is empty, so the element is present whenever this point is
    // reached.
    scVendor(priv, cstatag::ReportingDeviceEndpointId).text().set(epid.c_str());
}

// The identifier a device is known by (its number without the name).
std::string scIdentifier(const DeviceInSFRFormatWriter& w)
{
    const std::string& n = w.Number();
    // Cuts at the first semicolon: "4711;x" gives "4711", and a number without one is returned
    // whole. An empty result is used throughout as the sign that a writer holds no device.
    return n.substr(0, n.find(';'));
}

// Looks at 32 characters at most, the length to which the constructor cuts the device and call
// ids, and stops earlier at a terminator. Two empty strings count as equal.
bool scSame32(const char* a, const char* b) { return std::strncmp(a, b, 32) == 0; }

std::string scInternational(const char* number)
{
    // Zeroed beforehand so that a conversion that writes nothing can be recognised; the number is
    // then returned as it came. The argument must not be null.
    char out[64] = {};
    CstaGetInternationalNumFormat(number, out, nullptr, false, nullptr);
    return out[0] != '\0' ? out : number;
}

// The response being built: its entries go under snapshotData in order.
struct sScResponse
{
    // The response and the call id are held by reference and data is a handle into the response's
    // document, so all of them must outlive this object. In processIncomingMsg they do.
    cElementBase& response;
    pugi::xml_node data;
    const std::string& callId;
    // Counts what add has written. processIncomingMsg uses it to stop after the first leg of a
    // call a device makes to itself, and to decide whether the calling and called devices are
    // reported.
    int entries = 0;

    // One endpoint of the call: its device (with its name) and connection
    // (the number alone), both with the device's key and unique id, its
    // state, services (the handover services of the requesting device's own
    // go to the vendor list) and, with a flow direction, its voice media.
    void add(const DeviceInSFRFormatWriter& device, const char* state, const std::vector<unsigned>& services,
             int flow, bool own)
    {
        ++entries;
        // Two copies are made because the entry needs the device both with and without its name,
        // and the caller's writer, which may be a saved party used again later, must stay as it
        // is.
        DeviceInSFRFormatWriter shown = device;
        shown.SetDisplay(true);
        DeviceInSFRFormatWriter plain = device;
        plain.SetDisplay(false);
        pugi::xml_node entry = data.append_child("snapshotCallResponseInfo");
        pugi::xml_node onCall = entry.append_child("deviceOnCall").append_child("deviceIdentifier");
        onCall.text().set(shown.Text().c_str());
        shown.WriteMarksTo(onCall);
        pugi::xml_node id = entry.append_child("callIdentifier");
        id.append_child("callID").text().set(callId.c_str());
        pugi::xml_node deviceId = id.append_child("deviceID");
        deviceId.text().set(plain.Text().c_str());
        plain.WriteMarksTo(deviceId);
        entry.append_child("localConnectionState").text().set(state);
        // The element is appended even for an empty list, so parties reported without services
        // still carry an empty servicesPermitted.
        CstaSnapshotSetServices(entry.append_child("servicesPermitted"), services);
        if (own)
        {
            // The requesting device's own entry always carries the vendor
            // list of extended services, empty when it has none of them.
            pugi::xml_node list = scVendor(CstaVendorPrivateNode(response), 2432);
            for (unsigned s : services)
                if (s == SC_HANDOVER || s == SC_SEAMLESS_HANDOVER)
                    scVendor(list, static_cast<int>(s)).text().set("true");
        }
        // A flow of zero or less leaves out the whole media list; the hunt group entries pass 0
        // for this reason. Contexts without a direction of their own come with 3.
        if (flow <= 0)
            return;
        pugi::xml_node item = entry.append_child("mediaServiceInfoList").append_child(scTag(235).c_str());
        item.append_child("mediaServiceType").text().set("cstaVoiceUnit");
        pugi::xml_node info = item.append_child("connectionInformation");
        // A direction that has no text leaves connectionInformation in place but without
        // flowDirection.
        if (const char* text = CstaSnapshotFlowDirectionText(flow); text != nullptr)
            info.append_child("flowDirection").text().set(text);
    }
};

std::string scHex(const char* text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Bytes are read as unsigned, since a plain char above 0x7F could be negative and index before
    // the table. "AB" gives "4142", and the byte 0xE9 gives "E9". The text ends at its first zero
    // byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hex += digits[*p >> 4];
        hex += digits[*p & 0xF];
    }
    return hex;
}

} // namespace

// Writes the state's text and returns 0, or writes "unknown" and returns 1 for a state not listed.
// A null buffer or a length below 1 skips the writing, so the result alone can be asked for.
int mapStateEnumToString(int state, char* out, int length)
{
    const char* text = "unknown";
    switch (state)
    {
    case CSTA_NULL: text = "null"; break;
    case CSTA_INITIATED: text = "initiated"; break;
    case CSTA_ALERTING:
    case CSTA_OFFERED: text = "alerting"; break;
    case CSTA_CONNECTED:
    case CSTA_HELDCONNECTED: text = "connected"; break;
    case CSTA_FAILED: text = "fail"; break;
    case CSTA_HOLD:
    case CSTA_HOLDONHELD: text = "hold"; break;
    case CSTA_QUEUED: text = "queued"; break;
    default: break;
    }
    // A short buffer gets a cut but terminated text. The longest texts, "initiated" and
    // "connected", need 10 bytes, so the 16 bytes of cScWalk::context suffice.
    if (out != nullptr && length > 0)
        std::snprintf(out, static_cast<std::size_t>(length), "%s", text);
    return std::string(text) == "unknown" ? 1 : 0;
}

// Takes the ids from the request and answers at once when one is missing. The object still gets
// built, with the empty id as the sign for processIncomingMsg to do nothing more.
cCstaSnapshotCall::cCstaSnapshotCall(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    std::string device, callId;
    // Without an element both ids stay empty, and the request ends as one with a missing device.
    if (w.m_element != nullptr)
    {
        w.m_element->GetData("snapshotObject/deviceID", device);
        w.m_element->GetData("snapshotObject/callID", callId);
    }
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        // The id is read back from v after CstaGetServiceID has worked on it, not from the text of
        // the request, and is cut to 32 characters to suit the comparisons with the contexts'
        // numbers.
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    m_callId = callId.substr(0, 32);
    // The device is checked first and the call id only after it, so a request lacking both gets a
    // single error, invalidDeviceID.
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
    }
    else if (m_callId.empty())
    {
        CSTA_ERR("call ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidCallID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device.c_str());
    }
    else
        CSTA_INF("deviceID = %s , callID = %s ", m_device.c_str(), m_callId.c_str());
}

namespace
{
// The walk over the call's contexts. What the requesting device's context
// saved of the call's calling and called parties stands for a party that
// has no context of its own (no CSTA service); it also gives the calling
// and called devices of a small call.
class cScWalk
{
public:
    // The walk keeps references to the response, the device and the contexts, so these must live
    // as long as it does. It is created before scOrder runs, which is fine as the same vector is
    // reordered in place.
    cScWalk(sScResponse& out, const std::string& device, bool sba, int32_t handle,
            const std::vector<cCstaCallContext>& calls)
        : m_out(out), m_device(device), m_sba(sba), m_handle(handle), m_calls(calls)
    {
    }

    // These four are open to processIncomingMsg, which fills the first two in advance for a hunt
    // group pilot and reads all of them after the walk.
    DeviceInSFRFormatWriter m_savedCalling;
    DeviceInSFRFormatWriter m_savedCalled;
    std::string m_associatedCalling;
    std::string m_associatedCalled;

    // The entries of one context (not filtered out); false when the context
    // is a keyset reservation already cleared towards this application.
    bool context(const cCstaCallContext& c, int flow)
    {
        const bool mine = m_device == c.m_deviceDN;
        char state[16];
        mapStateEnumToString(c.m_connectionState, state, sizeof state);
        std::unique_ptr<DeviceInSFRFormatWriter> dev(cCstaCallContext::CreateXMLWriter(c, nullptr));
        // Must come before the entry is written: it may replace what dev holds by the saved party,
        // and it fills the saved devices that otherParty needs further down.
        saveDevices(c, *dev);
        // The marks and services of the context follow what it saved of
        // the call's parties.
        if (mine)
            scMarkers(m_out.response, c, m_sba, m_handle);
        std::vector<unsigned> services;
        scServices(m_out.response, c, m_sba, mine, m_handle, services);
        // A conference member is reported from the participant list alone; neither the context's
        // own entry nor otherParty below applies to it.
        if ((c.m_flags & CCFLAG_LCS_MEMBER) != 0)
        {
            members(c, state, services, flow);
            return true;
        }
        CSTA_INF("SnapShotCall: Adding response info from context %s for device %s uceCtx %s", c.m_cstaCtxId,
                 c.m_deviceDN, c.m_uceCallContextId);
        if (c.m_connectionState == CSTA_INITIATED && std::string(c.m_uceCallContextId) == SC_NO_ENGINE_CALL)
        {
            if (m_sba)
            {
                CSTA_INF("Suppressing keyId for SBA apps");
                // Only the key is dropped here; the entry itself is still added. An application
                // without shared appearances loses the entry instead, if the reservation was
                // already cleared for it.
                dev->SetLineKeySuppressed(true);
            }
            else if ((c.m_flags2 & CCFLAG2_RES_CLEARED_FOR_NON_SBA) != 0)
            {
                CSTA_INF("Suppressing ctx %s since we have already sent a CC event for it to non SBA apps",
                         c.m_cstaCtxId);
                return false;
            }
        }
        // The services go into the entry of any context, while the last argument limits the vendor
        // list to the requesting device's own.
        m_out.add(*dev, state, services, flow, mine);
        // The path names no entry, so the data belong to the response as a whole. They are written
        // as hex digits, two per character.
        if (c.m_correlatorData[0] != '\0')
            m_out.response.SetData("correlatorData", scHex(c.m_correlatorData));
        // Comes after the context's own entry, so the party without a context follows the device
        // that saved it.
        otherParty(c, flow);
        return true;
    }

private:
    // The saved calling and called devices follow the requesting device's
    // context; another context of the saved parties' devices reports them
    // as saved (with the context's one-number device).
    void saveDevices(const cCstaCallContext& c, DeviceInSFRFormatWriter& dev)
    {
        // The requesting device's context has to be walked before the others, which scOrder
        // arranges: the branches further down compare against the saved devices this one fills.
        if (scSame32(m_device.c_str(), c.m_deviceDN))
        {
            m_associatedCalling.assign(c.m_assocCallingNum, ::strnlen(c.m_assocCallingNum, 32));
            m_associatedCalled.assign(c.m_assocCalledNum, ::strnlen(c.m_assocCalledNum, 32));
            CSTA_INF("SnapShotCall: The requested DN is same as deviceDN of the current context. Get calling and "
                     "called dev Info");
            // An inactive context gives just the associated numbers; the saved devices keep
            // whatever they held before.
            if (is_sba_connection_inactive_mode(&c))
                return;
            DeviceInSFRFormatWriter calling, called;
            CSTA_DET("SnapShotCall: get CallingDeviceInfo from context with deviceID = %s", c.m_deviceDN);
            cCstaCallContext::getCallingDeviceInfo(c.m_cstaCtxId, calling, m_sba);
            CSTA_DET("SnapShotCall: get CalledDeviceInfo from context with deviceID = %s", c.m_deviceDN);
            cCstaCallContext::getCalledDeviceInfo(c.m_cstaCtxId, called, m_sba);
            // The one-number device belongs to the context's own side of the call, so it goes to
            // the calling party if that is this device, otherwise to the called one if that is,
            // and to neither if no number matches.
            if (scSame32(c.m_callingDeviceDN, c.m_deviceDN))
                calling.SetOneNumberDevice(c.m_onsDevice);
            else if (scSame32(c.m_calledDeviceDN, c.m_deviceDN))
                called.SetOneNumberDevice(c.m_onsDevice);
            // Also replaces the devices processIncomingMsg may have preset for a hunt group pilot.
            m_savedCalling = calling;
            m_savedCalled = called;
            // A keyset party without a line is on its primary line.
            if (m_savedCalled.KeyId().empty() && isKeyset(c.m_calledDeviceDN))
            {
                // The primary line's key is the party's own number: for a number "4711;x" the key
                // becomes "4711". A key that was saved is kept.
                m_savedCalled.SetKeyId(scIdentifier(m_savedCalled).c_str());
                CSTA_INF("SnapShotCall: Missing keyId , so assuming primary line. Set savedCalleddeviceInfo key id "
                         "to primary %s",
                         m_savedCalled.KeyId().c_str());
            }
            if (m_savedCalling.KeyId().empty() && isKeyset(c.m_callingDeviceDN))
            {
                m_savedCalling.SetKeyId(scIdentifier(m_savedCalling).c_str());
                CSTA_INF("SnapShotCall: Missing keyId , so assuming primary line. Set savedCallingDeviceInfo key id "
                         "to primary  %s",
                         m_savedCalling.KeyId().c_str());
            }
            CSTA_DET("SnapShotCall: set savedCallingDeviceInfo(%s),savedCalledDeviceInfo(%s),and p_dev(%s)",
                     m_savedCalling.Text().c_str(), m_savedCalled.Text().c_str(), dev.Text().c_str());
            return;
        }
        if (m_savedCalling.Dn() == c.m_deviceDN)
        {
            // Three cases follow: with nothing usable saved, the context's device becomes the
            // saved one; for shared appearances with a different key, both stay as they are
            // because the context is another line of the same number; otherwise the saved device
            // is used for the entry.
            if (scIdentifier(m_savedCalling).empty())
            {
                m_savedCalling = dev;
                CSTA_INF("SnapShotCall: deviceDN =savedCallingDeviceInfo.SvcId but savedCallingDeviceInfo is not "
                         "set,set savedCallingDeviceInfo as p_dev with deviceID= %s and keyID= %s",
                         dev.Text().c_str(), dev.KeyId().c_str());
            }
            else if (m_sba && m_savedCalling.KeyId() != c.m_keyId)
                CSTA_INF("SnapShotCall key is of savedCallingDeviceInfo is not set,set use p_dev.SavedcallinddeviceInfo "
                         "has deviceID= %s and keyID= %s",
                         m_savedCalling.Text().c_str(), m_savedCalling.KeyId().c_str());
            else
            {
                m_savedCalling.SetOneNumberDevice(c.m_onsDevice);
                // Assigns through the reference, so the writer owned by context() changes and the
                // entry shows the party as it was saved.
                dev = m_savedCalling;
                CSTA_INF("SnapShotCall: deviceDN is same as savedCallingDeviceInfo,set p_dev as "
                         "savedCallingDeviceInfo from context with deviceID= %s and keyID= %s",
                         dev.Text().c_str(), dev.KeyId().c_str());
            }
            return;
        }
        // Reached only if the number is not the saved calling party's, so the calling side wins
        // when both saved devices have the same number.
        if (m_savedCalled.Dn() == c.m_deviceDN)
        {
            if (scIdentifier(m_savedCalled).empty() || (m_sba && m_savedCalled.KeyId() != c.m_keyId))
            {
                if (scIdentifier(m_savedCalled).empty())
                    m_savedCalled = dev;
                CSTA_INF("SnapShotCall: deviceDN =savedCalledDeviceInfo.SvcId but savedCalledDeviceInfo is not "
                         "set,set savedCalledDeviceInfo as p_dev with deviceID= %s and keyID= %s",
                         dev.Text().c_str(), dev.KeyId().c_str());
            }
            else
            {
                m_savedCalled.SetOneNumberDevice(c.m_onsDevice);
                dev = m_savedCalled;
                CSTA_INF("SnapShotCall: deviceDN is same as saveCalledDeviceInfo.SvcId,set p_dev as "
                         "savedCalledDeviceInfo with deviceID= %s and keyID= %s",
                         dev.Text().c_str(), dev.KeyId().c_str());
            }
            return;
        }
        CSTA_INF("SnapShotCall: deviceDn does not equal to calling dev or called device, set p_dev as deviceDN from "
                 "context with deviceID= %s and keyID= %s",
                 dev.Text().c_str(), dev.KeyId().c_str());
    }

    // A party without CSTA service has no context of its own: the call's
    // calling or called party is reported from what a context saved of it,
    // once per response.
    void otherParty(const cCstaCallContext& c, int flow)
    {
        const int32_t st = c.m_connectionState;
        // A held context qualifies only if it is the call's sole context or the one marked as
        // holding. With two contexts, an unmarked held one is passed over and the party is left
        // for another context to report.
        const bool reportable = st == CSTA_ALERTING || st == CSTA_CONNECTED || st == CSTA_OFFERED ||
                                st == CSTA_HELDCONNECTED ||
                                ((st == CSTA_HOLD || st == CSTA_HOLDONHELD) &&
                                 (m_calls.size() == 1 || (c.m_flags2 & CCFLAG2_HOLDING_CTX) != 0));
        if (m_otherPartyAdded || !reportable)
            return;
        // A side without a device names no party (its saved device, if any,
        // may be the requesting device itself).
        const auto shown = [](const char* dn, const DeviceInSFRFormatWriter& saved) {
            // A party needs a number other than the media server's and a saved identifier. In
            // addition it must have a saved unique id or no CSTA service; one with service and no
            // such id is expected to be reported by its own context.
            return dn[0] != '\0' && std::strcmp(dn, SC_MEDIA_SERVER) != 0 && !scIdentifier(saved).empty() &&
                   (!saved.Uid().empty() || !CstaServiceProvisionedForDN(dn));
        };
        // The calling side is tried first and the called side only if it does not qualify, so at
        // most one saved party is reported in a response.
        if (shown(c.m_callingDeviceDN, m_savedCalling))
        {
            CSTA_INF("SnapShotCall: Adding response info for savedCallingDeviceInfo.deviceID %s from context %s",
                     m_savedCalling.Text().c_str(), c.m_cstaCtxId);
            partyEntries(c, c.m_callingDeviceDN, m_savedCalling, m_savedCalled, flow);
            m_otherPartyAdded = true;
        }
        else if (shown(c.m_calledDeviceDN, m_savedCalled))
        {
            CSTA_INF("SnapShotCall: Adding response info for savedCalledDeviceInfo.deviceID %s from context %s "
                     "savedcalled keyid %s",
                     m_savedCalled.Text().c_str(), c.m_cstaCtxId, m_savedCalled.KeyId().c_str());
            partyEntries(c, c.m_calledDeviceDN, m_savedCalled, m_savedCalling, flow);
            m_otherPartyAdded = true;
        }
    }

    // The entries of a saved party: for an application with shared
    // appearances a keyset party shows its line appearances.
    void partyEntries(const cCstaCallContext& c, const char* partyDn, const DeviceInSFRFormatWriter& saved,
                      const DeviceInSFRFormatWriter& other, int flow)
    {
        const int32_t st = c.m_connectionState;
        // This is the state of the far end, not of the context: a context that is connected but
        // held by the other side makes the party "hold", while one that itself holds the call
        // leaves the party "connected".
        const char* partyState = st == CSTA_HELDCONNECTED || st == CSTA_HOLDONHELD ? "hold" : "connected";
        if (!m_sba || !isKeyset(partyDn))
        {
            // A saved party is reported without services and never as the requesting device's own,
            // so it does not touch the vendor list.
            m_out.add(saved, partyState, {}, flow, false);
            return;
        }
        // Connected but not yet established means the keyset may still be ringing on several
        // lines, which the call data show and the list of free lines does not.
        if (st == CSTA_CONNECTED && (c.m_flags & CCFLAG_ESTABLISHED) == 0)
        {
            alertingLines(c, saved, flow);
            return;
        }
        std::vector<std::string> lines;
        if (!getUnusedPhysicalElementsOfLogicalElement(scIdentifier(saved).c_str(), lines, nullptr,
                                                       other.KeyId().c_str()))
            return;
        // Without a saved key the party's number stands for its primary line.
        const std::string primary = !saved.KeyId().empty() ? saved.KeyId() : scIdentifier(saved);
        for (const std::string& line : lines)
        {
            const bool isPrimary = line == primary;
            const char* state = "connected";
            if (st == CSTA_CONNECTED || st == CSTA_HOLD)
                state = isPrimary ? "connected" : "queued";
            else if (st == CSTA_ALERTING || st == CSTA_QUEUED || st == CSTA_OFFERED)
            {
                if (!isPrimary)
                    continue;
            }
            else if (st == CSTA_HELDCONNECTED || st == CSTA_HOLDONHELD)
                state = "hold";
            DeviceInSFRFormatWriter w = saved;
            w.SetKeyId(line.c_str());
            if (!isPrimary)
            {
                // Name and display number describe the party on its primary line, so the other
                // appearances go without them.
                w.SetName("");
                w.SetDisplayNumber("");
            }
            m_out.add(w, state, {}, flow, false);
        }
    }

    // A keyset party answering the call: its lines still alerting, then the
    // party itself.
    void alertingLines(const cCstaCallContext& c, const DeviceInSFRFormatWriter& saved, int flow)
    {
        CSTA_INF("SnapShotCall: Find alerting lines from uce contextid %s", c.m_uceCallContextId);
        uint8_t name[16];
        // The context name is binary and may contain zero bytes, so 16 bytes are copied by count
        // and not as a string.
        std::memcpy(name, stringToCtx(c.m_uceCallContextId), sizeof name);
        std::vector<SSAL::sCallData> records;
        const int rc = SSAL::SsalCallDataModifier::readCallDatabyContextId(name, records);
        if (rc != SSAL::SSAL_OK)
        {
            CSTA_INF("Snapshot Call: getCallDataListbyContextId failed with return code=%d.", rc);
            // Without call data the alerting lines are unknown; the party is still reported, as
            // one connected entry.
            m_out.add(saved, "connected", {}, flow, false);
            return;
        }
        bool alerting = false;
        for (const SSAL::sCallData& r : records)
        {
            if (r.m_callStatus != SC_LINE_ALERTING)
                continue;
            DeviceInSFRFormatWriter w = saved;
            w.SetName("");
            w.SetDisplayNumber("");
            const std::string key =
                scInternational(std::string(r.m_secondNumber, ::strnlen(r.m_secondNumber, sizeof r.m_secondNumber)).c_str());
            w.SetKeyId(key.c_str());
            CSTA_INF("SnapShotCall: alerting lines keyid %s", key.c_str());
            m_out.add(w, "alerting", {}, flow, false);
            alerting = true;
        }
        // The party follows its lines: two alerting records give three entries, all "alerting",
        // and no such record gives one entry, "connected".
        m_out.add(saved, alerting ? "alerting" : "connected", {}, flow, false);
    }

    // A member of a local conference reports the conference's participants:
    // itself with its services, the members without CSTA service (once per
    // response) and, for an application with shared appearances, the free
    // line appearances of those members' keyset lines.
    void members(const cCstaCallContext& c, const char* state, const std::vector<unsigned>& services, int flow)
    {
        SSAL::sConfData conf;
        // The reported call id is the lookup key and has to be in place before getConfDataEntry,
        // which supplies the m_confId used for the participants.
        std::memcpy(conf.m_confContext.m_name, c.m_reportedCallId, sizeof conf.m_confContext.m_name);
        SSAL::SsalList<SSAL::sParticipant> participants;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK)
        {
            CSTA_ERR("ERROR retrieving conference data from SSAL");
            return;
        }
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK)
        {
            CSTA_ERR("ERROR retrieving conference list from SSAL");
            return;
        }
        const auto keysetLine = [](const SSAL::sParticipant& p) { return p.m_keyset != 0 && p.m_onsExists != 1; };
        const auto text = [](const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); };
        std::vector<std::string> conferees;
        // The key numbers are collected in a pass of their own because the line lookup in the
        // second loop needs the complete list, including participants that come after the current
        // one.
        for (const SSAL::sParticipant& p : participants)
        {
            if (keysetLine(p))
                conferees.push_back(scInternational(text(p.m_keyNumber, sizeof p.m_keyNumber).c_str()));
            else
                CSTA_INF("Conferee: %s not a keyset. Continue", p.m_participantDn);
        }
        for (const SSAL::sParticipant& p : participants)
        {
            std::unique_ptr<DeviceInSFRFormatWriter> w(GetDeviceInSFRWriterFromSSAL(p));
            const std::string member = text(p.m_participantDn, sizeof p.m_participantDn);
            // Finds the participant this context stands for. The number need only be contained in
            // the identifier, so "4711" matches "+15554711"; key and one-number device then tell
            // apart several participants with the same number.
            if (scIdentifier(*w).find(c.m_deviceDN) != std::string::npos && w->KeyId() == c.m_keyId &&
                cCstaCallContext::CompareONDStrings(w->OneNumberDevice().c_str(), c.m_onsDevice))
            {
                // The conference data keep no flow direction of their own:
                // the member's is its context's.
                if (w->KeyId().empty())
                {
                    CSTA_INF("SnapShotCall: Adding response info for %s from Conference participant list",
                             w->Text().c_str());
                    m_out.add(*w, state, services, flow, m_device == c.m_deviceDN);
                }
                else
                {
                    CSTA_INF("SnapShotCall: Adding response info for keyset %s from Conference participant list",
                             w->Text().c_str());
                    // With a key the entry goes out without the context's services and without the
                    // vendor list, even if the device is the requesting one.
                    m_out.add(*w, state, {}, flow, false);
                }
                continue;
            }
            // Later member contexts of the same response still add their own entry above, but the
            // participants without service were written for the first one and would otherwise
            // appear again.
            if (m_participantsHandled || CstaServiceProvisionedForDN(member.c_str()))
                continue;
            CSTA_INF("SnapShotCall: Adding response info for non-CSTA %s from Conference participant list",
                     w->Text().c_str());
            m_out.add(*w, p.m_participantState == SSAL::SSAL_PARTICIPANT_HELD ? "hold" : "connected", {}, flow,
                      false);
            // The insert stands last so that a number is recorded only when its lines are really
            // expanded. It fails for a number already there, which keeps two participants of one
            // keyset from listing its free lines twice.
            if (!m_sba || !keysetLine(p) || !m_expanded.insert(member).second)
                continue;
            // One participant on the keyset's line that is not held is enough to show the free
            // appearances as "queued"; if all are held, or none is found, they show "hold".
            bool lineBusy = false;
            for (const SSAL::sParticipant& q : participants)
                lineBusy = lineBusy || (keysetLine(q) && text(q.m_lineNumber, sizeof q.m_lineNumber) == member &&
                                        q.m_participantState != SSAL::SSAL_PARTICIPANT_HELD);
            CSTA_INF("SnapShotCall:add from non-csta keyset conference participant %s  with keyId %s", member.c_str(),
                     w->KeyId().c_str());
            std::vector<std::string> lines;
            getUnusedPhysicalElementsOfLogicalElement(member.c_str(), lines, member.c_str(), conferees);
            for (const std::string& line : lines)
            {
                // A fresh writer is built for each line, so setting its key does not affect the
                // participant's own entry or the next line.
                std::unique_ptr<DeviceInSFRFormatWriter> l(GetDeviceInSFRWriterFromSSAL(p));
                l->SetKeyId(line.c_str());
                m_out.add(*l, lineBusy ? "queued" : "hold", {}, flow, false);
            }
        }
        // Set only after a complete pass. The early returns above leave it false, so the next
        // member context tries to read the conference again.
        m_participantsHandled = true;
    }

    sScResponse& m_out;
    const std::string& m_device;
    bool m_sba;
    int32_t m_handle;
    const std::vector<cCstaCallContext>& m_calls;
    // These marks last for the whole response, not for one context; a walk must therefore not be
    // used for a second response.
    bool m_otherPartyAdded = false;
    bool m_participantsHandled = false;
    std::set<std::string> m_expanded;
};

// A device of the call's small form: its identifier with its name and marks.
void scSetDevice(cElementBase& response, const char* path, const DeviceInSFRFormatWriter& w)
{
    // A party that was never saved leaves its element out altogether. The "notKnown" caller of a
    // hunt group has an identifier and is written.
    if (scIdentifier(w).empty())
        return;
    const std::string at = std::string(path) + "/deviceIdentifier";
    response.SetData(at, w.Text());
    w.WriteMarksTo(response, at);
}
} // namespace

void cCstaSnapshotCall::processIncomingMsg()
{
    // No error is sent here because the constructor has already answered the request; a second
    // answer would go out under the same invoke id.
    if (m_device.empty() || m_callId.empty())
    {
        CSTA_ERR("Exiting due to missing device ID or call ID.");
        return;
    }
    if (!CstaServiceProvisionedForDN(m_device.c_str()))
    {
        CSTA_ERR("device ID %s does not have CSTA service.", m_device.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
    std::vector<cCstaCallContext> calls;
    // A call id of no call names none.
    if (m_callId.find_first_not_of('0') != std::string::npos)
        cCstaCallContext::getCstaCallContextsForReportedCallId(calls, m_callId.c_str(), nullptr);
    // The one refusal for a response that cannot be created, a call without a context of the
    // device, and a walk without a result. Each use must return at once, so that no response
    // follows the error.
    const auto refuse = [this]() {
        CSTA_ERR("Invalid call ID %s ", m_callId.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("requestIncompatibleWithConnection", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
    };
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("SnapshotCallResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (response == nullptr)
    {
        refuse();
        return;
    }
    sScResponse out{*response, response->AddElement("crossRefIDorSnapshotData/snapshotData"), m_callId};
    cScWalk walk(out, m_device, sba, m_connHandle, calls);
    // A hunt group whose members are all busy shows its pilot as the queued
    // party of a call named after it, and a caller not known while calls wait.
    int32_t groupStatus = 0;
    // The checks run from left to right, so the hunt group table is read only for a call id
    // containing the device's number with the notification enabled, and groupStatus counts only if
    // that read succeeded.
    const bool pilotEntries =
        m_callId.find(m_device) != std::string::npos &&
        CstaVytData::getCstaEnableAllMembersBusyNotification(m_connHandle) &&
        MLHG::MlhgTblModifier::getHuntGroupAllMembersBusyStatus(m_device.substr(0, 30).c_str(), groupStatus) ==
            MLHG::MLHG_OK &&
        groupStatus == MLHG::MLHG_ALL_MEMBERS_BUSY;
    if (pilotEntries)
    {
        CSTA_INF("SnapShotCall: add MLHG busy connection information in the response for the pilotDn = %s and "
                 "callId=%s",
                 m_device.c_str(), m_callId.c_str());
        walk.m_savedCalled.SetNumber(scInternational(m_device.c_str()).c_str());
        walk.m_savedCalled.SetDn(m_device.c_str());
        out.add(walk.m_savedCalled, "queued", {}, 0, false);
        // Set even if no call waits and no entry is added, so the response may name the caller as
        // "notKnown" unless the device's own context saves another one.
        walk.m_savedCalling.SetNumber("notKnown");
        if (mlhgHasQueuedCalls(m_device.c_str()))
            out.add(walk.m_savedCalling, "connected", {}, 0, false);
    }
    // Has to run before the loop below, as the walk expects the requesting device's context first.
    // Its result also shows whether the device takes part in the call at all.
    const bool found = scOrder(calls, m_device);
    if (!found && !pilotEntries)
    {
        refuse();
        return;
    }
    // Worked out for the whole call beforehand, so a secondary line is suppressed even if the
    // alerting primary line comes later. scShownToNonSba then changes it as the loop goes on.
    bool primaryAlerting = false;
    for (const cCstaCallContext& c : calls)
        primaryAlerting = primaryAlerting ||
                          ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING);
    // Starts as true with pilot entries, so a busy hunt group gets its answer even if no context
    // is walked.
    bool outcome = pilotEntries;
    for (cCstaCallContext& c : calls)
    {
        // Only contexts with a line key are filtered, and only for applications without shared
        // appearances. A suppressed context is skipped before the walk and leaves the outcome as
        // it was.
        if (c.m_keyId[0] != '\0' && !sba && !scShownToNonSba(c, primaryAlerting))
            continue;
        // The context's own direction counts only for a joined, broadcast or intercom call; any
        // other context is reported with 3, whatever m_flowDirection holds.
        const int flow = (c.m_flags & (SC_FLAG_JOIN_FLOW | CCFLAG_BROADCAST)) != 0 || (c.m_flags2 & CCFLAG2_INTERCOM) != 0
                             ? c.m_flowDirection
                             : 3;
        CSTA_INF("SnapShotCall: Found call context %s for requesting device %s with device %s and reportedCallId %s and "
                 "keyid %s",
                 c.m_cstaCtxId, m_device.c_str(), c.m_deviceDN, m_callId.c_str(), c.m_keyId);
        // A device that calls itself has two legs with the same numbers; the first is written and
        // the loop ends at the second. With no entry yet, or with more than one, the loop goes on.
        if (scSame32(m_device.c_str(), c.m_callingDeviceDN) && scSame32(m_device.c_str(), c.m_calledDeviceDN) &&
            out.entries == 1)
        {
            CSTA_INF("SnapShotCall: Stopping search for call legs as calling=called=requesting = %s", m_device.c_str());
            break;
        }
        outcome = walk.context(c, flow);
    }
    if (!outcome)
    {
        refuse();
        return;
    }
    // One or two entries make a simple call, for which calling and called devices can be named.
    // From three on, as in a conference or with several line appearances, they are left out.
    if (out.entries >= 1 && out.entries <= 2)
    {
        scSetDevice(*response, "callingDevice", walk.m_savedCalling);
        scSetDevice(*response, "calledDevice", walk.m_savedCalled);
        CtigateSetAssociatedDevice(*response, "associatedCallingDevice", walk.m_associatedCalling);
        CtigateSetAssociatedDevice(*response, "associatedCalledDevice", walk.m_associatedCalled);
    }
    // A failed send is only logged; no error message follows to the application.
    if (!CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                                  m_device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Call response for device ID = %s , call ID = %s", m_device.c_str(),
                 m_callId.c_str());
}
