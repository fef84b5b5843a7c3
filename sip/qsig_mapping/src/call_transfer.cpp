// Call transfer by join: ctComplete and ctActive.
#include "LnqtmCallTransfer.h"

#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
constexpr const char* kSource = "facility";
// Word 1 bit the multi-way reception clears before decoding.
constexpr uint64_t kMwciExtClearedBit = 0x10000000ull;

void info(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }
void error(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceError, text.c_str()); }

// The optional elements of a transfer argument, by the kind their first
// octet names (-1: absent); a later element of a kind replaces an earlier.
struct sCtElements
{
    // Each field holds an index into the argument's subfields, so it is usable only with the
    // argument that was classified, and it must be tested for -1 before it is cast to std::size_t.
    int m_basic = -1;
    int m_name = -1;
    int m_extension = -1;
    int m_callStatus = -1;
};

// label: "Facility ctComplete" and the like; callStatus only for ctComplete.
sCtElements classify(const ASN1::BEREncoded& argument, std::size_t from, bool withCallStatus, const std::string& prefix,
                     SMFacade* facade)
{
    sCtElements e;
    const std::size_t count = argument.numSubfields();
    // The caller passes the number of positional elements as the start. For ctComplete that is 2,
    // which also keeps the leading ENUMERATED endDesignation from being taken for the callStatus,
    // since both have the same tag.
    for (std::size_t i = from; i < count; ++i)
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        const uint8_t id = c.identifier();
        if (id == 0x40)
        {
            e.m_basic = static_cast<int>(i);
            if (withCallStatus)
                info(facade, prefix + " - found basicCallInfoElements");
        }
        else if (c.tagClass() == ASN1::CLASS_CONTEXT)
        {
            // Context tags 0 to 7 are the alternatives of a name, higher ones an extension. Tag 8
            // is therefore recorded as an extension too, and mwcClassmarks, which knows 9 and 10,
            // then reports it as unexpected.
            if (c.tagNumber() > 7)
            {
                e.m_extension = static_cast<int>(i);
                info(facade, prefix + " - found argumentExtension");
            }
            else
            {
                e.m_name = static_cast<int>(i);
                info(facade, prefix + (withCallStatus ? " - found redirectionName" : " - found connectedName"));
            }
        }
        else if (withCallStatus && c.tagClass() == ASN1::CLASS_UNIVERSAL && c.tagNumber() == ASN1::TAG_ENUMERATED)
        {
            e.m_callStatus = static_cast<int>(i);
            info(facade, prefix + " - found callStatus");
        }
    }
    info(facade, prefix + " - begin decoding parameters...");
    return e;
}

// endDesignation: 0 or 1, -1 after its error trace.
int endDesignation(const ASN1::BEREncoded& e, const std::string& prefix, SMFacade* facade)
{
    // A constructed element holds nested elements rather than a number, so it is refused before
    // its contents are read as an integer.
    if (e.isConstructed())
    {
        error(facade, prefix + " - failed to decode endDesignation");
        return -1;
    }
    const int64_t v = ASN1::DecodeNumber(e.contents(), e.Length());
    if (v != 0 && v != 1)
    {
        error(facade, prefix + " - unexpected endDesignation type");
        return -1;
    }
    // The cast loses nothing, because the range check above has left only 0 and 1.
    return static_cast<int>(v);
}

// The end this side is, as read: after the Facility variant has set the
// call-info type, at once in the multi-way variant.
void traceEnd(int end, const std::string& prefix, SMFacade* facade)
{
    info(facade, prefix + " - endDesignationVal: " + (end == 0 ? "Primary" : "Secondary") + " (" +
                     std::to_string(end) + ")");
}

