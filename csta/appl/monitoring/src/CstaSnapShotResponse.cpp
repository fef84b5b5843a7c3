// The elements of a device snapshot's answer.
#include "CstaSnapShotResponse.h"

#include "CstaCallContext.h"
#include "CstaSnapShot.h"
#include "CstaSnapShotCall.h"
#include "CstaTags.h"
#include "CstaTrace.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int TAG_SNAPSHOT_DEVICE_RESPONSE = 1740;
constexpr int TAG_SNAPSHOT_DEVICE_DATA = 1742;
constexpr int TAG_CROSS_REF_OR_DATA = 1737;
constexpr int TAG_SNAPSHOT_DATA = 1738;
constexpr int TAG_SERVICE_CROSS_REF_ID = 1647;
constexpr int TAG_SEGMENT_ID = 318;
constexpr int TAG_LAST_SEGMENT = 1649;
constexpr int TAG_ENTRY = 230;
constexpr int TAG_CONNECTION_ID = 231;
constexpr int TAG_ENDPOINT = 232;
constexpr int TAG_LOCAL_CALL_STATE = 233;
constexpr int TAG_MEDIA_SERVICE_INFO_LIST = 234;
constexpr int TAG_MEDIA_SERVICE_INFO = 235;
constexpr int TAG_CONNECTION_INFORMATION = 237;
constexpr int TAG_COMPOUND_CALL_STATE = 245;
constexpr int TAG_LOCAL_CONNECTION_STATE = 248;
constexpr int TAG_FLOW_DIRECTION = 119;
constexpr int TAG_MEDIA_CHARACTERISTICS = 135;
constexpr int TAG_MEDIA_CLASS = 129;
constexpr int TAG_MEDIA_BIT1 = 136;
constexpr int TAG_MEDIA_BIT2 = 138;
constexpr int TAG_MEDIA_BITS24 = 145;
constexpr int TAG_SERVICES_PERMITTED = 46;
constexpr int TAG_CALL_ID = 162;
constexpr int TAG_DEVICE_IDENTIFIER = 148;
// Vendor elements.
constexpr int TAG_ALI_ACK = 2538;
constexpr int TAG_ALI_DATABASE = 2539;
constexpr int TAG_ALI_TIME = 2540;
constexpr int TAG_ALI_KEY = 2541;
constexpr int TAG_ALI_TRUNK = 2542;
constexpr int TAG_ALI_RAW_DATA = 2543;
constexpr int TAG_ALI_TIMEOUT = 2544;
constexpr int TAG_ALI_NACK = 2546;
constexpr int TAG_ALI_TIMEOUT_VALUE = 3106;
constexpr int TAG_ALI_ACTUAL_TRUNK = 3107;
constexpr int TAG_DESK_PHONE = 3108;
constexpr int TAG_DIGITS_TO_TRANSLATE = 2553;

constexpr const char* PRIVATE_PATH = "extensions/privateData/private";

const char* name(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

std::string path(std::initializer_list<int> tags)
{
    std::string p;
    for (int t : tags)
    {
        if (!p.empty())
            p += '/';
        p += name(t);
    }
    return p;
}

// The service groups of servicesPermitted, by tag range.
struct sServiceGroup
{
    unsigned m_first;
    unsigned m_last;
    int m_groupTag;
};
const sServiceGroup gServiceGroups[] = {
    {62, 87, 41}, {88, 92, 42}, {578, 578, 42}, {93, 94, 43}, {95, 103, 44}, {104, 118, 45},
};

} // namespace

const char* CstaSnapshotFlowDirectionText(int direction)
{
    switch (direction)
    {
    case 1: return "transmit";
    case 2: return "receive";
    case 3: return "transmitAndReceive";
    default: return nullptr;
    }
}

void CstaSnapshotSetServices(pugi::xml_node permitted, const std::vector<unsigned>& services)
{
    for (int group : {41, 42, 43, 44, 45})
        if (!permitted.child(name(group)))
            permitted.append_child(name(group));
    for (unsigned s : services)
        for (const sServiceGroup& g : gServiceGroups)
            if (s >= g.m_first && s <= g.m_last && *name(static_cast<int>(s)) != '\0')
                permitted.child(name(g.m_groupTag)).append_child(name(static_cast<int>(s))).text().set("true");
}

