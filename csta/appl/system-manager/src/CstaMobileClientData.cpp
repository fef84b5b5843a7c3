// Mobile-client configuration data.
#include "CstaMobileClientData.h"

#include "CryptIf.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVersion.h"
#include "CstaVytData.h"
#include "CstaXml.h"
#include "DigestIf.h"
#include "RssSip.h"
#include "SdalCallForwardDefault.h"
#include "SdalSvcData.h"
#include "VytCfg.h"
#include "cSmNetworkInterfaces.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace
{
const char* const kFeaturesFile = "/opt/TROQ/TROQvyt/cust_conf/supportedYRVOFeats.CSTA";
// The text mixed into the password key; the client derives the same key.
const char* const kDefaultKeyText = "ctigate-mobile-client-key";

std::string gFeaturesFile = kFeaturesFile;

// The switch's SIP addresses, read on first use (the settings of a running
// node do not change them).
std::mutex gInterfacesLock;
std::unique_ptr<cSmNetworkInterfaces> gInterfaces;

const cSmNetworkInterfaces& sipInterfaces()
{
    std::lock_guard<std::mutex> lock(gInterfacesLock);
    if (gInterfaces == nullptr)
    {
        gInterfaces = std::make_unique<cSmNetworkInterfaces>("SipAddress");
        gInterfaces->load();
    }
    return *gInterfaces;
}

const char* tagName(int id)
{
    const char* name = GetCSTATags().GetStringFromId(id);
    return name != nullptr ? name : "";
}

void set(cElementBase& e, int id, const std::string& value) { e.SetData(tagName(id), value); }
void set(cElementBase& e, int parent, int child, const std::string& value)
{
    e.SetData(std::string(tagName(parent)) + "/" + tagName(child), value);
}

// The index-th server entry (tag 2470) of the response, made when missing.
pugi::xml_node entryAt(cElementBase& e, int index)
{
    pugi::xml_node root = e.Root();
    const char* name = tagName(2470);
    int seen = 0;
    pugi::xml_node last;
    for (pugi::xml_node n = root.child(name); n; n = n.next_sibling(name))
    {
        if (seen++ == index)
            return n;
        last = n;
    }
    for (; seen <= index; ++seen)
        last = last ? root.insert_child_after(name, last) : root.append_child(name);
    return last;
}

void addEntry(cElementBase& e, int& counter, int childTag, const std::string& value)
{
    pugi::xml_node entry = entryAt(e, counter++);
    if (childTag < 0)
        entry.text().set(value.c_str());
    else
        entry.append_child(tagName(childTag)).text().set(value.c_str());
}

std::unique_ptr<cElementBase> errorElement()
{
    auto e = cElementBase::Create(1969, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e != nullptr)
        e->SetData(tagName(1970), "privilegeViolationSpecifiedDevice");
    return e;
}

void setDn(SDAL::sSvcData& hdr, const char* dn, int32_t service)
{
    CstaCopyText(hdr.m_dn, sizeof hdr.m_dn, dn);
    hdr.m_serviceNumber = service;
}

std::string joinCodes(const char (&codes)[SDAL::SDAL_PROFILE_CODES][7])
{
    std::string out;
    for (const auto& c : codes)
    {
        const std::string code(c, strnlen(c, sizeof c));
        if (code.empty())
            continue;
        if (!out.empty())
            out += ",";
        out += code;
    }
    return out;
}

const char* boolText(bool on) { return on ? "true" : "false"; }

void addProfile(cElementBase& e, int32_t profileId, int& serverCounter)
{
    SDAL::sMobileProfileSvcData p;
    const std::string key = std::to_string(profileId);
    setDn(p.m_hdr, key.c_str(), SDAL::SDAL_SVC_MOBILE_PROFILE);
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&p, sizeof p, 2);
    if (rc != 0)
    {
        CSTA_ERR("SDAL readServiceData for YRVO Profile failed, ProfID = %s rc = %d ", key.c_str(), rc);
        return;
    }
    set(e, 2473, p.m_text1);
    set(e, 2474, p.m_text2);
    for (const SDAL::sMobileServer& s : p.m_servers)
    {
        if (s.m_address[0] == '\0')
            continue;
        char text[32];
        if (s.m_port == -1)
            std::snprintf(text, sizeof text, "%s", s.m_address);
        else
            std::snprintf(text, sizeof text, "%s:%d", s.m_address, s.m_port);
        addEntry(e, serverCounter, 2493, text);
    }
    set(e, 2491, "0");
    set(e, 2492, "0");
    set(e, 2497, joinCodes(p.m_codes1));
    set(e, 2494, MediaSecurityModeString(static_cast<uint32_t>(p.m_mediaSecurity1)));
    set(e, 2495, MediaSecurityModeString(static_cast<uint32_t>(p.m_mediaSecurity2)));
    set(e, 2502, joinCodes(p.m_codes2));
    set(e, 2504, boolText(p.m_flag1 != 0));
    set(e, 2490, boolText(p.m_flag2 != 0));
}

