// XDM::XdmRateArea: the model of rate areas (category 13).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmRateArea : public XdmModel
{
public:
    XdmRateArea() { setModelType(XDM_MODEL_RATE_AREA); }
};
} // namespace XDM
