// The stand-in's interception service (61), which the plug-in registers
// beside the terminate-request service.
#pragma once

class UceSvcModel;

UceSvcModel* liNewInterceptionService();
