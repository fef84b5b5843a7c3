// XDM::XdmEndpointAlias: the model of the aliases of one endpoint (category 1).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults. Its alias rules are XdmAlias's.
#pragma once

#include "XdmAliasModel.h"
#include "XdmKeywords.h"

namespace XDM
{
class XdmEndpointAlias : public XdmAlias
{
public:
    XdmEndpointAlias() { setModelType(XDM_MODEL_ENDPOINT_ALIAS); }
};
} // namespace XDM
