// Call pickup across the network: the operations' codecs, the group
// indication invokes and answers, and their FACILITY handlers.
#include "LnqtmPickup.h"

#include "Lnqtm.h"
#include "LnqtmConv.h"
#include "LnqtmFacilityContext.h"
#include "LnqtmGroupIndication.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"

#include <cstring>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// Translates network call pickup between ROSE arguments in Q.931 messages and the engine's SETUP
// and information request. Incoming arguments are decoded into an sQsigPick, which is stored as a
// tunnelled item of the SETUP or in the raw area of the request; outgoing invokes are encoded from
// such a record. The facade remembers invoke ids and what was sent or received, so that a later
// answer finds its invoke. Encoders and decoders must agree on element positions and tags, which
// differ between the operations.
constexpr uint32_t kMaxGroupIndex = 65535;
// Whole identifier octet of a universal, primitive INTEGER, so class, form and tag number are
// compared at once.
constexpr uint8_t kGroupIndexId = 0x02;

void pkInfo(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }
// Returns false in every case, so that a decoder can trace and fail in one return statement.
bool pkFail(SMFacade* facade, const std::string& text)
{
    facade->Trace(SMFacade::TraceError, text.c_str());
    return false;
}

// Reads at most 31 characters and so does not depend on a terminator within the field.
std::string groupText(const sPickGrp& g) { return std::string(g.m_grpNumber, ::strnlen(g.m_grpNumber, 31)); }
// Empty when no number is present, so that a number field that was not filled is not traced.
std::string partyText(const sCisDisplayInfo& d)
{
    return d.m_numberPresent != 0 ? std::string(d.m_numInfo.m_number.getDn()) : std::string();
}
std::string areaText(const char* text) { return std::string(text, ::strnlen(text, 11)); }

// The ringing call's identity (short or IOC form) into the record.
bool callIndexOf(const ASN1::BEREncoded& element, sCallIndex& index, SMFacade* facade)
{
    sGIDData gid{};
    sTIDData tid{};
    if (!decode_callIdentArg(element, gid, tid, facade))
        return false;
    // The index is written only after the whole identity has been decoded; on failure it keeps its
    // former contents.
    index.globalCallIDSequence = gid.globalCallIDSequence;
    std::memcpy(index.globalCIdCreatingAreaId, gid.m_node, sizeof index.globalCIdCreatingAreaId);
    // The last octet is forced to zero, so an area id that fills the field loses its final
    // character but stays a proper string.
    index.globalCIdCreatingAreaId[sizeof index.globalCIdCreatingAreaId - 1] = '\0';
    index.threadIDSequence = tid.threadIDSequence;
    std::memcpy(index.threadIdCreatingAreaId, tid.m_node, sizeof index.threadIdCreatingAreaId);
    index.threadIdCreatingAreaId[sizeof index.threadIdCreatingAreaId - 1] = '\0';
    return true;
}

void traceCallIndex(SMFacade* facade, const char* title, const sCallIndex& i)
{
    pkInfo(facade, std::string(title) + "\nGID Node = " + areaText(i.globalCIdCreatingAreaId) +
                       "\nGID Sequence = " + std::to_string(i.globalCallIDSequence) +
                       "\nTID Node = " + areaText(i.threadIdCreatingAreaId) +
                       "\nTID Sequence = " + std::to_string(i.threadIDSequence));
}

// SEQUENCE is tag number 16, as in the identifier 0x30, whose low five bits are 16.
bool isSequence(const ASN1::BEREncoded& e) { return e.tagNumber() == 16; }

// Both groups from elements 0 and 1.
bool groups(const ASN1::BEREncoded& a, sQsigPick& pick, const std::string& prefix, bool bySequence, SMFacade* facade)
{
    const ASN1::BEREncoded src = a.Subfield(0);
    if (bySequence ? !isSequence(src) : !src.isConstructed())
        return pkFail(facade, prefix + "Invalid Format in SrcPickGrp.");
    if (!decode_pickGrp(src, pick.m_srcPickGrp, facade))
        return pkFail(facade, prefix + "Cannot decode the SrcPickGrp.");
    const ASN1::BEREncoded dest = a.Subfield(1);
    if (bySequence ? !isSequence(dest) : !dest.isConstructed())
        return pkFail(facade, prefix + "Invalid Format in DestPickGrp.");
    if (!decode_pickGrp(dest, pick.m_destPickGrp, facade))
        return pkFail(facade, prefix + "Cannot decode the DestPickGrp.");
    return true;
}

// Clears the record again when decoding fails, so that no half-read party stays behind.
bool party(const ASN1::BEREncoded& e, sCisDisplayInfo& d, SMFacade* facade)
{
    if (decode_partyData(e, d, facade))
        return true;
    initCisDisplayInfo(d);
    return false;
}

// Gives a container under construction the type that Append takes. It is used for context-tagged
// containers as well as for SEQUENCEs.
ASN1::BEREncoded sequenceOf(ASN1::Constructed& c) { return c; }

// Also carries results and errors, not just invokes. The reject interpretation asks the peer to
// answer an unknown invoke with a reject.
void addInvokeIE(SMFacade* facade, Q931::ITU_Message& message, const Q932::RoseAPDU& component)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT, component), facade);
}

// Groups and the party to retrieve of an invoke's argument.
bool groupsAndParty(SMFacade* facade, const sQsigPick& pick, ASN1::Constructed& argument, bool withParty)
{
    // Both groups are encoded before anything is appended, so a bad group leaves the argument
    // empty.
    ASN1::Constructed src(ASN1::CLASS_UNIVERSAL, 16);
    ASN1::Constructed dest(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_pickGrp(facade, pick.m_srcPickGrp, src) || !encode_pickGrp(facade, pick.m_destPickGrp, dest))
        return false;
    argument.Append(sequenceOf(src));
    argument.Append(sequenceOf(dest));
    if (!withParty)
        return true;
    // If the party fails, the groups are already in the argument. The callers then give up and do
    // not send it.
    ASN1::Constructed retrieve(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_partyData(facade, pick.m_partyToRetrieveDisplayInfo, retrieve))
        return false;
    argument.Append(sequenceOf(retrieve));
    return true;
}

