// Trace dumps of the device-role table.
#include <cstdio>
#include <string>

#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"

namespace
{
// Builds readable text from the device-role table of the current side and writes it to the flow
// trace. The functions returning text can be used by themselves; the trace functions first check
// that the trace is wanted, then build the text and pass it to traceText. Both dumps share
// deviceFields, so a role reads the same in either.
std::string text(const char* field, size_t size) { return std::string(uceGetText(field, size)); }

// The fields of a role that holds a device, after its name.
std::string deviceFields(const sCstaDeviceInfo& d)
{
    std::string out = ": deviceID=" + std::string(d.getDnUri(false)) + ", FQN=" + text(d.FQN, sizeof d.FQN);
    const sCisDisplayInfo& display = d.m_display;
    if (display.m_numberPresent)
        out += ", displayNumber=" + std::string(display.m_numInfo.m_number.getDn());
    if (display.sipUriInfoIncluded)
        out += ", sipuri=" + std::string(display.m_sipUri.getUri());
    if (display.m_namePresent)
        out += ", displayName=" + text(display.m_nameInfo.m_name, sizeof display.m_nameInfo.m_name);
    if (!d.OND.isNull())
        out += ", ond=" + CstaOndText(d.OND) + ", ondFQN=" + text(d.OND.m_ondFQN, sizeof d.OND.m_ondFQN);
    // The first byte of primeDn decides whether anything is printed, even for a UID; m_isCstaUID
    // then selects how the key is shown.
    if (d.uKeyOrUID.primeDn[0] != '\0')
        out += d.m_isCstaUID ? ", cstaUID=" + std::string(CstaCtxToStr(&d.uKeyOrUID.cstaUID))
                             : ", primeDn=" + text(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn);
    return out;
}

// The line is passed as an argument and not as the format, so a percent sign in a name or URI is
// printed as it is.
void traceText(const std::string& line)
{
    UCE_TRACE(CSTA_TRC_FACILITY, CSTA_LVL_FLOW, "%s (%s) %s", CstaCurrentStateName(), CstaCtxToStr(&UceCurrCtxname),
              line.c_str());
}

std::string dialable(const sUceGenericAddressElement& address)
{
    // Zeroed so that the result is an empty string if nothing is written to it.
    char out[129] = {};
    address.get(out, sizeof out);
    return out;
}
}  // namespace

std::string CstaDeviceInfoRoleText(int32_t role)
{
    std::string out = CstaDeviceRoleToStr(role);
    // Must come before the table is indexed: an invalid role, or a missing context, gives the
    // role's name alone.
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
        return out;
    const sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[role];
    return out + (d.infoAvailability == 0 ? std::string(": infoAvailability = false") : deviceFields(d));
}

void CstaTraceDeviceInfoRole_(const char* file, int line, int32_t role)
{
    if (!uceTraceWanted(CSTA_TRC_FACILITY, CSTA_LVL_FLOW))
        return;
    // snprintf cuts a long file name to fit, so the prefix may lose its closing bracket but can't
    // overrun the buffer.
    char where[64];
    std::snprintf(where, sizeof where, "[%s_%d] ", file, line);
    traceText(where + CstaDeviceInfoRoleText(role));
}

// Roles without device information are left out here, whereas CstaDeviceInfoRoleText reports them.
// A sequence of 26 is shown as seqNum=0x1a, and without a side context the heading is all there
// is.
std::string CstaAllDeviceInfoRolesText(int sequence)
{
    char head[64];
    std::snprintf(head, sizeof head, "Device Info List:\nseqNum=0x%x\n", static_cast<unsigned>(sequence));
    std::string out = head;
    if (g_pCstaSvcCtx == nullptr)
        return out;
    for (int32_t role = 0; role < CSTA_LAST_DEVICE; ++role)
        if (g_pCstaSvcCtx->m_device[role].infoAvailability != 0)
            out += CstaDeviceRoleToStr(role) + deviceFields(g_pCstaSvcCtx->m_device[role]) + "\n";
    // The common context is tested separately, since the side's table can be dumped without it.
    if (g_pCstaSvcCommonCtx != nullptr)
    {
        if (!g_pCstaSvcCommonCtx->m_ondA_orig_dialable.isNull())
            out += "m_ondA_orig_dialable=" + dialable(g_pCstaSvcCommonCtx->m_ondA_orig_dialable) + "\n";
        if (!g_pCstaSvcCommonCtx->m_ondB_orig_dialable.isNull())
            out += "m_ondB_orig_dialable=" + dialable(g_pCstaSvcCommonCtx->m_ondB_orig_dialable) + "\n";
    }
    return out;
}

void CstaTraceAllDeviceInfoRoles(int sequence)
{
    // Both switches are checked first, because the text walks the whole role table.
    if (vytTraceIsOn != 1 || !uceTraceWanted(CSTA_TRC_FACILITY, CSTA_LVL_FLOW))
        return;
    traceText(CstaAllDeviceInfoRolesText(sequence));
}