// The positional part of a received ctComplete: false (traced) when the
// argument lacks it or its endDesignation is unusable.
bool ctCompleteHead(const ASN1::BEREncoded& argument, const std::string& prefix, sCtElements& e, int& end,
                    SMFacade* facade)
{
    info(facade, prefix + " - looking for ctComplete.INV parameters...");
    // Subfields are counted from 0, so having subfield 1 means that both mandatory elements are
    // there. The calls to Subfield(0) and Subfield(1), here and in the callers, rely on this test.
    if (argument.empty() || !argument.hasSubfield(1))
    {
        error(facade, prefix + " - missing required 'endDesignation' and/or 'redirectionNumber'");
        return false;
    }
    info(facade, prefix + " - required endDesignation & redirectionNumber found");
    e = classify(argument, 2, true, prefix, facade);
    end = endDesignation(argument.Subfield(0), prefix, facade);
    // Only -1 is negative, so this turns the error value into false. On true, end is 0 for primary
    // or 1 for secondary and the indexes in e are filled in.
    return end >= 0;
}

// Does not fail on an unexpected value: an absent element and any number other than 1 both end as
// 0, answered. A received 5, for example, gives an error trace and status 0, while 1 gives
// alerting.
int32_t callStatus(const ASN1::BEREncoded& argument, int at, const std::string& prefix, SMFacade* facade)
{
    int32_t status = 0;
    if (at < 0)
        info(facade, prefix + " - callStatus not found, using default (answered)");
    else
    {
        const ASN1::BEREncoded e = argument.Subfield(static_cast<std::size_t>(at));
        const int64_t v = ASN1::DecodeNumber(e.contents(), e.Length());
        if (v == 1)
            status = 1;
        else if (v != 0)
            error(facade, prefix + " - unexpected callStatus type, using default (answered)");
    }
    info(facade, prefix + " - callStatus: " + (status == 0 ? "answered" : "alerting"));
    return status;
}

std::string numberText(const sUceOrigAddressElement& a) { return recordText(a); }
std::string numberText(const sCisNumInfo& n) { return recordText(n); }
std::string nameText(const sCisNameInfo& n) { return recordText(n); }

bool directFacade(SMFacade* facade, SIPQ_Facade*& sipq)
{
    // The pointer is set even when the result is false, and is null if the facade is of another
    // type. The null test comes first so that isInterworking() is called only on a real object.
    sipq = dynamic_cast<SIPQ_Facade*>(facade);
    return sipq != nullptr && !sipq->isInterworking();
}

// The display part and the classmarks of a received transfer invoke into
// the multi-way body; false when the invoke is to be ignored.
bool mwcDisplay(const ASN1::BEREncoded& argument, std::size_t numberAt, const sCtElements& e, const std::string& prefix,
                const char* numberLabel, const char* nameLabel, sUceMWCInfo& body, SMFacade* facade)
{
    sCisDisplayInfo& d = body.m_displayInfo;
    // The number is mandatory. If it cannot be decoded, the function returns before the display
    // parameter is marked present, and the callers then leave the call-info type and the
    // primary-leg flag as they were.
    if (!DecodePresentedNumber(argument.Subfield(numberAt), d.m_numInfo, facade))
    {
        error(facade, prefix + " - failed to decode " + numberLabel);
        return false;
    }
    setParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    d.m_numberPresent = 1;
    info(facade, prefix + " - " + numberLabel + " " + numberText(d.m_numInfo));
    // The name is optional, and a name that fails to decode is only traced: the number already
    // stored stays valid and the invoke is still processed.
    if (e.m_name >= 0)
    {
        if (parse_NameIdentification(argument.Subfield(static_cast<std::size_t>(e.m_name)), d, facade))
        {
            setParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            info(facade, prefix + " - " + nameLabel + ": " + nameText(d.m_nameInfo));
        }
        else
            error(facade, prefix + " - Failed to decode " + nameLabel);
    }
    if (hasParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && d.m_numberPresent != 0)
        makeNameUnavailable(&d);
    return true;
}

