// The secure path exchange of a FACILITY.
#include "LnqtmSecurePath.h"

#include "Lnqtm.h"
#include "LnqtmFacilityContext.h"
#include "LnqtmMapping.h"
#include "RoseDispatch.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Reads and answers the secure path operation of a call, carried in Facility elements. A received
// invoke goes through handle_spe and takeSpeInvoke to DecodeSPE, and leaves its call type and
// invoke id in the facade, from which add_spe_rr later builds the answer. For an invoke this node
// sent, handle_spe_rr, handle_spe_re and handle_spe_rej take the result, error or reject. Both
// directions use the same invoke id slot of the facade, so the order of setting, comparing and
// clearing it matters. Without a facade the handlers return and change nothing.
SMFacade* speFacadeOf(void* context)
{
    // The cast is unchecked: whoever registers these handlers must pass an sFacilityHandlerContext
    // as their context.
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    return c != nullptr ? c->m_facade : nullptr;
}

ASN1::BEREncoded keyManagementBits(bool secure)
{
    // Six bits, the first two following the flag: true gives 110000, which fills one octet as
    // 0xC0, the value DecodeSPE compares with; false gives 0x00.
    return ASN1::BitString({secure, secure, false, false, false, false});
}
}  // namespace

// keyManagement is written only when a second field exists, so the caller must preset it, as
// takeSpeInvoke does. On false neither output has been written.
bool DecodeSPE(const ASN1::BEREncoded& argument, bool& tLSh2h, bool& keyManagement, SMFacade* facade)
{
    if (argument.empty() || !argument.isConstructed() || !argument.hasSubfield(0))
    {
        traceText(facade, SMFacade::TraceInfo, "FRN2149 DecodeSPE: Invalid spe.inv, tLSh2h lost!");
        return false;
    }
    const ASN1::BEREncoded flag = argument.Subfield(0);
    // The length test must precede the read of contents()[0] below, since a BOOLEAN without
    // contents has no octet to read.
    if (flag.isConstructed() || flag.tagNumber() != ASN1::TAG_BOOLEAN || flag.Length() < 1)
    {
        traceText(facade, SMFacade::TraceInfo, "FRN2149(SPE) DecodeSPE: Invalid tLSh2h");
        return false;
    }
    // BER takes any non-zero octet as true, so 0x01 and 0xFF both mean secure.
    tLSh2h = flag.contents()[0] != 0;
    traceText(facade, SMFacade::TraceInfo,
              std::string("FRN2149(SPE) DecodeSPE: tLSh2h = ") + (tLSh2h ? "true" : "false"));
    if (argument.hasSubfield(1))
    {
        const ASN1::BEREncoded bits = argument.Subfield(1);
        // The first content octet of a BIT STRING counts its unused bits. The bits themselves
        // start at contents()[1], hence the minimum of two octets.
        if (!bits.isConstructed() && bits.tagNumber() == ASN1::TAG_BIT_STRING && bits.Length() >= 2)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%X", bits.contents()[1]);
            traceText(facade, SMFacade::TraceInfo, std::string("FRN2149(SPE) DecodeSPE: offeredKeyMgmtOption = ") + hex);
            // The whole octet is compared, not single bits: 0xC0 is accepted, while 0x80 or 0xE0
            // is not.
            keyManagement = bits.contents()[1] == 0xC0;
        }
        else
        {
            traceText(facade, SMFacade::TraceInfo, "FRN2149(SPE) DecodeSPE: offeredKeyMgmtOption not found!");
            keyManagement = false;
        }
    }
    return true;
}

bool takeSpeInvoke(const ASN1::BEREncoded& argument, uint16_t invokeId, SMFacade* facade, bool& secure)
{
    bool keyManagement = false;
    // Decoding comes before the setters, so an unreadable argument leaves the call type and the
    // stored invoke id as they were.
    if (!DecodeSPE(argument, secure, keyManagement, facade))
        return false;
    facade->setXBrandelCallType(secure ? SECURITY_SECURE : SECURITY_INSECURE);
    facade->setReceived_SpeInv();
    // add_spe_rr needs this id to address its result to the right invoke.
    facade->setSpeInvoke(invokeId);
    return true;
}

