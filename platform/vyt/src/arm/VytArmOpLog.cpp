// The alarm manager's lines in the node's operator log, in the layout every
// program's operator-log lines have ("<time stamp> <program> <source>:<line>
// fac=<f> sev=<s> evt=0x<e> <text>"), through the same line writer.
#include "VytArmTable.h"
#include "VytLineFile.h"
#include "VytPaths.h"

#include <atomic>
#include <cerrno>

namespace vyt::arm
{
namespace
{
std::atomic<tOperatorLogWriter> gWriter{nullptr};
} // namespace

void setOperatorLogWriter(tOperatorLogWriter writer) { gWriter.store(writer, std::memory_order_release); }

void operatorLog(const std::string& identity, const std::string& text)
{
    static cLineFile& s_file = *new cLineFile(4096 + 512);  // never destroyed: used while the process exits
    std::string name = vyt::ownLogicalName();
    if (name.empty())
        name = program_invocation_short_name;
    // The operator log's own writer, where the program has it: its lines in
    // order with the program's others, a flood of events summarised.
    if (tOperatorLogWriter writer = gWriter.load(std::memory_order_acquire);
        writer != nullptr && writer(name.c_str(), identity.c_str(), text.c_str()))
        return;
    const std::string line = name + " src/arm:0 fac=28 sev=5 evt=0x0 " + text.substr(0, 4096);
    // A failed write leaves the alarm in the table all the same.
    s_file.writeLine(vyt::logDir() + "/operator.log", line.data(), line.size(), true);
}
} // namespace vyt::arm