void mwcClassmarks(const ASN1::BEREncoded& argument, const sCtElements& e, unsigned identifier, const char* op,
                   bool* marker, sUceMWCInfo& body, SMFacade* facade)
{
    // Zero is the default that remains when there is no extension or none is recognised, because
    // handle_ct_ext_classmarks writes the body only after its own checks have passed.
    body.m_classMarks.classmarks = 0;
    if (e.m_extension < 0)
    {
        info(facade, std::string("RX FACILTY: MWC ") + op + " - 'argumentExtension' missing, using default classmarks");
        return;
    }
    const ASN1::BEREncoded id = NQ_Operation(identifier);
    const ASN1::BEREncoded ext = argument.Subfield(static_cast<std::size_t>(e.m_extension));
    // Tag 9 is one extension, tag 10 a list of them. Both go through the same decoder, which
    // compares the extension's identifier with the one expected for this operation.
    if (ext.tagNumber() == 9)
        handle_ct_ext_classmarks(ext, id, &body, marker, facade);
    else if (ext.tagNumber() == 10)
    {
        const std::size_t count = ext.numSubfields();
        // Stops at the first extension that yields classmarks. Those that do not match return
        // false and are passed over, so extensions of other kinds may stand before the wanted one.
        for (std::size_t i = 0; i < count; ++i)
            if (handle_ct_ext_classmarks(ext.Subfield(i), id, &body, marker, facade))
                break;
    }
    else
        error(facade, std::string("RX FACILTY: MWC ") + op + " - Unexpected Extension choice");
    if (hasParam(body, UCE_MSGPARAM_EXT2_CLASS_MARK))
    {
        std::ostringstream os;
        os << "RX FACILITY: MWC " << op << " - classmarks '0x" << std::hex << body.m_classMarks.classmarks << "'";
        info(facade, os.str());
    }
}

// Undoes what was decoded before the exception, so that a half-filled display or classmark is not
// marked as present. The call-info type needs no undoing, since the handlers assign it only after
// decoding has succeeded.
void mwcDecodingError(sUceMWCInfo& body, const char* op, const std::logic_error& x, SMFacade* facade)
{
    info(facade, std::string("RX FACILITY: MWC ") + op + " - decoding error: " + x.what());
    // The cast comes before the complement so that the mask is 64 bits wide. Complementing a
    // 32-bit unsigned constant instead would give zeros in the upper half and clear unrelated
    // parameter bits there.
    body.m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    body.m_existingMsgParametersExt2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_CLASS_MARK);
    body.m_displayInfo.m_numberPresent = 0;
    body.m_displayInfo.m_namePresent = 0;
}

// Run before any decoding, since the handlers can return early and would otherwise leave values
// from earlier use of the body. The call-info type is not touched here.
void resetMwcBody(sUceMWCInfo& body)
{
    initCisDisplayInfo(body.m_displayInfo);
    body.m_existingMsgParametersExt &= ~kMwciExtClearedBit;
    body.m_ctTandemPossible = 0;
    body.m_mwciSpeData.m_ctComplete.isLocalTransfer = 0;
    body.m_ctPartnerType = 0;
}

void addCtInvoke(SMFacade* facade, int operation, const ASN1::BEREncoded& argument, Q931::ITU_Message& message)
{
    // Kept in a named local because the facility element is given its address; it has to live
    // until that element has been built.
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseInvoke(facade->allocOperation(), QsigOperation(operation), argument)),
                  facade);
}

// The trace is written for any facade, but the flag is cleared only when the facade really is a
// SIPQ_Facade.
void clearInterworking(SMFacade* facade, const char* text)
{
    info(facade, text);
    if (auto* sipq = dynamic_cast<SIPQ_Facade*>(facade))
        sipq->clearInterworking();
}

