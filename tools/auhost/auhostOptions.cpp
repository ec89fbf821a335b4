#include "auhostOptions.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace
{

template <class Int> bool parseInteger(std::string_view text, Int& out)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool parseFinite(std::string_view text, double& out)
{
    if (text.empty())
        return false;
    std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

bool parseConfig(std::string_view text, AuhostOptions& out)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    int in = 0, outCh = 0;
    if (!parseInteger(text.substr(0, colon), in) || !parseInteger(text.substr(colon + 1), outCh))
        return false;
    if (in < 0 || in > 8 || outCh < 1 || outCh > 8)
        return false;
    out.inputChannels = in;
    out.outputChannels = outCh;
    return true;
}

bool parseBlocks(std::string_view text, std::vector<unsigned>& out)
{
    out.clear();
    while (true)
    {
        const auto comma = text.find(',');
        unsigned n = 0;
        if (!parseInteger(text.substr(0, comma), n) || n < 1 || n > kMaxAuhostBlock)
            return false;
        out.push_back(n);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool parseSetting(std::string_view text, ParameterSetting& out)
{
    // The value is a number, so the last '=' separates it even if a name held one.
    const auto eq = text.rfind('=');
    if (eq == std::string_view::npos || eq == 0)
        return false;
    double value = 0.0;
    // A value beyond the float range would reach the unit as an infinity.
    if (!parseFinite(text.substr(eq + 1), value) || std::fabs(value) > FLT_MAX)
        return false;
    out.value = static_cast<float>(value);
    const std::string_view key = text.substr(0, eq);
    unsigned id = 0;
    if (parseInteger(key, id))
        out.id = id;
    else
        out.name = std::string(key);
    return true;
}

bool commandFromWord(std::string_view word, AuhostCommand& out)
{
    static const struct
    {
        const char* word;
        AuhostCommand command;
    } kCommands[] = {{"info", AuhostCommand::info},     {"params", AuhostCommand::params},
                     {"render", AuhostCommand::render}, {"save", AuhostCommand::save},
                     {"editor", AuhostCommand::editor}, {"help", AuhostCommand::help}};
    for (const auto& c : kCommands)
    {
        if (word == c.word)
        {
            out = c.command;
            return true;
        }
    }
    return false;
}

std::size_t expectedFiles(AuhostCommand command)
{
    switch (command)
    {
    case AuhostCommand::render:
        return 2;
    case AuhostCommand::save:
    case AuhostCommand::editor:
        return 1;
    default:
        return 0;
    }
}

bool parseArguments(int argc, const char* const* argv, AuhostOptions& out, std::string& error);

} // namespace

bool parseAuhostOptions(int argc, const char* const* argv, AuhostOptions& out, std::string& error)
{
    const bool ok = parseArguments(argc, argv, out, error);
    // Arguments quoted in the message keep it on one line and free of terminal controls.
    for (char& c : error)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return ok;
}

namespace
{

bool parseArguments(int argc, const char* const* argv, AuhostOptions& out, std::string& error)
{
    out = AuhostOptions{};
    bool haveCommand = false;
    std::string commandWord;
    bool renderOnly = false;   // an option that only `render` takes was given
    bool renderOrSave = false; // an option that `render` and `save` take was given
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view& v) -> bool
        {
            if (i + 1 >= argc)
            {
                error = std::string(arg) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--bundle")
        {
            if (!value(v))
                return false;
            out.bundlePath = std::string(v);
        }
        else if (arg == "--host-id")
        {
            if (!value(v))
                return false;
            out.hostId = std::string(v);
        }
        else if (arg == "--host-version")
        {
            if (!value(v))
                return false;
            out.hostVersion = std::string(v);
        }
        else if (arg == "--config")
        {
            if (!value(v))
                return false;
            if (!parseConfig(v, out))
            {
                error = "bad --config '" + std::string(v) + "' (want I:O, inputs 0-8, outputs 1-8)";
                return false;
            }
            renderOnly = true;
        }
        else if (arg == "--block")
        {
            if (!value(v))
                return false;
            if (!parseBlocks(v, out.blockSizes))
            {
                error = "bad --block '" + std::string(v) +
                        "' (want N or N,M,... with 1 <= N <= " + std::to_string(kMaxAuhostBlock) +
                        ")";
                return false;
            }
            renderOnly = true;
        }
        else if (arg == "--tail")
        {
            if (!value(v))
                return false;
            double seconds = 0.0;
            if (!parseFinite(v, seconds) || seconds < 0.0 || seconds > 3600.0)
            {
                error = "bad --tail '" + std::string(v) + "' (want seconds, 0 to 3600)";
                return false;
            }
            out.tailSeconds = seconds;
            renderOnly = true;
        }
        else if (arg == "--bypass")
        {
            out.bypass = true;
            renderOnly = true;
        }
        else if (arg == "--state")
        {
            if (!value(v))
                return false;
            out.statePath = std::string(v);
            renderOrSave = true;
        }
        else if (arg == "--preset")
        {
            if (!value(v))
                return false;
            int n = 0;
            if (!parseInteger(v, n) || n < 0)
            {
                error = "bad --preset '" + std::string(v) +
                        "' (want a factory preset number, 0 or more)";
                return false;
            }
            out.preset = n;
            renderOrSave = true;
        }
        else if (arg == "--set")
        {
            if (!value(v))
                return false;
            ParameterSetting setting;
            if (!parseSetting(v, setting))
            {
                error = "bad --set '" + std::string(v) + "' (want ID=VALUE, ID a number or a name)";
                return false;
            }
            out.settings.push_back(std::move(setting));
            renderOrSave = true;
        }
        else if (arg == "-h" || arg == "--help")
        {
            out.command = AuhostCommand::help;
            return true;
        }
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
        {
            error = "unknown option " + std::string(arg);
            return false;
        }
        else if (!haveCommand)
        {
            if (!commandFromWord(arg, out.command))
            {
                error = "unknown command '" + std::string(arg) + "'";
                return false;
            }
            haveCommand = true;
            commandWord = std::string(arg);
        }
        else
        {
            out.files.emplace_back(arg);
        }
    }
    if (!haveCommand)
    {
        error = "no command given (info, params, render, save, editor)";
        return false;
    }
    const std::size_t want = expectedFiles(out.command);
    if (out.files.size() != want)
    {
        error = commandWord + " takes " + std::to_string(want) + (want == 1 ? " file" : " files") +
                ", got " + std::to_string(out.files.size());
        return false;
    }
    if (renderOnly && out.command != AuhostCommand::render)
    {
        error = "--config, --block, --bypass and --tail belong to render";
        return false;
    }
    if (renderOrSave && out.command != AuhostCommand::render &&
        out.command != AuhostCommand::save && out.command != AuhostCommand::editor)
    {
        error = "--state, --preset and --set belong to render, save and editor";
        return false;
    }
    return true;
}

} // namespace

const char* auhostUsage()
{
    return "usage: auhost [--bundle PATH] [--host-id ID] [--host-version V] COMMAND ...\n"
           "  info                       version, components, channel configurations, latency,\n"
           "                             tail, factory presets, view components\n"
           "  params                     one line per parameter: id name unit min max default\n"
           "                             value text\n"
           "  render IN OUT              render IN through the effect into OUT (WAV, 32-bit "
           "float)\n"
           "      --config I:O --block N[,M...] --bypass --tail SECONDS\n"
           "  save OUT.aupreset          write the unit's state as an XML property list\n"
           "  editor OUT.png             draw the editor offscreen into a PNG\n"
           "  render, save and editor take, applied in this order:\n"
           "      --state FILE.aupreset --preset N --set ID=VALUE (repeatable)\n";
}
