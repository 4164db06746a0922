/*
 * Runs a command-line program. It builds the parser with the shared rules, the version flag, the
 * port options, an optional --rate and one subcommand per command, then parses. After parsing it
 * picks the message sink and runs the one subcommand that was parsed. CommandLine's helpers check
 * the port options, show refusal boxes through that sink, and run a job on one radio or on
 * several.
 */
#include "CommandLine.h"

#include "Console.h"
#include "JobSession.h"
#include "MultiPort.h"
#include "RadioVersion.h"

int RunCommandLine(const ProgramLine& program, int argc, char** argv)
{
    CLI::App app{program.about};
    ConfigureCommandLine(app);
    app.set_version_flag("--version", std::string(program.name) + " " + RadioVersion(), "Print the version and exit");
    CommandLine line(program);
    AddPortOptions(app, line.common, program.severalJob, program.portsHelp, program.simExample);
    if (program.flashRate)
        app.add_option("--rate", line.rate, "Flash rate in Bd. Default: the rate stored by the desktop program.")
            ->check(CLI::IsMember({19200, 38400, 115200}));
    std::vector<std::pair<std::unique_ptr<Command>, CLI::App*>> commands;
    // Each command is kept together with its subcommand, so the parsed subcommand can be found and
    // its command run after parsing.
    for (const MakeCommand make : program.commands) {
        std::unique_ptr<Command> command = make();
        CLI::App* subcommand = command->Add(app, line);
        commands.emplace_back(std::move(command), subcommand);
    }
    // A parse that ends the run (help, version or a usage error) returns before any sink exists.
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv))
        return *status;
    // The sink can be chosen only after parsing, when --json is known. messages refers to *sink,
    // so sink must be set first.
    if (line.Json())
        line.sink = std::make_unique<JsonSink>();
    else
        line.sink = std::make_unique<ConsoleSink>();
    line.messages = std::make_unique<CMessages>(program.program, *line.sink);
    for (auto& [command, subcommand] : commands)
        if (subcommand->parsed())
            return command->Run(line);
    return kExitUsage;
}

int CommandLine::FlashRate() const
{
    // A nonzero --rate wins. Otherwise the flash rate comes from the user's stored settings, or is
    // PortSettings' default when no store opens.
    if (rate != 0)
        return rate;
    PortSettings settings;
    if (auto store = OpenUserSettings(ProgramTitle(program)))
        settings.Load(*store, PlatformPorts());
    return settings.flashRate;
}

int CommandLine::Refuse(MessageId::Id id, const std::vector<std::string>& arguments, int status) const
{
    return RefuseText(id, TextWith(program, id, arguments), {}, status);
}

int CommandLine::RefuseText(MessageId::Id id, const std::string& text, const std::string& detail, int status) const
{
    BoxContent box;
    box.id = id;
    box.caption = MessageText(program, MessageId::CaptionError);
    box.text = text;
    box.detail = detail;
    Messages().Sink().Show(box);
    return status;
}

std::optional<RadioConfig> CommandLine::SimulatedRadio(const RadioConfig& base) const
{
    RadioConfig config = base;
    std::string error;
    // The --sim settings are applied to a copy of base. On a parse error the error text is shown
    // and nullopt is returned.
    if (ParseRadioConfig(config, common.sim, &error))
        return config;
    Refuse(MessageId::SimSettingsRefused, {error});
    return std::nullopt;
}

bool CommandLine::OneRadio() const
{
    if (!common.Several())
        return true;
    Refuse(MessageId::SeveralPortsOnlyFor, {programLine.severalJob});
    return false;
}

bool CommandLine::SeveralRadios() const
{
    // Giving --trace refuses the several-radios form.
    if (!common.session.traceFile.empty()) {
        Refuse(MessageId::SeveralPortsOnlyFor, {programLine.severalJob});
        return false;
    }
    // With --ports given, the run goes on. Otherwise the --port names must pass CheckSeveralPorts,
    // which is given Messages() for its own reports.
    return !common.ports.empty() || CheckSeveralPorts(common.port, Messages());
}

PortChoice CommandLine::Port(const RadioFilter& take) const { return common.Port(program, Messages(), take); }

int CommandLine::NoPort(const PortChoice& port) const
{
    // For --port auto no box is shown here; only the failure status is returned.
    if (port.source == "auto")
        return kExitFailed;
    return RefuseText(MessageId::NoPortForCommandLine, port.missing);
}

int CommandLine::RunJob(const std::string& jobName, const PortChoice& port, IPortProvider& ports,
                        const std::function<JobOutcome(JobSession&)>& job) const
{
    JobSession session(program, jobName, port, ports, common.session);
    // If the session cannot start, the job is not run and the status is kExitFailed. Otherwise the
    // job's outcome goes through Finish to become the exit status.
    if (!session.Start())
        return kExitFailed;
    return session.Finish(job(session));
}

int CommandLine::RunOnOneRadio(const std::string& jobName, const std::function<JobOutcome(JobSession&)>& job) const
{
    const std::optional<RadioConfig> simulator = SimulatedRadio();
    // The simulator settings are checked before the port, so bad --sim settings are refused even
    // when the port is not "sim".
    if (!simulator || !OneRadio())
        return kExitUsage;
    const PortChoice port = Port();
    if (port.name.empty())
        return NoPort(port);
    PortFactory ports(PlatformPorts(), *simulator);
    return RunJob(jobName, port, ports, job);
}

int CommandLine::RunOnSeveralRadios(const std::string& jobName, const JobFunction& job) const
{
    const std::optional<RadioConfig> simulator = SimulatedRadio();
    if (!simulator || !SeveralRadios())
        return kExitUsage;
    const std::vector<PortChoice> ports = common.SeveralPorts(program, Messages());
    // An empty list of ports gives kExitFailed with no further box here.
    if (ports.empty())
        return kExitFailed;
    return RunOnChosenPorts(program, jobName, ports, *simulator, Json(), job);
}
