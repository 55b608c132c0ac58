// Starting a command line as a new process, optionally waiting for its end.
#include <string>
#include <vector>

#include "kxplatform/kxpbase.h"
#include "kxsysint.h"

// The command line is split into arguments and started without a shell, so its text can never run
// further commands; the program is searched along the path.
KX_API int32_t KxRunApp(const char* commandLine, int32_t wait) {
    std::vector<std::string> args = kxp::SplitCommandLine(commandLine);
    if (args.empty()) return 0;
    std::string program = kxp::SystemName(args[0].c_str());
    int64_t pid = kxp::StartProcess(program, args, !wait);
    if (pid < 0) return 0;
    if (!wait) return 1;
    return kxp::WaitProcess(pid) ? 1 : 0;
}
