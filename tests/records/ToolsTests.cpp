// The small tools behind the safety features: SHA-256, writing a file
// safely, JSON text, the service log line, file names as UTF-8 text and the names
// Windows keeps for its devices.
#include "JsonText.h"
#include "OutputFile.h"
#include "RecordingSink.h"
#include "SafeWrite.h"
#include "ServiceLog.h"
#include "Sha256.h"
#include "TempFolder.h"
#include "TextLines.h"
#include "TestPlatform.h"
#include "Utf8Path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// text parsed strictly as one JSON value; null when it is not JSON.
std::optional<nlohmann::json> ParseJson(const std::string& text)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

TEST(Sha256, KnownVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256::HexOf(c.message.data(), c.message.size()), c.digest) << c.message.size() << " bytes";
        // The same message in uneven pieces across block edges.
        Sha256 pieces;
        for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step % 97 + 13)
            pieces.Update(c.message.data() + at, std::min(step, c.message.size() - at));
        EXPECT_EQ(Sha256::Hex(pieces.Final()), c.digest) << c.message.size() << " bytes in pieces";
    }
}

TEST(Sha256, OfFile)
{
    TempFolder folder;
    std::ofstream(folder.root() / "abc", std::ios::binary) << "abc";
    EXPECT_EQ(Sha256OfFile(folder.root() / "abc"),
              std::optional<std::string>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Sha256OfFile(folder.root() / "missing"), std::nullopt);
    EXPECT_EQ(Sha256OfFile(folder.root()), std::nullopt) << "a folder is not a file";
}

// A name typed on the command line or chosen in a dialog (UTF-8) names that
// file, and a path made of it reads back as the same text: "Zoë", not "ZoÃ«".
TEST(Utf8Path, TextAndPathNameTheSameFile)
{
    const std::string text = "radios/Zo\u00EB/\u65E5\u672C.0";
    const fs::path path = PathFromUtf8(text);
    EXPECT_EQ(path, fs::path(u8"radios/Zo\u00EB/\u65E5\u672C.0"));
    EXPECT_EQ(path.filename(), fs::path(u8"\u65E5\u672C.0"));
    EXPECT_EQ(Utf8FromPath(path), text);
    EXPECT_EQ(Utf8FromPath(path.parent_path().filename()), "Zo\u00EB");
    EXPECT_EQ(Utf8FromPath(PathFromUtf8("")), "");

    // On the disk: a file made by the one is listed by the other's name.
    TempFolder folder;
    const fs::path made = folder.root() / PathFromUtf8("Zo\u00EB.0");
    ASSERT_FALSE(WriteFileSafely(made, "S9030000FC\n"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.root()))
        names.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"Zo\u00EB.0"});
    EXPECT_EQ(ReadText(folder.root() / fs::path(u8"Zo\u00EB.0")), "S9030000FC\n");
}