void add_spe_rr(bool tLSe2e, Q931::ITU_Message& message, SMFacade* facade)
{
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-TX FACILITY:FRN2149(SPE) - Try to add spe.rr to outgoing Q931::FACILITY");
    // A result must repeat the id of the invoke it answers, so without a stored id there is
    // nothing to send.
    if (!facade->hasSpeInvoke())
    {
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX FACILITY:FRN2149(SPE) - NO SpeInvoke Found! Failied to add spe.rr to outgoing "
                  "Q931::FACILITY");
        return;
    }
    try
    {
        // The value is {flag, {flag, bits}}. The outer flag is the field that handle_spe_rr reads
        // on the receiving side.
        const ASN1::BEREncoded value = ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE,
            std::vector<ASN1::BEREncoded>{
                ASN1::Boolean(tLSe2e),
                ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{
                                                               ASN1::Boolean(tLSe2e), keyManagementBits(tLSe2e)})});
        const ASN1::BEREncoded nfe = endPinxExtension();
        addFacilityIE(message,
                      Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                       Q932::RoseRetResult(facade->getSpeInvoke(), NQ_Operation(LNQ_OP_SPE), value)),
                      facade);
        // Cleared only once the element is in the message: an encoding error jumps to the catch
        // below and the invoke stays open.
        facade->clearSpeInvoke();
        traceText(facade, SMFacade::TraceInfo,
                  std::string("LNQTM-TX FACILITY:FRN2149(SPE) - Successfully added spe.rr to outgoing Q931::FACILITY "
                              "with tLSe2e = ") +
                      (tLSe2e ? "1" : "0"));
    }
    catch (const std::logic_error&)
    {
        traceText(facade, SMFacade::TraceInfo,
                  "LNQTM-TX FACILITY:FRN2149(SPE) - Failed to add spe.rr to outgoing Q931::FACILITY");
    }
}

void handle_spe(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                void* context)
{
    SMFacade* facade = speFacadeOf(context);
    if (facade == nullptr || !facade->isInterworking())
        return;
    // The block is lifted before the argument is read, so even an invoke that cannot be decoded
    // ends it.
    if (facade->isSpeBlocked())
    {
        facade->clearSpeBlocked();
        traceText(facade, SMFacade::TraceInfo, "LNQTM-RX FACILITY:FRN2149(SPE): Blocked SPE is cleared");
    }
    bool secure = false;
    if (!takeSpeInvoke(argument, invokeId, facade, secure))
        return;
    traceText(facade, SMFacade::TraceInfo,
              "LNQTM-RX FACILITY:FRN2149(SPE) - handle_spe, identifier = " + std::to_string(invokeId));
}

void handle_spe_rr(const Q932::RoseRetResult& result, void* context)
{
    SMFacade* facade = speFacadeOf(context);
    if (facade == nullptr)
        return;
    // Relies on the call states being ordered, with those before the connect numbered below
    // Active. An early or incomplete result returns before any setter, so the stored invoke id
    // stays open.
    const bool early = facade->getCallState() < SMFacade::Active;
    if (early || !result.hasSubfield(1))
    {
        traceText(facade, SMFacade::TraceInfo, early ? "LNQTM-RX FACILITY:FRN2149(SPE): NO SPE.rr handling before CONNECT"
                                                     : "LNQTM-RX FACILITY:FRN2149(SPE) - Invalid spe.rr");
        return;
    }
    // Insecure is the starting value and only a readable, non-zero flag replaces it. A wrong id, a
    // malformed value or a decoding exception therefore all end as insecure.
    uint16_t type = SECURITY_INSECURE;
    bool read = false;
    if (!facade->hasSpeInvoke() || result.id() != facade->getSpeInvoke())
    {
        // A result that answers no invoke of this call cannot vouch for the
        // path: the call is shown insecure and the exchange ends.
        traceText(facade, SMFacade::TraceInfo, "LNQTM-RX FACILITY:FRN2149(SPE): Incorrect InvokeId in SPE.rr");
    }
    else
    {
        try
        {
            const ASN1::BEREncoded value = result.operationResult();
            if (value.isConstructed() && value.hasSubfield(0) && value.Subfield(0).tagNumber() == ASN1::TAG_BOOLEAN &&
                value.Subfield(0).Length() >= 1)
            {
                type = value.Subfield(0).contents()[0] != 0 ? SECURITY_SECURE : SECURITY_INSECURE;
                read = true;
            }
            else
                traceText(facade, SMFacade::TraceInfo,
                          "LNQTM-RX FACILITY:FRN2149(SPE) - handle_spe_rr: invalid SPE.tLSe2e");
        }
        catch (const std::logic_error&)
        {
            traceText(facade, SMFacade::TraceInfo, "LNQTM-RX FACILITY:FRN2149(SPE) - handle_spe_rr failed");
        }
    }
    // Runs for matching and non-matching ids alike. The stored id may be cleared only here, after
    // the comparison above has used it.
    facade->setXBrandelCallType(type);
    facade->clearSpeInvoke();
    facade->setReceived_SpeRr();
    if (read)
        traceText(facade, SMFacade::TraceInfo, "RX-FACILITY FRN2149(SPE) - handle_spe_rr:Secure");
}

void handle_spe_re(const Q932::RoseRetError& error, void* context)
{
    if (SMFacade* facade = speFacadeOf(context))
        speAnswerInsecure(facade, error.id(), "LNQTM-RX FACILITY: FRN2149(SPE) - handle_spe_re(INSECURE).", false);
}

void handle_spe_rej(const Q932::RoseReject& reject, void* context)
{
    if (SMFacade* facade = speFacadeOf(context))
        speAnswerInsecure(facade, reject.id(), "RX-FACILITY FRN3328 - handle_spe_rej:(Insecure)", true);
}
}  // namespace LNQTM
