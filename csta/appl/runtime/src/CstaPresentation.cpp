// The form in which a DN is shown to an application.
#include "CstaPresentation.h"

#include "CstaConnectionRecord.h"
#include "CstaUtils.h"
#include "CstaVString.h"

std::string CstaPresentationForm(int32_t connHandle, const std::string& dn, const std::string& self)
{
    if (CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
    {
        VString out;
        if (!self.empty() && dn == self)
            CstaConvertSvcIDToEIDPlusExt(connHandle, dn.c_str(), out);
        else
            // No display number: an outside DN is shown as it is.
            CstaConvSvcIdToExtOrExternalDn(connHandle, dn.c_str(), "", out);
        return std::string(out.c_str()).substr(0, 64);
    }
    char number[64] = {};
    CstaGetInternationalNumFormat(dn.c_str(), number, nullptr, false, nullptr);
    return number;
}
