// XDM::XdmEndpointProvider: the model of endpoint providers (category 47).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmEndpointProvider : public XdmModel
{
public:
    XdmEndpointProvider() { setModelType(XDM_MODEL_ENDPOINT_PROVIDER); }
};
} // namespace XDM