namespace
{
// The element at the path, made when missing.
pugi::xml_node node(cElementBase& e, const std::string& at)
{
    pugi::xml_node n = e.GetNode(at);
    return n ? n : e.AddElement(at);
}

// The private part with the vendor namespace declared on it.
pugi::xml_node vendorPrivate(cElementBase& e)
{
    pugi::xml_node priv = node(e, PRIVATE_PATH);
    const std::string decl = std::string("xmlns:") + XMLData::VendorPrefix();
    priv.remove_attribute(decl.c_str());
    priv.append_attribute(decl.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    return priv;
}

std::string snapVendorName(int tag)
{
    return std::string(XMLData::VendorPrefix()) + ":" + name(tag);
}

pugi::xml_node vendorChild(pugi::xml_node parent, int tag)
{
    const std::string n = snapVendorName(tag);
    pugi::xml_node c = parent.child(n.c_str());
    return c ? c : parent.append_child(n.c_str());
}

// One child of a location group; the group is made when missing.
void setAli(cElementBase& e, int group, int tag, const std::string& value)
{
    pugi::xml_node priv = vendorPrivate(e);
    vendorChild(vendorChild(priv, group), tag).text().set(value.c_str());
}

// A text field of the location record: at most one character less than
// the field, whether or not the provider ended it.
std::string bounded(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size - 1));
}

uint32_t gCrossRefCounter = 1;
} // namespace

// ---- the entries -----------------------------------------------------------------------------

AddSnapshotDeviceDataHelper::AddSnapshotDeviceDataHelper(int tagId, bool response)
    : m_element(cElementBase::Create(tagId, GetCSTATags(), XMLNS_ECMA323_ED4)), m_response(response)
{
}

void AddSnapshotDeviceDataHelper::AddSnapshotData(std::unique_ptr<DeviceInSFRFormatWriter> writer, const char* callId,
                                                  const std::vector<std::string>& callStates,
                                                  const std::vector<unsigned>& services, int flowDirection,
                                                  bool voice, bool media24, bool media2)
{
    if (m_element == nullptr)
        return;
    ++m_entries;
    const std::string device = writer != nullptr ? writer->Text() : std::string();
    pugi::xml_node data = m_response ? node(*m_element, path({TAG_CROSS_REF_OR_DATA, TAG_SNAPSHOT_DATA}))
                                     : node(*m_element, name(TAG_SNAPSHOT_DATA));
    pugi::xml_node entry = data.append_child(name(TAG_ENTRY));
    pugi::xml_node id = entry.append_child(name(TAG_CONNECTION_ID));
    id.append_child(name(TAG_CALL_ID)).text().set(callId != nullptr ? callId : "");
    id.append_child(name(cstatag::DeviceId)).text().set(device.c_str());
    entry.append_child(name(TAG_ENDPOINT)).append_child(name(TAG_DEVICE_IDENTIFIER)).text().set(device.c_str());
    pugi::xml_node compound = entry.append_child(name(TAG_LOCAL_CALL_STATE)).append_child(name(TAG_COMPOUND_CALL_STATE));
    for (const std::string& s : callStates)
        compound.append_child(name(TAG_LOCAL_CONNECTION_STATE)).text().set(s.c_str());
    CstaSnapshotSetServices(entry.append_child(name(TAG_SERVICES_PERMITTED)), services);
    if (flowDirection > 0)
    {
        pugi::xml_node info = entry.append_child(name(TAG_MEDIA_SERVICE_INFO_LIST))
                                  .append_child(name(TAG_MEDIA_SERVICE_INFO))
                                  .append_child(name(TAG_CONNECTION_INFORMATION));
        if (const char* text = CstaSnapshotFlowDirectionText(flowDirection); text != nullptr)
            info.append_child(name(TAG_FLOW_DIRECTION)).text().set(text);
    }
    if (voice || media24 || media2)
    {
        pugi::xml_node media = entry.append_child(name(TAG_MEDIA_CHARACTERISTICS)).append_child(name(TAG_MEDIA_CLASS));
        media.append_child(name(TAG_MEDIA_BIT1)).text().set(voice ? "true" : "false");
        media.append_child(name(TAG_MEDIA_BIT2)).text().set(media2 ? "true" : "false");
        media.append_child(name(TAG_MEDIA_BITS24)).text().set(media24 ? "true" : "false");
    }
}

