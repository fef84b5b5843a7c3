// GetForwarding: the device's forwarding settings from the service data.
#include "CstaForward.h"

#include "BgApi.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaXml.h"
#include "CtigateOutgoing.h"
#include "SdalCstaApp.h"
#include "SdalForwardSvcData.h"

#include <string>

namespace
{
constexpr int32_t CF_TAG_GET_FORWARDING_RESPONSE = 2141;
constexpr int32_t CF_CONN_HANDLE_OVER_SIP = static_cast<int32_t>(0x80000001u);

// Privilege bits of the response, in the order of its forwardingPrivileges
// children.
enum eCfPrivilege : uint32_t
{
    CF_PRIV_IMMEDIATE = 1u << 0,
    CF_PRIV_BUSY = 1u << 1,
    CF_PRIV_NO_ANSWER = 1u << 2,
    CF_PRIV_BUSY_INT = 1u << 3,
    CF_PRIV_BUSY_EXT = 1u << 4,
    CF_PRIV_NO_ANSWER_INT = 1u << 5,
    CF_PRIV_NO_ANSWER_EXT = 1u << 6,
    CF_PRIV_IMMEDIATE_INT = 1u << 7,
    CF_PRIV_IMMEDIATE_EXT = 1u << 8,
};
const char* const gPrivilegeNames[] = {"forwardImmediate", "forwardBusy",     "forwardNoAns",
                                       "forwardBusyInt",   "forwardBusyExt",  "forwardNoAnsInt",
                                       "forwardNoAnsExt",  "forwardImmInt",   "forwardImmExt"};

// The response under construction: its items and private elements in the
// order they are sent.
class cGetForwardingResponse
{
public:
    cGetForwardingResponse()
        : m_element(cElementBase::Create(CF_TAG_GET_FORWARDING_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4))
    {
        if (m_element != nullptr)
            m_element->AddElement("forwardingList");
    }
    bool valid() const { return m_element != nullptr; }
    void AddForwardingListItem(const char* type, bool status, const std::string& forwardTo)
    {
        pugi::xml_node item = m_element->GetNode("forwardingList").append_child("forwardListItem");
        if (type != nullptr && *type != '\0')
            item.append_child("forwardingType").text().set(type);
        item.append_child("forwardStatus").text().set(status && !forwardTo.empty() ? "true" : "false");
        if (!forwardTo.empty())
            item.append_child("forwardDN").text().set(forwardTo.c_str());
        ++m_items;
    }
    void AddStatusOnlyItem()
    {
        m_element->GetNode("forwardingList").append_child("forwardListItem").append_child("forwardStatus").text().set(
            "false");
        ++m_items;
    }
    void SetPrivate(const char* name, const std::string& text) { CtigateSetPrivateItem(*m_element, name, text.c_str()); }
    void SetPrivileges(uint32_t bits)
    {
        SetPrivate("forwardingPrivileges", "");
        const std::string prefix = std::string(XMLData::VendorPrefix()) + ":";
        pugi::xml_node privileges =
            m_element->GetNode("extensions/privateData/private").child((prefix + "forwardingPrivileges").c_str());
        for (std::size_t i = 0; i < sizeof gPrivilegeNames / sizeof gPrivilegeNames[0]; ++i)
            privileges.append_child((prefix + gPrivilegeNames[i]).c_str())
                .text()
                .set((bits & (1u << i)) != 0 ? "true" : "false");
    }
    int items() const { return m_items; }
    std::unique_ptr<cElementBase> take() { return std::move(m_element); }

private:
    std::unique_ptr<cElementBase> m_element;
    int m_items = 0;
};

std::string prepared(const char* dn)
{
    std::string out;
    if (dn == nullptr || *dn == '\0')
        return out;
    if (!CheckAndPrepareSipURIForApplication(dn, out))
        out = dn;
    return out;
}

const char* flag(bool on) { return on ? "true" : "false"; }
} // namespace

