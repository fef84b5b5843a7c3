// The services-permitted filters and the bit form.
#include "CstaServicesPermittedRules.h"

#include "CstaServicesPermittedRow.h"

#include "CstaServicesPermittedFacts.h"

#include "CstaCallContext.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "FsnStaticFeature.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace
{
// Second flag word: the transferred connection of a seamless handover.
constexpr int32_t CCFLAG2_HANDOVER_TRANSFERRED_SP = 0x4000;
using tRow = tSvcsPermittedRow;

// By service index: the element id inside servicesPermitted and the
// request element of the service.
constexpr unsigned g_serviceIds[CSTA_SP_SERVICES] = {62, 63, 64, 69, 70, 71, 72, 76, 79, 82,
                                                     83, 86, 87, 578, 90, 65, 88, 2433, 2434, 78};
// (by name: the numbers are those of the tag set)
constexpr const char* g_requestNames[CSTA_SP_SERVICES] = {
    "AcceptCall",   "AlternateCall",   "AnswerCall",          "ClearConnection",  "ConferenceCall",
    "ConsultationCall", "DeflectCall", "HoldCall",            "MakeCall",         "ReconnectCall",
    "RetrieveCall", "SingleStepTransferCall", "TransferCall", "ChangeConnectionInformation", "GenerateDigits",
    "CallBackCallRelated", "AssociateData", "handover",       "seamlessHandover", "JoinCall"};
constexpr const char* g_abbreviations[CSTA_SP_SERVICES] = {
    "ACPT",   "ALT",    "ANSWR",  "CLEAR",  "CONF", "CONSLT", "DEFLCT", "HOLD",  "MKCALL", "RECONN",
    "RETRVE", "SSXFER", "XFER",   "CHCONN", "GENDTS", "CALLBACK", "ASSOC", "SILHO", "SEAMHO", "JCALL"};

tRow allow(std::initializer_list<int> indexes) { return spAllow(indexes); }
tRow allBut(std::initializer_list<int> indexes) { return spAllBut(indexes); }
std::string rowText(const tRow& row) { return spRowText(row); }

// The row is picked by connection state without a range check, so state must be 0 to 10;
// FilterByCallState tests this before it calls. The numbers are service indexes counted from 0:
// row 0 keeps index 8, MakeCall, and the last row keeps nothing.
const tRow& stateFilter(int state)
{
    static const tRow rows[11] = {
        allow({8}),
        allow({2, 3, 9}),
        allow({2, 3, 6, 9}),
        allow({1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 17, 18, 19}),
        allow({3, 9}),
        allow({1, 3, 4, 9, 10, 11, 12, 13, 18}),
        allow({1, 3, 6}),
        allow({0, 3, 6}),
        allow({1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 18}),
        allow({1, 3, 4, 10, 11, 12, 13, 18}),
        allow({}),
    };
    return rows[state];
}

// The narrower table for SPRule_Keyset, with the same precondition of 0 to 10. In state 3, for
// example, the wide table keeps fifteen services and this one only JoinCall (19).
const tRow& secondaryLineStateFilter(int state)
{
    static const tRow rows[11] = {allow({8}), allow({}), allow({3, 6}), allow({19}), allow({}), allow({}),
                                  allow({3, 6}), allow({0, 3, 6}), allow({}), allow({}), allow({})};
    return rows[state];
}

// The phone of a device with a one-number device: the one-number device's
// phone decides when it is one of this switch's in service (an internal
// one, which may have the CSTA service itself); a foreign or unreachable
// one counts as a phone the applications cannot drive.
struct sSpOndPhone
{
    bool internal = false;
    bool csta = false;
};

// phoneType comes in as the device's own type and is overwritten on both ways out: with the type
// of the one-number device when that one decides, else with 0. As 0 is neither 1 nor 2, the caller
// then takes its branch for phones that cannot be driven.
sSpOndPhone spOndPhone(const cCstaCallContext& ctx, int& phoneType)
{
    sSpOndPhone ond;
    const bool external = (ctx.m_flags & CCFLAG_EXT_OND) != 0;
    std::string id = ctx.m_onsDevice;
    // Only an internal one-number device is turned into its service id; an external one is looked
    // up under the text stored in the context.
    if (!external)
    {
        VString device(ctx.m_onsDevice);
        id = CstaGetServiceID(device);
    }
    FSNAPI::staticFeatPres p;
    const bool defined = SpFeaturePresentation(id.c_str(), p) == FSNAPI::FSN_OK;
    if (defined && !external && SpDeviceInService(id.c_str()))
    {
        CSTA_DET("SP: dn %s has OND %s with phoneType %d that will be substituted for the dn", ctx.m_deviceDN,
                 ctx.m_onsDevice, p.phoneType);
        phoneType = p.phoneType;
        ond.internal = true;
        ond.csta = CstaServiceProvisionedForDN(id.c_str());
        return ond;
    }
    CSTA_DET("SP: dn %s has OND %s which is defined (FSN rc == FSNRC_SUCCESS %s), EXTERNAL_OND bit = %s or not "
             "registered, assuming non-Brandel phoneType",
             ctx.m_deviceDN, ctx.m_onsDevice, defined ? "true" : "false", external ? "true" : "false");
    phoneType = 0;
    return ond;
}

void FilterByStaticFeaturePresentation(const cCstaCallContext& ctx, tRow& row)
{
    // This legend counts from 1, while the lists in allow() and allBut() count from 0: MKCALL(9)
    // here is index 8 there.
    CSTA_DET("SP:ACPT(1),ALT(2),ANSWR(3),CLEAR(4),CONF(5),CONSLT(6),DEFLCT(7),HOLD(8),MKCALL(9),RECONN(10),RETRVE(11),"
             "SSXFER(12),XFER(13),CHCONN(14),GENDTS(15),CALLBACK(16),ASSOC(17),SILHO(18),SEAMHO(19), JCALL(20)");
    FSNAPI::staticFeatPres p;
    const int rc = SpFeaturePresentation(ctx.m_deviceDN, p);
    // Without the features this filter cannot decide anything, so it leaves the row as it came and
    // the later filters still apply.
    if (rc != FSNAPI::FSN_OK)
    {
        CSTA_DET("SP: getStaticFeaturePresentation failure %d", rc);
        return;
    }
    CSTA_DET("SP: phoneType:%d deviceType:%d hasLC:%s hasXfer:%s", p.phoneType, p.deviceType,
             p.hasLC ? "true" : "false", p.hasXfer ? "true" : "false");
    const bool hasOnd = ctx.m_onsDevice[0] != '\0';
    int phoneType = p.phoneType;
    const sSpOndPhone ond = hasOnd ? spOndPhone(ctx, phoneType) : sSpOndPhone{};
    // This also guards the index into deviceRows. The return skips the phone, conference and
    // transfer checks below as well, so an unknown type loses nothing in this filter.
    if (p.deviceType < 0 || p.deviceType > 2)
    {
        CSTA_DET("SP: invalid device type, %d not blocking any features by device type", p.deviceType);
        return;
    }
    // By device type: type 0 loses only AssociateData, type 1 also loses AnswerCall, the two
    // handovers and JoinCall, and type 2 keeps just ClearConnection, DeflectCall,
    // ChangeConnectionInformation and JoinCall.
    static const tRow deviceRows[3] = {allBut({16}), allow({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
                                       allow({3, 6, 13, 19})};
    RemoveUnpermittedServices(row, deviceRows[p.deviceType], "after device filter");
    if (p.deviceType == 0)
    {
        // Three cases meet here. Without a one-number device, AlternateCall, ReconnectCall and
        // RetrieveCall go, and AnswerCall too unless allowTalk is set. With an internal one that
        // has the CSTA service, only AlternateCall and ReconnectCall go. With any other one, only
        // AnswerCall goes, again unless allowTalk is set.
        if (phoneType != 1 && phoneType != 2)
        {
            // A phone the applications cannot drive: it answers only when
            // told to talk at once, unless its internal one-number device
            // is one the CSTA service drives.
            const bool cstaOnd = ond.internal && ond.csta;
            const bool allowTalk = (ctx.m_flags & 0x4000000) != 0;
            // This only writes the trace; the row changes in the RemoveUnpermittedServices call
            // that follows each use.
            const auto removing = [&](const char* service) {
                CSTA_DET("SP: removing %s - Non-BrandelPhone with ond=%s non_wiB_OND=%s CstaInternalOND=%s "
                         "allowTalk=%s",
                         service, hasOnd ? ctx.m_onsDevice : "", hasOnd && !ond.internal ? "true" : "false",
                         cstaOnd ? "true" : "false", allowTalk ? "true" : "false");
            };
            if (!allowTalk && !cstaOnd)
            {
                removing("AnswerCall");
                RemoveUnpermittedServices(row, allBut({SP_ANSWER}), "Non-BrandelPhone");
            }
            if (!hasOnd || cstaOnd)
            {
                removing("AlternateCall");
                CSTA_DET("SP: removing %s - %s", "ReconnectCall", "Non-BrandelPhone");
                RemoveUnpermittedServices(row, allBut({SP_ALTERNATE, SP_RECONNECT}), "Non-BrandelPhone");
            }
            if (!hasOnd)
                RemoveUnpermittedServices(row, allBut({SP_RETRIEVE}), "RetrieveCall not allowed on non-Brandel phone");
        }
        // A call without a key needs only hasLC. A call at a key appearance also needs the
        // appearance itself to allow it, and that is asked only when hasLC is set.
        if (!p.hasLC || (ctx.m_keyId[0] != '\0' && !isLCallowedForKeysetAppearance(ctx.m_deviceDN, ctx.m_keyId)))
            RemoveUnpermittedServices(row, allBut({SP_CONFERENCE}), "LargeConf not provisioned");
    }
    // This applies to all three device types, and the two handovers depend on the transfer feature
    // just as the transfers do.
    if (!p.hasXfer)
        RemoveUnpermittedServices(row, allBut({SP_TRANSFER, SP_SSTRANSFER, SP_SILENT_HANDOVER, SP_SEAMLESS_HANDOVER}),
                                  "Xfer not provisioned");
    CSTA_DET("SP: after dynamic feature availability:%s", rowText(row).c_str());
}

// Exactly one call type row is applied, and an active ONS decides before the media type is looked
// at. The handovers (17, 18) survive only in the ONS row, and none of the three rows keeps
// AssociateData (16).
void FilterByCallType(const cCstaCallContext& ctx, tRow& row)
{
    if (SpOnsActive(ctx.m_deviceDN))
        RemoveUnpermittedServices(row, CallTypeFilter(0), "after onscall filter");
    else if ((ctx.m_mediaType & (0x04 | 0x20)) != 0)
        RemoveUnpermittedServices(row, CallTypeFilter(6), "after textMessage filter");
    else
        RemoveUnpermittedServices(row, CallTypeFilter(1), "after nonOnsCall filter");
}

void FilterByCallState(const cCstaCallContext& ctx, tRow& row)
{
    const int state = ctx.m_connectionState;
    // The range check protects the table lookup below. An invalid state removes nothing, and the
    // isolated call check is skipped too.
    if (state < 0 || state > 10)
    {
        CSTA_DET("SP: invalid state %d", state);
        return;
    }
    // A keyset's secondary line has the services of its state too: the
    // narrow keyset set is what applications without shared bridged
    // appearances are shown (SPRule_Keyset).
    const tRow& filter = stateFilter(state);
    // The reason is only read by the detail trace: written when that is on.
    char reason[64] = "";
    if (CstaTraceOn(CSTA_TRC_DET))
        std::snprintf(reason, sizeof reason, "after state filter with state %d and MkCall %s", state,
                      filter[SP_MAKECALL] ? "true" : "false");
    RemoveUnpermittedServices(row, filter, reason);
    bool isolated = false;
    // The lookup is made only while HoldCall is still in the row, as it could change nothing
    // otherwise. A failed lookup leaves HoldCall in place.
    if (row[SP_HOLD] && SpIsolatedCallOnDn(ctx.m_deviceDN, isolated) == 0 && isolated)
        RemoveUnpermittedServices(row, allBut({SP_HOLD}), "other Isolated call on DN");
}
} // namespace

tSvcsPermittedRow spAllow(std::initializer_list<int> indexes)
{
    tRow r{};
    // The indexes are not checked, so they must lie within the row. A repeated index does no harm.
    for (int i : indexes)
        r[static_cast<std::size_t>(i)] = true;
    return r;
}

tSvcsPermittedRow spAllBut(std::initializer_list<int> indexes)
{
    tRow r;
    // The row has no defined contents until this fill, which must come before the exclusions.
    r.fill(true);
    for (int i : indexes)
        r[static_cast<std::size_t>(i)] = false;
    return r;
}

// One letter per service in index order, so the fourth letter stands for ClearConnection (index
// 3).
std::string spRowText(const tSvcsPermittedRow& row)
{
    std::string t;
    for (bool b : row)
        t += b ? 'T' : 'F';
    return t;
}

// Callers get an empty text, not null, for an index out of range or an id without a name, so the
// result can be printed directly.
const char* spServiceName(int index)
{
    if (index < 0 || index >= CSTA_SP_SERVICES)
        return "";
    const char* n = GetCSTATags().GetStringFromId(static_cast<int>(g_serviceIds[index]));
    return n != nullptr ? n : "";
}

void RemoveUnpermittedServices(tSvcsPermittedRow& row, const tSvcsPermittedRow& allowed, const char* reason)
{
    // A service stays only if the row and the filter both have it: T T F with the filter T F T
    // becomes T F F. A filter can therefore take services away but not bring one back, and the
    // order of such filters does not change the final row.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = row[i] && allowed[i];
    CSTA_DET("SP: RemoveUnpermittedServices reason:%s :%s", reason, rowText(row).c_str());
}

const tSvcsPermittedRow& CallTypeFilter(int row)
{
    static const tRow rows[7] = {
        allBut({16}),
        allBut({16, 17, 18}),
        allow({0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 13, 15}),
        allow({0, 1, 2, 3, 5, 6, 7, 8, 9, 10}),
        allBut({4, 12, 15, 16}),
        allow({3}),
        allow({2, 3, 6}),
    };
    static const tRow all = allBut({});
    // An unknown row number gives the filter that allows everything, so applying it leaves the
    // services as they are.
    return row >= 0 && row < 7 ? rows[row] : all;
}

// A true result means that the row is final and the caller must skip the other filters; false
// means that the row was not touched. It applies only to a call at a key, in one of two modes:
// held without CCFLAG2_HOLDING_CTX (retrieve), or queued with the bridged appearance flag
// (answer).
bool FilterBySBA(const cCstaCallContext& ctx, tRow& row)
{
    if (ctx.m_keyId[0] == '\0')
        return false;
    const bool held = ctx.m_connectionState == CSTA_HOLD || ctx.m_connectionState == CSTA_HOLDONHELD;
    const bool retrieveMode = held && (ctx.m_flags2 & CCFLAG2_HOLDING_CTX) == 0;
    const bool answerMode = ctx.m_connectionState == CSTA_QUEUED && (ctx.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0;
    if (!retrieveMode && !answerMode)
        return false;
    // The device's other calls at this appearance.
    std::vector<std::string> others;
    const bool haveAddress = ctx.m_contactIPAddress[0] != '\0';
    const bool haveCallId = ctx.m_reportedCallId[0] != 0;
    // With neither an address nor a call id there is nothing to search by, and the list stays
    // empty. Both modes then go on as if there were no other call.
    if (haveAddress || haveCallId)
        (void)cCstaCallContext::getOtherCallRecordsList(&ctx, others, !haveAddress,
                                                        haveCallId ? ctx.m_reportedCallId : nullptr);
    if (answerMode)
    {
        // Every condition must hold. One other call record, a handover, broadcast or intercom
        // flag, privacy on the key, or an appearance that does not allow it leaves the row empty,
        // not just without AnswerCall.
        const bool answerable = others.empty() && (ctx.m_flags2 & CCFLAG2_HANDOVER_TRANSFERRED_SP) == 0 &&
                                (ctx.m_flags & CCFLAG_BROADCAST) == 0 && (ctx.m_flags2 & CCFLAG2_INTERCOM) == 0 &&
                                !hasKeysetPrivacy(ctx.m_keyId) &&
                                isLCallowedForKeysetAppearance(ctx.m_deviceDN, ctx.m_keyId);
        RemoveUnpermittedServices(row, answerable ? allow({SP_ANSWER}) : allow({}), "SBAFilter1 for answer");
        return true;
    }
    bool initiatedElsewhere = false;
    for (const std::string& id : others)
    {
        cCstaCallContext other;
        // A record that cannot be read is passed over, so it does not stand in the way of
        // RetrieveCall.
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), other) != 0)
            continue;
        char rcid[33];
        cCstaCallContext::reportedCallIdBinToString(other.m_reportedCallId, rcid);
        CSTA_INF("SP: Working on ctx=%s with DeviceDN/KeyID=%s/%s and cstaReportedCallId=%s", other.m_cstaCtxId,
                 other.m_deviceDN, other.m_keyId, rcid);
        if (other.m_keyId[0] == '\0')
            continue;
        // The other record names a device and a reported call. All contexts of that pair are read,
        // since the one in state INITIATED may be a different context from the one in the list.
        std::vector<cCstaCallContext> line;
        (void)cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(other.m_deviceDN, other.m_reportedCallId, line);
        for (const cCstaCallContext& c : line)
        {
            CSTA_DET("SP: ctx=%s with DeviceDN/KeyID=%s/%s with state=%s", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId,
                     getStateString(c.m_connectionState));
            if (c.m_connectionState == CSTA_INITIATED)
            {
                initiatedElsewhere = true;
                // This leaves only the inner loop; the test after it ends the outer one, as a
                // single INITIATED context settles the answer.
                break;
            }
        }
        if (initiatedElsewhere)
            break;
    }
    if (initiatedElsewhere)
        CSTA_DET("SP: Removing retrieve!");
    RemoveUnpermittedServices(row, initiatedElsewhere ? allow({}) : allow({SP_RETRIEVE}), "SBAFilter2 for retrieve");
    return true;
}