// WriteFileSafely: the file is the old one or the new one, whole.
TEST(SafeWrite, ReplacesTheFileWholeOrLeavesItAlone)
{
    TempFolder folder;
    const fs::path file = folder.root() / "settings.ini";
    ASSERT_FALSE(WriteFileSafely(file, "first\n"));
    EXPECT_EQ(ReadText(file), "first\n");
    ASSERT_FALSE(WriteFileSafely(file, "second\n"));
    EXPECT_EQ(ReadText(file), "second\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()), 1)
        << "no temporary file is left";

    EXPECT_TRUE(WriteFileSafely(folder.root() / "missing" / "x", "text")) << "a folder that is not there";
    EXPECT_FALSE(fs::exists(folder.root() / "missing"));
    fs::create_directory(folder.root() / "dir");
    EXPECT_TRUE(WriteFileSafely(folder.root() / "dir", "text")) << "a folder in the way";
    EXPECT_TRUE(fs::is_directory(folder.root() / "dir"));
    EXPECT_FALSE(fs::exists(folder.root() / "dir.partial"));
    if (const auto full = testplatform::FullDevice()) {
        fs::create_symlink(*full, folder.root() / "settings.ini.partial");
        EXPECT_EQ(WriteFileSafely(file, "third\n"), std::errc::no_space_on_device);
        EXPECT_EQ(ReadText(file), "second\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.root() / "settings.ini.partial")));
    }
    if (testplatform::FilesKeepPermissionBits()) {
        // A file replaced keeps who may read it.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_FALSE(WriteFileSafely(file, "fourth\n"));
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Steps that do what the platform does, recording each, except one that
// fails with an input/output error (a write fails after half the bytes; a
// close fails after closing).
class FaultySteps final : public IFileSteps {
public:
    explicit FaultySteps(std::string failing = "") : failing(std::move(failing)) {}
    std::vector<std::string> steps;

    std::error_code Reserve(const fs::path& path) override { return Step("reserve") ? kFault : real->Reserve(path); }
    std::error_code Create(const fs::path& temporary, const fs::path& like) override
    {
        return Step("create") ? kFault : real->Create(temporary, like);
    }
    std::error_code Write(std::string_view bytes) override
    {
        if (!Step("write"))
            return real->Write(bytes);
        real->Write(bytes.substr(0, bytes.size() / 2));
        return kFault;
    }
    std::error_code Flush() override { return Step("flush") ? kFault : real->Flush(); }
    std::error_code Close() override
    {
        const std::error_code closed = real->Close();
        return Step("close") ? kFault : closed;
    }
    std::error_code Rename(const fs::path& from, const fs::path& to) override
    {
        return Step("rename") ? kFault : real->Rename(from, to);
    }
    void Remove(const fs::path& file) override
    {
        Step("remove");
        real->Remove(file);
    }
    std::error_code FlushFolder(const fs::path& folder) override
    {
        return Step("flush folder") ? kFault : real->FlushFolder(folder);
    }

    const std::error_code kFault = std::make_error_code(std::errc::io_error);

private:
    // Records step; whether it is the one to fail.
    bool Step(const std::string& step)
    {
        steps.push_back(step);
        return step == failing;
    }
    std::string failing;
    std::unique_ptr<IFileSteps> real = PlatformFileSteps();
};

TEST(SafeWrite, FlushesTheNewFileBeforeRenamingItOverTheOld)
{
    TempFolder folder;
    const fs::path file = folder.root() / "backup.0";
    ASSERT_FALSE(WriteFileSafely(file, "old\n"));
    FaultySteps steps;
    ASSERT_FALSE(WriteFileSafely(file, "new\n", steps));
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"create", "write", "flush", "close", "rename", "flush folder"}));
    EXPECT_EQ(ReadText(file), "new\n");
}

// A failure at any step before the rename leaves the old file (or none) as it
// was and no temporary file; a failure to flush the folder after the rename
// is reported, with the new file in place.
TEST(SafeWrite, AFailedStepLeavesTheOldFileAndNoTemporary)
{
    const struct {
        const char* step;
        bool renamed;
    } cases[] = {
        {"create", false}, {"write", false},  {"flush", false},
        {"close", false},  {"rename", false}, {"flush folder", true},
    };
    for (const auto& c : cases) {
        for (const bool oldFile : {true, false}) {
            SCOPED_TRACE(std::string(c.step) + (oldFile ? ", replacing a file" : ", a new file"));
            TempFolder folder;
            const fs::path file = folder.root() / "backup.0";
            if (oldFile) {
                ASSERT_FALSE(WriteFileSafely(file, "old contents\n"));
            }
            FaultySteps steps(c.step);
            EXPECT_EQ(WriteFileSafely(file, "new contents, longer than the old\n", steps), steps.kFault);
            if (c.renamed)
                EXPECT_EQ(ReadText(file), "new contents, longer than the old\n");
            else if (oldFile)
                EXPECT_EQ(ReadText(file), "old contents\n");
            else
                EXPECT_FALSE(fs::exists(file));
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder.root() / "backup.0.partial"))) << "no temporary is left";
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()),
                      oldFile || c.renamed ? 1 : 0);
        }
    }
}

// A new name only: the name is taken first, so that no other writer takes it
// too; a name already there is refused and left alone, and a failure after
// the name was taken gives it back.
TEST(SafeWrite, CreateNewTakesOnlyANewNameAndGivesItBackOnFailure)
{
    TempFolder folder;
    const fs::path file = folder.root() / "backup.0";
    FaultySteps steps;
    ASSERT_FALSE(WriteFileSafely(file, "first\n", steps, WriteMode::CreateNew));
    EXPECT_EQ(steps.steps,
              (std::vector<std::string>{"reserve", "create", "write", "flush", "close", "rename", "flush folder"}));
    EXPECT_EQ(WriteFileSafely(file, "second\n", WriteMode::CreateNew), std::errc::file_exists);
    EXPECT_EQ(ReadText(file), "first\n");

    for (const char* step : {"reserve", "create", "write", "flush", "close", "rename"}) {
        SCOPED_TRACE(step);
        const fs::path other = folder.root() / "other.0";
        FaultySteps failing(step);
        EXPECT_EQ(WriteFileSafely(other, "text\n", failing, WriteMode::CreateNew), failing.kFault);
        EXPECT_FALSE(fs::exists(fs::symlink_status(other))) << "the name is free again";
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.root() / "other.0.partial")));
    }
}

