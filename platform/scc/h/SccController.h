// The conference controller (service model 189) of the conference service's
// plug-in: registered beside the conference service (186), with which it
// shares the record of bridges (SccBridges.h).
#pragma once

class UceFSModel;

namespace Scc
{
void registerController(UceFSModel* host);
}  // namespace Scc