// The row starts with everything permitted, is narrowed by the filters that fit the call, and the
// ids of what remains are appended to out. Entries already in out are kept, so a caller who wants
// only this result must pass an empty vector.
void GetServicesPermitted(const cCstaCallContext* ctx, std::vector<unsigned>& out, const char*)
{
    cCstaFctTrace fct("GetServicesPermitted");
    out.reserve(out.size() + CSTA_SP_SERVICES);
    tRow row;
    row.fill(true);
    // Without a call, the row of the null state applies, whatever the device could do.
    if (ctx == nullptr)
        row = stateFilter(CSTA_NULL);
    else if ((ctx->m_flags2 & 0x800) == 0)
    {
        // The shared appearance check comes first because its answer is complete: the filters
        // below would narrow it further, for example by removing the RetrieveCall it has just
        // granted.
        if (FilterBySBA(*ctx, row))
        {
            CSTA_INF("SP: SBA logic applied, do not continue with the other filters");
            for (int i = 0; i < CSTA_SP_SERVICES; ++i)
                if (row[static_cast<std::size_t>(i)])
                    out.push_back(g_serviceIds[i]);
            return;
        }
        FilterByStaticFeaturePresentation(*ctx, row);
        FilterByCallType(*ctx, row);
        FilterByCallState(*ctx, row);
        FilterByRules(*ctx, row);
    }
    else if ((ctx->m_flags2 & 0x1000) == 0)
    {
        // With 0x800 set and 0x1000 clear, the call gets AssociateData, and ClearConnection as
        // well when connected. Every other state takes the second form. With both bits set nothing
        // is left.
        const bool connected = ctx->m_connectionState == CSTA_CONNECTED;
        RemoveUnpermittedServices(row, connected ? allow({SP_ASSOCIATE, SP_CLEAR}) : allow({SP_ASSOCIATE}),
                                  connected ? "CNIM Call with state = CONNECTED" : "CNIM Call with state = ALERTING");
    }
    else
        RemoveUnpermittedServices(row, allow({}), "CNIM Call No AssocData");
    // The ids come out in index order, which is not numeric order: 578 (index 13) stands before 90
    // (index 14).
    for (int i = 0; i < CSTA_SP_SERVICES; ++i)
        if (row[static_cast<std::size_t>(i)])
            out.push_back(g_serviceIds[i]);
}

