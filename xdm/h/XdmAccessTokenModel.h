// XDM::XdmAccessToken: the model of access tokens (category 28).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmAccessToken : public XdmModel
{
public:
    XdmAccessToken() { setModelType(XDM_MODEL_ACCESS_TOKEN); }
};
} // namespace XDM
