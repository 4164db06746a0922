// The parser rules both command lines share (ConfigureCommandLine), on a
// parser shaped like theirs: program options, a subcommand with a file
// argument and options of its own, and a nested subcommand.
#include "CliCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the test parser bound. A field keeps its empty or false default when its option was not
// given, and error holds the CLI11 parse error text.
struct Parsed {
    std::string port;
    bool json = false;
    std::string file;
    bool noBackup = false;
    std::string value;
    std::string error; // the parse error, empty when it parsed
};

// windowsDefault: the parser as the Windows build creates it, taking
// "/name" for an option.
Parsed Parse(std::vector<std::string> args, bool windowsDefault)
{
    // The shared rules are set on the app before the options and subcommands are added. Those
    // options mirror the real command lines: program options, "write" with a required file and its
    // own flag, and "region set" with a required value.
    CLI::App app{"test"};
    app.allow_windows_style_options(windowsDefault);
    ConfigureCommandLine(app);
    Parsed parsed;
    app.add_option("--port", parsed.port);
    app.add_flag("--json", parsed.json);
    auto* write = app.add_subcommand("write");
    write->add_option("CODEPLUG", parsed.file)->required();
    write->add_flag("--no-backup", parsed.noBackup);
    auto* region = app.add_subcommand("region");
    region->add_subcommand("set")->add_option("VALUE", parsed.value)->required();
    // Exactly one subcommand must be given, so an argument list without one is a parse error.
    app.require_subcommand(1);
    // CLI11 skips argv[0], so the program name is put in front of the arguments.
    args.insert(args.begin(), "plugsmith-cli");
    std::vector<char*> argv;
    // The argv pointers point into args, the function's own copy, which outlives the parse call.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // A parse error is caught and kept as text, so the tests compare strings; an empty error means
    // the arguments parsed.
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

TEST(CommandLine, ProgramOptionsGoBeforeOrAfterTheSubcommandAndFilesAreNeverOptions)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string port;
        bool json;
        std::string file;
        bool noBackup;
        std::string value;
    };
    const Case cases[] = {
        {"options before", {"--port", "sim", "--json", "write", "a.0"}, "sim", true, "a.0", false, ""},
        {"options after", {"write", "a.0", "--port", "sim", "--json"}, "sim", true, "a.0", false, ""},
        {"between the subcommand and its file",
         {"write", "--port", "sim", "a.0", "--no-backup"},
         "sim",
         false,
         "a.0",
         true,
         ""},
        {"after a nested subcommand", {"region", "set", "3", "--port", "COM2"}, "COM2", false, "", false, "3"},
        {"a file from the root folder",
         {"--port", "COM1", "write", "/dir/file.0"},
         "COM1",
         false,
         "/dir/file.0",
         false,
         ""},
        {"a file written like an option with a value", {"write", "/port:sim"}, "", false, "/port:sim", false, ""},
    };
    // Every case runs under both parser settings. "/dir/file.0" and "/port:sim" must stay the file
    // argument even when "/name" would be read as a Windows-style option.
    for (bool windowsDefault : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (windowsDefault ? " (Windows parser)" : ""));
            const Parsed parsed = Parse(c.args, windowsDefault);
            EXPECT_EQ(parsed.error, "");
            EXPECT_EQ(parsed.port, c.port);
            EXPECT_EQ(parsed.json, c.json);
            EXPECT_EQ(parsed.file, c.file);
            EXPECT_EQ(parsed.noBackup, c.noBackup);
            EXPECT_EQ(parsed.value, c.value);
        }
    }
}

// --no-backup belongs to write, so it is rejected before the subcommand, and an unknown flag after
// the file is rejected too.
TEST(CommandLine, ASubcommandsOwnOptionStaysWithIt)
{
    EXPECT_NE(Parse({"--no-backup", "write", "a.0"}, false).error, "");
    EXPECT_NE(Parse({"write", "a.0", "--bogus"}, false).error, "");
}

} // namespace
