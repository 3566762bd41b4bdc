// depthwright-batch: the headless pipeline of Depthwright 2D.
#include "batch/BatchCommands.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // Only the arguments after the program name are kept.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        batch::PrintUsage(std::cerr);
        // Exit codes: 2 for no arguments or an unknown command, 1 when a command throws, 0 for
        // help, and otherwise the command's own result.
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // "help COMMAND" is "COMMAND --help"
        if (args.size() > 1 && batch::PrintUsage(std::cout, args[1]))
            return 0;
        batch::PrintUsage(std::cout);
        return 0;
    }
    std::string command = args[0];
    args.erase(args.begin());
    // A --help or -h anywhere after the command shows that command's help instead of running it.
    for (const std::string &a : args)
        if (a == "--help" || a == "-h") {
            if (!batch::PrintUsage(std::cout, command))
                break; // an unknown command is reported below
            return 0;
        }
    std::string names;
    for (const batch::TCommand &c : batch::Commands()) {
        if (c.Name == command) {
            try {
                return c.Run(args, std::cout, std::cerr);
            } catch (const std::exception &e) {
                std::cerr << "depthwright-batch " << command << ": " << e.what() << "\n";
                return 1;
            }
        }
        // The names are only used when nothing matches, so by then they list every command.
        names += (names.empty() ? "" : ", ") + c.Name;
    }
    std::cerr << "depthwright-batch: unknown command " << command << " (allowed: " << names
              << ")\n";
    return 2;
}
