// The ConnectionCleared of a keyset line's reservation.
#include "CstaCallContext.h"
#include "CstaCause.h"
#include "CstaServicesPermitted.h"
#include "CstaSystemManagerT.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"

#include <cstring>
#include <string>

namespace
{
constexpr int TAG_SECONDARY_LINE = 2420;

const char* tf(bool v)
{
    return v ? "true" : "false";
}

const char* unreserveTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}
} // namespace

void SendConnectionClearedEvent(const char* primKeysetDN, const char* secKeysetDN, bool uceReserved, bool deleteCtx,
                                bool blockEventForNonSBA, bool blockEventForSBA)
{
    cCstaFctTrace fct("SendConnectionClearedEvent");
    const std::string primary = primKeysetDN != nullptr ? primKeysetDN : "";
    const std::string secondary = secKeysetDN != nullptr ? secKeysetDN : "";
    CSTA_INF("SendConnectionClearedEvent: Entering function with primKeysetDN: %s, secKeysetDN: %s, uceReserved: %s, "
             "deleteCtx: %s, blockEventForNonSBA: %s and blockEventForSBA: %s",
             primary.c_str(), secondary.c_str(), tf(uceReserved), tf(deleteCtx), tf(blockEventForNonSBA),
             tf(blockEventForSBA));
    if (primary.empty())
    {
        CSTA_INF("primary DN not set in LINE_UNRESERVATION");
        return;
    }
    const bool secondaryLine = !secondary.empty() && secondary != primary;
    if (secondaryLine)
        CSTA_INF("A secondary line %s goes off hook for device %s\n", secondary.c_str(), primary.c_str());
    else
        CSTA_INF("Primary line goes off hook for device %s\n", primary.c_str());
    const std::string line = secondaryLine ? secondary : primary;
    CSTA_DET("Unreserve a keyset line --a valid keyset DN is received, Keyset DN = %s", line.c_str());

    char primaryFqn[64] = {};
    CstaGetInternationalNumFormat(primary.c_str(), primaryFqn, nullptr, false, nullptr);
    if (uceReserved)
        CSTA_DET("Will clear UCE reservation");
    char ctxId[17] = {};
    const char* pseudo = uceReserved ? CSTA_LINE_RESERVED_BY_ENGINE : CSTA_LINE_RESERVED;
    // The reservation is keyed by the keyset's primary line: a line shared by
    // several keysets holds one reservation per keyset.
    cCstaCallContext::getCstaCallContextID(pseudo, line.c_str(), ctxId, nullptr, primaryFqn);
    if (ctxId[0] == '\0')
    {
        CSTA_DET("Unreserve a keyset line -- Csta Call Context ID is not found");
        return;
    }
    CSTA_INF("Unreserve a Keyset line -- A CSTA call context is found CstaCallContextID = %s\nKeyset DN = %s\n", ctxId,
             line.c_str());
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) != 0 || ctx.m_connectionState != CSTA_INITIATED)
        return;

    cCtigateApplEvent event(line.c_str(), ctxId, -1);
    auto cleared = cElementBase::Create(1870, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (cleared == nullptr)
        return;
    char lineFqn[64] = {};
    CstaGetInternationalNumFormat(line.c_str(), lineFqn, nullptr, false, nullptr);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(lineFqn, lineFqn, nullptr);
    writer.SetDn(line.c_str());
    writer.SetDisplay(false);
    writer.SetKeyId(secondaryLine ? primaryFqn : lineFqn);
    const std::string dropped = std::string(unreserveTagName(1871));
    writer.WriteTo(*cleared, dropped + "/" + unreserveTagName(cstatag::DeviceId));
    char rcid[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, rcid);
    cleared->SetData(dropped + "/" + unreserveTagName(cstatag::CallId), rcid);
    writer.WriteTo(*cleared, std::string(unreserveTagName(1872)) + "/" + unreserveTagName(cstatag::DeviceIdentifier));
    cleared->SetData(unreserveTagName(166), "null");
    const char* cause = CstaCauseEcmaName(3);
    cleared->SetData(unreserveTagName(1150), cause != nullptr ? cause : "");
    if (secondaryLine)
    {
        pugi::xml_node priv = CstaVendorPrivateNode(*cleared);
        priv.append_child((std::string(XMLData::VendorPrefix()) + ":" + unreserveTagName(TAG_SECONDARY_LINE)).c_str());
        CstaAddServicesPermittedParam(*cleared, {});
    }
    if (deleteCtx)
    {
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(ctxId) == 0)
            CSTA_INF("[%s:%s] Unreserve a Keyset line -- Call Context entry removed successfully.\n", ctxId, line.c_str());
        else
            CSTA_ERR("Unreserve a Keyset line --Failed to remove call context entry.CstaContextID=%s, KeysetDN = %s",
                     ctxId, line.c_str());
    }
    if (blockEventForNonSBA)
        event.blockApplEventForNonSBAApplication(true);
    else if (blockEventForSBA)
    {
        event.blockApplEventForSBAApplication(true);
        if (!deleteCtx)
        {
            int32_t bits = CCFLAG2_RES_CLEARED_FOR_NON_SBA;
            cCstaCallContext::setCstaFlag(ctxId, bits, true);
            CSTA_INF("CCFLAG2_RES_CLEARED_FOR_NON_SBA bit has been set in the ctx");
        }
    }
    event.setCstaEvResponsePtr(std::move(cleared));
    CSTA_INF("Sending connection cleared event for unreserving a keyset line");
    event.send(nullptr, 0);
}
