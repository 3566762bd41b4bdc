/*
 * Converts between numbers and text with "." as the separator, independent of the locale.
 * Formatting goes through std::to_chars and parsing through std::from_chars, after a hand-written
 * check of the accepted grammar. FloatToStrF and FloatToStrTrimmed build on FloatToStrFixed, which
 * hands infinities and NaN to FloatToStrG15.
 */
#include "support/NumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace support {

namespace {

// Every byte up to 0x20 counts as blank: tab, newline and the other control characters as well as
// the space.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = LowerChar(c);
    return out;
}

// Folds only A-Z, and indexes b by a's size, so both views must be equal in length, as
// EqualsNoCase checks first.
bool EqualsNoCaseSameSize(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}

std::string FloatToStrG15(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    // 15 significant digits: d.dddddddddddddde[+-]x
    char buf[64];
    // Fourteen decimals in scientific form give exactly 15 significant digits, correctly rounded:
    // 1234.5 becomes "1.23450000000000e+03", which is then taken apart into digits and exponent.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    size_t ePos = sci.find('e');
    int exponent = 0;
    // Steps over a '+' in the exponent, which from_chars does not accept.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(),
                    exponent);
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (IsDigit(c))
            digits += c;
    // Trailing zeros go but one digit stays: 1234.5 leaves "12345".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // 1e15 gives "1E15" and 0.00001 gives "1E-5": no exponent sign for positives and no padding.
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    // With exponent 3, digits "12345" split into "1234.5", while digits "12" are padded to "1200".
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits, std::string::npos);
    }
    return out;
}

std::string GroupThousands(std::int64_t value) {
    const std::string digits = std::to_string(value);
    // The comma goes wherever the digits left to the end are a multiple of three: for -4671 it
    // lands after the "4", giving "-4,671".
    const std::size_t first = value < 0 ? 1 : 0; // after the sign
    std::string out = digits.substr(0, first);
    for (std::size_t i = first; i < digits.size(); ++i) {
        if (i > first && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string FloatToStrFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return FloatToStrG15(value);
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out(buf, res.ptr);
    // A text of only '-', '0' and '.' is a negative value that rounded to zero (-0.004 with 2
    // decimals gives "-0.00"), and its sign is removed.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

std::string FloatToStrF(double value, int precision, int digits) {
    if (!std::isfinite(value) || value == 0)
        return FloatToStrFixed(value, digits);
    char buf[64];
    // precision - 1 decimals round to `precision` significant digits first: 12.3456 with precision
    // 4 gives "1.235e+01".
    auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    std::string sci(buf, res.ptr);
    const std::size_t e = sci.find('e');
    int exponent = std::stoi(sci.substr(e + 1));
    if (exponent >= precision) {
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sci.substr(0, e) + exp;
    }
    // The rounded text is parsed back and shown with `digits` decimals, so the significant-digit
    // rounding comes before the decimal rounding.
    return FloatToStrFixed(std::strtod(sci.c_str(), nullptr), digits);
}

std::optional<double> TryStrToFloat(std::string_view text) {
    text = TrimView(text);
    size_t i = 0;
    bool negative = false;
    // The sign is handled here because from_chars rejects '+'; parsing starts after it, and the
    // sign is applied at the end.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t start = i, mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++mantissaDigits;
    }
    // ".5" and "5." are numbers, but "." or a bare sign has no digits.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t expStart = j;
        while (j < text.size() && IsDigit(text[j]))
            ++j;
        if (j == expStart)
            return std::nullopt;
        i = j;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    auto res = std::from_chars(text.data() + start, text.data() + text.size(), value,
                               std::chars_format::general);
    // from_chars flags both underflow and overflow; an exponent written with '-' marks underflow,
    // so "1e-400" gives 0 while "1e400" is rejected.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow gives zero; overflow is not a number.
        bool tiny = text.find_first_of("eE") != std::string_view::npos &&
                    text[text.find_first_of("eE") + 1] == '-';
        if (!tiny)
            return std::nullopt;
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double StrToFloatDef(std::string_view text, double def) {
    auto v = TryStrToFloat(text);
    return v ? *v : def;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    text = TrimView(text);
    // Short plain digit runs (the fields of every time stamp) need no general parser.
    if (!text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c); })) {
        std::int32_t value = 0;
        for (char c : text)
            value = value * 10 + (c - '0');
        return value;
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' && text.size() == 1))
        return std::nullopt;
    std::int32_t value = 0;
    // A value outside 32 bits comes back as result_out_of_range, so it gives nullopt.
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) {
    auto v = TryStrToInt(text);
    return v ? *v : def;
}

// No blanks, sign or "0x" are accepted: from_chars stops at the 'x', and the end check then fails.
std::optional<std::uint32_t> TryHexToInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string FloatToStrTrimmed(double value, int decimals) {
    std::string text = FloatToStrFixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        // Zeros are cut only after a point, so "100" keeps its own; "12.00" becomes "12." and then
        // "12".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

} // namespace support
