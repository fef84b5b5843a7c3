// Start-up pieces of ctigate: the command line and the platform
// registrations.
#pragma once

#include "CstaControl.h"
#include "VytTm.h"

// Exit codes of a failed start.
constexpr int CSTA_EXIT_TABLE_ATTACH = -86;
constexpr int CSTA_EXIT_COM_REGISTER = -96;
constexpr int CSTA_EXIT_NOT_READY = -89;

class cCstaInit
{
public:
    // Reads the options into the control object. Returns false when every
    // option was accepted, true when at least one was refused.
    static bool parseProcArguments(int argc, char* const argv[], cCstaControl& control);
    // 1 attaches to the platform trace under the trace id, anything else
    // detaches; the platform result.
    static int cstaVytTrcInit(int action);
    // 1 registers (and sets up the access to the platform context store),
    // anything else unregisters; the platform result.
    static int cstaVytComRegister(int action);
    // Registers with the timer service; the platform result.
    static int cstaVytTmInit();
    // Reports this process ready to the node manager; the platform result.
    static int cstaVytNmReady();
    // Keeps the answers read from the node's data (subscriber flags, device
    // names and contacts, service ids and records, business-group access,
    // subscriber entries, application data) from one event to the next, as
    // the running process does: a change of the data drops them.
    static void keepNodeDataAnswers();
};

// True when the platform still knows the timer.
bool CheckTimer(const VytTmTimerId* timer);

// Removes this instance's record-store files.
void removeCTIGATESharedMemFiles();