void cCstaForward::getForwarding()
{
    cCstaFctTrace fct("cCstaForward::getForwarding");
    SDAL::sCstaSvcData csta;
    CstaCopyText(csta.m_hdr.m_dn, sizeof csta.m_hdr.m_dn, m_deviceId);
    csta.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
    if (SDAL::SdalSvcDataModifier::readCstaServiceData(csta) != SDAL::SDAL_OK)
    {
        CSTA_ERR("CSTA service not assigned to DN %s", m_deviceId);
        return sendForwardingError(CF_ERR_NO_SUCH_TYPE);
    }
    cGetForwardingResponse response;
    if (!response.valid())
        return;
    int32_t bgId = -1;
    if (!getDeviceBgId(bgId))
    {
        CSTA_ERR("%s is not a member of a BG.", m_deviceId);
        bgId = -1;
    }
    uint32_t privileges = 0;
    int standardItems = 0;

    struct sStandard
    {
        int32_t service;
        const char* label;
        const char* type;
        uint32_t bit;
    };
    const sStandard standards[] = {
        {SDAL::SDAL_SVC_CFV, "CFV", "forwardImmediate", CF_PRIV_IMMEDIATE},
        {SDAL::SDAL_SVC_CFBL, "CFBL", "forwardBusy", CF_PRIV_BUSY},
        {SDAL::SDAL_SVC_CFDA, "CFDA", "forwardNoAns", CF_PRIV_NO_ANSWER},
    };
    for (const sStandard& s : standards)
    {
        const bool assigned = SDAL::SdalSvcDataModifier::isServiceAssignedToDn(m_deviceId, s.service, 0) ||
                              BGAPI::BgApi::isServiceAssignedToBg(bgId, s.service);
        SDAL::sCfSvcData rec;
        if (!assigned || readCfSvcData(rec, s.service, bgId) != CF_READ_VALID)
            continue;
        CSTA_INF("Read %s service data successfully with svcStatus=%d.", s.label, rec.m_status);
        if (rec.m_status == SDAL::FWD_STATUS_DENIED)
        {
            CSTA_INF("%s service DENIED", s.label);
            continue;
        }
        response.AddForwardingListItem(s.type, rec.m_status == SDAL::FWD_STATUS_ACTIVE, prepared(rec.m_forwardTo));
        ++standardItems;
        if (rec.m_privilege != 0)
            privileges |= s.bit;
    }

    int cfsieItems = 0;
    SDAL::sCfsieSvcData cfsie;
    if (readCfsieSvcData(cfsie, bgId) == CF_READ_VALID)
    {
        CSTA_INF("Read CFSIE service data successfully with svcStatus=%d.", cfsie.m_status);
        if (cfsie.m_status == SDAL::FWD_STATUS_DENIED)
            CSTA_INF("CFSIE service DENIED");
        else
        {
            struct sEntry
            {
                const char* type;
                int entry;
                uint32_t bit;
            };
            const sEntry entries[] = {
                {"forwardImmInt", 0, CF_PRIV_IMMEDIATE_INT}, {"forwardImmExt", 1, CF_PRIV_IMMEDIATE_EXT},
                {"forwardBusyInt", 2, CF_PRIV_BUSY_INT},     {"forwardBusyExt", 3, CF_PRIV_BUSY_EXT},
                {"forwardNoAnsInt", 4, CF_PRIV_NO_ANSWER_INT}, {"forwardNoAnsExt", 5, CF_PRIV_NO_ANSWER_EXT},
            };
            const bool active = cfsie.m_status == SDAL::FWD_STATUS_ACTIVE;
            for (const sEntry& e : entries)
            {
                const SDAL::sCfsieEntry& rec = cfsie.m_entry[e.entry];
                response.AddForwardingListItem(e.type, rec.m_active != 0 && active, prepared(rec.m_forwardTo));
                ++cfsieItems;
                if (rec.m_privilege != 0 && active)
                    privileges |= e.bit;
            }
        }
    }
    if (cfsieItems == 0 && standardItems == 0)
        response.AddStatusOnlyItem();

    SDAL::sOnsForwardSvcData ons;
    CstaCopyText(ons.m_dn, sizeof ons.m_dn, m_deviceId);
    if (SDAL::sdalReadOnsForwardRecord(ons) == SDAL::SDAL_OK)
    {
        CSTA_INF("SDAL ONS data read successfully. Add private data staticOndActive and staticOndDN in the response");
        response.SetPrivate("staticOndActive", flag(ons.m_staticOndActive != 0));
        response.SetPrivate("staticOndDN", prepared(ons.m_staticOndDn));
        if (ons.m_mobileClientDn[0] != '\0')
        {
            SDAL::sMobileForwardSvcData mobile;
            CstaCopyText(mobile.m_dn, sizeof mobile.m_dn, ons.m_mobileClientDn);
            if (SDAL::sdalReadMobileForwardRecord(mobile) != SDAL::SDAL_OK)
                CSTA_INF("SDAL YRVO data read failed");
            else
            {
                CSTA_INF("SDAL YRVO data read successfully. Add private data in the response");
                response.SetPrivate("routeToCellNumber", flag(mobile.m_routeToCell != 0));
                response.SetPrivate("overrideProfile", flag(mobile.m_overrideProfile != 0));
                response.SetPrivate("clientRingDuration", std::to_string(mobile.m_clientRingDuration));
                response.SetPrivate("mainRingDuration", std::to_string(mobile.m_mainRingDuration));
                response.SetPrivate("cellRingDuration", std::to_string(mobile.m_cellRingDuration));
                response.SetPrivate("forwardToCell", mobile.m_cellNumber);
            }
        }
    }

    SDAL::sCfvmSvcData vm;
    CstaCopyText(vm.m_dn, sizeof vm.m_dn, m_deviceId);
    if (SDAL::sdalReadCfvmRecord(vm) != SDAL::SDAL_OK)
        CSTA_INF("SDAL VM data read failed");
    else
    {
        CSTA_INF("SDAL VM data read successfully. Add private data voiceMailActive and voiceMailRingDuration in the "
                 "response");
        response.SetPrivate("voiceMailActive", flag(vm.m_status == SDAL::FWD_STATUS_ACTIVE));
        response.SetPrivate("voiceMailRingDuration", std::to_string(vm.m_ringDuration));
    }

    const int32_t handle = m_connHandle == CF_CONN_HANDLE_OVER_SIP ? -1 : m_connHandle;
    SDAL::cCstaAppData app;
    if (CstaVytData::getAppData(handle, app) && CstaVytData::getCstaEnablePrivateDataPresentationV8(handle))
        response.SetPrivileges(privileges);
    sendForwardingResponse(response.take());
}
