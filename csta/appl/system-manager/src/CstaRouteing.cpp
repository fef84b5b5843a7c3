// The routeing service towards applications, the end of routeing dialogues
// and the stop of a device's monitors.
//
// A routeing dialogue is known by its route cross-reference text (the 32
// hexadecimal characters of the routeing service's cross-reference id);
// applications see it as that text, "#" and the routeing device.
#include "CstaAppSession.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMarshalled.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaSystemManagerT.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "QuvVytCom.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace
{
const char* const PRIVATE_PATH = "extensions/privateData/private";

std::unique_ptr<cElementBase> routeElement(int tag)
{
    return cElementBase::Create(tag, GetCSTATags(), XMLNS_ECMA323_ED4);
}

const char* routeTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

// Sets a vendor-extension element under extensions / privateData / private,
// the vendor namespace declared on the private node.
void setVendorData(cElementBase& e, const char* name, const char* value)
{
    pugi::xml_node priv = e.AddElement(PRIVATE_PATH);
    const std::string decl = std::string("xmlns:") + XMLData::VendorPrefix();
    priv.remove_attribute(decl.c_str());
    priv.append_attribute(decl.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    const std::string qualified = std::string(XMLData::VendorPrefix()) + ":" + name;
    pugi::xml_node n = priv.child(qualified.c_str());
    if (!n)
        n = priv.append_child(qualified.c_str());
    n.text().set(value);
}

// The text of a vendor-extension element, read by the namespace URI of the
// element, never by its prefix.
bool vendorData(const cElementBase& e, const char* name, std::string& value)
{
    const pugi::xml_node priv = e.GetNode(PRIVATE_PATH);
    for (pugi::xml_node c = priv.first_child(); c; c = c.next_sibling())
    {
        const char* full = c.name();
        const char* colon = std::strchr(full, ':');
        const char* local = colon != nullptr ? colon + 1 : full;
        if (std::strcmp(local, name) != 0)
            continue;
        const std::string path = std::string(PRIVATE_PATH) + "/" + local;
        if (e.NameSpaceOf(path) != XMLData::NameSpaceStr(XMLNS_VENDOR))
            continue;
        value = c.text().get();
        return true;
    }
    return false;
}

std::string crossRefText(const sCommonContextId& id)
{
    char text[33];
    cCstaCallContext::reportedCallIdBinToString(id.contextName, text);
    return text;
}

// The number of a device field.
std::string deviceText(const sCstaDeviceInfo& d)
{
    return std::string(d.deviceID.getDn());
}

std::string deviceText(const sCrsDeviceInfo& d)
{
    return std::string(d.m_dn.getDn());
}

// A device as the deviceIdentifier child of the element at the path.
void writeDevice(cElementBase& e, const std::string& path, const std::string& device)
{
    DeviceInSFRFormatWriter writer;
    char fqn[64] = {};
    CstaGetInternationalNumFormat(device.c_str(), fqn, nullptr, false, nullptr);
    writer.SetDevice(fqn, device.c_str(), nullptr);
    e.SetData(path + "/" + routeTagName(cstatag::DeviceIdentifier), EncodeNameAndNumber("", writer.Text()));
}
} // namespace

const char* CstaCrsEventName(int kind)
{
    switch (kind)
    {
    case CRS_EVENT_ROUTEREQUEST: return "CRS_EVENT_ROUTEREQUEST";
    case CRS_EVENT_REROUTE: return "CRS_EVENT_REROUTE";
    case CRS_EVENT_ROUTEEND: return "CRS_EVENT_ROUTEEND";
    case cstatag::RouteEnd: return "RouteEnd";
    case cstatag::RouteReject: return "RouteReject";
    case cstatag::RouteSelect: return "RouteSelect";
    default: return "UNKNOWN_CRS_EVENT";
    }
}

void PrintCRSEventRequest(int kind, const cCstaCallRouteContext& ctx, const char* routeToDevice)
{
    CSTA_INF("cCtigateEvent from %s, m_eventId=%s, m_callSide=%s, m_uceCallContextId.contextName=%s , "
             "m_routeXrefId=%s, m_routeingDevice=%s , routeToDevice=%s ",
             ctx.m_uceAlias, CstaCrsEventName(kind), ctx.m_callSide == 0 ? "A Side" : "B Side", ctx.m_uceCtxStr,
             ctx.m_routeXrefId, ctx.m_routeingDevice, routeToDevice != nullptr ? routeToDevice : "");
}

bool GetCstaCallCtxFromRouteRequests(const char* regId, const char* xrefId, cCstaCallRouteContext& ctx)
{
    CstaRouteRegisterRecord r;
    if (CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId(regId, r) != 0)
        return false;
    if (cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(xrefId, ctx) != 0)
        return false;
    if (std::strcmp(r.m_routeingDeviceDN, ctx.m_routeingDevice) != 0)
    {
        CSTA_ERR("Application tried to access routeXrefId %s with routeRegId %s but regDn(%s) is not contextDN(%s)",
                 xrefId, regId, r.m_routeingDeviceDN, ctx.m_routeingDevice);
        return false;
    }
    return true;
}

// ---- clean-up ---------------------------------------------------------------------------------

void cSystemManagerT::cleanupCallRouteContext(const char* xrefId, bool sendRouteEnd)
{
    cCstaCallRouteContext ctx;
    if (cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(xrefId, ctx) != 0)
    {
        CSTA_ERR("Tried to cleanup callRoute context for %s but not found", xrefId != nullptr ? xrefId : "");
        return;
    }
    CstaRouteRegisterRecord r;
    if (sendRouteEnd && CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice(ctx.m_routeingDevice, r) == 0)
    {
        auto e = routeElement(cstatag::RouteEnd);
        if (e != nullptr)
        {
            e->SetData(routeTagName(cstatag::RouteingCrossRefId), std::string(ctx.m_routeXrefId) + "#" + ctx.m_routeingDevice);
            e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
            e->SetData(routeTagName(cstatag::ErrorValue), "generic");
            setVendorData(*e, "routeEndReason", "callCancelled");
            CstaVytMessage::CstaSendXMLToApplication(*e, r.m_connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID,
                                                     ctx.m_routeingDevice, -1, nullptr);
        }
    }
    cCstaCallRouteContext::delCstaCallRouteContextFromSharedMemory(ctx.m_routeXrefId);
}

void cSystemManagerT::cleanupCallRouteContextsForUceCtx(const char* uceCtxStr)
{
    std::list<std::string> ids;
    cCstaCallRouteContext::findXrefIDsWithUceCtx(uceCtxStr, ids);
    for (const std::string& id : ids)
        cleanupCallRouteContext(id.c_str(), true);
}

void cSystemManagerT::sendMonitorStop(const char* device)
{
    cCstaFctTrace fct("sendMonitorStop");
    char dn[33];
    CstaCopyText(dn, sizeof dn, device);
    std::list<CstaMonitorRecord> list;
    int32_t count = 0;
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, list, count, false) != 0)
    {
        CSTA_INF("Monitor record access failed or returned no list for %s.", dn);
        return;
    }
    CSTA_INF("Read Monitor record, checking monRecList.");
    for (const CstaMonitorRecord& m : list)
    {
        if (m.m_monitorXrefId[0] == '\0' || std::strcmp(m.m_deviceDN, dn) != 0)
            continue; // a bulk monitor watching the device is not the device's own
        if (m.m_requester[0] != '\0')
        {
            CSTA_INF(" sending MonitorStop or deleting record for YRVO monitorXrefId:%s with DN:%s requestingDN:%s "
                     "connHdl: %d\n",
                     m.m_monitorXrefId, m.m_deviceDN, m.m_requester, m.m_connHandle);
            continue;
        }
        auto e = routeElement(cstatag::MonitorStop);
        if (e != nullptr)
        {
            e->SetData(routeTagName(cstatag::MonitorCrossRefId), m.m_monitorXrefId);
            CSTA_INF("monitorXrefId: %s, connHdl: %d\n", m.m_monitorXrefId, m.m_connHandle);
            const std::string invokeId = cstaGenerateInvokeId();
            CstaVytMessage::CstaSendXMLToApplication(*e, m.m_connHandle, CSTA_APP_REQUEST, invokeId.c_str(),
                                                     m.m_deviceDN, -1, nullptr);
        }
        const int rc = CstaMonitorRecord::delCstaMonitorRecordFromMemory(m.m_monitorXrefId);
        if (rc != 0 && rc != 1)
            CSTA_ERR("Accessing call context record failed, cross ref id= %s", m.m_monitorXrefId);
    }
}

