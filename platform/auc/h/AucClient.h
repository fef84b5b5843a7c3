// AucClient: the base of an in-process provisioning client: clear,
// initialize and terminate of its own.
#pragma once

class AucClient
{
public:
    AucClient() = default;
    virtual ~AucClient() = default;

    virtual bool clear() { return true; }
    virtual bool initialize() { return true; }
    virtual bool terminate() { return true; }
};