// What a FACILITY handler works on. A null m_request means that the engine message is of another
// type, and a null m_fields that no numbers are collected.
struct sHandlerTarget
{
    cUceInfoRequest* m_request = nullptr;
    SMFacade* m_facade = nullptr;
    cSIPQ_NumberFields* m_fields = nullptr;
};

// Fails without a trace when context, message or facade is missing, since there may be no facade
// to trace with. Another message type is still a success, and the handler decides whether it can
// work without a request.
bool pickTarget(void* context, sHandlerTarget& t)
{
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    if (c == nullptr || c->m_msg == nullptr || c->m_facade == nullptr)
        return false;
    t.m_facade = c->m_facade;
    t.m_fields = c->m_fields;
    if (c->m_msg->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
        t.m_request = reinterpret_cast<cUceInfoRequest*>(c->m_msg);
    return true;
}

// The wire record into the request, the engine's record kept in step.
void deliver(cUceInfoRequest& request, const sQsigPick& pick)
{
    // The request holds two records: the full one in the raw area, read back by pickOf, and the
    // engine's shorter one. Both are written here so that they describe the same pickup.
    setPickOf(request, pick);
    sPick& engine = request.m_data.m_nwCpu.m_pickData;
    engine.m_pickType = static_cast<int32_t>(pick.m_pickType);
    engine.m_partyToRetrieveDisplayInfo = pick.m_partyToRetrieveDisplayInfo;
    engine.m_partyToRetrieveFromDisplayInfo = pick.m_partyToRetrieveFromDisplayInfo;
    // Set last, after both records are complete.
    request.m_data.m_nwCpu.m_spickSet = 1;
}
}  // namespace

// Copies the octets as they are and cannot tell whether a record was ever stored, so the caller
// must know that setPickOf was used on this request.
sQsigPick pickOf(const cUceInfoRequest& request)
{
    // The record must start behind the engine's own structure and end within the raw area;
    // otherwise storing one would overwrite the other.
    static_assert(PICK_RECORD_OFFSET >= sizeof(sUceInfoNwCpu));
    static_assert(PICK_RECORD_OFFSET + sizeof(sQsigPick) <= sizeof request.m_data.m_raw);
    sQsigPick pick;
    std::memcpy(&pick, request.m_data.m_raw + PICK_RECORD_OFFSET, sizeof pick);
    return pick;
}

void setPickOf(cUceInfoRequest& request, const sQsigPick& pick)
{
    std::memcpy(request.m_data.m_raw + PICK_RECORD_OFFSET, &pick, sizeof pick);
}

// Returns false with a zeroed record when the SETUP carries no usable pickup item. Flag, length
// and control header are checked before the item is looked up.
bool pickDataOf(const cUceSetup& setup, sQsigPick& pick)
{
    pick = sQsigPick{};
    if (!hasParam(setup, UCE_MSGPARAM_EXT3_SPICK_SET) || setup.m_pduLength == 0 ||
        !setup.m_pduInfo.isControlHdrValid(setup.m_pduLength))
        return false;
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    // The item is a plain memory copy of sQsigPick, so one of any other length is refused. A
    // change to that structure changes the length expected here.
    if (setup.m_pduInfo.getPduItem(cUcePduInfo::PDU_PICKUP_RECORD, &value, &length) != PDU_OK ||
        length != sizeof pick)
        return false;
    std::memcpy(&pick, value, sizeof pick);
    // Texts read back are bounded whatever the sender wrote.
    pick.m_srcPickGrp.m_grpNumber[sizeof pick.m_srcPickGrp.m_grpNumber - 1] = '\0';
    pick.m_destPickGrp.m_grpNumber[sizeof pick.m_destPickGrp.m_grpNumber - 1] = '\0';
    pick.m_callIndex.globalCIdCreatingAreaId[sizeof pick.m_callIndex.globalCIdCreatingAreaId - 1] = '\0';
    pick.m_callIndex.threadIdCreatingAreaId[sizeof pick.m_callIndex.threadIdCreatingAreaId - 1] = '\0';
    return true;
}

// Stores or replaces the record among the tunnelled data. The presence flag and the pickup kind
// are set only after the item has been stored.
bool setPickDataOf(cUceSetup& setup, const sQsigPick& pick)
{
    const uint32_t before = setup.m_pduLength;
    // A SETUP without tunnelled data first needs its control header; existing data is kept and
    // extended.
    if (setup.m_pduLength == 0 && setup.m_pduInfo.init(setup.m_pduLength, cUcePduInfo::kControlValue) != PDU_OK)
        return false;
    if (setup.m_pduInfo.updateOrAddTLV(cUcePduInfo::PDU_PICKUP_RECORD, sizeof pick, &pick) != PDU_OK)
    {
        // Takes back a length that init may have set, so that a SETUP which had no tunnelled data
        // before does not appear to have some now.
        setup.m_pduLength = before;
        return false;
    }
    // The message's own length must follow the data, as pickDataOf checks the control header
    // against it.
    setup.m_pduLength = setup.m_pduInfo.length();
    setParam(setup, UCE_MSGPARAM_EXT3_SPICK_SET);
    // The record's kind also sits in the SETUP's fixed part, where the call
    // engine's services read it without the tunnelled data (kind 1 with
    // SPICK_SET: a network-wide call pickup joining the ringing call).
    setup.m_callPickupKind = static_cast<int32_t>(pick.m_pickType);
    return true;
}

void initPickGrpAddr(sPickGrp& group)
{
    std::memset(group.m_grpNumber, 0, sizeof group.m_grpNumber);
    group.m_grpIndex = 0;
}

