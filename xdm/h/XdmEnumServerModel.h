// XDM::XdmEnumServer: the model of ENUM servers (category 45).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmEnumServer : public XdmModel
{
public:
    XdmEnumServer() { setModelType(XDM_MODEL_ENUM_SERVER); }
};
} // namespace XDM