template <class tHandler>
void dispatch(void* context, tHandler facilityHandler, void (*mwcHandler)(const ASN1::BEREncoded&, SMFacade*,
                                                                          cUceMultiWayCallInfo*),
              const ASN1::BEREncoded& argument)
{
    // The context comes through an untyped pointer, so whoever starts the dispatch must pass an
    // sFacilityHandlerContext. A null context or a null message makes the invoke a no-op.
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    if (c == nullptr || c->m_msg == nullptr)
        return;
    // The message id alone decides which type the message is cast to, and the cast itself checks
    // nothing, so the id must match the real object. Messages with any other id are ignored. The
    // number fields go only to the Facility variant.
    if (c->m_msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
        mwcHandler(argument, c->m_facade, reinterpret_cast<cUceMultiWayCallInfo*>(c->m_msg));
    else if (c->m_msg->m_messageId == UCE_MSGTYPE_FACILITY)
        facilityHandler(argument, c->m_facade, reinterpret_cast<cUceFacility*>(c->m_msg), c->m_fields);
}
}  // namespace

// ---- reception --------------------------------------------------------------

void handle_ctComplete(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument,
                       void* context)
{
    // Both entry points have the signature of an operation handler and use just the argument and
    // the context; the other parameters are left unnamed.
    dispatch(context, handle_ctComplete_facility, handle_ctComplete_mwc, argument);
}

void handle_ctActive(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& argument, void* context)
{
    dispatch(context, handle_ctActive_facility, handle_ctActive_mwc, argument);
}

// Decodes in the order head, call-info type, number, call status. Each failure is traced and ends
// the work there, without an error for the caller, so fields set by earlier steps keep their new
// values.
void handle_ctComplete_facility(const ASN1::BEREncoded& argument, SMFacade* facade, cUceFacility* msg,
                                cSIPQ_NumberFields* fields)
{
    const std::string prefix = "RX FACILITY: Facility ctComplete";
    try
    {
        sCtElements e;
        int end = -1;
        if (!ctCompleteHead(argument, prefix, e, end, facade))
            return;
        SIPQ_Facade* sipq = nullptr;
        // The type is set only on a SIPQ_Facade that is not interworking; otherwise the message
        // keeps the type it came with, while the number and status are still decoded.
        if (directFacade(facade, sipq))
        {
            msg->m_facilityCallInfoType = end == 0 ? UCE_FACILITY_CT_COMPLETE_PRIMARY : UCE_FACILITY_CT_COMPLETE_SECONDARY;
            sourceTrace(facade, SMFacade::TraceInfo, kSource, __LINE__,
                        std::string("m_facilityCallInfoType set to ") +
                            (end == 0 ? "UCE_FACILITY_CT_COMPLETE_PRIMARY" : "UCE_FACILITY_CT_COMPLETE_SECONDARY") +
                            " (" + std::to_string(msg->m_facilityCallInfoType) + ")");
        }
        traceEnd(end, prefix, facade);
        if (!DecodePresentedNumber(argument.Subfield(1), msg->m_partyAddress, true, facade))
        {
            error(facade, prefix + " - failed to decode redirectionNumber");
            return;
        }
        info(facade, prefix + " - redirectionNumber: " + numberText(msg->m_partyAddress));
        // The fields object is optional. The third argument agrees with the position the number
        // was read from: 1 here, where endDesignation comes first, and 0 in ctActive, where the
        // address leads.
        if (fields != nullptr)
            fields->addField(3, QSIG_OP_CT_COMPLETE, 1, "ctComplete.redirectionNumber", msg->m_partyAddress, facade);
        msg->m_callStatus = callStatus(argument, e.m_callStatus, prefix, facade);
    }
    catch (const std::logic_error& x)
    {
        info(facade, prefix + " - decoding error: " + x.what());
    }
}