// Leaves m_pickType and m_callIndex alone, so callers start with a zeroed record, as the handlers
// here do.
void initCallPickUp(sQsigPick& pick)
{
    initPickGrpAddr(pick.m_srcPickGrp);
    initPickGrpAddr(pick.m_destPickGrp);
    initCisDisplayInfo(pick.m_partyToRetrieveDisplayInfo);
    initCisDisplayInfo(pick.m_partyToRetrieveFromDisplayInfo);
}

sUceOrigAddressElement setSrcGrpAddrAsCallingNum(const sPickGrp& group)
{
    sUceOrigAddressElement a{};
    a.m_address.setE164Address(groupText(group), 0, 0);
    a.m_presentationIndicator = 0;
    a.m_screeningIndicator = 1;
    return a;
}

sUceGenericAddressElement setDestGrpAddrAsCalledNum(const sPickGrp& group)
{
    sUceGenericAddressElement a{};
    a.setE164Address(groupText(group), 0, 0);
    return a;
}

// Expects a SEQUENCE-like element with the index first and the number second. On failure the group
// is left empty, except for an index that was never taken over.
bool decode_pickGrp(const ASN1::BEREncoded& element, sPickGrp& group, SMFacade* facade)
{
    initPickGrpAddr(group);
    if (!element.isConstructed() || !element.hasSubfield(1))
        return pkFail(facade, "decode_pickGrp(): Invalid Format.");
    const ASN1::BEREncoded index = element.Subfield(0);
    if (index.isConstructed() || index.identifier() != kGroupIndexId || index.Length() < 1)
        return pkFail(facade, "decode_pickGrp(): Invalid Format in grpIndex.");
    // Read as unsigned whatever its length; once past the range it stays past.
    uint64_t value = 0;
    // Leading zeros do no harm and the sign is ignored: 00 FF FF and FF FF both give 65535, while
    // 01 00 00 gives 65536 and is refused. Stopping past the limit keeps a long integer from
    // overflowing value.
    for (std::size_t i = 0; i < index.Length() && value <= kMaxGroupIndex; ++i)
        value = (value << 8) | index.contents()[i];
    if (value > kMaxGroupIndex)
        return pkFail(facade, "decode_pickGrp(): grpIndex value is out of range.");
    group.m_grpIndex = static_cast<uint32_t>(value);
    sCisNumInfo number;
    initCisNumInfo(number);
    if (!DecodePartyNumber(element.Subfield(1), number, facade))
    {
        // The index has been stored by now, so the group is cleared again and does not keep an
        // index without its number.
        initPickGrpAddr(group);
        return pkFail(facade, "decode_pickGrp(): Cannot decode the grpNumber.");
    }
    const std::string_view digits = number.m_number.getDn();
    // Numbers of more than 31 digits are cut. The field was zeroed at the start, so a shorter
    // number is followed by zeros.
    std::memcpy(group.m_grpNumber, digits.data(), std::min<std::size_t>(digits.size(), 31));
    return true;
}

// Appends index and number to the caller's container, and nothing if either is refused. Indexes
// from 1 to 65534 can be sent.
bool encode_pickGrp(SMFacade* facade, const sPickGrp& group, ASN1::Constructed& container)
{
    if (group.m_grpIndex < 1 || group.m_grpIndex > 65534)
        return pkFail(facade, "encode_pickGrp(): Invalid Format in grpIndex.");
    if (group.m_grpNumber[0] == '\0')
        return pkFail(facade, "encode_pickGrp(): Invalid Format in grpNumber.");
    container.Append(ASN1::Integer(static_cast<int64_t>(group.m_grpIndex)));
    container.Append(ASN1::OctetString(groupText(group), 0x80));  // unknownPartyNumber
    return true;
}

// Reads source group, destination group and party to retrieve, which must be there, and then an
// optional [0] with the party to retrieve from and an optional ringing call.
bool decode_groupIndicationOnArg(const ASN1::BEREncoded& a, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_groupIndicationOnArg(): ";
    initCallPickUp(pick);
    if (a.empty() || !a.isConstructed() || !a.hasSubfield(2))
        return pkFail(facade, prefix + "Insufficient fields.");
    // Subfields 0 and 1 are known to exist, as the test above asked for a third element.
    if (!groups(a, pick, prefix, true, facade))
        return false;
    const ASN1::BEREncoded retrieve = a.Subfield(2);
    if (!isSequence(retrieve))
        return pkFail(facade, prefix + "Invalid Format in partyToRetrieve.");
    if (!party(retrieve, pick.m_partyToRetrieveDisplayInfo, facade))
        return pkFail(facade, prefix + "Cannot decode the partyToRetrieve.");
    // Position of the ringing call: 3 when the party to retrieve from is missing, 4 when it took
    // position 3.
    std::size_t next = 3;
    if (a.hasSubfield(3) && a.Subfield(3).tagNumber() == 0)
    {
        const ASN1::BEREncoded from = a.Subfield(3);
        // Here [0] wraps a SEQUENCE with the party, unlike the join result, where the party data
        // stands directly in the [0].
        if (!from.isConstructed() || !from.hasSubfield(0) || !isSequence(from.Subfield(0)))
            return pkFail(facade, prefix + "Invalid Format in partyToRetrieveFrom.");
        if (!party(from.Subfield(0), pick.m_partyToRetrieveFromDisplayInfo, facade))
            return pkFail(facade, prefix + "Cannot decode the partyToRetrieveFrom.");
        next = 4;
    }
    if (a.hasSubfield(next) && isSequence(a.Subfield(next)))
    {
        const ASN1::BEREncoded ringing = a.Subfield(next);
        if (!ringing.hasSubfield(0))
            return pkFail(facade, prefix + "Invalid format in RingingCall.");
        if (!callIndexOf(ringing.Subfield(0), pick.m_callIndex, facade))
            return pkFail(facade, prefix + "Cannot decode the callIdentArg.");
        traceCallIndex(facade, "groupIndOn.RingingCall.CallIndex - ", pick.m_callIndex);
        return true;
    }
    // A missing ringing call, or an element of another kind in its place, is accepted and leaves
    // the call index as the caller set it.
    pkInfo(facade, prefix + "GroupIndOnChoice does not exist.");
    return true;
}

