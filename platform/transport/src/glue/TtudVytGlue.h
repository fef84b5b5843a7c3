// The transport process on the platform: registers under its logical name,
// takes the transport messages of the signalling programs from its queue and
// hands them to the socket engine, and sends what the engine produces with
// the platform messaging.
#pragma once

#include "TtudEngine.h"

#include <string>

struct sTtudProcessOptions
{
    std::string m_logicalName;   // "" = the node's name for this process, else "ttudProc<node id>"
    sTtudEngineConfig m_engine;
};

// Parses the command line; false (with a message in `error`) on a bad option.
//   -n NAME            logical name
//   --tls-cert FILE    PEM certificate chain of the node (TLS listening points)
//   --tls-key FILE     PEM private key of that certificate
//   --tls-ca FILE      PEM authorities that peer certificates must chain to
//   --max-header N     largest SIP header part on a stream, bytes
//   --idle-timeout MS  time a partly received message may take
//   --event-loop epoll|io_uring  the loop's wait (io_uring, the default,
//                      falls back to epoll when the kernel gives none)
bool ttudParseOptions(int argc, char** argv, sTtudProcessOptions& options, std::string& error);

// Runs the process until the node asks it to stop; returns the exit status.
int ttudRunProcess(const sTtudProcessOptions& options);
