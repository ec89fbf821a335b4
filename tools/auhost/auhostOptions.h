// The test host's command line:
//   auhost [--bundle PATH] [--host-id ID] [--host-version V] COMMAND [options] [files]
// Options may stand anywhere after the program name; the first word that is not an option is
// the command, the following ones are its files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class AuhostCommand
{
    info,
    params,
    render,
    save,
    editor,
    help
};

// One --set ID=VALUE: a parameter named by number or by its exact name, and the value as the
// user wrote it (blanks around it removed). A plain number is the host's value of the parameter;
// any other text is a value as the unit shows it ("80 Hz", "-3 dB", "4x"), which the host turns
// into a host value through the unit's own value texts.
struct ParameterSetting
{
    std::optional<unsigned> id;
    std::string name;
    std::string value;
};

struct AuhostOptions
{
    AuhostCommand command = AuhostCommand::help;
    std::vector<std::string> files;
    std::string bundlePath; // empty: the build's bundle
    std::optional<std::string> hostId;
    std::optional<std::string> hostVersion;
    // render
    std::optional<int> inputChannels;
    std::optional<int> outputChannels;
    std::vector<unsigned> blockSizes{512};
    bool bypass = false;
    std::optional<double> tailSeconds;
    // editor: a sound file the analysers hear before the window is drawn
    std::optional<std::string> inputPath;
    // params, render, save and editor, applied in this order
    std::optional<std::string> statePath;
    std::optional<int> preset;
    std::vector<ParameterSetting> settings;
};

// Largest render block the host accepts.
inline constexpr unsigned kMaxAuhostBlock = 65536;

// Parses argv[1..argc-1]. Returns false with a one-line message in `error` on any bad or
// misplaced argument. Never reads files or loads the bundle.
bool parseAuhostOptions(int argc, const char* const* argv, AuhostOptions& out, std::string& error);

// The usage text printed by `auhost help` and on a missing command.
const char* auhostUsage();

// text without the blanks and tabs around it, as option values and value texts are compared.
std::string_view trimmedText(std::string_view text);
