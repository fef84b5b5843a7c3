// XDM::XdmClassService: the model of classes of service (category 12).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmClassService : public XdmModel
{
public:
    XdmClassService() { setModelType(XDM_MODEL_CLASS_OF_SERVICE); }
};
} // namespace XDM