// Unlike the on indication, there are no parties and the call index is mandatory. The party
// records are not touched here, so the caller initialises them.
bool decode_groupIndicationOffArg(const ASN1::BEREncoded& a, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_groupIndicationOffArg(): ";
    initPickGrpAddr(pick.m_srcPickGrp);
    initPickGrpAddr(pick.m_destPickGrp);
    if (a.empty() || !a.isConstructed() || !a.hasSubfield(2))
        return pkFail(facade, prefix + "Invalid Format.");
    if (!groups(a, pick, prefix, false, facade))
        return false;
    const ASN1::BEREncoded index = a.Subfield(2);
    if (index.tagNumber() != 1 || !index.isConstructed() || !index.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid format in callIndex.");
    // The [1] element itself is passed on, because the identity's elements stand directly in it
    // without a SEQUENCE of their own.
    if (!callIndexOf(index, pick.m_callIndex, facade))
        return pkFail(facade, prefix + "Cannot decode the callIndex.");
    traceCallIndex(facade, "groupIndOff CallIndex - ", pick.m_callIndex);
    return true;
}

// The picking party goes into m_partyToRetrieveDisplayInfo, the field that setup_CPickJoin_Inv
// traces and records under that name.
bool decode_cPickJoinArg(const ASN1::BEREncoded& a, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_cPickJoinArg(): ";
    if (a.empty() || !a.isConstructed() || !a.hasSubfield(1))
        return pkFail(facade, prefix + "Invalid Format.");
    if (!a.Subfield(0).isConstructed())
        return pkFail(facade, prefix + "Invalid Format in pickingParty.");
    if (!party(a.Subfield(0), pick.m_partyToRetrieveDisplayInfo, facade))
        return pkFail(facade, prefix + "Cannot decode the pickingParty.");
    const ASN1::BEREncoded option = a.Subfield(1);
    if (option.tagNumber() != 0)
        return pkFail(facade, prefix + "Invalid format in groupOption.");
    if (!option.isConstructed() || !option.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid Format in groupOption.");
    // The group option is a SEQUENCE inside the [0], so the inner element is passed and not the
    // tag around it.
    if (!decode_cPickJoinGroupOption(option.Subfield(0), pick, facade))
        return pkFail(facade, prefix + "Cannot decode the cPickJoinGroupOption.");
    return true;
}

// Two groups are required and a third element with the call index is optional, but once there it
// must be a well-formed [0].
bool decode_cPickJoinGroupOption(const ASN1::BEREncoded& e, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_cPickJoinGroupOption(): ";
    initPickGrpAddr(pick.m_srcPickGrp);
    initPickGrpAddr(pick.m_destPickGrp);
    if (e.empty() || !e.isConstructed() || !e.hasSubfield(1))
        return pkFail(facade, prefix + "Insufficient fields");
    if (!groups(e, pick, prefix, false, facade))
        return false;
    if (!e.hasSubfield(2))
    {
        pkInfo(facade, prefix + "groupOption does not exist.");
        return true;
    }
    const ASN1::BEREncoded index = e.Subfield(2);
    if (index.tagNumber() != 0 || !index.isConstructed() || !index.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid format in callIndex.");
    if (!callIndexOf(index, pick.m_callIndex, facade))
        return pkFail(facade, prefix + "Cannot decode the callIndex.");
    traceCallIndex(facade, "cPickJoin CallIndex - ", pick.m_callIndex);
    return true;
}

// The retrieved party is required and goes to the first party field; the picked-up party is
// optional and goes to the second.
bool decode_cPickJoinRes(const ASN1::BEREncoded& r, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_cPickJoinRes(): ";
    initCisDisplayInfo(pick.m_partyToRetrieveDisplayInfo);
    initCisDisplayInfo(pick.m_partyToRetrieveFromDisplayInfo);
    if (r.empty() || !r.isConstructed() || !r.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid Format.");
    if (!r.Subfield(0).isConstructed())
        return pkFail(facade, prefix + "Invalid Format in retrievedParty.");
    if (!party(r.Subfield(0), pick.m_partyToRetrieveDisplayInfo, facade))
        return pkFail(facade, prefix + "Cannot decode the pickingParty.");
    if (!r.hasSubfield(1) || r.Subfield(1).tagNumber() != 0)
    {
        // Traced as an error but still a success: the second party stays initialised and empty.
        facade->Trace(SMFacade::TraceError, (prefix + "pickedUpParty does not exist.").c_str());
        return true;
    }
    const ASN1::BEREncoded picked = r.Subfield(1);
    if (!picked.isConstructed() || !picked.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid Format in pickedUpParty.");
    // The [0] replaces the party's SEQUENCE tag, as encode_cPickJoinRes writes it, so the element
    // is decoded as the party itself.
    if (!party(picked, pick.m_partyToRetrieveFromDisplayInfo, facade))
        return pkFail(facade, prefix + "Cannot decode the pickedUpParty.");
    return true;
}

// Here the picking party goes into m_partyToRetrieveFromDisplayInfo, not into the field used by
// the join argument. The other fields of the record are left alone.
bool decode_cPickInfoArg(const ASN1::BEREncoded& a, sQsigPick& pick, SMFacade* facade)
{
    const std::string prefix = "decode_cPickInfoArg(): ";
    initCisDisplayInfo(pick.m_partyToRetrieveFromDisplayInfo);
    if (a.empty() || !a.isConstructed() || !a.hasSubfield(0))
        return pkFail(facade, prefix + "Invalid Format.");
    if (!a.Subfield(0).isConstructed())
        return pkFail(facade, prefix + "Invalid Format in pickingParty.");
    if (!party(a.Subfield(0), pick.m_partyToRetrieveFromDisplayInfo, facade))
        return pkFail(facade, prefix + "Cannot decode the pickingParty.");
    return true;
}

// Encodes every part first and appends afterwards, so that a failure leaves the container as it
// was.
bool encode_cPickJoinGroupOption(SMFacade* facade, const sQsigPick& pick, ASN1::Constructed& container)
{
    ASN1::Constructed src(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_pickGrp(facade, pick.m_srcPickGrp, src))
    {
        pkInfo(facade, "encode_cPickJoinGroupOption(): Cannot encode srcPickGrp.");
        return false;
    }
    ASN1::Constructed dest(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_pickGrp(facade, pick.m_destPickGrp, dest))
    {
        pkInfo(facade, "encode_cPickJoinGroupOption(): Cannot encode destPickGrp.");
        return false;
    }
    // The index is sent only when both sequences are non-zero. With thread 7 and global call 0 the
    // option goes out with the groups alone, which the decoder accepts.
    const bool withIndex = pick.m_callIndex.threadIDSequence != 0 && pick.m_callIndex.globalCallIDSequence != 0;
    // [0] holding the call identity's elements, as the decoder reads it.
    ASN1::Constructed outer(ASN1::CLASS_CONTEXT, 0);
    if (withIndex && !encode_callIdentArg(facade, pick.m_callIndex, outer))
    {
        pkInfo(facade, "encode_cPickJoinGroupOption(): Cannot encode groupOptionChoice.");
        return false;
    }
    if (!withIndex)
        pkInfo(facade, "encode_cPickJoinGroupOption(): groupOptionChoice does not exist.");
    container.Append(sequenceOf(src));
    container.Append(sequenceOf(dest));
    if (withIndex)
        container.Append(sequenceOf(outer));
    return true;
}

bool encode_cPickJoinRes(SMFacade* facade, const sQsigPick& pick, ASN1::Constructed& container)
{
    // The number decides whether a party counts as present: without one the retrieved party is an
    // error, while the picked-up party below is simply left out.
    if (pick.m_partyToRetrieveDisplayInfo.m_numberPresent == 0)
        return pkFail(facade, "decode_cPickJoinRes(): retrivedParty is mandatory field.");
    ASN1::Constructed retrieved(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_partyData(facade, pick.m_partyToRetrieveDisplayInfo, retrieved))
        return pkFail(facade, "decode_cPickJoinRes(): Cannot encode retrivedParty.");
    const bool withPicked = pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0;
    // The party data is written straight into the [0], with no SEQUENCE between, to match
    // decode_cPickJoinRes.
    ASN1::Constructed picked(ASN1::CLASS_CONTEXT, 0);
    if (withPicked && !encode_partyData(facade, pick.m_partyToRetrieveFromDisplayInfo, picked))
        return pkFail(facade, "decode_cPickJoinRes(): Cannot encode pickedUpParty.");
    if (!withPicked)
        pkInfo(facade, "decode_cPickJoinRes(): pickedUpParty does not exist.");
    container.Append(sequenceOf(retrieved));
    if (withPicked)
        container.Append(sequenceOf(picked));
    return true;
}

namespace
{
// A received group indication makes the SETUP a call-independent request
// of network call pickup.
void markIndependent(cUceSetup& setup, SMFacade* facade)
{
    setup.m_existingMsgParametersExt |= 0x4000;
    setup.m_callIndependentSignalling = 1;
    facade->setData(FACADE_DATA_GROUP_INDICATION, &setup.m_callIndependentSignalling,
                    static_cast<int>(sizeof setup.m_callIndependentSignalling));
}

// A record that cannot be stored is traced as severe, and the callers then leave the SETUP
// unmarked and do not note the invoke as received.
bool keepInSetup(cUceSetup& setup, const sQsigPick& pick, SMFacade* facade)
{
    if (setPickDataOf(setup, pick))
        return true;
    facade->Trace(SMFacade::TraceSevere, "LNQTM-RX SETUP: no room for the pickup record");
    return false;
}

// A group indication of a SETUP (on or off, by its decoder and kind):
// the record kept, the connection made call-independent; an argument
// that cannot be read is rejected.
bool setupGroupIndication(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade,
                          uint32_t kind, sQsigPick& pick)
{
    const bool on = kind == sQsigPick::GROUP_INDICATION_ON;
    const std::string name = on ? "GrpIndOn" : "GrpIndOff";
    pkInfo(facade, "RX SETUP: CPU " + name + ".inv Operation found");
    // The decoder is chosen by kind, and an argument it cannot read puts the invoke id on the
    // facade's list of rejected operations.
    if (!(on ? decode_groupIndicationOnArg(argument, pick, facade) : decode_groupIndicationOffArg(argument, pick, facade)))
    {
        facade->Trace(SMFacade::TraceSevere, ("LNQTM: " + name + " operation decoding failure.").c_str());
        pkInfo(facade, "LNQTM: " + name + " operation added in rejected list.");
        facade->AddRejectedOperation(invokeId);
        return false;
    }
    // Set after decoding and before storing: the decoders do not fill it, and setPickDataOf also
    // copies it into the SETUP's fixed part.
    pick.m_pickType = kind;
    if (!keepInSetup(setup, pick, facade))
        return false;
    // Done only once the record is stored, so that a SETUP is not made call-independent without
    // the data explaining why.
    markIndependent(setup, facade);
    // The id is noted separately for on and off, and generate_GrpIndOn_Res later looks it up to
    // answer the on indication.
    if (on)
        facade->setGrpIndOnHasReceived(invokeId);
    else
        facade->setGrpIndOffHasReceived(invokeId);
    return true;
}
}  // namespace

// Decoding and storing are shared with the off indication; this part adds the trace and the party
// numbers. Nothing is traced or recorded here when the shared part fails.
bool setup_GrpIndOn_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade,
                        cSIPQ_NumberFields* fields)
{
    sQsigPick pick{};
    if (!setupGroupIndication(invokeId, argument, setup, facade, sQsigPick::GROUP_INDICATION_ON, pick))
        return false;
    pkInfo(facade, "RX SETUP: CPU GrpIndOn.inv srcPickGrp=" + groupText(pick.m_srcPickGrp) +
                       ", destPickGrp=" + groupText(pick.m_destPickGrp) +
                       ", partyToRetrieve=" + partyText(pick.m_partyToRetrieveDisplayInfo) +
                       ", partyToRetrieveFrom=" + partyText(pick.m_partyToRetrieveFromDisplayInfo) +
                       ", gblThreadIndex=" + std::to_string(pick.m_callIndex.threadIDSequence));
    if (fields != nullptr)
    {
        fields->addField(4, LNQ_OP_GROUP_INDICATION_ON, 2, "grpIndOn.partyToRetrieve",
                         pick.m_partyToRetrieveDisplayInfo.m_numInfo, facade);
        // The second party is optional in the argument, so its number is recorded only when one
        // was decoded.
        if (pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0)
            fields->addField(4, LNQ_OP_GROUP_INDICATION_ON, 3, "grpIndOn.partyToRetrieveFrom",
                             pick.m_partyToRetrieveFromDisplayInfo.m_numInfo, facade);
    }
    return true;
}

// The off indication carries no party numbers, so there is no number collection to serve.
bool setup_GrpIndOff_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade)
{
    sQsigPick pick{};
    if (!setupGroupIndication(invokeId, argument, setup, facade, sQsigPick::GROUP_INDICATION_OFF, pick))
        return false;
    pkInfo(facade, "RX SETUP: CPU GrpIndOff.inv srcPickGrp=" + groupText(pick.m_srcPickGrp) +
                       ", destPickGrp=" + groupText(pick.m_destPickGrp) +
                       ", gblThreadIndex=" + std::to_string(pick.m_callIndex.threadIDSequence));
    return true;
}

bool setup_CPickJoin_Inv(uint16_t invokeId, const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade,
                         cSIPQ_NumberFields* fields)
{
    pkInfo(facade, "RX SETUP: CPU CPickJoin.inv Operation found");
    sQsigPick pick{};
    if (!decode_cPickJoinArg(argument, pick, facade))
    {
        facade->Trace(SMFacade::TraceSevere, "LNQTM: CPickJoin operation decoding failure.");
        return false;
    }
    pick.m_pickType = sQsigPick::PICK_JOIN;
    if (!keepInSetup(setup, pick, facade))
        return false;
    // Reached only with the record stored. The invoke id is kept in the facade, and the pickup
    // service is requested from the engine through the SETUP.
    facade->setCPickJoinInvoke(invokeId);
    setup.m_svcInitRequest.m_startServiceId = SERVICE_CALL_PICKUP;
    setup.m_svcInitRequest.m_startService = 1;
    facade->setCPickJoinHasReceived();
    pkInfo(facade, "RX SETUP: CPU CPickJoin.inv pickingParty=" + partyText(pick.m_partyToRetrieveDisplayInfo) +
                       ", srcPickGrp=" + groupText(pick.m_srcPickGrp) +
                       ", destPickGrp=" + groupText(pick.m_destPickGrp) +
                       ", gblThreadIndex=" + std::to_string(pick.m_callIndex.threadIDSequence));
    if (fields != nullptr)
        fields->addField(4, LNQ_OP_CPICK_JOIN, 0, "cPickJoin.pickingParty", pick.m_partyToRetrieveDisplayInfo.m_numInfo,
                         facade);
    return false;
}

// Adds the join to an outgoing SETUP that holds a pickup record of kind PICK_JOIN. Any false
// return comes before an operation id is allocated, so the message and the facade are then
// unchanged.
bool generate_CPickJoin_Inv(SMFacade* facade, const cUceSetup& setup, Q931::ITU_Message& message)
{
    sQsigPick pick{};
    if (!pickDataOf(setup, pick) || pick.m_pickType != sQsigPick::PICK_JOIN)
        return false;
    ASN1::Constructed picking(ASN1::CLASS_UNIVERSAL, 16);
    // The party data's encoder traces why it could not encode the picking
    // party; the SETUP then goes without the join.
    if (!encode_partyData(facade, setup.m_displayInfo, picking))
        return false;
    // The groups and the ringing call's identity in its IOC form (with the
    // area ids), as the join's argument decoder reads them.
    ASN1::Constructed option(ASN1::CLASS_UNIVERSAL, 16);
    // Resulting argument: SEQUENCE { picking party, [0] { SEQUENCE { source group, destination
    // group, [0] call identity } } }.
    ASN1::Constructed src(ASN1::CLASS_UNIVERSAL, 16);
    ASN1::Constructed dest(ASN1::CLASS_UNIVERSAL, 16);
    if (!encode_pickGrp(facade, pick.m_srcPickGrp, src) || !encode_pickGrp(facade, pick.m_destPickGrp, dest))
        return false;
    option.Append(sequenceOf(src));
    option.Append(sequenceOf(dest));
    ASN1::Constructed index(ASN1::CLASS_CONTEXT, 0);
    encode_iocApdu(pick.m_callIndex, index, facade);
    option.Append(sequenceOf(index));
    // This extra [0] level is needed because decode_cPickJoinArg looks for the tag first and then
    // takes the SEQUENCE inside it.
    ASN1::Constructed choice(ASN1::CLASS_CONTEXT, 0);
    choice.Append(sequenceOf(option));
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    argument.Append(sequenceOf(picking));
    argument.Append(sequenceOf(choice));
    const uint16_t id = facade->allocOperation();
    facade->setCPickJoinInvoke(id);
    const ASN1::BEREncoded nfe = endPinxExtension();
    // The clear-call interpretation asks a peer that does not know the join to clear the call,
    // where the group indications ask for a reject.
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_CLEAR_CALL,
                                   Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_CPICK_JOIN), argument)),
                  facade);
    facade->setCPickJoinHasSent();
    pkInfo(facade, "LNQTM-SETUP: Generated cPickJoin.inv  pickingParty=" + partyText(setup.m_displayInfo) +
                       ", srcPickGrp" + groupText(pick.m_srcPickGrp) + ", destPickGrp " +
                       groupText(pick.m_destPickGrp) + ", gblThreadIndex " +
                       std::to_string(pick.m_callIndex.threadIDSequence));
    // A zero thread id is only pointed out in the trace; the join has already been added.
    if (pick.m_callIndex.threadIDSequence == 0)
        pkInfo(facade, "CPickJoin: gblThreadId is ZERO");
    return true;
}

