// XDM::XdmOperatorEnum: the model of operator ENUM entries (category 41).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmOperatorEnum : public XdmModel
{
public:
    XdmOperatorEnum() { setModelType(XDM_MODEL_OPERATOR_ENUM); }
};
} // namespace XDM
