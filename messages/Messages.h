#pragma once
// Message boxes of both programs: the string table, the two kinds with their
// captions, and ShowMessage, which hands a finished box to the caller's sink.
// The core never shows or prints anything itself.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

enum class OpenResult; // SerialDriver.h

enum class Program { Kindlemark, Plugsmith };

// "Kindlemark" or "Plugsmith": the program title, caption of information boxes
// and the application name of its settings.
const char* ProgramTitle(Program program);

// The programs' messages by name (MessageList.h): MessageId::ConnectionLost.
namespace MessageId {
enum Id : unsigned {
#define X(name, id, owner, text) name = id,
#include "MessageList.h"
#undef X
};
} // namespace MessageId

// The text of a message id in the program's table, or nullptr when the
// program's table lacks it. "\n" in a text is a line break.
const char* MessageText(Program program, unsigned id);

// The text of id with arguments in place of its %s, in order (a %s without an
// argument stays); empty when the program's table lacks id.
std::string TextWith(Program program, MessageId::Id id, const std::vector<std::string>& arguments);

// count with its noun, singular or plural: "1 port", "3 ports", "0 ports".
std::string CountOf(size_t count, const char* one, const char* many);

// MSG_QUESTION: a Yes/No question (IMessageSink::Ask), captioned like an
// information box. MSG_WARNING: what went wrong around a job but not the job
// itself (its service log or line trace not written), captioned like an
// information box; the command lines print it as "Warning: ...", the desktop
// programs in their status bar or summary.
enum MessageKind : int { MSG_ERROR = 1, MSG_INFO = 2, MSG_QUESTION = 3, MSG_WARNING = 4 };

// What the technician can do about a port that would not open (the port-open
// boxes' detail); nullptr for Ok.
const char* PortOpenHint(OpenResult why);

struct BoxContent {
    int kind = MSG_ERROR; // MSG_ERROR: caption "Error", stop icon; MSG_INFO: program title, information icon
    unsigned id = 0;      // MessageId of the text (PortOpenFailed for the port-open box, whose text is built from it)
    std::string caption;
    std::string text;
    bool systemModal = true; // false only for the port-open box
    // Below the text, apart from it (the text stays the program's own, letter
    // for letter): where and why, such as a file's name and its bad line.
    // Empty for most boxes.
    std::string detail;
};

// The box of text id with the arguments in place of its %s, in order, as
// CMessages::ShowMessageWith shows it: for a caller that keeps a message
// rather than shows it at once.
BoxContent FilledBox(Program program, int kind, MessageId::Id id, std::initializer_list<std::string> arguments);

enum class Answer { Yes, No, NotAsked };

// Where boxes go: a Qt dialog, a command line's standard error, a test's list.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Returns when the user has dismissed the box.
    virtual void Show(const BoxContent& box) = 0;
    // Asks question with the buttons Yes and No, No the default (Enter and
    // Escape answer No), and returns the answer. A sink that cannot ask (a
    // command line, which has options instead) shows nothing and returns
    // NotAsked; a sink that passes boxes on passes questions on too.
    virtual Answer Ask(const BoxContent& question)
    {
        (void)question;
        return Answer::NotAsked;
    }
};

// The boxes of one program, delivered to one sink.
class CMessages {
public:
    CMessages(Program forProgram, IMessageSink& boxSink) : program(forProgram), sink(boxSink) {}
    Program GetProgram() const { return program; }
    IMessageSink& Sink() const { return sink; }
    // Shows text id with the kind's caption; an id the table lacks gives an empty text.
    void ShowMessage(int kind, MessageId::Id id) const;
    // The same box with argument (a path, an address) in place of the text's
    // first %s; a text without %s is shown as it stands.
    // Control bytes in argument (a radio's serial number, a port name from a
    // settings file) are escaped (PrintableText.h): they cannot forge lines.
    void ShowMessageWith(int kind, MessageId::Id id, const std::string& argument) const;
    // Box id with detail below its text, escaped as an argument is (line
    // breaks stay).
    void ShowMessageDetail(int kind, MessageId::Id id, const std::string& detail) const;
    // Box id with argument in place of its first %s and detail below its text.
    void ShowMessageWithDetail(int kind, MessageId::Id id, const std::string& argument,
                               const std::string& detail) const;
    // The same box with "Reason: " and reason (why a file could not be
    // written, say) as its detail, when reason is not empty.
    void ShowMessageWithReason(int kind, MessageId::Id id, const std::string& argument,
                               const std::string& reason) const;
    // The same with the arguments in place of the text's %s, in order.
    void ShowMessageWith(int kind, MessageId::Id id, std::initializer_list<std::string> arguments) const;
    // Asks question id (arguments in place of its %s, in order); true only
    // when the answer is Yes.
    bool Ask(MessageId::Id id, std::initializer_list<std::string> arguments) const;
    // The same question; the answer as given, NotAsked where the sink cannot
    // ask (a command line).
    Answer Question(MessageId::Id id, std::initializer_list<std::string> arguments) const;
    // PortOpenFailed with the port name in place of %s, caption "Error", not system-modal.
    void ShowPortOpenError(const std::string& portName) const;
    // The same box with what to do as its detail, below PortOpenFailed's
    // text: NotFound ("The device does not exist."), Busy (close the other
    // program), AccessDenied (Linux: join the dialout group, log in again),
    // Failed (not a serial line). Ok adds nothing.
    void ShowPortOpenError(const std::string& portName, OpenResult why) const;
    // Error box id (the upgrader's OpenComPortFailed "Open Com Port failed"),
    // its text as the table has it; the detail names the port ("Port: COM3")
    // and says on the next line what to do, as above.
    void ShowPortOpenFailure(MessageId::Id id, const std::string& portName, OpenResult why) const;

private:
    Program program;
    IMessageSink& sink;
};
