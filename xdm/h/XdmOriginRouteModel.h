// XDM::XdmOriginRoute: the model of origin routes (category 32).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmOriginRoute : public XdmModel
{
public:
    XdmOriginRoute() { setModelType(XDM_MODEL_ORIGIN_ROUTE); }
};
} // namespace XDM
