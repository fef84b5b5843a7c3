// XDM::XdmModelInstance: the model factory, the only place that knows which
// model class serves which category. The provisioning server's handler uses
// it as its createModel and the in-process client for every command it runs.
#pragma once

#include "XdmCatalog.h"
#include "XdmHandlerBase.h"
#include "XdmModel.h"

#include <cstdint>

namespace XDM
{
class XdmModelInstance
{
public:
    // A category with a model class: a new object of that class (the caller
    // owns it and deletes it through XdmModel) and 0. Any other category,
    // negative or above the last with a model included: null and 38.
    static XdmCatalogEnum create(XdmModel*& model, int32_t category);
};
} // namespace XDM