void cSystemManagerT::sendRouteRegisterAbort(const char* device)
{
    CstaRouteRegisterRecord r;
    if (CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice(device, r) != 0)
    {
        CSTA_INF("RouteRegister record access failed or returned no list.");
        return;
    }
    auto e = routeElement(cstatag::RouteRegisterAbort);
    if (e != nullptr)
    {
        e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
        const std::string invokeId = cstaGenerateInvokeId();
        CstaVytMessage::CstaSendXMLToApplication(*e, r.m_connHandle, CSTA_APP_EVENT, invokeId.c_str(), device, -1,
                                                 nullptr);
    }
    if (CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory(r.m_routeRegisterId) > 1)
        CSTA_ERR("Accessing routeregister context record failed, routeRegId = %s", r.m_routeRegisterId);
}

// ---- routeing events of the call engine --------------------------------------------------------

void CstaHandleCrsEvent(tsMessageWrapper& w)
{
    cCstaEventElement ev;
    const uint8_t* cursor = static_cast<const uint8_t*>(w.m_payload);
    std::size_t remaining = w.m_payloadLength > 0 ? static_cast<std::size_t>(w.m_payloadLength) : 0;
    if (cursor == nullptr || !ev.Unflatten(cursor, remaining))
    {
        CSTA_ERR("routeing event of %d bytes does not read as a CSTA event, ignored", w.m_payloadLength);
        return;
    }
    if (CstaTraceOn(CSTA_TRC_INT))
    {
        std::string printed;
        ev.PrintElements(printed);
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "received cCstaEventElement from CRS:\n%s", printed.c_str());
    }

    int32_t kind = 0;
    ev.getEvent(kind);
    sCommonContextId source{}, xref{};
    std::string uceCtx, alias;
    if (ev.getsourceContext(source))
        uceCtx = crossRefText(source);
    if (ev.m_setMask & UCE_CSTA_SET_SOURCE_ALIAS)
        alias.assign(ev.m_sourceAliasName.aliasName, strnlen(ev.m_sourceAliasName.aliasName, sizeof ev.m_sourceAliasName.aliasName));
    sCstaDeviceInfo reporting{};
    sCrsDeviceInfo crs{};
    const bool haveXref = ev.getCRSCrossRefId(xref);
    const bool haveReporting = ev.getReportingDevice(reporting);
    const bool haveCrs = ev.getCRSDevice(crs);
    const std::string routeingDevice = haveCrs ? deviceText(crs) : std::string();
    if (!haveXref || !haveReporting || !haveCrs || routeingDevice.empty())
    {
        CSTA_ERR("m_eventId: Route event %s did not have a crossReferenceId, CRSDevice or reportingdev, ignoring event",
                 CstaCrsEventName(kind));
        return;
    }
    const std::string xrefText = crossRefText(xref);
    const std::string routeingXref = xrefText + "#" + routeingDevice;

    CstaRouteRegisterRecord r;
    if (CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice(routeingDevice.c_str(), r) != 0)
    {
        CSTA_ERR("device %s has no application that has registered for routeing : event %d", routeingDevice.c_str(),
                 kind);
        return;
    }
    cCstaCallRouteContext ctx;
    if (cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(xrefText.c_str(), ctx) != 0)
    {
        ctx = cCstaCallRouteContext();
        CstaCopyText(ctx.m_routeingDevice, sizeof ctx.m_routeingDevice, routeingDevice.c_str());
        CstaCopyText(ctx.m_routeXrefId, sizeof ctx.m_routeXrefId, xrefText.c_str());
        CstaCopyText(ctx.m_uceCtxStr, sizeof ctx.m_uceCtxStr, uceCtx.c_str());
        CstaCopyText(ctx.m_uceAlias, sizeof ctx.m_uceAlias, alias.c_str());
        ctx.m_callSide = 1;
        cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(ctx);
    }
    PrintCRSEventRequest(kind, ctx, "");

    std::unique_ptr<cElementBase> e;
    switch (kind)
    {
    case CRS_EVENT_ROUTEREQUEST:
    {
        e = routeElement(cstatag::RouteRequest);
        if (e == nullptr)
            return;
        e->SetData(routeTagName(cstatag::RouteingCrossRefId), routeingXref);
        e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
        writeDevice(*e, "currentRoute", routeingDevice);
        writeDevice(*e, "routeingDevice", routeingDevice);
        sCstaDeviceInfo calling{};
        if (ev.getCallingDevice(calling) && !deviceText(calling).empty())
            writeDevice(*e, "callingDevice", deviceText(calling));
        char associated[CSTA_EV_ASSOCIATED_DEVICE_LEN] = {};
        if (ev.getAssociatedCallingDevice(associated, sizeof associated))
            e->SetData(std::string("associatedCallingDevice/") + routeTagName(cstatag::DeviceIdentifier), associated);
        break;
    }
    case CRS_EVENT_REROUTE:
    {
        e = routeElement(cstatag::ReRoute);
        if (e == nullptr)
            return;
        e->SetData(routeTagName(cstatag::RouteingCrossRefId), routeingXref);
        e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
        int32_t reason = 0;
        if (ev.getReRouteReason(reason))
            setVendorData(*e, "reRouteReason", reason == 1 ? "busy" : reason == 2 ? "noAnswer" : "normalUnspecified");
        break;
    }
    case CRS_EVENT_ROUTEEND:
    {
        e = routeElement(cstatag::RouteEnd);
        if (e == nullptr)
            return;
        e->SetData(routeTagName(cstatag::RouteingCrossRefId), routeingXref);
        e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
        e->SetData(routeTagName(cstatag::ErrorValue), "generic");
        int32_t reason = -1;
        static const char* const reasons[] = {"answered", "callCancelled", "endCstaDistribution"};
        if (ev.getRouteEndReason(reason) && reason >= 0 && reason <= 2)
            setVendorData(*e, "routeEndReason", reasons[reason]);
        else
            CSTA_INF("no route reason specified so not including in XML");
        cSystemManagerT::cleanupCallRouteContext(xrefText.c_str(), false);
        break;
    }
    default:
        return;
    }
    CstaVytMessage::CstaSendXMLToApplication(*e, r.m_connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID,
                                             routeingDevice.c_str(), -1, nullptr);
}

