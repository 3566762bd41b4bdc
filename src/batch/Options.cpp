/*
 * Reads a command's arguments against its option table, and prints that table as help text.
 * ReadArgs walks the arguments once. An argument that names a row passes its value, or an empty
 * one for a switch, to that row's Take. Any other argument becomes a file or an error, as the
 * rules say. OptionsHelp pads each name out to a column and prints one output line for each
 * "\n"-separated line of the help.
 */
#include "batch/Options.h"

#include <algorithm>

namespace batch {

TOptionTable Join(TOptionTable a, const TOptionTable &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

std::string OptionNames(const TOptionTable &options, bool withValues) {
    std::string names;
    for (const TOption &o : options)
        names += (names.empty() ? "" : ", ") + o.Name +
                 (withValues && !o.Value.empty() ? " " + o.Value : "");
    return names;
}

} // namespace

std::vector<std::string> ReadArgs(const std::vector<std::string> &args, const TOptionTable &options,
                                  const TArgRules &rules) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" is not an option, so it is read as a file name.
        const bool isOption = arg.size() > 1 && arg[0] == '-';
        const auto row = std::find_if(options.begin(), options.end(),
                                      [&](const TOption &o) { return isOption && o.Name == arg; });
        if (row != options.end()) {
            // A switch, or an optional value that the next argument does not satisfy (or that has
            // no next argument), gives Take an empty value; the next argument is then read on its
            // own.
            if (row->Value.empty() || (row->ValueOptional && (i + 1 >= args.size() ||
                                                              !row->ValueOptional(args[i + 1])))) {
                row->Take(arg, std::string());
                continue;
            }
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            // The pre-increment uses up the value, so the loop never reads it as a file or an
            // option.
            row->Take(arg, args[++i]);
        } else if (isOption || !rules.Files) {
            throw std::invalid_argument("unknown option " + arg + " (allowed: " +
                                        OptionNames(options, rules.ListValues) + ")");
        } else {
            files.push_back(arg);
        }
    }
    return files;
}

std::string OptionsHelp(const TOptionTable &options, std::size_t column) {
    std::string out;
    for (const TOption &o : options) {
        std::string line = "  " + o.Name + (o.Value.empty() ? "" : " " + o.Value);
        // When the name and a two-space gap reach the column, the name gets a line of its own and
        // the help starts below it.
        if (line.size() + 2 > column) {
            out += line + "\n";
            line.clear();
        }
        // Since start may equal the size, an empty help still prints one line, and a help ending
        // in "\n" prints a blank last line.
        for (std::size_t start = 0; start <= o.Help.size();) {
            std::size_t end = o.Help.find('\n', start);
            if (end == std::string::npos)
                end = o.Help.size();
            line.resize(column, ' ');
            out += line + o.Help.substr(start, end - start) + "\n";
            line.clear();
            start = end + 1;
        }
    }
    return out;
}

} // namespace batch
