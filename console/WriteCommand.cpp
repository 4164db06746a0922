// "write": a codeplug file into the radio, with a backup before and a verify
// after; on several radios at once with several --port options or --ports auto.
#include "CodeplugUpdate.h"
#include "CommandLine.h"
#include "JobSession.h"

namespace {

class WriteCommand final : public Command {
public:
    // Registers "write". The "--no-" flags bind to negative booleans. The keep, backup-folder,
    // write-all and other-radio options bind straight into options.
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        auto* write = app.add_subcommand("write", "Write a codeplug file (S-record) into the radio and reset it. The "
                                                  "EEPROM about to be overwritten is saved first, and read back after");
        write->add_option("CODEPLUG", codeplugPath, "Codeplug file (*.0)")->required();
        write->add_flag("--no-hardware", noHardware, "Do not write the hardware codeplug (EEPROM 0 to 511)");
        write->add_flag("--no-application", noApplication, "Do not write the application codeplug (EEPROM 512 on)");
        write->add_flag("--keep-hardware-data", options.keepHardwareData,
                        "Keep the radio's own data (EEPROM 21 to 116) across the hardware write");
        write->add_flag("--keep-regional-id", options.keepRegionalId, "Keep the radio's Regional ID");
        write->add_flag("--keep-serial-number", options.keepSerialNumber, "Keep the radio's serial number");
        write->add_flag("--keep-esn", options.keepEsn, "Keep the radio's ESN");
        write->add_flag("--no-backup", noBackup, "Do not save the EEPROM about to be overwritten before writing");
        write->add_option("--backup-dir", options.backupFolder,
                          "Folder of the backup. Default: the user's backups folder (Linux "
                          "~/.local/share/plugsmith/backups, Windows %APPDATA%\\Plugsmith\\backups)");
        write->add_flag("--no-verify", noVerify, "Do not read the written EEPROM back to compare it");
        write->add_flag("--write-all", options.writeAll,
                        "Send every 30-byte piece of the codeplug. Without it, after a backup, only the pieces whose "
                        "bytes differ from what the radio holds are sent");
        write->add_flag("--allow-other-radio", options.allowOtherRadio,
                        "Write a file saved from another radio (a backup, a codeplug read) into this one, copying "
                        "that radio's own data (serial number, ESN, tuning). Without it such a file is refused");
        return write;
    }

    int Run(CommandLine& line) override
    {
        // The negative flags are turned into the positive CodeplugOptions fields here, after
        // parsing. Before Run, options holds only the directly bound fields.
        options.writeHardware = !noHardware;
        options.writeApplication = !noApplication;
        options.backup = !noBackup;
        options.verify = !noVerify;
        // When several ports are given, every radio gets the same file and options. Otherwise a
        // single radio runs inside a JobSession.
        if (line.common.Several())
            return line.RunOnSeveralRadios(
                "write", [&](const JobContext& job) { return RunCodeplugUpdate(job, codeplugPath, options); });
        return line.RunOnOneRadio("write", [&](JobSession& session) {
            return session.Run([&](const JobContext& job) { return RunCodeplugUpdate(job, codeplugPath, options); });
        });
    }

private:
    // Path of the codeplug file. It is handed unchanged to RunCodeplugUpdate.
    std::string codeplugPath;
    CodeplugOptions options;
    // Set only by the "--no-" flags. They default to false, so hardware, application, backup and
    // verify are all on unless turned off.
    bool noHardware = false;
    bool noApplication = false;
    bool noBackup = false;
    bool noVerify = false;
};

} // namespace

std::unique_ptr<Command> MakeWriteCommand() { return std::make_unique<WriteCommand>(); }
