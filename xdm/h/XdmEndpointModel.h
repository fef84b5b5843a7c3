// XDM::XdmEndpoint: the model of endpoints (subscribers, gateways, trunks) (category 0).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults. Its address and port are XdmNode's.
#pragma once

#include "XdmKeywords.h"
#include "XdmNode.h"

namespace XDM
{
class XdmEndpoint : public XdmNode
{
public:
    XdmEndpoint() { setModelType(XDM_MODEL_ENDPOINT); }
};
} // namespace XDM
