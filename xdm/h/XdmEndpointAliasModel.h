// XDM::XdmEndpointAlias: the model of the aliases of one endpoint (category 1).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmEndpointAlias : public XdmModel
{
public:
    XdmEndpointAlias() { setModelType(XDM_MODEL_ENDPOINT_ALIAS); }
};
} // namespace XDM
