#include "ui/command_line.h"

#include <filesystem>
#include <system_error>

namespace velorn {

namespace {

constexpr const char* Program = "velorn-editor";

// Made absolute by the current folder, as the system would resolve it: no link is
// followed and no ".." is folded, so the name means the same file after the start.
std::string absoluteName(const std::string& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    // Without a current folder the name stays as given; the open reports what follows.
    return error ? name : absolute.string();
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" is a name, as for most programs that take one.
        if (options && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help") {
                return {CommandLine::Action::Help,
                        {},
                        std::string("Použití: ") + Program + " [--help | --version] [--] [SOUBOR]"};
            }
            if (argument == "--version")
                return {
                    CommandLine::Action::Version, {}, std::string(Program) + " " VELORN_VERSION};
            return {CommandLine::Action::Fail,
                    {},
                    std::string(Program) + ": neznámá volba " + argument +
                        " (seznam voleb: --help)"};
        }
        if (result.file.empty())
            result.file = absoluteName(argument);
    }
    return result;
}

} // namespace velorn
