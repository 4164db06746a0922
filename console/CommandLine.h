#pragma once
// The one driver of both command lines. A program names itself and the
// commands it has (ProgramLine: a table of MakeCommand); each command is a
// Command in a file of its own, which adds its subcommand with its options
// and runs once the command line is parsed. What every command shares (the
// port options, --rate, the simulated radio, where boxes go) is the
// CommandLine it is handed.
#include "CliCommon.h"
#include "PortCommands.h"
#include "PortOptions.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JobSession;
struct CommandLine;

class Command {
public:
    virtual ~Command() = default;
    // Adds the subcommand and its options to app.
    virtual CLI::App* Add(CLI::App& app, CommandLine& line) = 0;
    // Runs the command once the command line is parsed; an exit status.
    virtual int Run(CommandLine& line) = 0;
};

using MakeCommand = std::unique_ptr<Command> (*)();

struct ProgramLine {
    Program program;
    const char* name;                  // "plugsmith-cli": the --version line's
    const char* about;                 // what --help says first
    const char* severalJob;            // the command that takes several radios ("write")
    const char* portsHelp;             // what --ports auto does
    const char* simExample;            // --sim settings for its help
    bool flashRate;                    // the program takes --rate
    std::vector<MakeCommand> commands; // in the order --help lists them
};

// Parses the command line of program and runs the command it names; the exit status.
int RunCommandLine(const ProgramLine& program, int argc, char** argv);

struct CommandLine {
    explicit CommandLine(const ProgramLine& line) : program(line.program), programLine(line) {}

    Program program;
    const ProgramLine& programLine;
    PortOptions common; // --port, --ports, --sim, --trace, --json
    int rate = 0;       // --rate (0: not given)

    bool Json() const { return common.session.json; }
    // Kindlemark's flash rate: --rate, else the rate the desktop program stored.
    int FlashRate() const;
    // Where the boxes of the run go before a job: standard error, or JSON Lines with --json.
    const CMessages& Messages() const { return *messages; }
    // Shows error box id (arguments in place of its %s) and returns status.
    int Refuse(MessageId::Id id, const std::vector<std::string>& arguments, int status = kExitUsage) const;
    // The same with the text filled in already (its lines kept) and detail below it.
    int RefuseText(MessageId::Id id, const std::string& text, const std::string& detail = {},
                   int status = kExitUsage) const;

    // The simulated radio "sim": base with the settings of --sim (the one
    // place they are read); none after saying what is wrong.
    std::optional<RadioConfig> SimulatedRadio(const RadioConfig& base = {}) const;
    // A run on one radio: false after saying why when several --port
    // options or --ports were given.
    bool OneRadio() const;
    // A run on several radios: false after saying why when --trace was given or the --port names are unfit.
    bool SeveralRadios() const;
    // The port of a run on one radio (--port, --port auto, the stored setting).
    PortChoice Port(const RadioFilter& take = {}) const;
    // The exit status of a run without a port: 1 after --port auto found
    // none or several (said already), else 2 after saying that no port is set.
    int NoPort(const PortChoice& port) const;
    // Runs job (named jobName in the service log) on port through ports;
    // the exit status.
    int RunJob(const std::string& jobName, const PortChoice& port, IPortProvider& ports,
               const std::function<JobOutcome(JobSession&)>& job) const;
    // RunJob on the one radio of the run (Port), the simulated radio as --sim sets it.
    int RunOnOneRadio(const std::string& jobName, const std::function<JobOutcome(JobSession&)>& job) const;
    // The several-radios form: job on every port of the run at once
    // (SeveralPorts of the port options), each radio as RunOnChosenPorts runs it.
    int RunOnSeveralRadios(const std::string& jobName, const JobFunction& job) const;

    std::unique_ptr<IMessageSink> sink;
    std::unique_ptr<CMessages> messages;
};

// The commands, one file each.
std::unique_ptr<Command> MakeWriteCommand();
std::unique_ptr<Command> MakeReadCommand();
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeRegionCommand();
std::unique_ptr<Command> MakeUpgradeCommand();
std::unique_ptr<Command> MakePortsCommand();
std::unique_ptr<Command> MakeDoctorCommand();
std::unique_ptr<Command> MakeHistoryCommand();
