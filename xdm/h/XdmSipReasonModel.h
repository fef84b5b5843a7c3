// XDM::XdmSipReason: the model of SIP reasons (category 38).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmSipReason : public XdmModel
{
public:
    XdmSipReason() { setModelType(XDM_MODEL_SIP_REASON); }
};
} // namespace XDM