void handle_ctActive_facility(const ASN1::BEREncoded& argument, SMFacade* facade, cUceFacility* msg,
                              cSIPQ_NumberFields* fields)
{
    const std::string prefix = "RX FACILITY: Facility ctActive";
    // ctActive carries no callStatus element, so the status is set to 0, answered, before anything
    // can fail.
    msg->m_callStatus = 0;
    SIPQ_Facade* sipq = nullptr;
    if (directFacade(facade, sipq))
    {
        msg->m_facilityCallInfoType = UCE_FACILITY_CT_ACTIVE_PRIMARY;
        sourceTrace(facade, SMFacade::TraceInfo, kSource, __LINE__,
                    "m_facilityCallInfoType set to UCE_FACILITY_CT_ACTIVE_PRIMARY (" +
                        std::to_string(UCE_FACILITY_CT_ACTIVE_PRIMARY) + ")");
    }
    try
    {
        info(facade, prefix + " - looking for ctComplete.INV parameters...");
        if (argument.empty() || !argument.hasSubfield(0))
        {
            error(facade, prefix + " - missing required 'connectedAddress'");
            return;
        }
        info(facade, prefix + " - required connectedAddress found");
        // Called for its traces only, as the result is dropped: this variant takes the address
        // from the message and not the name. The multi-way variant keeps the result for the name
        // and the classmarks.
        classify(argument, 1, false, prefix, facade);
        if (!DecodePresentedNumber(argument.Subfield(0), msg->m_partyAddress, true, facade))
        {
            error(facade, prefix + " - failed to decode connectedAddress");
            return;
        }
        info(facade, prefix + " - connectedAddress: " + numberText(msg->m_partyAddress));
        if (fields != nullptr)
            fields->addField(3, QSIG_OP_CT_ACTIVE, 0, "ctActive.redirectionNumber", msg->m_partyAddress, facade);
    }
    catch (const std::logic_error& x)
    {
        info(facade, prefix + " - decoding error: " + x.what());
    }
}

// Fills the body step by step but holds the type in a local until the end. An unusable head or
// number therefore leaves m_multiWayCallInfoType and the facade's primary-leg flag unchanged.
void handle_ctComplete_mwc(const ASN1::BEREncoded& argument, SMFacade* facade, cUceMultiWayCallInfo* msg)
{
    sUceMWCInfo& body = msg->m_info;
    const std::string prefix = "RX FACILITY: MWC ctComplete";
    resetMwcBody(body);
    info(facade, "RX FACILITY: set m_isLocalTransfer to false");
    try
    {
        sCtElements e;
        int end = -1;
        if (!ctCompleteHead(argument, prefix, e, end, facade))
            return;
        traceEnd(end, prefix, facade);
        int32_t type = end == 0 ? UCE_MWCI_CT_COMPLETE_PRIMARY : UCE_MWCI_CT_COMPLETE_SECONDARY;
        if (!mwcDisplay(argument, 1, e, prefix, "redirectionNumber", "redirectionName", body, facade))
            return;
        body.m_mwciSpeData.m_ctComplete.callStatus = callStatus(argument, e.m_callStatus, prefix, facade);
        // Stays false when the extension is missing or not recognised, so the display-update case
        // below needs classmarks that were really decoded.
        bool marker = false;
        mwcClassmarks(argument, e, NQ_EXT_CT_COMPLETE_CLASSMARKS, "ctComplete", &marker, body, facade);
        const sCisDisplayInfo& d = body.m_displayInfo;
        // All conditions must hold together: secondary end, answered, display present, a name that
        // is neither private nor out of area, and the marker bit. With end 1, status 0, a plain
        // name and the marker set, the invoke becomes a display update; with status 1 it stays a
        // secondary ctComplete.
        if (end == 1 && body.m_mwciSpeData.m_ctComplete.callStatus == 0 && hasParam(body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) &&
            d.m_namePresent != 0 && d.m_nameInfo.m_priv == 0 && d.m_nameInfo.m_outOfArea == 0 && marker)
        {
            sourceTrace(facade, SMFacade::TraceInfo, kSource, __LINE__,
                        "This is a fake CtComplete sent by MUREL. Changing MWCINFO type to DISPLAY_UPDATE");
            // A display update is no transfer, so the transfer fields are put back to zero while
            // the number and name decoded above are kept.
            body.m_mwciSpeData.m_ctComplete.callStatus = 0;
            body.m_classMarks.classmarks = 0;
            body.m_ctPartnerType = 0;
            body.m_ctTandemPossible = 0;
            body.m_mwciSpeData.m_ctComplete.isLocalTransfer = 0;
            body.m_ctTandemForced = 0;
            type = UCE_MWCI_DISPLAY_UPDATE;
        }
        body.m_multiWayCallInfoType = type;
        // Must follow the possible change of type: a secondary transfer and a display update both
        // give false here.
        facade->setPrPrimaryLeg(type == UCE_MWCI_CT_COMPLETE_PRIMARY);
    }
    catch (const std::logic_error& x)
    {
        mwcDecodingError(body, "ctComplete", x, facade);
    }
}

