// The call identity across the private network and the party data element.
#include "LnqtmCallIdentity.h"

#include "Lnqtm.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q932Party.h"
#include "RoseDispatch.h"

#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{

void info(SMFacade* facade, int line, const std::string& text)
{
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, line, text);
}
void error(SMFacade* facade, int line, const std::string& text)
{
    sourceTrace(facade, SMFacade::TraceError, kConvSource, line, text);
}

// One part of an AreaId: the value when the element is present and
// primitive, -1 for a constructed one; written when within the limit.
void areaPart(const ASN1::BEREncoded& element, std::size_t index, int64_t limit, const char* name, bool separator,
              std::string& text, SMFacade* facade, int line)
{
    if (!element.hasSubfield(index))
    {
        info(facade, line, std::string("decode_AreaId: ") + name + " missing, using 0 instead");
        text += separator ? "-0" : "0";
        return;
    }
    const ASN1::BEREncoded part = element.Subfield(index);
    int64_t value = -1;
    if (!part.isConstructed())
    {
        // Read as an unsigned number of at most 4 octets (more: out of range).
        if (part.Length() > 0 && part.Length() <= 4)
        {
            uint64_t u = 0;
            for (std::size_t i = 0; i < part.Length(); ++i)
                u = (u << 8) | part.contents()[i];
            value = static_cast<int64_t>(u);
        }
        if (value >= 0 && value <= limit)
            text += (separator ? "-" : "") + std::to_string(value);
    }
    info(facade, line, std::string("decode_AreaId: ") + name + "=" + std::to_string(value));
}

// "a2-a1-a0" or "a2.a1.a0" into its three numbers (a missing or
// non-numeric part is 0), as the AreaId [0] a0, [1] a1, [2] a2.
ASN1::BEREncoded areaIdOf(const char* text, std::size_t size, uint8_t id, SMFacade* facade)
{
    std::string parts[3];
    int current = 0;
    for (std::size_t i = 0; i < size && text[i] != '\0'; ++i)
    {
        if (text[i] == '.' || text[i] == '-')
        {
            if (++current == 3)
                break;
            continue;
        }
        parts[current] += text[i];
    }
    uint32_t numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        uint64_t v = 0;
        bool numeric = !parts[i].empty() && parts[i].size() <= 9;
        for (char ch : parts[i])
        {
            if (ch < '0' || ch > '9')
                numeric = false;
            else
                v = v * 10 + static_cast<uint64_t>(ch - '0');
        }
        numbers[i] = numeric ? static_cast<uint32_t>(v) : 0;
    }
    ASN1::Constructed area(ASN1::CLASS_CONTEXT, id & 0x1F);
    area.Append(0x80, ASN1::Integer(numbers[2]));
    area.Append(0x81, ASN1::Integer(numbers[1]));
    area.Append(0x82, ASN1::Integer(numbers[0]));
    facade->Trace(SMFacade::TraceInfo, ("After transformation --> " + parts[0] + " " + parts[1] + " " + parts[2]).c_str());
    return area;
}

void appendIdentity(ASN1::Constructed& c, int32_t thread, int32_t global)
{
    const Q932::PartyNumber zero(Q932::PARTY_UNKNOWN, 0, "0");
    c.Append(zero);
    c.Append(ASN1::Integer(thread));
    c.Append(zero);
    c.Append(ASN1::Integer(global));
}

void traceIdentity(SMFacade* facade, const char* prefix, const std::string& threadArea, int32_t thread,
                   const std::string& globalArea, int32_t global)
{
    const std::string p = prefix;
    facade->Trace(SMFacade::TraceInfo,
                  (p + ": threadIdCreatingAreaId got from UCE: " + threadArea + "\n" + p +
                   ": threadIDSequence got from UCE: " + std::to_string(thread) + "\n" + p +
                   ": globalCIdCreatingAreaId got from UCE: " + globalArea + "\n" + p +
                   ": globalCallIDSequence got from UCE: " + std::to_string(global))
                      .c_str());
}

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void appendLongForm(ASN1::Constructed& c, int32_t thread, const char* threadArea, int32_t global,
                    const char* globalArea, std::size_t areaSize, SMFacade* facade)
{
    appendIdentity(c, thread, global);
    c.Append(areaIdOf(threadArea, areaSize, 0xA0, facade));
    c.Append(areaIdOf(globalArea, areaSize, 0xA1, facade));
}
}  // namespace

bool decode_AreaId(const ASN1::BEREncoded& element, char* text, std::size_t size, SMFacade* facade)
{
    if (text == nullptr || size == 0)
        return false;
    text[0] = '\0';
    std::string out;
    areaPart(element, 2, 31, "area2Id", false, out, facade, __LINE__);
    areaPart(element, 1, 255, "area1Id", true, out, facade, __LINE__);
    if (!element.hasSubfield(0))
    {
        error(facade, __LINE__, "decode_AreaId: area0Id missing. Cannot decode AreaId");
        return false;
    }
    areaPart(element, 0, 999, "area0Id", true, out, facade, __LINE__);
    if (out.size() <= size - 1)
    {
        std::memcpy(text, out.data(), out.size());
        text[out.size()] = '\0';
    }
    info(facade, __LINE__, "decode_AreaId: AreaId=[" + std::string(text) + "]");
    return true;
}

