// The options of depthwright-batch. Each command declares its options once, in a table whose
// rows give an option's name, the value it takes, its help and what it does with the value;
// the command's help and its reading of the arguments both come from that table, so an
// option is added by adding its row. Errors name the option and the values it takes.
#pragma once

#include "support/NumText.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace batch {

// One option of a command.
struct TOption {
    std::string Name;  // "--size"
    std::string Value; // what it takes, as the help shows it ("WxH"); empty for a switch
    std::string Help;  // as printed beside the name, its lines split by "\n"
    // Keeps the value (empty for a switch); throws std::invalid_argument naming the option
    // when it takes no such value.
    std::function<void(const std::string &name, const std::string &value)> Take;
    // Set for an option whose value may be left out: the next argument is its value only
    // when this accepts it (otherwise Take gets "" and the argument is read on its own).
    std::function<bool(const std::string &next)> ValueOptional = nullptr;
};
using TOptionTable = std::vector<TOption>;

// The rows of `a`, then those of `b` (a command's own options, then the shapefile options).
TOptionTable Join(TOptionTable a, const TOptionTable &b);

// How a command's arguments are read.
struct TArgRules {
    // The unknown-option error lists the options with their values ("--utm ZONE"), as the
    // commands with few options do; chart and render list their many by name.
    bool ListValues = false;
    // Arguments that are no option are files; without, each is refused as an unknown option.
    bool Files = true;
};

// Reads a command's arguments: an option of the table takes the next argument as its value (a
// switch takes none) and hands it to its row; any other argument is a file, returned in the
// order given. Throws std::invalid_argument on an unknown option, a missing or a refused value.
std::vector<std::string> ReadArgs(const std::vector<std::string> &args, const TOptionTable &options,
                                  const TArgRules &rules = {});

// The table as the help shows it: "  NAME VALUE" and the help from `column` on (below the
// name when the name reaches the column), one line for each line of the help.
std::string OptionsHelp(const TOptionTable &options, std::size_t column);

// The values an option takes -------------------------------------------------------------

inline int IntOption(const std::string &option, const std::string &text, int min, int max) {
    auto v = support::TryStrToInt(text);
    if (!v || *v < min || *v > max)
        throw std::invalid_argument(option + " takes a whole number from " + std::to_string(min) +
                                    " to " + std::to_string(max) + ", not \"" + text + "\"");
    return *v;
}

// A decimal number with "." (such as 12.5 or -3), whatever the locale.
inline double NumberOption(const std::string &option, const std::string &text, double min,
                           double max) {
    double v = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < min || v > max)
        throw std::invalid_argument(option + " takes a number from " + support::FloatToStrG15(min) +
                                    " to " + support::FloatToStrG15(max) + ", not \"" + text +
                                    "\"");
    return v;
}

inline void SizeOption(const std::string &text, int &width, int &height) {
    std::size_t x = text.find('x');
    if (x == std::string::npos)
        throw std::invalid_argument("--size takes WIDTHxHEIGHT, such as 840x600, not \"" + text +
                                    "\"");
    width = IntOption("--size", text.substr(0, x), 1, 10000);
    height = IntOption("--size", text.substr(x + 1), 1, 10000);
}

// A file of one of the given extensions (lower case, with the dot), by its name in any case.
inline const std::string &ExtensionOption(const std::string &option, const std::string &path,
                                          const std::vector<std::string> &extensions) {
    std::size_t dot = path.rfind('.');
    std::string ext =
        dot == std::string::npos ? std::string() : support::LowerAscii(path.substr(dot));
    std::string allowed;
    for (const std::string &e : extensions) {
        if (ext == e)
            return path;
        allowed += (allowed.empty() ? "" : " or ") + e;
    }
    throw std::invalid_argument(option + " takes a " + allowed + " file name, not \"" + path +
                                "\"");
}

// What a row does with its value, for the usual kinds of option. Each keeps a reference to
// the member it fills: the table lives no longer than the options it reads into.

inline auto Switch(bool &target) {
    return [&target](const std::string &, const std::string &) { target = true; };
}

// Any text (a name, a file, a folder); T is a string or an optional one.
template <class T> auto Text(T &target) {
    return [&target](const std::string &, const std::string &value) { target = value; };
}

// A whole number from min to max; T is an int or an optional one.
template <class T> auto Int(T &target, int min, int max) {
    return [&target, min, max](const std::string &name, const std::string &value) {
        target = IntOption(name, value, min, max);
    };
}

// A decimal number from min to max; T is a double or an optional one.
template <class T> auto Number(T &target, double min, double max) {
    return [&target, min, max](const std::string &name, const std::string &value) {
        target = NumberOption(name, value, min, max);
    };
}

// WIDTHxHEIGHT, each from 1 to 10000.
inline auto Size(int &width, int &height) {
    return [&width, &height](const std::string &, const std::string &value) {
        SizeOption(value, width, height);
    };
}

// A file name ending in one of the extensions (lower case, with the dot), in any case.
template <class T> auto Extension(T &target, std::vector<std::string> extensions) {
    return [&target, extensions](const std::string &name, const std::string &value) {
        target = ExtensionOption(name, value, extensions);
    };
}

// A picture the batch tool writes: .bmp or .jpg, by its name.
template <class T> auto Image(T &target) {
    return Extension(target, {".bmp", ".jpg"});
}

// One of a few words, each standing for a value of the target.
template <class T> auto Choice(T &target, std::vector<std::pair<std::string, T>> choices) {
    return [&target, choices](const std::string &name, const std::string &value) {
        std::string words;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].first == value) {
                target = choices[i].second;
                return;
            }
            words += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
        }
        throw std::invalid_argument(name + " takes " + words + ", not \"" + value + "\"");
    };
}

} // namespace batch