// Follows the same pattern as the multi-way ctComplete, but the address is subfield 0, there is no
// end designation, and the result is the primary type whenever decoding succeeds.
void handle_ctActive_mwc(const ASN1::BEREncoded& argument, SMFacade* facade, cUceMultiWayCallInfo* msg)
{
    sUceMWCInfo& body = msg->m_info;
    const std::string prefix = "RX FACILITY: MWC ctActive";
    resetMwcBody(body);
    body.m_mwciSpeData.m_ctComplete.callStatus = 0;
    try
    {
        info(facade, "RX FACILITY: ctActive - looking for ctComplete.INV parameters...");
        if (argument.empty() || !argument.hasSubfield(0))
        {
            error(facade, prefix + " - missing required 'connectedAddress'");
            return;
        }
        info(facade, prefix + " - required connectedAddress found");
        const sCtElements e = classify(argument, 1, false, prefix, facade);
        if (!mwcDisplay(argument, 0, e, prefix, "connectedAddress", "connectedName", body, facade))
            return;
        // A null marker is allowed and means that the bit is not wanted; ctActive has no
        // display-update case to decide.
        mwcClassmarks(argument, e, NQ_EXT_CT_ACTIVE_CLASSMARKS, "ctActive", nullptr, body, facade);
        body.m_multiWayCallInfoType = UCE_MWCI_CT_ACTIVE_PRIMARY;
        facade->setPrPrimaryLeg(true);
    }
    catch (const std::logic_error& x)
    {
        mwcDecodingError(body, "ctActive", x, facade);
    }
}

