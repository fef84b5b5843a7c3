// The SOAP transport: pending SOAP requests, the SOAP text and wrapper, the
// gateway's event types and the SOAP branch of the application sender.
#include "CstaSoap.h"

#include "CstaConnectionRecord.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaPelantrova.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytData.h"
#include "CtigateUagateMsg.h"
#include "OpRtt.h"
#include "QuvVytCom.h"
#include "SdalCstaApp.h"

#include <cstring>
#include <unordered_map>

void CstaVytMessage::SetSoapClientRequest(const char* invokeId, int32_t connHandle, const VytComMsgInfo_t* info)
{
    NonTCPRequestInfoRecord r(connHandle, invokeId, info);
    CSTA_INF("Inserting soapClient request info into map for connectionHandle %d invokeId %s", connHandle,
             r.m_invokeId);
    if (NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(r) != 0)
        CSTA_ERR("Could not store soapClient request info for connectionHandle %d invokeId %s", connHandle,
                 r.m_invokeId);
}

bool CstaVytMessage::RemoveSoapClientRequest(const char* invokeId, int32_t connHandle, VytComMsgInfo_t& out)
{
    NonTCPRequestInfoRecord r;
    if (invokeId == nullptr ||
        NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(connHandle, invokeId, r, true) != 0)
    {
        CSTA_ERR("Could not find soapClient request info into map for connectionHandle %d invokeId %s", connHandle,
                 invokeId != nullptr ? invokeId : "");
        return false;
    }
    CSTA_INF("Removing soapClient request info into map for connectionHandle %d invokeId %s", connHandle, invokeId);
    out = r.msgInfo();
    return true;
}

namespace
{
// Root tags and the gateway's event types, the events group by group.
const std::unordered_map<int, int>& soapEventTypes()
{
    static const std::unordered_map<int, int> table = [] {
        std::unordered_map<int, int> t{
            {1648, 0}, {1710, 1}, {1713, 2}, {1715, 3}, {1717, 4}, {1719, 5}, {1732, 7}, {1741, 9}, {1742, 10},
            // call-control events
            {1848, 11}, {1851, 12}, {1853, 13}, {1870, 14}, {1873, 15}, {1875, 16}, {1880, 17}, {1885, 18},
            {1882, 19}, {1889, 20}, {1892, 21}, {1897, 22}, {1898, 23}, {1901, 24}, {1903, 25}, {1906, 26},
            {1909, 27}, {1912, 28},
            // call-associated events
            {1936, 29}, {1937, 30}, {1939, 31}, {1943, 32}, {1945, 33},
            // routeing services
            {1959, 34}, {1960, 35}, {1965, 36}, {1968, 37}, {1978, 38}, {1981, 39}, {1990, 40},
            // physical-device events
            {2097, 41}, {2098, 42}, {2099, 43}, {2100, 44}, {2101, 45}, {2102, 46}, {2103, 47}, {2105, 48},
            {2106, 49}, {2107, 50}, {2108, 51},
            // logical-device events
            {2163, 52}, {2165, 53}, {2166, 54}, {2167, 55}, {2168, 56}, {2169, 57}, {2170, 58}, {2171, 59},
            {2172, 60}, {2174, 61}, {2176, 62}, {2177, 63}, {2178, 64}, {2179, 65},
            // device-maintenance events
            {2180, 66}, {2181, 67}, {2182, 68}, {2183, 69},
            {2369, 108}, {2372, 109}, {2377, 110}};
        const int group70[] = {2187, 2190, 2193, 2195, 2206, 2212, 2217, 2219, 2222, 2231, 2233, 2244, 2246};
        for (int i = 0; i < 13; ++i)
            t[group70[i]] = 70 + i;
        const int group83[] = {2308, 2310, 2311};
        for (int i = 0; i < 3; ++i)
            t[group83[i]] = 83 + i;
        for (int tag = 2313; tag <= 2326; ++tag)
            t[tag] = 86 + (tag - 2313);
        t[2329] = 100;
        t[2351] = 101;
        t[2354] = 102;
        t[2363] = 103;
        return t;
    }();
    return table;
}

int32_t soapPortOf(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return CstaVytData::getAppData(connHandle, app) ? app.getCstaAppSoapPort() : CSTA_SOAP_DEFAULT_PORT;
}
} // namespace

int CstaVytMessage::GetSoapEventType(int tag)
{
    const auto it = soapEventTypes().find(tag);
    if (it != soapEventTypes().end())
        return it->second;
    CSTA_ERR("Could not map CSTATAG %d to a soap event type", tag);
    return 110;
}