// Builds the whole argument before an id is allocated, so a failed encoding leaves message and
// facade unchanged.
bool generate_GrpIndOn_Inv(SMFacade* facade, const sQsigPick& pick, Q931::ITU_Message& message)
{
    if (pick.m_pickType != sQsigPick::GROUP_INDICATION_ON)
    {
        pkInfo(facade, "LNQTM: Invalid Request for grpIndOn.inv " + std::to_string(pick.m_pickType) + " ");
        return false;
    }
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    if (!groupsAndParty(facade, pick, argument, true))
        return false;
    if (pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0)
    {
        // The party gets a SEQUENCE of its own inside the [0], which decode_groupIndicationOnArg
        // requires.
        ASN1::Constructed party(ASN1::CLASS_UNIVERSAL, 16);
        if (!encode_partyData(facade, pick.m_partyToRetrieveFromDisplayInfo, party))
            return false;
        ASN1::Constructed from(ASN1::CLASS_CONTEXT, 0);
        from.Append(sequenceOf(party));
        pkInfo(facade, "Adding partyToRetrieveFrom field");
        argument.Append(sequenceOf(from));
    }
    const sCallIndex& index = pick.m_callIndex;
    // One non-zero sequence is enough to send the ringing call. With both zero the element is left
    // out, which the decoder accepts.
    if (index.globalCallIDSequence != 0 || index.threadIDSequence != 0)
    {
        ASN1::Constructed identity(ASN1::CLASS_UNIVERSAL, 16);
        encode_iocApdu(index, identity, facade);
        // The identity is the first element of the ringing call, and that is the one the decoder
        // reads.
        ASN1::Constructed ringing(ASN1::CLASS_UNIVERSAL, 16);
        ringing.Append(sequenceOf(identity));
        ringing.Append(ASN1::BEREncoded::make(
            ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::BitString({true}), ASN1::Integer(0)}));
        pkInfo(facade, "Adding groupIndOnChoice field");
        argument.Append(sequenceOf(ringing));
    }
    else
        pkInfo(facade, "GrpIndOn: gblCallId OR gblThreadId is ZERO");
    const uint16_t id = facade->allocOperation();
    addInvokeIE(facade, message, Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_GROUP_INDICATION_ON), argument));
    // Noted under the id used in the invoke, after the element has been added, so that the peer's
    // answer can be matched.
    facade->setGrpIndOnHasSent(id);
    pkInfo(facade, "LNQTM: Generated grpIndOn.inv  SrcGNum=" + groupText(pick.m_srcPickGrp) +
                       " => DestGNum=" + groupText(pick.m_destPickGrp) +
                       " partyToRet=" + partyText(pick.m_partyToRetrieveDisplayInfo) +
                       " partyToRetFrom=" + partyText(pick.m_partyToRetrieveFromDisplayInfo) +
                       " gblThreadIndex=" + std::to_string(index.threadIDSequence));
    return true;
}

