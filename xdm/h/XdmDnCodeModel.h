// XDM::XdmDnCode: the model of E.164 directory-number codes (category 10).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmDnCode : public XdmModel
{
public:
    XdmDnCode() { setModelType(XDM_MODEL_E164_DN_CODE); }
};
} // namespace XDM
