// XDM::XdmSormIntercept: the model of lawful-intercept entries (category 46).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmSormIntercept : public XdmModel
{
public:
    XdmSormIntercept() { setModelType(XDM_MODEL_SORM_INTERCEPT); }
};
} // namespace XDM