void addVoiceMail(cElementBase& e, const char* device)
{
    SDAL::sVoiceMailSvcData vm;
    setDn(vm.m_hdr, device, SDAL::SDAL_SVC_VOICE_MAIL);
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&vm, sizeof vm, 0);
    if (rc != 0)
    {
        CSTA_INF("SDAL readServiceData for VM service failed, DN = %s rc = %d", device, rc);
        set(e, 2472, "");
        set(e, 2048, "false");
        return;
    }
    set(e, 2472, vm.m_number);
    set(e, 2048, boolText((vm.m_mwiBits & 0x3) != 0));
}

std::string forwardingDestination(const char* device)
{
    // A switch of the settings: on when its text begins with "VytTrue".
    if (!CstaVytData::GetFlag("wiB/CSTA/YRVOVirtualDeskPhoneOption"))
        return std::string();
    SDAL::sCfdSvcData cfd;
    setDn(cfd.m_hdr, device, SDAL::SDAL_SVC_CFD);
    const int rc = SDAL::readCfdData(cfd);
    if (rc != 0)
    {
        CSTA_INF("SDAL readServiceData for CFD service failed, DN = %s rc = %d", device, rc);
        return std::string();
    }
    if (cfd.m_status != 1)
    {
        CSTA_INF("CFD provisioned but is NOT activated for DN = %s, set CFD destination to empty", device);
        return std::string();
    }
    return cfd.m_remoteInternalFwdAddr;
}

void addSwitchAddresses(cElementBase& e)
{
    const cSmNetworkInterfaces& interfaces = sipInterfaces();
    const struct
    {
        int32_t kind;
        int family;
        int tag;
    } rows[] = {{cSmNetworkInterfaces::NODE_1_PRIM, 2, 2481},
                {cSmNetworkInterfaces::NODE_1_PRIM, 10, 2482},
                {cSmNetworkInterfaces::NODE_2_PRIM, 2, 2483},
                {cSmNetworkInterfaces::NODE_2_PRIM, 10, 2484}};
    for (const auto& r : rows)
    {
        const char* text = interfaces.getIpAddr(r.kind, r.family).text();
        const bool usable = r.family == 2 ? text[0] != '\0' : text[0] != '\0' && text[0] != ':';
        if (usable)
            set(e, 2480, r.tag, text);
    }
}

void addMarking(cElementBase& e, int tag, const char* kind)
{
    const std::string base = std::string("Quv/IpPacketPriority/DSCPTOS/") + kind;
    set(e, tag, 2488, CstaVytData::GetText((base + "/Type").c_str()));
    set(e, tag, 2489, std::to_string(CstaVytData::GetInt((base + "/Value").c_str())));
}

// Puts the features element among the response's children in tag order.
void insertFeatures(cElementBase& e, const cElementBase& features)
{
    pugi::xml_node root = e.Root();
    pugi::xml_node before;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && GetCSTATags().GetIdFromString(n.name()) > 2496)
        {
            before = n;
            break;
        }
    pugi::xml_node copy = before ? root.insert_copy_before(features.Root(), before) : root.append_copy(features.Root());
    copy.set_name(tagName(2496));
}

