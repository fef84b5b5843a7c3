// Group indication and call pickup answers and error codes.
#include "LnqtmGroupIndication.h"

#include "Lnqtm.h"
#include "LnqtmFacilityContext.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include <string>

namespace LNQTM
{
namespace
{
struct sErrorRow
{
    int32_t m_code;
    uint32_t m_error;
};
constexpr sErrorRow kGroupInd[] = {{1, 10007}, {2, 10008}, {3, 10009}};
constexpr sErrorRow kPickJoin[] = {{1, 10007}, {2, 10006}, {3, 10009}, {4, 10005}};

template <std::size_t N>
int32_t codeOf(const sErrorRow (&rows)[N], const ASN1::BEREncoded& error, int32_t other)
{
    for (const sErrorRow& r : rows)
        if (error.octets() == NQ_Operation(r.m_error).octets())
            return r.m_code;
    return other;
}

template <std::size_t N>
bool errorOf(const sErrorRow (&rows)[N], int32_t code, int32_t other, uint32_t& error)
{
    if (code == 0 || code == other)
    {
        error = GENERAL_ERROR;
        return true;
    }
    for (const sErrorRow& r : rows)
        if (r.m_code == code)
        {
            error = r.m_error;
            return true;
        }
    // A code outside the table leaves the caller's error as it was.
    return false;
}

// The "on" and "off" variants of the answers.
struct sGroupIndKind
{
    const char* m_name;  // "On" or "Off"
    bool (SMFacade::*m_has)(uint16_t) const;
    void (SMFacade::*m_clear)(uint16_t);
};
const sGroupIndKind kOn{"On", &SMFacade::hasGrpIndOnInvoke, &SMFacade::clearGrpIndOnHasSent};
const sGroupIndKind kOff{"Off", &SMFacade::hasGrpIndOffInvoke, &SMFacade::clearGrpIndOffHasSent};

std::string handlerName(const sGroupIndKind& k, const char* suffix)
{
    return std::string("handle_groupIndication") + k.m_name + "_" + suffix + "()";
}

bool resultOf(const sGroupIndKind& k, const Q932::RoseRetResult& rr, SMFacade* facade)
{
    try
    {
        if (!rr.hasSubfield(1))
        {
            facade->Trace(SMFacade::TraceError, (handlerName(k, "rr") + ": Invalid format in GrpInd" + k.m_name +
                                                 ".RR operation")
                                                    .c_str());
            return false;
        }
        (facade->*k.m_clear)(rr.id());
        if (rr.operationResult().isConstructed())
        {
            facade->Trace(SMFacade::TraceError,
                          (handlerName(k, "rr") + ": invalid format in GrpInd" + k.m_name + ".RR").c_str());
            return false;
        }
        facade->Trace(SMFacade::TraceInfo, (std::string("Received GrpInd") + k.m_name + ".RR").c_str());
        return true;
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceSevere, (handlerName(k, "rr") + ": decoding failed.").c_str());
        return false;
    }
}

bool errorOf(const sGroupIndKind& k, const Q932::RoseRetError& re, SMFacade* facade, eGroupIndErrorCode& code)
{
    code = UCE_GROUP_IND_OTHER_ERROR;
    try
    {
        const uint16_t id = re.id();
        if (!(facade->*k.m_has)(id))
        {
            // The traced name of the "off" operation here is "GrpIndOnff".
            sourceTrace(facade, SMFacade::TraceError, kConvSource, __LINE__,
                        handlerName(k, "re") + ": Unknown invokeId=" + std::to_string(id) + " in GrpInd" +
                            (&k == &kOff ? "Onff" : k.m_name) + ".RE operation");
            return false;
        }
        (facade->*k.m_clear)(id);
        const ASN1::BEREncoded value = re.errorValue();
        if (value.isConstructed())
        {
            facade->Trace(SMFacade::TraceError,
                          (handlerName(k, "re") + ": invalid format in GrpInd" + k.m_name + ".RE").c_str());
            return false;
        }
        nwCpuGrpIndErrCode_to_uceGrpIndErrCode(value, code);
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                    handlerName(k, "re") + ": GrpInd" + k.m_name + "ReturnError=" + std::to_string(code));
        return true;
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceSevere, (handlerName(k, "re") + ": decoding failed.").c_str());
        return false;
    }
}

bool rejectOf(const sGroupIndKind& k, const Q932::RoseReject& rej, SMFacade* facade)
{
    try
    {
        const uint16_t id = rej.id();
        if (!(facade->*k.m_has)(id))
        {
            sourceTrace(facade, SMFacade::TraceError, kConvSource, __LINE__,
                        handlerName(k, "rej") + ": Unknown invokeId=" + std::to_string(id) + " in GrpInd" + k.m_name +
                            ".REJ operation");
            return false;
        }
        (facade->*k.m_clear)(id);
        facade->Trace(SMFacade::TraceInfo,
                      (handlerName(k, "rej") + ": Received GrpInd" + k.m_name + ".REJ operation").c_str());
        return true;
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceSevere, (handlerName(k, "rej") + ": decoding failed.").c_str());
        return false;
    }
}
}  // namespace

ASN1::BEREncoded errorValueOf(uint32_t error)
{
    return error == GENERAL_ERROR ? ASN1::Integer(GENERAL_ERROR) : NQ_Operation(error);
}

