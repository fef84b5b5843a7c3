// Test helper of the message builder tests: own addresses, ports and
// connection paths of the node set up in the settings object, and put back
// to neutral values after each test.
#pragma once

#include "sipCmnControl.h"
#include "sipMsgDialogData.h"

#include <gtest/gtest.h>

class cSipMsgFixture : public ::testing::Test
{
protected:
    // Path 0: 10.0.0.10 (9 characters), path 1: 192.168.1.10 (12).
    void SetUp() override
    {
        reset();
        sipCmnControl.setSipPorts(5060, 5061, 5062);
        sipCmnControl.setVirtualAddresses("10.0.0.1", "2001:db8::1", "", "");
        sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) {
            n.add("10.0.0.10", 1, 0);
            n.add("192.168.1.10", 1, 1);
            n.add("2001:db8::10", 1, 0);
        });
    }
    void TearDown() override { reset(); }

    static void reset()
    {
        sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
            n.clear();
            s.clear();
        });
        sipCmnControl.setVirtualAddresses("", "", "", "");
        sipCmnControl.setOwnHostNameMode(false);
        sipCmnControl.setOwnHostName("");
        for (int i = 0; i < 4; ++i)
            sipCmnControl.setDnsSrvName(i, "");
        sipCmnControl.setAsSipAppliance(false);
        sipCmnControl.setE911Mode(0);
        sipCmnControl.setSipPorts(5060, 5061, 5061);
    }

    // A dialog of alice (this side) with bob.
    static cSipMsgDialogData dialog()
    {
        cSipMsgDialogData d;
        d.transportType = 0;
        d.callId = "abc@10.0.0.10";
        d.localTag = "lt1";
        d.localUri = "sip:alice@example.com";
        d.localContact = "sip:alice@10.0.0.10:5060";
        d.remoteUri = "sip:bob@example.org";
        d.remoteTag = "rt9";
        d.remoteTarget = "sip:bob@198.51.100.7:5070;transport=udp";
        return d;
    }
};
