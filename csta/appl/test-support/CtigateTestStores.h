// Shared by the tests of the areas of ctigate (csta/appl).
// Maps record stores of one instance afresh, as a start of that instance
// would (tests that read another instance's files or simulate a restart).
#pragma once

template <class... Stores>
void attachStores(int instance)
{
    (Stores::detachStore(), ...);
    (Stores::setInstance(instance), ...);
    (Stores::rebuildMappingObjects(), ...);
}
