// XDM::XdmIntercept: the model of intercepts (category 21).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmIntercept : public XdmModel
{
public:
    XdmIntercept() { setModelType(XDM_MODEL_INTERCEPT); }
};
} // namespace XDM