void nwCpuGrpIndErrCode_to_uceGrpIndErrCode(const ASN1::BEREncoded& error, eGroupIndErrorCode& code)
{
    code = static_cast<eGroupIndErrorCode>(codeOf(kGroupInd, error, UCE_GROUP_IND_OTHER_ERROR));
}

void nwCpuPickJoinErrCode_to_ucePickJoinErrCode(const ASN1::BEREncoded& error, ePickJoinErrorCode& code)
{
    code = static_cast<ePickJoinErrorCode>(codeOf(kPickJoin, error, UCE_PICK_JOIN_OTHER_ERROR));
}

bool uceGrpIndErrCode_to_nwCpuGrpIndErrCode(eGroupIndErrorCode code, uint32_t& error)
{
    return errorOf(kGroupInd, code, UCE_GROUP_IND_OTHER_ERROR, error);
}

bool ucePickJoinErrCode_to_nwCpuPickJoinErrCode(ePickJoinErrorCode code, uint32_t& error)
{
    return errorOf(kPickJoin, code, UCE_PICK_JOIN_OTHER_ERROR, error);
}

bool handle_groupIndicationOn_rr(const Q932::RoseRetResult& rr, SMFacade* facade) { return resultOf(kOn, rr, facade); }
bool handle_groupIndicationOff_rr(const Q932::RoseRetResult& rr, SMFacade* facade) { return resultOf(kOff, rr, facade); }
bool handle_groupIndicationOn_re(const Q932::RoseRetError& re, SMFacade* facade, eGroupIndErrorCode& code)
{
    return errorOf(kOn, re, facade, code);
}
bool handle_groupIndicationOff_re(const Q932::RoseRetError& re, SMFacade* facade, eGroupIndErrorCode& code)
{
    return errorOf(kOff, re, facade, code);
}
bool handle_groupIndicationOn_rej(const Q932::RoseReject& rej, SMFacade* facade) { return rejectOf(kOn, rej, facade); }
bool handle_groupIndicationOff_rej(const Q932::RoseReject& rej, SMFacade* facade) { return rejectOf(kOff, rej, facade); }

bool handle_cPickJoinError(const Q932::RoseRetError& re, SMFacade* facade, ePickJoinErrorCode& code)
{
    code = UCE_PICK_JOIN_OTHER_ERROR;
    try
    {
        const uint16_t id = re.id();
        if (id != facade->getCPickJoinInvoke())
        {
            sourceTrace(facade, SMFacade::TraceError, kConvSource, __LINE__,
                        "handle_cPickJoinError(): Unknown invokeId=" + std::to_string(id) + " in CPickJoin.RE operation");
            return false;
        }
        // The join is answered: neither its invoke nor its sent mark stays.
        facade->clearCPickJoinHasSent();
        facade->clearCPickJoinInvoke();
        const ASN1::BEREncoded value = re.errorValue();
        if (value.isConstructed())
        {
            facade->Trace(SMFacade::TraceError, "handle_cPickJoinError(): invalid format in CPickJoin.RE");
            return false;
        }
        nwCpuPickJoinErrCode_to_ucePickJoinErrCode(value, code);
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                    "handle_cPickJoinError(): CPickJoinReError=" + std::to_string(code));
        return true;
    }
    catch (const std::logic_error&)
    {
        facade->Trace(SMFacade::TraceSevere, "handle_cPickJoinError(): decoding failed.");
        return false;
    }
}

namespace
{
SMFacade* giFacadeOf(void* context)
{
    auto* c = static_cast<sFacilityHandlerContext*>(context);
    return c != nullptr ? c->m_facade : nullptr;
}

void traceCode(SMFacade* facade, const char* name, eGroupIndErrorCode code)
{
    facade->Trace(SMFacade::TraceInfo,
                  (std::string("RX FACILITY: ") + name + " error code " + std::to_string(code)).c_str());
}
}  // namespace

void handle_GrpIndOn_rr(const Q932::RoseRetResult& rr, void* context)
{
    if (SMFacade* facade = giFacadeOf(context))
        handle_groupIndicationOn_rr(rr, facade);
}
void handle_GrpIndOff_rr(const Q932::RoseRetResult& rr, void* context)
{
    if (SMFacade* facade = giFacadeOf(context))
        handle_groupIndicationOff_rr(rr, facade);
}
void handle_GrpIndOn_re(const Q932::RoseRetError& re, void* context)
{
    SMFacade* facade = giFacadeOf(context);
    eGroupIndErrorCode code{};
    if (facade != nullptr && handle_groupIndicationOn_re(re, facade, code))
        traceCode(facade, "GrpIndOn.RE", code);
}
void handle_GrpIndOff_re(const Q932::RoseRetError& re, void* context)
{
    SMFacade* facade = giFacadeOf(context);
    eGroupIndErrorCode code{};
    if (facade != nullptr && handle_groupIndicationOff_re(re, facade, code))
        traceCode(facade, "GrpIndOff.RE", code);
}
void handle_GrpIndOn_rej(const Q932::RoseReject& rej, void* context)
{
    if (SMFacade* facade = giFacadeOf(context))
        handle_groupIndicationOn_rej(rej, facade);
}
void handle_GrpIndOff_rej(const Q932::RoseReject& rej, void* context)
{
    if (SMFacade* facade = giFacadeOf(context))
        handle_groupIndicationOff_rej(rej, facade);
}
}  // namespace LNQTM
