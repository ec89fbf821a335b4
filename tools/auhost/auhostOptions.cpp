/*
 * Turns the command line into an AuhostOptions, or into a one-line error. Two constant tables
 * drive it: one maps each option word to the commands it suits and a store function that checks
 * and saves its value, the other maps each command word to the number of files it takes. The
 * parser walks the arguments once, storing values as it meets them. It checks the file count and
 * whether each option suits the command only after the walk, because options may stand before the
 * command. On failure the options may be partly filled, so callers should use them only when the
 * result is true.
 */
#include "auhostOptions.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace
{

// ---- Values of options ----

template <class Int> bool parseInteger(std::string_view text, Int& out)
{
    // An empty view may carry a null data pointer, so it is refused before any pointer arithmetic.
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The whole text must be consumed: "12" passes, while "12x" stops at the x and fails.
    // from_chars skips no blanks and takes no plus sign, and a number too large for Int comes back
    // as an error, not a wrapped value.
    return ec == std::errc() && ptr == end;
}

bool parseFinite(std::string_view text, double& out)
{
    if (text.empty())
        return false;
    // strtod reads up to a terminating zero, which a string_view does not promise, hence the copy.
    std::string copy(text);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    // Trailing text such as "2s" leaves end short of the copy's end and is refused. strtod itself
    // accepts "inf" and "nan" and turns "1e999" into infinity; isfinite refuses all three.
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

// I:O. The effect always has an input, so a configuration without one is never meant.
bool storeConfig(std::string_view text, AuhostOptions& out)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    int in = 0, outCh = 0;
    // For "2:1" the parts are "2" and "1". In "2:" the second part is empty, which parseInteger
    // refuses, and a second colon as in "2:1:1" fails as trailing text.
    if (!parseInteger(text.substr(0, colon), in) || !parseInteger(text.substr(colon + 1), outCh))
        return false;
    if (in < 1 || in > 8 || outCh < 1 || outCh > 8)
        return false;
    out.inputChannels = in;
    out.outputChannels = outCh;
    return true;
}

// Reads a comma-separated list of sizes. The list replaces the default of 512, and a repeated
// option replaces the earlier list instead of adding to it.
bool storeBlocks(std::string_view text, AuhostOptions& out)
{
    std::vector<unsigned> sizes;
    while (true)
    {
        const auto comma = text.find(',');
        unsigned n = 0;
        // Without a comma, find gives npos and substr then takes the rest of the text. With
        // "512,64" the first pass reads "512", drops four characters and leaves "64" for the last
        // pass. A trailing comma leaves an empty text, which is refused here.
        if (!parseInteger(text.substr(0, comma), n) || n < 1 || n > kMaxAuhostBlock)
            return false;
        sizes.push_back(n);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // Stored only once every size has been accepted, so a bad list never reaches the options in
    // part.
    out.blockSizes = std::move(sizes);
    return true;
}

bool storeTail(std::string_view text, AuhostOptions& out)
{
    double seconds = 0.0;
    // A NaN would slip through both range comparisons, since each is false for it; parseFinite has
    // already refused it. Zero is a valid tail.
    if (!parseFinite(text, seconds) || seconds < 0.0 || seconds > 3600.0)
        return false;
    out.tailSeconds = seconds;
    return true;
}

// Only the number's form is checked here, since parsing does not load the unit and cannot know
// which presets exist.
bool storePreset(std::string_view text, AuhostOptions& out)
{
    int n = 0;
    if (!parseInteger(text, n) || n < 0)
        return false;
    out.preset = n;
    return true;
}

// ID=VALUE. A value text never holds '=', so the last one separates even a name that did.
bool storeSetting(std::string_view text, AuhostOptions& out)
{
    const auto eq = text.rfind('=');
    if (eq == std::string_view::npos)
        return false;
    ParameterSetting setting;
    const std::string_view key = trimmedText(text.substr(0, eq));
    setting.value = std::string(trimmedText(text.substr(eq + 1)));
    if (key.empty() || setting.value.empty())
        return false;
    unsigned id = 0;
    // A key that is entirely a number becomes an id, anything else a name: "12=0.5" sets id 12,
    // while "F0 Freq=80 Hz" sets the name "F0 Freq" with the value "80 Hz". A number too large for
    // unsigned also ends up as a name.
    if (parseInteger(key, id))
        setting.id = id;
    else
        setting.name = std::string(key);
    // Settings accumulate in the order given, unlike the other options, where the last one wins.
    out.settings.push_back(std::move(setting));
    return true;
}

// An empty path is accepted and equals the default, which stands for the build's bundle.
bool storeBundle(std::string_view text, AuhostOptions& out)
{
    out.bundlePath = std::string(text);
    return true;
}

// An empty text is accepted here and stays distinct from the option not being given, because the
// optional then holds a value. The same goes for the host version.
bool storeHostId(std::string_view text, AuhostOptions& out)
{
    out.hostId = std::string(text);
    return true;
}

bool storeHostVersion(std::string_view text, AuhostOptions& out)
{
    out.hostVersion = std::string(text);
    return true;
}

// An empty path is refused by the return value; the optional has been set by then, but the parser
// stops at the failure.
bool storeState(std::string_view text, AuhostOptions& out)
{
    out.statePath = std::string(text);
    return !text.empty();
}

bool storeInput(std::string_view text, AuhostOptions& out)
{
    out.inputPath = std::string(text);
    return !text.empty();
}

// The unused value parameter keeps the signature that OptionSpec::store requires.
bool storeBypass(std::string_view, AuhostOptions& out)
{
    out.bypass = true;
    return true;
}

// ---- The option table ----

// The commands an option belongs to, one bit per command.
using CommandSet = unsigned;
// The shift is the enumerator's position, so render, the third, gives 1 << 2 = 4. AuhostCommand
// must stay within the number of bits in an unsigned.
constexpr CommandSet bit(AuhostCommand c)
{
    return 1u << static_cast<unsigned>(c);
}
constexpr CommandSet kRender = bit(AuhostCommand::render);
constexpr CommandSet kEditor = bit(AuhostCommand::editor);
constexpr CommandSet kUnitCommands =
    bit(AuhostCommand::params) | kRender | bit(AuhostCommand::save) | kEditor;
// help is in no set, which is why parseArguments returns for it before comparing options with
// commands.
constexpr CommandSet kAllCommands = bit(AuhostCommand::info) | kUnitCommands;

struct OptionSpec
{
    const char* name;
    bool takesValue;
    CommandSet commands;
    // Stores the value (empty for a flag); false when the value is not acceptable.
    bool (*store)(std::string_view value, AuhostOptions& out);
    // What a good value looks like, for the message on a bad one.
    const char* wanted;
};

// A new option needs an entry here and a line in auhostUsage, which is separate text. The ranges
// in the wanted texts repeat the limits in the store functions and must change with them.
const OptionSpec kOptions[] = {
    {"--bundle", true, kAllCommands, storeBundle, "a bundle folder"},
    {"--host-id", true, kAllCommands, storeHostId, "a bundle identifier"},
    {"--host-version", true, kAllCommands, storeHostVersion, "a version text"},
    {"--config", true, kRender, storeConfig,
     "I:O with 1 to 8 inputs and 1 to 8 outputs; the effect always has an input"},
    {"--block", true, kRender, storeBlocks, "N or N,M,... with 1 <= N <= 65536"},
    {"--tail", true, kRender, storeTail, "seconds, 0 to 3600"},
    {"--bypass", false, kRender, storeBypass, ""},
    {"--input", true, kEditor, storeInput, "a sound file"},
    {"--state", true, kUnitCommands, storeState, "an .aupreset file"},
    {"--preset", true, kUnitCommands, storePreset, "a factory preset number, 0 or more"},
    {"--set", true, kUnitCommands, storeSetting,
     "ID=VALUE, ID a number or a name, VALUE a host value or a value with its unit"},
};

// The match is exact, so "--tail=2" is not found and is reported as an unknown option. Null means
// that the word is no option.
const OptionSpec* findOption(std::string_view word)
{
    for (const OptionSpec& spec : kOptions)
        if (word == spec.name)
            return &spec;
    return nullptr;
}

// ---- Commands ----

struct CommandSpec
{
    const char* word;
    AuhostCommand command;
    // The exact number of files the command takes, neither more nor fewer.
    std::size_t files;
};

const CommandSpec kCommands[] = {
    {"info", AuhostCommand::info, 0},     {"params", AuhostCommand::params, 0},
    {"render", AuhostCommand::render, 2}, {"save", AuhostCommand::save, 1},
    {"editor", AuhostCommand::editor, 1}, {"help", AuhostCommand::help, 0},
};

const CommandSpec* findCommand(std::string_view word)
{
    for (const CommandSpec& spec : kCommands)
        if (word == spec.word)
            return &spec;
    return nullptr;
}

// "render", "render and save", "params, render, save and editor".
std::string commandList(CommandSet commands)
{
    std::vector<const char*> names;
    for (const CommandSpec& spec : kCommands)
        if (commands & bit(spec.command))
            names.push_back(spec.word);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // The last name is joined with " and ", earlier ones with a comma: with four names, i = 3
        // gets " and ", while i = 1 and 2 get ", ".
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Returns false so that a caller can set the message and leave in one return statement.
bool fail(std::string& error, std::string message)
{
    error = std::move(message);
    return false;
}

// Declared ahead because parseAuhostOptions calls it and its definition comes further down.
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
    // Values from an earlier parse must not leak into this one, above all the settings, which are
    // appended.
    out = AuhostOptions{};
    const CommandSpec* command = nullptr;
    std::vector<const OptionSpec*> given;
    for (int i = 1; i < argc; ++i)
    {
        // A null argument is read as an empty word: it is then an unknown command, or a file name
        // once the command is known.
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "-h" || arg == "--help")
        {
            // Help drops whatever was parsed so far, and a default AuhostOptions has the help
            // command. An error in an earlier argument is still reported first, because the walk
            // stops there.
            out = AuhostOptions{};
            return true;
        }
        if (const OptionSpec* spec = findOption(arg))
        {
            std::string_view value;
            if (spec->takesValue)
            {
                if (i + 1 >= argc || argv[i + 1] == nullptr)
                    return fail(error, std::string(arg) + " needs a value");
                // The next word is taken as the value whatever it looks like, so a value may begin
                // with a dash, and "-h" in this place does not ask for help.
                value = argv[++i];
            }
            if (!spec->store(value, out))
                return fail(error, "bad " + std::string(arg) + " '" + std::string(value) +
                                       "' (want " + spec->wanted + ")");
            given.push_back(spec);
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            return fail(error, "unknown option " + std::string(arg));
        }
        else if (command == nullptr)
        {
            command = findCommand(arg);
            if (command == nullptr)
                return fail(error, "unknown command '" + std::string(arg) + "'");
            out.command = command->command;
        }
        else
        {
            out.files.emplace_back(arg);
        }
    }
    if (command == nullptr)
        return fail(error, "no command given (info, params, render, save, editor)");
    if (out.files.size() != command->files)
        return fail(error, std::string(command->word) + " takes " + std::to_string(command->files) +
                               (command->files == 1 ? " file" : " files") + ", got " +
                               std::to_string(out.files.size()));
    if (out.command == AuhostCommand::help)
        return true;
    // Checked after the walk because the command may follow its options: "--tail 2 info" stores
    // the tail first and then fails with "--tail belongs to render, not to info".
    for (const OptionSpec* spec : given)
        if (!(spec->commands & bit(out.command)))
            return fail(error, std::string(spec->name) + " belongs to " +
                                   commandList(spec->commands) + ", not to " + command->word);
    return true;
}

} // namespace