// Has three outcomes. True means classmarks were decoded; false means the extension is incomplete,
// of another kind or unusable, and the caller may try the next one. A wrong primitive or
// constructed form throws std::logic_error, which the multi-way handlers catch and answer by
// discarding the display as well.
bool handle_ct_ext_classmarks(const ASN1::BEREncoded& extension, const ASN1::BEREncoded& identifier,
                              sUceMWCInfo* body, bool* marker, SMFacade* facade)
{
    if (extension.empty() || !extension.hasSubfield(1))
    {
        error(facade, "RX FACILITY: handle_ext_classmarks - Extension subfields missing");
        return false;
    }
    const ASN1::BEREncoded id = extension.Subfield(0);
    if (id.isConstructed())
        throw std::logic_error("ASN1-Invalid primitive field");
    // Tag number and content octets must both agree. The class bits of the identifier are not
    // compared.
    if (id.tagNumber() != identifier.tagNumber() || id.contentOctets() != identifier.contentOctets())
    {
        error(facade, "RX FACILITY: handle_ext_classmarks - Extension not recognized");
        return false;
    }
    const ASN1::BEREncoded arg = extension.Subfield(1);
    if (!arg.isConstructed())
        throw std::logic_error("ASN1-Invalid constructed field");
    // The order of the tests matters: the subfield must exist and have at least one octet before
    // its first octet is read. That octet has to be the classmark element's identifier.
    if (!arg.hasSubfield(0) || arg.Subfield(0).Length() == 0 || arg.Subfield(0).contents()[0] != IE_CLASSMARKS)
    {
        error(facade, "RX FACILITY: handle_ext_classmarks - Extension missing classmarks");
        return false;
    }
    const ASN1::BEREncoded element = arg.Subfield(0);
    // MakeIE refuses an element whose length octet is missing or whose
    // contents are shorter than it says (InvalidContent).
    const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(element.contents(), element.Length());
    ClassmarkData data(0x18, 0x03, 0x00);
    if (!data.decode_classmarks(ie, facade))
    {
        error(facade, "RX FACILITY: handle_ext_classmarks - decode_classmarks failed");
        return false;
    }
    // Both outputs are optional and are written only now, after every check, so a false result
    // leaves the caller's values alone.
    if (body != nullptr)
    {
        data.toUceClassmarks(body->m_classMarks);
        setParam(*body, UCE_MSGPARAM_EXT2_CLASS_MARK);
        trace_uce_classmarks("UceMWCInfo(CtOperation) classmarks", body->m_classMarks.classmarks);
    }
    // Tests a single bit of the octet: 0x06 gives true, because 0x06 & 0x04 is 4, and 0x03 gives
    // false.
    if (marker != nullptr)
        *marker = (data.m_b & 0x04) != 0;
    return true;
}

// ---- sending ------------------------------------------------------------------

void add_ct_ext_classmarks(ASN1::Constructed& argument, const ASN1::BEREncoded& identifier, SMFacade* facade,
                           const sUceMWCInfo* body)
{
    std::vector<uint8_t> element;
    // A null body is accepted and passed on as null classmarks; the multi-way senders here hand
    // over their own body.
    add_classmarks(facade, body != nullptr ? &body->m_classMarks : nullptr, element);
    const ASN1::BEREncoded marks = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x41, element)});
    // 0xA9 is context class, constructed, tag 9, the single-extension form that mwcClassmarks
    // accepts. Inside, the identifier comes first and the sequence with the classmarks second, the
    // order in which handle_ct_ext_classmarks reads them.
    argument.Append(ASN1::BEREncoded::make(0xA9, std::vector<ASN1::BEREncoded>{identifier, marks}));
}

