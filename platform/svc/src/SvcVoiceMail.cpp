// Forwarding a call to voice mail: the subscriber data it reads and the
// rewrite of the SETUP.
#include "SvcVoiceMail.h"

#include <cstring>
#include <string_view>

#include "SvcRouting.h"
#include "UceRelease.h"
#include "UscCDRAct.h"
#include "UceSetup.h"

namespace svcUtility
{
namespace
{
// Accepts 1 to SDAL_DN_SIZE - 1 characters; a null, empty or longer number gives false and leaves
// out unchanged.
bool vmCopyDn(const char* dn, char (&out)[SDAL::SDAL_DN_SIZE])
{
    if (dn == nullptr)
        return false;
    const size_t n = ::strnlen(dn, SDAL::SDAL_DN_SIZE);
    if (n == 0 || n >= SDAL::SDAL_DN_SIZE)
        return false;
    // The copy below brings no terminator, so the zeros supply it and also clear what the field
    // held after the number.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, dn, n);
    return true;
}

// False means either that the option bit is clear or that the data could not be read; callers
// cannot tell which.
bool vmOptionSet(const char* dn, int32_t bit)
{
    SDAL::sVmForwardData data;
    return readVmForwardData(dn, -1, data) && (data.m_mask & bit) != 0;
}
} // namespace

// Reads into a local record first, so data keeps its contents when the number is refused or the
// read fails.
bool readVmForwardData(const char* dn, int32_t /*businessGroupId*/, SDAL::sVmForwardData& data)
{
    SDAL::sVmForwardData rec;
    if (!vmCopyDn(dn, rec.m_dn) || SDAL::sdalReadVmForwardData(rec) != SDAL::SDAL_OK)
        return false;
    data = rec;
    return true;
}

bool isVMFwdOnReject(const char* dn) { return vmOptionSet(dn, SDAL::VM_FWD_ON_REJECT); }
bool isVMFwdOnDND(const char* dn) { return vmOptionSet(dn, SDAL::VM_FWD_ON_DND); }

bool FindRNAUnreachableTarget(const char* dn, char* target, std::size_t size)
{
    SDAL::sCfdSvcData rec;
    if (target == nullptr || !vmCopyDn(dn, rec.m_hdr.m_dn) || SDAL::readCfdData(rec) != SDAL::SDAL_OK)
        return false;
    const size_t n = ::strnlen(rec.m_remoteInternalFwdAddr, sizeof rec.m_remoteInternalFwdAddr);
    // A stored address counts only while the forwarding is active; one that does not fit with its
    // terminator is refused, and target stays untouched.
    if (rec.m_status != SDAL::FWD_STATUS_ACTIVE || n == 0 || n >= size)
        return false;
    std::memcpy(target, rec.m_remoteInternalFwdAddr, n + 1);
    return true;
}

bool updateFwdCalledParty(cUceSetup& setup, const char* target, bool /*keepPresentation*/, int32_t natureOfAddress,
                          int32_t numberingPlan)
{
    if (target == nullptr || *target == '\0')
        return false;
    // The change is made on a copy, so a target that cannot be parsed leaves the SETUP's called
    // party as it was.
    sUceGenericAddressElement called = setup.m_calledParty;
    const std::string_view text(target);
    // An "@" selects the URL form, as in "bob@host"; the numbering plan and nature of address
    // apply only to plain numbers.
    const bool ok = text.find('@') != std::string_view::npos
                        ? called.set(text)
                        : called.setE164Address(text, numberingPlan, natureOfAddress);
    if (ok)
        setup.m_calledParty = called;
    return ok;
}

bool undetectedUnreachable(const cUceRelease& release)
{
    // This test also guards the SIP codes: a release with response code 408 but no cause value
    // flagged gives false.
    if ((release.m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) == 0)
        return false;
    return release.m_causeValue == 20 || release.m_sipResponseCode == 408 || release.m_sipResponseCode == 480;
}
// Returns 0 for an acceptable target and 1 for a refused one, the reverse of the bool functions
// here.
int32_t validateFwdActivation(const char* digits)
{
    if (digits == nullptr) return 1;
    const size_t n = ::strnlen(digits, 120);
    if (n == 0 || n >= 120) return 1;
    // Must precede the digit loop, which would refuse a URL's letters.
    if (isUrl(digits)) return 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = digits[i];
        // A "+" is allowed only in front: "+4930" passes, while "49+30" is refused at index 2.
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0))) return 1;
    }
    return 0;
}

bool genCDRforSvc(const UscCDRAct& record) { return uscStoreActCDR(record); }
} // namespace svcUtility