// The names Windows keeps for its devices, which no file may have there: a
// codeplug read "into" COM6.0 would go out of a serial port. Checked on every
// platform. Superscript digits are device digits too (COM¹), an accent is not
// (COM´); a drive may stand before the name (C:nul), blanks after it.
TEST(OutputFile, ReservedDeviceNamesAreKnownWithOrWithoutExtensionOrFolder)
{
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"NUL", true},        {"nul", true},         {"CON", true},        {"con.0", true},        {"PRN", true},
        {"AUX", true},        {"C:\\aux.0", true},   {"dir/COM1", true},   {"COM9.txt", true},     {"lpt1", true},
        {"LPT9:", true},      {"nul .0", true},      {"COM0", false},      {"COM10", false},       {"LPT", false},
        {"console.0", false}, {"nullify.0", false},  {"saved.0", false},   {"CON/saved.0", false}, {"", false},
        {"COM\u00B9", true},  {"lpt\u00B3.0", true}, {"COM\u00B4", false}, {"COMA", false},        {"C:nul", true},
        {"con ", true},       {"nul.tar.gz", true},  {"saved.nul", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReservedDeviceName(c.name), c.reserved) << c.name;
}

// Names that are no file are refused before anything is written.
TEST(OutputFile, AFolderIsRefusedANewNameAndAFileAreNot)
{
    TempFolder folder;
    EXPECT_FALSE(CheckOutputFile(folder.root() / "new.0"));
    EXPECT_FALSE(CheckOutputFile(folder.write("old.0", "x")));
    EXPECT_EQ(CheckOutputFile(folder.root()), OutputRefusal::Folder);
    EXPECT_EQ(CheckOutputFile(folder.root()).message(), "it is a folder, not a file");
}

// AppendLineWhole: every line starts on a line of its own, even after a line
// that a full disk cut short.
TEST(SafeWrite, AppendedLineStartsOnAFreshLine)
{
    struct Case {
        const char* name;
        std::string before; // the file's text, none when empty
        std::string after;
    };
    const std::vector<Case> cases = {
        {"new file", "", "{\"b\":2}\n"},
        {"after a whole line", "{\"a\":1}\n", "{\"a\":1}\n{\"b\":2}\n"},
        {"after a line cut short", "{\"a\":1", "{\"a\":1\n{\"b\":2}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path log = folder.root() / "log.jsonl";
        if (!c.before.empty())
            std::ofstream(log, std::ios::binary) << c.before;
        ASSERT_FALSE(AppendLineWhole(log, "{\"b\":2}\n"));
        EXPECT_EQ(ReadText(log), c.after);
    }
}

TEST(JsonText, QuotesAnyBytesIntoValidJson)
{
    struct Case {
        std::string text;
        std::string quoted;
        std::string parsed; // what a JSON reader gets back
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\"", "plain"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
        {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\"", "line\nnext\ttab\r"},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\"", std::string("\x01\x1f", 2)},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9"},                                 // UTF-8 kept
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\"", "bad\xEF\xBF\xBD\xEF\xBF\xBD"}, // not UTF-8: U+FFFD
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonQuote(c.text), c.quoted);
        const auto value = ParseJson(JsonQuote(c.text));
        ASSERT_TRUE(value) << JsonQuote(c.text);
        EXPECT_EQ(value->get<std::string>(), c.parsed);
    }
}