void add_ctComplete(SMFacade* facade, const sUceMWCInfo* body, Q931::ITU_Message& message)
{
    try
    {
        const sCisDisplayInfo& d = body->m_displayInfo;
        // Only the secondary type is sent as end 1; any other type is encoded as 0, primary.
        const bool primary = body->m_multiWayCallInfoType != UCE_MWCI_CT_COMPLETE_SECONDARY;
        ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
        // The first two elements are positional, as the receiving side reads subfield 0 as the end
        // and subfield 1 as the number. The elements after them are recognised by their tags.
        argument.Append(ASN1::Integer(primary ? 0 : 1, ASN1::TAG_ENUMERATED));
        argument.Append(make_PresentedNumberScreened(d.m_numInfo));
        ASN1::BEREncoded name;
        // The name is left out if the display is not marked present or no name can be generated;
        // the argument is valid without it.
        if (hasParam(*body, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) && generate_NameIdentification(d, name, facade))
            argument.Append(name);
        // Sent even when it is 0, although a receiver would assume answered if it were absent. Any
        // nonzero status is reduced to 1, alerting.
        argument.Append(ASN1::Integer(body->m_mwciSpeData.m_ctComplete.callStatus != 0 ? 1 : 0, ASN1::TAG_ENUMERATED));
        add_ct_ext_classmarks(argument, NQ_Operation(NQ_EXT_CT_COMPLETE_CLASSMARKS), facade, body);
        // Everything that builds the argument comes before this call, so an encoding error up to
        // there leaves the message without the invoke and the display cache and transfer state
        // below unchanged.
        addCtInvoke(facade, QSIG_OP_CT_COMPLETE, argument, message);
        facade->updateCachedDisplay(&d);
        facade->setPrState(SMFacade::PrProposeSent);
        facade->setPrPrimaryLeg(body->m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_PRIMARY);
        // A forced tandem clears the flag at once. Otherwise the tandem must be possible, the call
        // answered and the partner type 1: possible 1, status 0, partner 1 clears it, while the
        // same with status 1, alerting, does not.
        if (body->m_ctTandemForced != 0 ||
            (body->m_ctTandemPossible != 0 && body->m_mwciSpeData.m_ctComplete.callStatus == 0 && body->m_ctPartnerType == 1))
            clearInterworking(facade, "TX FACILITY: ctComplete - clearing interworking flag");
        std::ostringstream os;
        os << "TX FACILITY: ctComplete-primary=" << (primary ? "true" : "false")
           << ", answered=" << (body->m_mwciSpeData.m_ctComplete.callStatus == 0 ? "true" : "false") << ", classmarks=0x" << std::hex
           << body->m_classMarks.classmarks << std::dec << "\n";
        if (d.m_namePresent != 0)
            os << "TX FACILITY: ctComplete-redirectionName: " << nameText(d.m_nameInfo) << "\n";
        os << "TX FACILITY: ctComplete-redirectionNumber: " << numberText(d.m_numInfo);
        info(facade, os.str());
    }
    catch (const std::logic_error& x)
    {
        info(facade, std::string("TX FACILITY: ctComplete-encoding error: ") + x.what());
    }
}

// Works like add_ctComplete without the end and status elements. Encoding errors are caught here
// and traced as severe, and as nothing is returned, the caller cannot tell whether the invoke was
// added.
void add_ctActive(SMFacade* facade, const sUceMWCInfo* body, Q931::ITU_Message& message)
{
    try
    {
        const sCisDisplayInfo& d = body->m_displayInfo;
        ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
        argument.Append(make_PresentedNumberScreened(d.m_numInfo));
        ASN1::BEREncoded name;
        // The name depends on its own presence flag here, not on the display parameter bit that
        // add_ctComplete tests.
        if (d.m_namePresent != 0 && generate_NameIdentification(d, name, facade))
            argument.Append(name);
        add_ct_ext_classmarks(argument, NQ_Operation(NQ_EXT_CT_ACTIVE_CLASSMARKS), facade, body);
        addCtInvoke(facade, QSIG_OP_CT_ACTIVE, argument, message);
        // The hold notification travels in the same message as the ctActive invoke, so it is added
        // after the invoke has been built without error.
        if (facade->getsentRemoteHold())
        {
            info(facade, "FRN4149: adding a NI=remoteHold in FAC[ctActive]");
            message.AddIE(Q932::NotificationIE(NOTIFICATION_REMOTE_HOLD));
            facade->setRemoteRetrieveSent(false);
        }
        facade->setPrPrimaryLeg(true);
        // A possible tandem is enough here, without the status and partner tests of ctComplete.
        if (body->m_ctTandemPossible != 0)
            clearInterworking(facade, "TX FACILITY: ctActive - clearing interworking flag");
        std::ostringstream os;
        os << "TX FACILITY: ctActive-classmarks=0x" << std::hex << body->m_classMarks.classmarks << std::dec << "\n";
        if (d.m_namePresent != 0)
            os << "TX FACILITY: ctActive-connectedName: " << nameText(d.m_nameInfo) << "\n";
        os << "TX FACILITY: ctActive-connectedAddress: " << numberText(d.m_numInfo);
        info(facade, os.str());
    }
    catch (const std::logic_error& x)
    {
        facade->Trace(SMFacade::TraceSevere, (std::string("TX FACILITY: ctActive- encoding error: ") + x.what()).c_str());
    }
}
}  // namespace LNQTM