// ---- route registrations -------------------------------------------------------------------------

void CstaHandleRouteRegister(tsMessageWrapper& w)
{
    std::string device;
    w.m_element->GetData("routeingDevice", device);
    bool routeing = false;
    CstaRouteRegisterRecord::isDNRouteing(device.c_str(), routeing);
    if (routeing)
    {
        CstaSendSystemManagerError(w, "featureAlreadySet", device.c_str());
        return;
    }
    CstaRouteRegisterRecord r;
    CstaCopyText(r.m_routeingDeviceDN, sizeof r.m_routeingDeviceDN, device.c_str());
    CstaRouteRegisterRecord::createRouteRegId(r.m_routeingDeviceDN, w.m_connHandle, r.m_routeRegisterId);
    r.m_connHandle = w.m_connHandle;
    auto e = routeElement(cstatag::RouteRegisterResponse);
    if (e == nullptr)
        return;
    e->SetData(routeTagName(cstatag::RouteRegisterReqId), r.m_routeRegisterId);
    if (CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(r) != 0)
    {
        CstaSendSystemManagerError(w, "privilegeViolationSpecifiedDevice", device.c_str());
        return;
    }
    CstaVytMessage::CstaSendXMLToApplication(*e, w.m_connHandle, CSTA_APP_RESPONSE, w.m_invokeId, device.c_str(), -1,
                                             nullptr);
}