// Starts from the bits stored in the context instead of running the filters again, then narrows
// them by the secondary line table. Stored bits 0x48 are indexes 3 and 6: with state 2 both stay
// and 69 and 72 are appended, with state 3 nothing is.
void SPRule_Keyset(const cCstaCallContext& ctx, std::vector<unsigned>& out, int state)
{
    tRow row{};
    for (int i = 0; i < CSTA_SP_SERVICES; ++i)
        row[static_cast<std::size_t>(i)] = (ctx.m_servicesPermitted & (1 << i)) != 0;
    // A state of -1 selects the context's own state. If the chosen state is outside 0 to 10, the
    // stored services are passed on without narrowing.
    const int selected = state == -1 ? ctx.m_connectionState : state;
    if (selected >= 0 && selected <= 10)
        RemoveUnpermittedServices(row, secondaryLineStateFilter(selected), "Keyset call with secondary line");
    for (int i = 0; i < CSTA_SP_SERVICES; ++i)
        if (row[static_cast<std::size_t>(i)])
            out.push_back(g_serviceIds[i]);
}

// Bit i stands for the service at index i of g_serviceIds, so the order of that table is the
// meaning of the stored bits. The list {69, 79} gives 0x8 | 0x100 = 0x108. A repeated id sets the
// same bit again, and an unknown one is logged and left out.
int32_t ConvertSPParmListToInt(const std::vector<unsigned>& services)
{
    int32_t bits = 0;
    for (unsigned s : services)
    {
        bool found = false;
        for (int i = 0; i < CSTA_SP_SERVICES && !found; ++i)
            if (g_serviceIds[i] == s)
            {
                found = true;
                bits |= 1 << i;
                CSTA_DET("SP:ConvertSPParmListToInt found %d in list", static_cast<int>(s));
                CSTA_DET("SP:ConvertSPParmListToInt adding mask 0x%x sp now 0x%x", 1u << i, static_cast<unsigned>(bits));
            }
        if (!found)
            CSTA_ERR("SP:ConvertSPParmListToInt did not find requestId %d from the parm list", static_cast<int>(s));
    }
    return bits;
}

// The reverse of ConvertSPParmListToInt: 0x108 gives 69 and 79. The ids follow index order, not
// the order of the original list, and bits from CSTA_SP_SERVICES upward are ignored.
void ConvertIntToSPParmList(int32_t bits, std::vector<unsigned>& out)
{
    for (int i = 0; i < CSTA_SP_SERVICES; ++i)
        if ((bits & (1 << i)) != 0)
            out.push_back(g_serviceIds[i]);
}

// requestTag is the tag of the request element, not an id from g_serviceIds, so it is matched
// through the names. The matching index then selects the bit: with stored 0x108, MakeCall (index
// 8) is permitted and HoldCall (index 7) is not.
bool CheckRequestInStoredServicesPermitted(unsigned requestTag, int32_t stored)
{
    for (int i = 0; i < CSTA_SP_SERVICES; ++i)
        if (GetCSTATags().GetIdFromString(g_requestNames[i]) == static_cast<int>(requestTag))
            return (stored & (1 << i)) != 0;
    CSTA_ERR("SP:CheckRequestInStoredServicesPermitted did not find requestId %u and is returning false", requestTag);
    (void)g_abbreviations;
    return false;
}