bool CstaVytMessage::buildOutgoingXMLForSOAP(std::string& out, int32_t connHandle, const char* invokeId,
                                             const char* deviceId, const cElementBase& element)
{
    out.clear();
    std::unique_ptr<cElementBase> copy = element.Clone();
    if (copy == nullptr)
        return false;
    if (CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
        setupXMLForPelantrova(connHandle, deviceId, *copy);
    else if (copy->GetTagId() == cstatag::CstaErrorCode)
        copy->SetNameSpaceAttribute(XMLNS_ECMA323_ED4);
    std::string xml;
    if (!copy->BuildToXML(xml, true, CSTA_SOAP_TEXT_MAX))
    {
        std::string whole;
        copy->BuildToXML(whole, true, CSTA_FRAME_MAX_SIZE * 4);
        CSTA_ERR("Could not create new element after stripping to %s", whole.c_str());
        return false;
    }
    std::string text;
    if (!CstaBuildFrame(invokeId, CstaWithoutXmlDeclaration(xml), text) || text.size() > CSTA_SOAP_TEXT_MAX)
        return false;
    out.swap(text);
    return true;
}

bool CstaVytMessage::buildVytMessageToSOAP(int32_t connHandle, std::string& wrapper, const std::string& text,
                                           int32_t sequence)
{
    wrapper.clear();
    return CstaTtud::BuildTtudWrapper(text.data(), static_cast<int32_t>(text.size()), connHandle, wrapper,
                                      sequence) == 0;
}

int CstaVytMessage::CstaReplySoapError(const VytComMsgInfo_t& info, const ttudMessageIn_t& request,
                                       const char* errorValue, const char* invokeId, int errorTag)
{
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const char* category = GetCSTATags().GetStringFromId(errorTag);
    if (e == nullptr || category == nullptr)
        return 1;
    e->SetData(category, errorValue != nullptr ? errorValue : "");
    std::string xml, text;
    if (!e->BuildToXML(xml, true, CSTA_SOAP_TEXT_MAX) || !CstaBuildFrame(invokeId, CstaWithoutXmlDeclaration(xml), text))
        return 1;
    ttudMessageOut_t head{};
    head.seqNum = -1;
    head.messageId = SRS_TTUD_OUT_MSG;
    head.conHdl = -1;
    head.localAddr = request.localAddr;
    head.localPort = request.localPort;
    head.remoteAddr = request.remoteAddr;
    head.remotePort = request.remotePort;
    head.length = static_cast<int32_t>(text.size());
    std::string wrapper(reinterpret_cast<const char*>(&head), sizeof head);
    wrapper += text;
    wrapper.push_back('\0');
    VytComMsg_t m{SRS_CTIGATE_SOAPCLIENT_RESP_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(wrapper.size()),
                  wrapper.data()};
    return QuvVytComReply(&info, &m, OpRttCstaCallTrid) == 0 ? 0 : 1;
}

eSoapSend CstaSendXMLToSoap(const cElementBase& element, int32_t connHandle, eApplicationMsgType kind,
                            const char* invokeId, const char* deviceId, int32_t sequence)
{
    std::string text, wrapper;
    if (!CstaVytMessage::buildOutgoingXMLForSOAP(text, connHandle, invokeId, deviceId, element))
        return SOAP_SEND_TOO_BIG;
    if (!CstaVytMessage::buildVytMessageToSOAP(connHandle, wrapper, text, sequence))
        return SOAP_SEND_FAILED;
    if (kind == CSTA_APP_RESPONSE)
    {
        CSTA_INF("Sending response to SOAP");
        VytComMsgInfo_t info{};
        char id[5];
        CstaFormatInvokeId(invokeId, id);
        if (!CstaVytMessage::RemoveSoapClientRequest(id, connHandle, info))
        {
            CSTA_ERR("Could not find pending SOAP request for connHdl=%d and invokeId=%s", connHandle, id);
            return SOAP_SEND_FAILED;
        }
        VytComMsg_t m{SRS_CTIGATE_SOAPCLIENT_RESP_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(wrapper.size()),
                      wrapper.data()};
        return QuvVytComReply(&info, &m, OpRttCstaCallTrid) == 0 ? SOAP_SENT : SOAP_SEND_FAILED;
    }
    if (kind != CSTA_APP_EVENT && kind != CSTA_APP_REQUEST)
        return SOAP_SEND_FAILED;
    CSTA_INF("Sending %s to SOAP", kind == CSTA_APP_EVENT ? "event" : "request");
    const int32_t type = kind == CSTA_APP_EVENT ? SRS_CTIGATE_SOAPSERVER_EVENT_MSG : SRS_CTIGATE_SOAPSERVER_REQ_MSG;
    ttudMessageOut_t head;
    std::memcpy(&head, wrapper.data(), sizeof head);
    head.messageId = CstaVytMessage::GetSoapEventType(element.GetTagId());
    head.remotePort = static_cast<uint16_t>(soapPortOf(connHandle));
    std::memcpy(wrapper.data(), &head, sizeof head);
    return CstaVytMessage::CstaSendVytMsg(CSTA_SOAP_GATEWAY_ALIAS, type, wrapper.data(),
                                          static_cast<int32_t>(wrapper.size()), true) == 0
               ? SOAP_SENT
               : SOAP_SEND_FAILED;
}