std::string_view trimmedText(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Without this return, a blank text would carry npos into the substr below, which throws for a
    // start past the end.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    // For " a b " first is 1 and last is 3, so three characters remain and the inner blank is
    // kept.
    return text.substr(first, last - first + 1);
}

const char* auhostUsage()
{
    return "usage: auhost [--bundle PATH] [--host-id ID] [--host-version V] COMMAND ...\n"
           "  info                   version, components, channel configurations, latency,\n"
           "                         tail, factory presets, view components\n"
           "  params                 one line per parameter: id name unit min max default\n"
           "                         value text\n"
           "  render IN OUT          render IN through the effect into OUT (WAV, 32-bit float)\n"
           "      --config I:O       channels on each side (default: IN's on both)\n"
           "      --block N[,M...]   block sizes, cycled (default 512)\n"
           "      --bypass           the unit's bypass on\n"
           "      --tail SECONDS     rendered after IN, exactly; by default it renders on\n"
           "                         until the output has stayed below -120 dBFS for 0.1 s,\n"
           "                         at least latency plus tail and at most 30 s; with\n"
           "                         clipping on the output may never get that quiet, and\n"
           "                         the tail is then the full 30 s\n"
           "  save OUT.aupreset      write the unit's state as an XML property list\n"
           "  editor OUT.png         draw the editor window offscreen into a PNG\n"
           "      --input IN         first play IN through the unit, so the analysers show it\n"
           "  params, render, save and editor take, applied in this order:\n"
           "      --state FILE.aupreset  a saved state\n"
           "      --preset N             a factory preset (info lists them)\n"
           "      --set ID=VALUE         a parameter (repeatable); ID its number or its name\n"
           "  VALUE is the parameter's host value as params lists it: 0 to 1 for a continuous\n"
           "  parameter, an index 0 to N-1 for a discrete one. A value with its unit or a\n"
           "  value text is taken as the unit shows it: \"F0 Freq=80 Hz\", \"F0 Gain=-3 dB\",\n"
           "  \"Oversample=4x\".\n"
           "  Outputs are never written onto an input; they appear whole or not at all.\n";
}