TEST(ServiceLog, OneParsableLinePerJob)
{
    TempFolder folder;
    const fs::path codeplug = folder.root() / "plug.0";
    std::ofstream(codeplug, std::ios::binary) << "abc";
    RecordingSink next;
    ServiceJournal journal(Program::Plugsmith, "write", "COM1", next);
    CMessages messages(Program::Plugsmith, journal);
    journal.Record().NoteRadio("serial", "SN00012345");
    journal.Record().NoteRadio("software", "R01.02");
    journal.Record().NoteRadio("serial", "SN00099999"); // a later read replaces the value
    journal.Record().NoteFile("codeplug", codeplug.string());
    journal.Record().NoteFile("backup", (folder.root() / "gone.0").string());
    messages.ShowMessage(MSG_ERROR, MessageId::NoResponse);
    messages.ShowMessageWith(MSG_INFO, MessageId::ReadyBackupSaved, "/tmp/b \"1\".0");
    EXPECT_EQ(next.boxes.size(), 2u) << "the boxes still reach the user";

    const fs::path log = folder.root() / "sub" / "service-log.jsonl";
    ASSERT_TRUE(AppendServiceEntry(log, journal.Entry(false)));
    ASSERT_TRUE(AppendServiceEntry(log, journal.Entry(true)));
    const std::vector<std::string> lines = Lines(ReadText(log));
    ASSERT_EQ(lines.size(), 2u);
    auto entry = ParseJson(lines[0]);
    ASSERT_TRUE(entry) << lines[0];
    nlohmann::json& e = *entry;
    const std::string time = e["time"];
    EXPECT_EQ(time.size(), 20u) << time;
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_EQ(e["program"], "Plugsmith");
    EXPECT_EQ(e["job"], "write");
    EXPECT_EQ(e["port"], "COM1");
    EXPECT_EQ(e["radio"]["serial"], "SN00099999");
    EXPECT_EQ(e["radio"]["software"], "R01.02");
    ASSERT_EQ(e["files"].size(), 2u);
    EXPECT_EQ(e["files"][0]["role"], "codeplug");
    EXPECT_EQ(e["files"][0]["path"], codeplug.string());
    EXPECT_EQ(e["files"][0]["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(e["files"][1]["sha256"], nullptr) << "a file that is not there";
    EXPECT_EQ(e["outcome"], "failed");
    ASSERT_EQ(e["messages"].size(), 2u);
    EXPECT_EQ(e["messages"][0]["kind"], "error");
    EXPECT_EQ(e["messages"][0]["id"], MessageId::NoResponse);
    EXPECT_EQ(e["messages"][0]["text"], "No response from radio.");
    EXPECT_EQ(e["messages"][1]["text"], "Ready!\nThe EEPROM as it was before the write is saved in /tmp/b \"1\".0");
    auto second = ParseJson(lines[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["outcome"], "ok");

    EXPECT_FALSE(AppendServiceEntry(folder.root() / "plug.0" / "log.jsonl", journal.Entry(true)))
        << "a log under a file cannot be written";
}

// A line that a full disk cut short is not glued to the next job's: that one
// starts on a line of its own and parses.
TEST(ServiceLog, LineAfterALineCutShortParses)
{
    TempFolder folder;
    RecordingSink next;
    ServiceJournal journal(Program::Plugsmith, "info", "COM1", next);
    const fs::path log = folder.root() / "service-log.jsonl";
    std::ofstream(log, std::ios::binary) << "{\"time\":\"2024-05-01T12:34:56Z\",\"prog";
    ASSERT_TRUE(AppendServiceEntry(log, journal.Entry(true)));
    const std::vector<std::string> lines = Lines(ReadText(log));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"time\":\"2024-05-01T12:34:56Z\",\"prog");
    EXPECT_TRUE(ParseJson(lines[1])) << lines[1];
    if (const auto full = testplatform::FullDevice()) {
        // A device is no log (a full disk: FullDiskTests.cpp).
        std::string error;
        EXPECT_FALSE(AppendServiceEntry(*full, journal.Entry(true), &error));
        EXPECT_NE(error.find(make_error_code(OutputRefusal::Device).message()), std::string::npos) << error;
    }
}

// A question answered in the desktop program is kept with its answer; one
// that could not be asked (a command line) is not logged.
TEST(ServiceLog, KeepsAQuestionWithItsAnswer)
{
    RecordingSink next;
    ServiceJournal journal(Program::Plugsmith, "write", "COM1", next);
    const CMessages messages(Program::Plugsmith, journal);
    EXPECT_FALSE(messages.Ask(MessageId::OtherRadioQuestion, {"SN1", "SN2"}));
    EXPECT_TRUE(journal.Shown().empty());
    next.answer = Answer::Yes;
    EXPECT_TRUE(messages.Ask(MessageId::OtherRadioQuestion, {"SN1", "SN2"}));
    next.answer = Answer::No;
    EXPECT_FALSE(messages.Ask(MessageId::OtherRadioQuestion, {"SN1", "SN2"}));
    auto entry = ParseJson(FormatServiceEntry(journal.Entry(true)));
    ASSERT_TRUE(entry);
    nlohmann::json& shown = (*entry)["messages"];
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]["kind"], "question");
    EXPECT_EQ(shown[0]["caption"], "Plugsmith");
    EXPECT_EQ(shown[0]["answer"], "Yes");
    EXPECT_EQ(shown[1]["answer"], "No");
    EXPECT_EQ(shown[0]["text"].get<std::string>().substr(0, 72),
              "The codeplug file was saved from the radio with serial number SN1, but t");
}
} // namespace