void CstaHandleRouteRegisterCancel(tsMessageWrapper& w)
{
    std::string regId;
    w.m_element->GetData(routeTagName(cstatag::RouteRegisterReqId), regId);
    CstaRouteRegisterRecord r;
    if (regId.empty() || CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId(regId.c_str(), r) != 0)
    {
        CstaSendSystemManagerError(w, "invalidParameterValue", "");
        return;
    }
    if (r.m_connHandle != w.m_connHandle)
    {
        eCstaConnectionType type;
        if (CstaConnectionRecord::getConnectionType(r.m_connHandle, type) == 0)
        {
            CstaSendSystemManagerError(w, "invalidConnectionID", "");
            return;
        }
        CSTA_ERR("RouteRegisterRecord for %s no longer has a valid connection %d, removing record", r.m_routeRegisterId,
                 r.m_connHandle);
    }
    if (CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory(r.m_routeRegisterId) != 0)
    {
        CstaSendSystemManagerError(w, "generic", "");
        return;
    }
    auto e = routeElement(cstatag::RouteRegisterCancelResponse);
    if (e != nullptr)
        CstaVytMessage::CstaSendXMLToApplication(*e, w.m_connHandle, CSTA_APP_RESPONSE, w.m_invokeId,
                                                 r.m_routeingDeviceDN, -1, nullptr);
}