void addPassword(cElementBase& e)
{
    std::string number, device;
    e.GetData(tagName(2468), number);
    e.GetData(tagName(2467), device);
    RSS::SubSip sip{};
    CstaCopyText(sip.m_key, std::min<std::size_t>(sizeof sip.m_key, 43), number.c_str());
    const int rc = RSS::SubSipTblModifier::readSubSipEntry(sip);
    if (rc != 0)
    {
        CSTA_ERR("GetYRVOData: RSS Sip Security Database Error rc<%d>", rc);
        return;
    }
    char out[128] = {};
    int size = sizeof out;
    doEncryptPassword(device.c_str(), sip.m_password, out, size);
    std::memset(sip.m_password, 0, sizeof sip.m_password);
    set(e, 2521, out);
}
} // namespace

std::unique_ptr<cElementBase> GetYRVOData(const char* requestingDevice, const char* cellDevice, bool cellDeviceFlag,
                                          bool requestHasCellDevice, bool withPassword, const char* cellOs)
{
    cCstaFctTrace fct("GetYRVOData");
    const char* device = requestingDevice != nullptr ? requestingDevice : "";
    SDAL::sOndSvcData ons;
    setDn(ons.m_hdr, device, SDAL::SDAL_SVC_ONS_DESK_DEVICE);
    int rc = SDAL::SdalSvcDataModifier::readServiceData(&ons, sizeof ons, 0);
    if (rc != 0)
    {
        CSTA_ERR("SDAL readServiceData for ONS service failed, DN = %s rc = %d", device, rc);
        return errorElement();
    }
    const std::string oneNumber(ons.m_deskNumber, strnlen(ons.m_deskNumber, sizeof ons.m_deskNumber));
    SDAL::sMobileClientSvcData mobile;
    setDn(mobile.m_hdr, oneNumber.c_str(), SDAL::SDAL_SVC_OND_ONS_NUMBER);
    rc = SDAL::SdalSvcDataModifier::readServiceData(&mobile, sizeof mobile, 0);
    if (rc != 0)
    {
        CSTA_ERR("SDAL readServiceData for YRVO service failed, DN = %s rc = %d", oneNumber.c_str(), rc);
        return errorElement();
    }
    auto e = cElementBase::Create(2466, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr)
        return errorElement();
    char intl[64];
    set(*e, 2467, CstaGetInternationalNumFormat(device, intl, nullptr, false, nullptr));
    set(*e, 2468, oneNumber);
    set(*e, 2469, CstaGetInternationalNumFormat(oneNumber.c_str(), intl, nullptr, false, nullptr));

    // The client's report is kept in its mobile-client data.
    if (cellOs != nullptr)
    {
        std::string os(cellOs);
        for (char& c : os)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        mobile.m_webRtc = os.find("webrtc") != std::string::npos ? 1 : 0;
    }
    if (cellDevice != nullptr)
    {
        CstaCopyText(mobile.m_cellDevice, sizeof mobile.m_cellDevice, cellDevice);
        mobile.m_cellDeviceFlag = cellDeviceFlag ? 1 : 0;
    }
    rc = SDAL::SdalSvcDataModifier::modifySvcEntryInCache(&mobile, sizeof mobile, true, 0);
    if (rc != 0)
        CSTA_ERR("SDAL modifyServiceData for YRVO service failed, DN = %s rc = %d", oneNumber.c_str(), rc);
    set(*e, 2519, mobile.m_cellDevice);

    int serverCounter = 0, sbcCounter = 0;
    addProfile(*e, mobile.m_profileId, serverCounter);
    addVoiceMail(*e, device);
    set(*e, 2523, forwardingDestination(device));
    set(*e, 2471, CstaVytData::GetText("Quv/MobileClient/InterfaceRelease"));
    for (const std::string& sbc : CstaVytData::GetSBCAddresses())
        addEntry(*e, sbcCounter, requestHasCellDevice ? 2479 : -1, sbc);
    addSwitchAddresses(*e);
    addMarking(*e, 2486, "RTP");
    addMarking(*e, 2487, "SIP");
    addMarking(*e, 2501, "VRTP");
    const std::string codecs = CstaVytData::GetText("Quv/MobileClient/DisabledCodecs");
    if (!codecs.empty())
        set(*e, 2485, codecs);
    set(*e, 2498, GetYocVersion());
    if (auto features = ReadSupportedFeaturesFile())
        insertFeatures(*e, *features);
    if (withPassword)
        addPassword(*e);
    return e;
}