// Sends the two groups and the call index, without any party.
bool generate_GrpIndOff_Inv(SMFacade* facade, const sQsigPick& pick, Q931::ITU_Message& message)
{
    if (pick.m_pickType != sQsigPick::GROUP_INDICATION_OFF)
    {
        pkInfo(facade, "LNQTM: Invalid Request for grpIndOff.inv " + std::to_string(pick.m_pickType) + " ");
        return false;
    }
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    if (!groupsAndParty(facade, pick, argument, false))
        return false;
    const sCallIndex& index = pick.m_callIndex;
    if (index.globalCallIDSequence == 0 && index.threadIDSequence != 0)
        pkInfo(facade, "GrpIndOff: gblCallId is ZERO");
    // A zero thread id is traced as an error but does not stop the indication.
    if (index.threadIDSequence == 0)
        facade->Trace(SMFacade::TraceError, "GrpIndOff: gblThreadId is ZERO");
    // The index is appended even when its sequences are zero, because decode_groupIndicationOffArg
    // requires a third element with tag [1].
    ASN1::Constructed callIndex(ASN1::CLASS_CONTEXT, 1);
    encode_iocApdu(index, callIndex, facade);
    argument.Append(sequenceOf(callIndex));
    const uint16_t id = facade->allocOperation();
    addInvokeIE(facade, message, Q932::RoseInvoke(id, NQ_Operation(LNQ_OP_GROUP_INDICATION_OFF), argument));
    facade->setGrpIndOffHasSent(id);
    pkInfo(facade, "LNQTM: Generated grpIndOff.inv " + groupText(pick.m_srcPickGrp) + " => " +
                       groupText(pick.m_destPickGrp) + " gblCallIndex " + std::to_string(index.globalCallIDSequence) +
                       " gblThreadIndex " + std::to_string(index.threadIDSequence));
    return true;
}