bool decode_callIdentArg(const ASN1::BEREncoded& argument, sGIDData& gid, sTIDData& tid, SMFacade* facade)
{
    std::memset(&gid, 0, sizeof gid);
    std::memset(&tid, 0, sizeof tid);
    if (!argument.hasSubfield(3))
    {
        error(facade, __LINE__, "decode_callIdentArg: Insufficient Fields");
        return false;
    }
    const ASN1::BEREncoded thread = argument.Subfield(1);
    if (thread.isConstructed() || thread.tagNumber() != 2 || thread.Length() == 0 || thread.Length() > 4)
    {
        error(facade, __LINE__, "decode_callIdentArg: Invalid threadIdValue.Type()");
        return false;
    }
    tid.threadIDSequence = ASN1::DecodeNumber(thread.contents(), thread.Length());
    const ASN1::BEREncoded global = argument.Subfield(3);
    if (global.isConstructed() || global.tagNumber() != 2 || global.Length() == 0 || global.Length() > 4)
    {
        error(facade, __LINE__, "decode_callIdentArg: Invalid globalCIdValue.Type()");
        return false;
    }
    gid.globalCallIDSequence = ASN1::DecodeNumber(global.contents(), global.Length());
    info(facade, __LINE__,
         "decode_callIdentArg: globalCIdValue=" + std::to_string(gid.globalCallIDSequence) +
             " threadIdValue=" + std::to_string(tid.threadIDSequence));
    std::size_t next = 4;
    if (argument.hasSubfield(next) && argument.Subfield(next).tagNumber() == 0)
    {
        if (!decode_AreaId(argument.Subfield(next), tid.m_node, 11, facade))
        {
            error(facade, __LINE__, "decode_callIdentArg: Failed to decode threadIdCreatingAreaId");
            return false;
        }
        info(facade, __LINE__, "decode_callIdentArg: globalThreadIDNode=[" + std::string(tid.m_node) + "]");
        ++next;
    }
    if (argument.hasSubfield(next) && argument.Subfield(next).tagNumber() == 1)
    {
        if (!decode_AreaId(argument.Subfield(next), gid.m_node, 11, facade))
        {
            error(facade, __LINE__, "decode_callIdentArg: Failed to decode globalCIdCreatingAreaId");
            return false;
        }
        info(facade, __LINE__, "decode_callIdentArg: globalCallIDNode=[" + std::string(gid.m_node) + "]");
    }
    return true;
}

bool encode_callIdentArg(SMFacade* facade, const sCallIndex& index, ASN1::Constructed& container)
{
    if (index.globalCallIDSequence == 0)
    {
        facade->Trace(SMFacade::TraceError, "encode_callIdentArg(): GlobalData do not exist.");
        return false;
    }
    appendIdentity(container, index.threadIDSequence, index.globalCallIDSequence);
    return true;
}

void encode_iocApdu(const sCallIndex& index, ASN1::Constructed& container, SMFacade* facade)
{
    traceIdentity(facade, "encode_iocApdu", fieldText(index.threadIdCreatingAreaId, 11), index.threadIDSequence,
                  fieldText(index.globalCIdCreatingAreaId, 11), index.globalCallIDSequence);
    appendLongForm(container, index.threadIDSequence, index.threadIdCreatingAreaId, index.globalCallIDSequence,
                   index.globalCIdCreatingAreaId, 11, facade);
    facade->Trace(SMFacade::TraceInfo, "encode_iocApdu: Generated IOC");
}

Q932::FacilityIE make_IOC_IE(const sGIDData& gid, const sTIDData& tid, SMFacade* facade)
{
    traceIdentity(facade, "add_iocApdu", fieldText(tid.m_node, sizeof tid.m_node), tid.threadIDSequence,
                  fieldText(gid.m_node, sizeof gid.m_node), gid.globalCallIDSequence);
    ASN1::Constructed sequence(ASN1::CLASS_UNIVERSAL, 16);
    appendLongForm(sequence, tid.threadIDSequence, tid.m_node, gid.globalCallIDSequence, gid.m_node,
                   sizeof tid.m_node, facade);
    const ASN1::BEREncoded nfe = endPinxExtension();
    return Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                            Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(LNQ_OP_IOC), sequence));
}

bool decode_partyData(const ASN1::BEREncoded& element, sCisNumInfo& number, SMFacade* facade)
{
    if (!element.hasSubfield(0))
        return false;
    return DecodePresentedNumber(element.Subfield(0), number, facade);
}

bool encode_partyData(SMFacade* facade, const sCisDisplayInfo& display, ASN1::Constructed& container)
{
    if (display.m_numberPresent == 0)
    {
        facade->Trace(SMFacade::TraceError, "encode_partyData(): partyNumber does not exist.");
        return false;
    }
    container.Append(make_PresentedNumberUnscreened(display.m_numInfo));
    if (display.m_namePresent == 0)
    {
        facade->Trace(SMFacade::TraceInfo, "encode_partyData(): partyName does not exist.");
        return true;
    }
    ASN1::BEREncoded name;
    if (!generate_NameIdentification(display, name, facade) || name.empty())
    {
        facade->Trace(SMFacade::TraceError, "encode_partyData(): Cannot encode the partyName.");
        return false;
    }
    ASN1::Constructed wrapped(ASN1::CLASS_CONTEXT, 0);
    wrapped.Append(name);
    container.Append(wrapped);
    return true;
}
}  // namespace LNQTM
