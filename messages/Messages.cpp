#include "Messages.h"
#include "PortHint.h"

#include "PrintableText.h"
#include "SerialDriver.h"

#include <algorithm>
#include <iterator>

namespace {

// Which program's table carries a text.
enum Owner : unsigned { KM = 1, PS = 2, BOTH = KM | PS };

struct StringEntry {
    unsigned id;
    unsigned owner;
    const char* text;
};

// From the one list of messages, sorted by id.
constexpr StringEntry kStrings[] = {
#define X(name, id, owner, text) {id, owner, text},
#include "MessageList.h"
#undef X
};

// Looked up by binary search (MessageText): a text added out of order would be
// silently missing.
constexpr bool SortedById()
{
    for (size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].id >= kStrings[i].id)
            return false;
    return true;
}
static_assert(SortedById(), "keep MessageList.h sorted by id");

unsigned OwnerBit(Program program) { return program == Program::Kindlemark ? KM : PS; }

std::string TextOrEmpty(Program program, unsigned id)
{
    const char* text = MessageText(program, id);
    return text ? text : "";
}

// A box of text id: an error box has the error caption, an information box
// and a question the program's title.
BoxContent BoxOf(Program program, int kind, unsigned id)
{
    BoxContent box;
    box.kind = kind;
    box.id = id;
    box.caption = kind == MSG_ERROR ? TextOrEmpty(program, MessageId::CaptionError) : ProgramTitle(program);
    box.text = TextOrEmpty(program, id);
    return box;
}

// The text with argument, escaped, in place of its first %s from position
// from on; returns where the search for the next %s goes on.
size_t FillIn(std::string& text, const std::string& argument, size_t from = 0)
{
    const size_t at = text.find("%s", from);
    if (at == std::string::npos)
        return text.size();
    const std::string shown = Printable(argument);
    text.replace(at, 2, shown);
    return at + shown.size();
}

// The hint for why, on a line of its own in the box's detail, when there is
// one: the text above it stays the table's.
void AddHint(std::string& detail, OpenResult why)
{
    if (const char* hint = PortOpenHint(why)) {
        if (!detail.empty())
            detail += '\n';
        detail += hint;
    }
}

// Text PortOpenFailed with the port name in place of its %s, in an error box that is
// not system-modal.
BoxContent PortOpenBox(Program program, const std::string& portName)
{
    BoxContent box = BoxOf(program, MSG_ERROR, MessageId::PortOpenFailed);
    FillIn(box.text, portName);
    box.systemModal = false;
    return box;
}

} // namespace

BoxContent FilledBox(Program program, int kind, MessageId::Id id, std::initializer_list<std::string> arguments)
{
    BoxContent box = BoxOf(program, kind, id);
    size_t from = 0;
    for (const std::string& argument : arguments)
        from = FillIn(box.text, argument, from);
    return box;
}

// What the technician can do about a port that would not open. It goes
// below text PortOpenFailed, whose fixed line guesses "It may be in use by another
// program.": where the cause rules that guess out, the hint says so first.
const char* PortOpenHint(OpenResult why)
{
    switch (why) {
    case OpenResult::NotFound:
        return "The device does not exist: check the port name and that the adapter is plugged in.";
    case OpenResult::Busy: return "Another program is using it: close that program, then try again.";
    case OpenResult::AccessDenied: return AccessDeniedHint();
    case OpenResult::Failed: return "The device could not be set up as a serial line; check that it is a serial port.";
    case OpenResult::Ok: break;
    }
    return nullptr;
}

const char* ProgramTitle(Program program) { return program == Program::Kindlemark ? "Kindlemark" : "Plugsmith"; }

const char* MessageText(Program program, unsigned id)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    if (it == std::end(kStrings) || it->id != id || !(it->owner & OwnerBit(program)))
        return nullptr;
    return it->text;
}

void CMessages::ShowMessage(int kind, MessageId::Id id) const { sink.Show(BoxOf(program, kind, id)); }

void CMessages::ShowMessageWith(int kind, MessageId::Id id, const std::string& argument) const
{
    BoxContent box = BoxOf(program, kind, id);
    FillIn(box.text, argument);
    sink.Show(box);
}

std::string TextWith(Program program, MessageId::Id id, const std::vector<std::string>& arguments)
{
    std::string text = TextOrEmpty(program, id);
    size_t from = 0;
    for (const std::string& argument : arguments)
        from = FillIn(text, argument, from);
    return text;
}

std::string CountOf(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void CMessages::ShowMessageDetail(int kind, MessageId::Id id, const std::string& detail) const
{
    BoxContent box = BoxOf(program, kind, id);
    box.detail = Printable(detail, LineBreaks::Keep);
    sink.Show(box);
}

void CMessages::ShowMessageWithDetail(int kind, MessageId::Id id, const std::string& argument,
                                      const std::string& detail) const
{
    BoxContent box = BoxOf(program, kind, id);
    FillIn(box.text, argument);
    box.detail = Printable(detail, LineBreaks::Keep);
    sink.Show(box);
}

void CMessages::ShowMessageWithReason(int kind, MessageId::Id id, const std::string& argument,
                                      const std::string& reason) const
{
    BoxContent box = BoxOf(program, kind, id);
    FillIn(box.text, argument);
    if (!reason.empty())
        box.detail = "Reason: " + Printable(reason);
    sink.Show(box);
}

void CMessages::ShowMessageWith(int kind, MessageId::Id id, std::initializer_list<std::string> arguments) const
{
    sink.Show(FilledBox(program, kind, id, arguments));
}

bool CMessages::Ask(MessageId::Id id, std::initializer_list<std::string> arguments) const
{
    return Question(id, arguments) == Answer::Yes;
}

Answer CMessages::Question(MessageId::Id id, std::initializer_list<std::string> arguments) const
{
    return sink.Ask(FilledBox(program, MSG_QUESTION, id, arguments));
}

void CMessages::ShowPortOpenError(const std::string& portName) const { sink.Show(PortOpenBox(program, portName)); }

void CMessages::ShowPortOpenFailure(MessageId::Id id, const std::string& portName, OpenResult why) const
{
    BoxContent box = BoxOf(program, MSG_ERROR, id);
    box.detail = "Port: " + Printable(portName);
    AddHint(box.detail, why);
    sink.Show(box);
}

void CMessages::ShowPortOpenError(const std::string& portName, OpenResult why) const
{
    BoxContent box = PortOpenBox(program, portName);
    AddHint(box.detail, why);
    sink.Show(box);
}