cSnapshotDeviceResponse::cSnapshotDeviceResponse() : AddSnapshotDeviceDataHelper(TAG_SNAPSHOT_DEVICE_RESPONSE, true)
{
    if (m_element != nullptr)
        m_element->AddElement(path({TAG_CROSS_REF_OR_DATA, TAG_SNAPSHOT_DATA}));
}

void cSnapshotDeviceResponse::SetCrossRefId(const char* xref)
{
    if (m_element == nullptr)
        return;
    m_element->RemoveElement(path({TAG_CROSS_REF_OR_DATA, TAG_SNAPSHOT_DATA}));
    m_element->SetData(path({TAG_CROSS_REF_OR_DATA, TAG_SERVICE_CROSS_REF_ID}), xref != nullptr ? xref : "");
}

void cSnapshotDeviceResponse::SetdeskPhone(const char* value)
{
    if (m_element == nullptr)
        return;
    vendorChild(vendorPrivate(*m_element), TAG_DESK_PHONE).text().set(value != nullptr ? value : "");
}

void cSnapshotDeviceResponse::SetVendorItem(int tag, const char* value)
{
    if (m_element == nullptr)
        return;
    vendorChild(vendorPrivate(*m_element), tag).text().set(value != nullptr ? value : "");
}

void cSnapshotDeviceResponse::SetTranslatedDevice(const char* deviceText)
{
    if (m_element == nullptr)
        return;
    pugi::xml_node digits = vendorChild(vendorPrivate(*m_element), TAG_DIGITS_TO_TRANSLATE);
    digits.append_child(name(TAG_DEVICE_IDENTIFIER)).text().set(deviceText != nullptr ? deviceText : "");
}

cSnapshotDeviceData::cSnapshotDeviceData(const char* xref, int segmentId, bool lastSegment)
    : AddSnapshotDeviceDataHelper(TAG_SNAPSHOT_DEVICE_DATA, false)
{
    if (m_element == nullptr)
        return;
    m_element->AddElement(name(TAG_SNAPSHOT_DATA));
    m_element->SetData(name(TAG_SERVICE_CROSS_REF_ID), xref != nullptr ? xref : "");
    m_element->SetData(name(TAG_SEGMENT_ID), std::to_string(segmentId));
    SetLastSegment(lastSegment);
}

void cSnapshotDeviceData::SetLastSegment(bool last)
{
    if (m_element != nullptr)
        m_element->SetData(name(TAG_LAST_SEGMENT), last ? "true" : "false");
}

// ---- the call states of the other parties ----------------------------------------------------

namespace
{
std::string stateText(int state)
{
    char text[16];
    mapStateEnumToString(state, text, sizeof text);
    return text;
}

bool isHeldState(int32_t state)
{
    return state == CSTA_HOLD || state == CSTA_HOLDONHELD;
}
} // namespace

