// "read": the radio's codeplug (EEPROM from address 0) into a codeplug file,
// as much as --size says or as the codeplug file of --size-of holds.
#include "CodeplugRead.h"
#include "CodeplugUpdate.h"
#include "CommandLine.h"
#include "JobSession.h"
#include "Utf8Path.h"

namespace {

class ReadCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        auto* read =
            app.add_subcommand("read", "Read the radio's codeplug (EEPROM from address 0) into a codeplug file");
        read->add_option("OUT", outputPath, "Codeplug file to write (*.0)")->required();
        auto* sizeOption = read->add_option("--size", size, "Bytes to read from address 0 (1 to 20000)")
                               ->check(CLI::Range(1, CodeplugLayout::kImageCapacity));
        read->add_option("--size-of", sizeOf,
                         "Read as many bytes as this codeplug file holds (the one about to be "
                         "written)")
            ->excludes(sizeOption);
        return read;
    }

    int Run(CommandLine& line) override
    {
        if (!sizeOf.empty()) {
            // The size of the image the file holds, as a write would decode it.
            const DecodedCodeplug file = DecodeCodeplugFile(PathFromUtf8(sizeOf));
            if (!file.ok)
                return line.Refuse(MessageId::SizeOfUnreadable, {file.error});
            if (file.length == 0)
                return line.Refuse(MessageId::SizeOfEmpty, {sizeOf});
            size = file.length;
        } else if (size == 0) {
            return line.Refuse(MessageId::ReadSizeMissing, {});
        }
        return line.RunOnOneRadio("read", [&](JobSession& session) {
            return session.Run([&](const JobContext& job) { return RunCodeplugRead(job, outputPath, size); });
        });
    }

private:
    std::string outputPath;
    int size = 0;
    std::string sizeOf;
};

} // namespace

std::unique_ptr<Command> MakeReadCommand() { return std::make_unique<ReadCommand>(); }