// ---- routeing requests of applications --------------------------------------------------------------

namespace
{
void answerSoapWithBlank(const tsMessageWrapper& w);
} // namespace

void CstaHandleRouteRequestOfApplication(tsMessageWrapper& w)
{
    const int kind = w.m_element->GetTagId();
    if (kind != cstatag::RouteSelect && kind != cstatag::RouteReject && kind != cstatag::RouteEnd)
        return;
    std::string regId, xref, selected;
    w.m_element->GetData(routeTagName(cstatag::RouteRegisterReqId), regId);
    w.m_element->GetData(routeTagName(cstatag::RouteingCrossRefId), xref);
    if (kind == cstatag::RouteSelect)
        w.m_element->GetData("routeSelected", selected);
    const std::string xrefText = xref.substr(0, xref.find('#'));

    cCstaCallRouteContext ctx;
    CstaRouteRegisterRecord r;
    // The answer must come from the application that holds the registration.
    if (!GetCstaCallCtxFromRouteRequests(regId.c_str(), xrefText.c_str(), ctx) ||
        CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId(regId.c_str(), r) != 0 ||
        r.m_connHandle != w.m_connHandle)
    {
        CSTA_ERR("no call for incoming XML");
        return;
    }
    PrintCRSEventRequest(kind, ctx, selected.c_str());

    cCrsRequest request;
    if (kind == cstatag::RouteSelect)
    {
        request.setRequest(CRS_REQUEST_ROUTE_SELECT);
        request.setRouteSelected(selected.c_str());
        std::string number, flag;
        vendorData(*w.m_element, "routeNumber", number);
        char* end = nullptr;
        const long n = std::strtol(number.c_str(), &end, 10);
        request.setRouteNumber(!number.empty() && end != nullptr && *end == '\0' ? static_cast<int32_t>(n) : 0);
        request.setRouteFlag(vendorData(*w.m_element, "routeFlag", flag) && flag == "true");
    }
    else if (kind == cstatag::RouteReject)
        request.setRequest(CRS_REQUEST_ROUTE_REJECT);
    else
    {
        request.setRequest(CRS_REQUEST_ROUTE_END);
        cSystemManagerT::cleanupCallRouteContext(xrefText.c_str(), false);
    }
    sCommonContextId crossRef{};
    cCstaCallContext::reportedCallIdStringToBin(ctx.m_routeXrefId, crossRef.contextName);
    request.setCRSCrossRefId(crossRef);
    if (CstaVytMessage::CstaSendRequestToUce(ctx.m_uceAlias, ctx.m_routeXrefId, ctx.m_uceCtxStr, 6, request) != 0)
        CSTA_INF("Could not send Routing request to CSTA-SVC in uceAlias %s", ctx.m_uceAlias);
    answerSoapWithBlank(w);
}

namespace
{
// CSTA defines no answer to an application's routeing request; a SOAP
// client still waits on its HTTP request, which gets an empty reply. Other
// applications get nothing.
void answerSoapWithBlank(const tsMessageWrapper& w)
{
    eCstaConnectionType type;
    if (CstaConnectionRecord::getConnectionType(w.m_connHandle, type) != 0 || type != CONN_TYPE_SOAP)
        return;
    std::string wrapper;
    if (!CstaVytMessage::buildVytMessageToSOAP(w.m_connHandle, wrapper, std::string(), -1))
        return;
    CSTA_INF("Sending blank response to SOAP");
    char id[5];
    CstaFormatInvokeId(w.m_invokeId, id);
    VytComMsgInfo_t info{};
    if (!CstaVytMessage::RemoveSoapClientRequest(id, w.m_connHandle, info))
    {
        CSTA_ERR("Could not find pending SOAP request for connHdl=%d and invokeId=%s", w.m_connHandle, id);
        return;
    }
    VytComMsg_t m{SRS_CTIGATE_SOAPCLIENT_REQ_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(wrapper.size()),
                  wrapper.data()};
    if (QuvVytComReply(&info, &m, OpRttCstaCallTrid) != 0)
        CSTA_ERR("Could not send blank response to SOAP for connHdl=%d and invokeId=%s", w.m_connHandle, id);
}
} // namespace
