// The formatted display of a party from an engine display record.
#include "SvcFormattedDisplay.h"

#include "SvcCalledParty.h"
#include "UceAddress.h"
#include "UceDisplay.h"

namespace svcUtility
{
bool getFormattedDisplay(const sUceDisplayInfo& display, sCisDisplayInfo& out)
{
    out.init();
    if (!display.m_number.m_numInfo.m_number.isNull())
    {
        out.m_numberPresent = 1;
        out.m_numInfo = display.m_number.m_numInfo;
    }
    if (display.m_name.m_name[0] != '\0')
    {
        out.m_namePresent = 1;
        out.m_nameInfo = display.m_name;
    }
    if (!display.m_sipUri.isNull())
    {
        out.sipUriInfoIncluded = 1;
        out.m_sipUri = display.m_sipUri;
    }
    return out.m_numberPresent || out.m_namePresent || out.sipUriInfoIncluded;
}

bool getFormattedDisplay(const sUceDisplayInfo& display, bool, int32_t, bool, sCisDisplayInfo& out)
{
    return getFormattedDisplay(display, out);
}

bool getFormattedDisplay(const sUceDisplayInfo& internal, const sUceDisplayInfo& external, int32_t, bool,
                         sCisDisplayInfo& out, bool)
{
    return getFormattedDisplay(internal, out) || getFormattedDisplay(external, out);
}

bool getFormattedDisplay(const sUceDisplayInfo* display, const cMsgSubDn&, sCisDisplayInfo& out, bool)
{
    if (display == nullptr)
        return false;
    return getFormattedDisplay(*display, out);
}

bool getFormattedDisplay(const cMsgSubDn& dn, bool, const cMsgSubDn&, sCisDisplayInfo& out)
{
    sUceDisplayInfo display;
    display.init();
    if (dn.isNull() || !getInternalDisplayInfo(dn.m_dn, false, display))
        return false;
    return getFormattedDisplay(display, out);
}
} // namespace svcUtility