// Answers an on indication received earlier: code 0 gives a return result, any other code a return
// error.
void generate_GrpIndOn_Res(SMFacade* facade, const cUceInfoResponse& response, Q931::ITU_Message& message)
{
    const int32_t code = response.m_data.m_nwCpu.m_groupIndErrorCode;
    // Stays 0 when the response belongs to another pickup kind, and then leads to the same trace
    // and return as an id that was not received.
    uint16_t id = 0;
    if (response.m_data.m_nwCpu.m_pickData.m_pickType == static_cast<int32_t>(sQsigPick::GROUP_INDICATION_ON))
    {
        pkInfo(facade, "generate_GrpIndOn_Res(): GrpIndCode = " + std::to_string(code));
        // The response does not supply an invoke id, so the one to answer is taken from the
        // facade's list of received indications.
        id = facade->getGrpIndOnHasReceivedFirst();
    }
    if (id == 0 || !facade->hasGrpIndOnReceived(id))
    {
        facade->Trace(SMFacade::TraceError, "LNQTM: GrpIndOn has not received.");
        return;
    }
    if (code == 0)
        addInvokeIE(facade, message,
                    Q932::RoseRetResult(id, NQ_Operation(LNQ_OP_GROUP_INDICATION_ON), ASN1::Integer(0)));
    else
    {
        // The general error is the starting value and is sent for UCE_GROUP_IND_OTHER_ERROR
        // without a look into the table.
        uint32_t number = GENERAL_ERROR;
        if (code != UCE_GROUP_IND_OTHER_ERROR &&
            !uceGrpIndErrCode_to_nwCpuGrpIndErrCode(static_cast<eGroupIndErrorCode>(code), number))
            facade->Trace(SMFacade::TraceError,
                          ("generate_GrpIndOn_Res(): code " + std::to_string(code) + " outside the table, general error")
                              .c_str());
        addInvokeIE(facade, message, Q932::RoseRetError(id, errorValueOf(number)));
    }
    // Forgotten once answered, so that the next response does not answer the same invoke again.
    facade->clearGrpIndOnHasReceived(id);
    pkInfo(facade, code == 0 ? "FRN2853: Q931::Facility[GrpIndOn.RR] generated..."
                             : "FRN2853: Q931::Facility[GrpIndOn.RE] generated...");
}

