// Operation mode of the node: normal duplex operation.
#include "OpOperationMode.h"
#include "VytCfg.h"

#include <string>

int GetOperationMode(int* mode1, int* mode2)
{
    if (mode1 == nullptr || mode2 == nullptr)
        return 1;
    *mode1 = 1;
    *mode2 = 1;
    return 0;
}

bool CheckOperationMode(int function, int* status)
{
    // Functions that run their normal path in normal operation.
    const bool normalPath = function == 0 || function == 5;
    if (status != nullptr)
        *status = normalPath ? 0 : 1;
    return normalPath;
}

bool isClusterConfSimplex()
{
    std::string value;
    return vyt::cfgRead("Quv/Main/Cluster", &value) && value == "VytFalse";
}