void getOtherStates(const cCstaCallContext& ctx, std::vector<std::string>& states, bool sba)
{
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    std::vector<cCstaCallContext> others;
    cCstaCallContext::getCstaCallContextsForReportedCallId(others, callId, ctx.m_cstaCtxId);
    states.push_back(stateText(ctx.m_connectionState));
    if (ctx.m_connectionState == CSTA_INITIATED)
        return;
    const std::size_t own = states.size();
    bool primaryAlerting = false;
    for (const cCstaCallContext& o : others)
        if ((o.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && o.m_connectionState == CSTA_ALERTING)
            primaryAlerting = true;
    for (const cCstaCallContext& o : others)
    {
        CSTA_INF("getOtherStates: Found call context %s for requesting device %s with otherDevice %s and "
                 "reportedCallId %s and keyid %s",
                 o.m_cstaCtxId, ctx.m_deviceDN, o.m_deviceDN, callId, o.m_keyId);
        const bool keyed = o.m_keyId[0] != '\0';
        if ((o.m_flags & CCFLAG_NOT_FOR_SBA) != 0)
        {
            CSTA_INF("Suppressing extra keyset context");
            continue;
        }
        if (std::strncmp(o.m_deviceDN, ctx.m_deviceDN, sizeof o.m_deviceDN) == 0)
        {
            if (keyed)
                CSTA_INF("Suppressing extra keyset context");
            else
                states.push_back(stateText(o.m_connectionState));
            continue;
        }
        if (keyed && !sba)
        {
            if ((o.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && o.m_connectionState == CSTA_ALERTING)
            {
                if (primaryAlerting)
                {
                    CSTA_INF("Suppressing ctx %s in alerting", o.m_cstaCtxId);
                    continue;
                }
                primaryAlerting = true;
            }
            else if (isHeldState(o.m_connectionState) && (o.m_flags2 & CCFLAG2_HOLDING_CTX) == 0)
            {
                CSTA_INF("Suppressing ctx %s in hold", o.m_cstaCtxId);
                continue;
            }
        }
        states.push_back(stateText(o.m_connectionState));
    }
    if (states.size() == own)
    {
        // Held by the other party (or both holding): the other side holds.
        const char* text = ctx.m_connectionState == CSTA_HELDCONNECTED || ctx.m_connectionState == CSTA_HOLDONHELD
                               ? "hold"
                               : "connected";
        CSTA_INF("getOtherStates: Did not find other call context setting state as %s", text);
        states.emplace_back(text);
    }
}

// ---- cross-reference ids and location elements -------------------------------------------------

void cCstaSnapshotDevice::generateCrossRefId(char* buffer)
{
    if (gCrossRefCounter >= 1000000 || gCrossRefCounter == 0)
        gCrossRefCounter = 1;
    std::snprintf(buffer, 7, "%06u", gCrossRefCounter);
    ++gCrossRefCounter;
}

void cCstaSnapshotDevice::setCrossRefCounter(uint32_t next)
{
    gCrossRefCounter = next;
}

void cCstaSnapshotDevice::addAliDBResponse(AddSnapshotDeviceDataHelper& target, const sCstaAliData& ali,
                                           const char* actualTrunk)
{
    cElementBase* e = target.element();
    if (e == nullptr)
        return;
    const std::string database = bounded(ali.m_dbInfo, sizeof ali.m_dbInfo) + ":" + std::to_string(static_cast<uint32_t>(ali.m_dbInfoNumber));
    // The provider sends both numbers unsigned.
    const std::string time = std::to_string(static_cast<uint32_t>(ali.m_time));
    const auto full = [&](int group) {
        setAli(*e, group, TAG_ALI_DATABASE, database);
        setAli(*e, group, TAG_ALI_TIME, time);
        setAli(*e, group, TAG_ALI_KEY, bounded(ali.m_aliKey, sizeof ali.m_aliKey));
        setAli(*e, group, TAG_ALI_TRUNK, bounded(ali.m_trunk, sizeof ali.m_trunk));
        setAli(*e, group, TAG_ALI_RAW_DATA, bounded(ali.m_rawData, sizeof ali.m_rawData));
        if (actualTrunk != nullptr)
            setAli(*e, group, TAG_ALI_ACTUAL_TRUNK, actualTrunk);
    };
    switch (ali.m_returnCode)
    {
    case ALI_RC_ACK:
        CSTA_INF("cCstaSnapshotDevice::addAliDBResponse() - ALI_RC_ACK");
        full(TAG_ALI_ACK);
        break;
    case ALI_RC_NACK:
        CSTA_INF("cCstaSnapshotDevice::addAliDBResponse() - ALI_RC_NACK");
        setAli(*e, TAG_ALI_NACK, TAG_ALI_DATABASE, database);
        setAli(*e, TAG_ALI_NACK, TAG_ALI_TIME, time);
        break;
    case ALI_RC_NACK_XML:
        CSTA_INF("cCstaSnapshotDevice::addAliDBResponse() - ALI_RC_NACK_XML");
        full(TAG_ALI_NACK);
        break;
    case ALI_RC_TIMEOUT:
        CSTA_INF("cCstaSnapshotDevice::addAliDBResponse() - ALI_RC_TIMEOUT");
        setAli(*e, TAG_ALI_TIMEOUT, TAG_ALI_DATABASE, database);
        setAli(*e, TAG_ALI_TIMEOUT, TAG_ALI_TIMEOUT_VALUE, time);
        break;
    default:
        CSTA_WRN("cCstaSnapshotDevice::addAliDBResponse() - Uninterested ali return code");
        break;
    }
}