// Works with an engine request, with number fields or with both. The fields get the party numbers,
// and the request gets the record.
void handle_GrpIndOn_Inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                         void* context)
{
    sHandlerTarget t;
    if (!pickTarget(context, t))
        return;
    if (t.m_request == nullptr && t.m_fields == nullptr)
    {
        t.m_facade->Trace(SMFacade::TraceError, "LNQTM: There is no request for GrpIndOn.");
        return;
    }
    pkInfo(t.m_facade, "RX FACILITY: CPU GrpIndOn.inv Operation found");
    sQsigPick pick{};
    if (!decode_groupIndicationOnArg(argument, pick, t.m_facade))
    {
        t.m_facade->Trace(SMFacade::TraceSevere, "LNQTM: GrpIndOn operation decoding failure.");
        // The invoke is put on the rejected list only when the facade is interworking; otherwise
        // the failure is just traced.
        if (t.m_facade->isInterworking())
        {
            pkInfo(t.m_facade, "LNQTM: GrpIndOn operation added in rejected list.");
            t.m_facade->AddRejectedOperation(invokeId);
        }
        return;
    }
    if (t.m_fields != nullptr)
    {
        t.m_fields->addField(4, LNQ_OP_GROUP_INDICATION_ON, 2, "grpIndOn.partyToRetrieve",
                             pick.m_partyToRetrieveDisplayInfo.m_numInfo, t.m_facade);
        if (pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0)
            t.m_fields->addField(4, LNQ_OP_GROUP_INDICATION_ON, 3, "grpIndOn.partyToRetrieveFrom",
                                 pick.m_partyToRetrieveFromDisplayInfo.m_numInfo, t.m_facade);
    }
    // Without a request the numbers were the whole purpose, so the indication is not marked as
    // received.
    if (t.m_request == nullptr)
        return;
    pick.m_pickType = sQsigPick::GROUP_INDICATION_ON;
    // Delivered before the id is noted, so an indication counts as received once the request holds
    // its data.
    deliver(*t.m_request, pick);
    t.m_facade->setGrpIndOnHasReceived(invokeId);
    pkInfo(t.m_facade, "RX FACILITY: CPU GrpIndOn.inv srcPickGrp=" + groupText(pick.m_srcPickGrp) +
                           ", destPickGrp=" + groupText(pick.m_destPickGrp) +
                           ", partyToRet=" + partyText(pick.m_partyToRetrieveDisplayInfo) +
                           ", partyToRetFrom=" + partyText(pick.m_partyToRetrieveFromDisplayInfo) +
                           " gblThreadIndex=" + std::to_string(pick.m_callIndex.threadIDSequence));
}

void handle_GrpIndOff_Inv(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded& argument,
                          void* context)
{
    sHandlerTarget t;
    if (!pickTarget(context, t))
        return;
    // Needs a request, since the off indication has no numbers to collect.
    if (t.m_request == nullptr)
    {
        t.m_facade->Trace(SMFacade::TraceError, "LNQTM: There is no request for GrpIndOff.");
        return;
    }
    sQsigPick pick{};
    pkInfo(t.m_facade, "RX FACILITY: CPU GrpIndOff.inv Operation found");
    if (!decode_groupIndicationOffArg(argument, pick, t.m_facade))
    {
        t.m_facade->Trace(SMFacade::TraceSevere, "LNQTM: GrpIndOff operation decoding failure.");
        pkInfo(t.m_facade, "LNQTM: GrpIndOff operation added in rejected list.");
        t.m_facade->AddRejectedOperation(invokeId);
        return;
    }
    pick.m_pickType = sQsigPick::GROUP_INDICATION_OFF;
    // The off decoder does not touch the parties, yet deliver copies them into the engine's
    // record, so they are put into their initial state first.
    initCisDisplayInfo(pick.m_partyToRetrieveDisplayInfo);
    initCisDisplayInfo(pick.m_partyToRetrieveFromDisplayInfo);
    deliver(*t.m_request, pick);
    t.m_facade->setGrpIndOffHasReceived(invokeId);
    pkInfo(t.m_facade, "RX SETUP: CPU GrpIndOff.inv srcPickGrp=" + groupText(pick.m_srcPickGrp) +
                           ", destPickGrp=" + groupText(pick.m_destPickGrp) +
                           " gblThreadIndex=" + std::to_string(pick.m_callIndex.threadIDSequence));
}
}  // namespace LNQTM
