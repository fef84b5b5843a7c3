// XDM::XdmLocationExtension: the model of private-numbering location extensions (category 30).
// Its constructor sets the category; every command step it does not override
// answers with XdmModel's defaults.
#pragma once

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
class XdmLocationExtension : public XdmModel
{
public:
    XdmLocationExtension() { setModelType(XDM_MODEL_PNP_LOCATION_EXTENSION); }
};
} // namespace XDM
