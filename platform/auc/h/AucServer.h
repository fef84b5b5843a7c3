// The provisioning framework's server base: a service object of a process
// (profile, translation and the like) with the configuration it was given.
#pragma once

class AucConfiguration;

class AucServer
{
public:
    AucServer() = default;
    virtual ~AucServer() = default;

    virtual void clear() {}
    virtual bool initialize() { return true; }
    virtual bool terminate() { return true; }
    virtual bool print() { return true; }

    void setConfiguration(AucConfiguration* configuration) { m_configuration = configuration; }
    AucConfiguration* getConfiguration() const { return m_configuration; }

private:
    AucConfiguration* m_configuration = nullptr;
};
