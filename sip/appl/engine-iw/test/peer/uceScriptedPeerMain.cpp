// The scripted call-engine stand-in as a program of the node: registers
// under its logical name (which the node file puts into the engine's alias)
// and answers by the script file it is given until it is stopped.
//   uce_scripted_peer <script file> [<name written as its alias>]
#include "VytCom.h"
#include "VytNm.h"
#include "uceScriptedPeer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <script file> [<alias name>]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<cUceScriptedPeer::sRule> rules;
    std::string error;
    if (!cUceScriptedPeer::parseScript(text.str(), rules, error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    VytComRegInfo_t reg{};
    if (VytComRegister(2, &reg) != VytSuccess)
    {
        std::fprintf(stderr, "cannot register (errno %d)\n", ___VytErrno);
        return 1;
    }
    VytNmReady();
    cUceScriptedPeer peer(argc > 2 ? argv[2] : reg.logicalName);
    peer.setRules(std::move(rules));
    for (;;)
        peer.serve(1, 1000);
}
