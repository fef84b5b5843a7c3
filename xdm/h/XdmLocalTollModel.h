// XDM::XdmLocalToll: the model of local-toll entries (category 49).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmLocalToll : public XdmModel
{
public:
    XdmLocalToll() { setModelType(XDM_MODEL_LOCAL_TOLL); }
};
} // namespace XDM