std::unique_ptr<cElementBase> ReadSupportedFeaturesFile()
{
    std::ifstream in(gFeaturesFile);
    if (!in)
    {
        CSTA_ERR("Can't open supportedYRVOFeats.CSTA");
        return nullptr;
    }
    CSTA_INF("Open supportedYRVOFeats.CSTA successfully");
    // Lines of at most 254 characters, joined without their ends; a longer
    // line gives its first 254 characters and ends the reading.
    std::string text;
    char line[255];
    while (in.getline(line, sizeof line))
        text += line;
    if (in.fail() && !in.eof())
        text += line;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!parsed || !doc.document_element())
    {
        std::string shown = text;
        const std::size_t at = std::min(static_cast<std::size_t>(parsed.offset < 0 ? 0 : parsed.offset), shown.size());
        shown.insert(at, " * ");
        CSTA_ERR("supportedYRVOFeats.CSTA is not valid XML\n%s", shown.c_str());
        return nullptr;
    }
    auto e = cElementBase::Create(2496, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr)
        return nullptr;
    pugi::xml_node root = e->Root();
    for (pugi::xml_attribute a : doc.document_element().attributes())
        root.append_copy(a);
    for (pugi::xml_node n : doc.document_element().children())
        root.append_copy(n);
    return e;
}

void doEncryptPassword(const char* device, const char* password, char* out, int& size)
{
    if (out == nullptr || size <= 0)
    {
        size = 0;
        return;
    }
    const std::size_t room = static_cast<std::size_t>(size);
    std::memset(out, 0, room);
    size = 0;
    // The key text is a setting of the installation, with the text the
    // client is built with as its default.
    char keyBuffer[256] = {};
    const bool bracket = VytCfgBeginParam() == VytSuccess;
    VytCfgGetParamString("wiB/CSTA/MobileClientKeyText", keyBuffer, sizeof keyBuffer, kDefaultKeyText);
    if (bracket)
        VytCfgEndParam();
    const std::string keyText = keyBuffer[0] != '\0' ? keyBuffer : kDefaultKeyText;
    std::string material = std::string(device != nullptr ? device : "") + keyText;
    if (material.size() > 1023)
        material.resize(1023);
    unsigned char digest[64];
    char error[2048] = {};
    const std::size_t length = DigestIf::hashString(DigestIf::KIND_SHA256, reinterpret_cast<const unsigned char*>(material.data()),
                                                    material.size(), digest, sizeof digest, error, sizeof error);
    if (length == 0)
    {
        CSTA_ERR("doEncryptPassword: digest failed: %s", error);
        return;
    }
    CryptIf cipher(CryptIf::ALG_AES256_CBC, digest, length);
    std::memset(digest, 0, sizeof digest);
    if (!cipher.isOK())
    {
        CSTA_ERR("doEncryptPassword: cipher could not be set up with a key of %zu bytes", length);
        return;
    }
    const char* plain = password != nullptr ? password : "";
    const std::size_t written = cipher.encrypt(reinterpret_cast<const unsigned char*>(plain), std::strlen(plain) + 1,
                                               CryptIf::FORMAT_BASE64, out, room);
    if (written == 0)
    {
        CSTA_ERR("doEncryptPassword: encryption failed with a key of %zu bytes", length);
        std::memset(out, 0, room);
        return;
    }
    size = static_cast<int>(written);
}

void CstaSetMobileClientFiles(const std::string& featuresFile)
{
    gFeaturesFile = featuresFile.empty() ? kFeaturesFile : featuresFile;
    std::lock_guard<std::mutex> lock(gInterfacesLock);
    gInterfaces.reset();
}
