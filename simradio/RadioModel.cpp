#include "RadioModel.h"

#include "LoaderImage.h"

#include <algorithm>
#include <functional>

namespace {

constexpr uint8_t kOpReset = 0x10;
constexpr uint8_t kOpReadMemory = 0x11;
constexpr uint8_t kOpEraseFlash = 0x15;
constexpr uint8_t kOpWriteMemory = 0x17;
constexpr uint8_t kOpWriteSetting = 0x18;
constexpr uint8_t kOpReadInfoItem = 0x23;

constexpr uint8_t kReplyMemory = 0x80;
constexpr uint8_t kReplyDone = 0x84;
constexpr uint8_t kReplyNotSupported = 0x86;
constexpr uint8_t kReplySetting = 0x87;
constexpr uint8_t kReplyItem = 0x8B;
// Opcodes a spoiled reply goes out under: one the PC never expects.
constexpr uint8_t kStrayFirstOpcode = 0x07;
constexpr uint8_t kStraySecondOpcode = 0x8E;

constexpr uint8_t kEraseAll = 0x40;
constexpr uint8_t kLoaderReady = 0x50;    // "P"
constexpr uint8_t kNotLoaderReady = 0x51; // "Q": a loader that is not the one expected
constexpr uint8_t kSyncAnswer = 0xFF;
constexpr size_t kBlock = 8;
constexpr size_t kShortEcho = 5;
constexpr size_t kOverLongN = 300;
constexpr size_t kGarbageLength = 8;

bool IsReplyFault(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Silence:
    case FaultKind::Nak:
    case FaultKind::NotSupported:
    case FaultKind::BadChecksum:
    case FaultKind::Truncated:
    case FaultKind::OverLong:
    case FaultKind::Garbage:
    case FaultKind::OtherOpcode:
    case FaultKind::RefuseSetting:
    case FaultKind::CorruptWrite: return true;
    default: return false;
    }
}

uint32_t Address24(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
}

uint8_t OpcodeOf(const std::vector<uint8_t>& message)
{
    const uint8_t field = message[0] >> 4;
    return (field == 0xF && message.size() > 1) ? message[1] : field;
}

std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& message)
{
    radioframe::FrameDecoder decoder;
    for (uint8_t b : message) {
        if (decoder.Feed(b) != radioframe::FrameDecoder::Result::NeedMore) {
            auto payload = decoder.Payload();
            return {payload.begin(), payload.end()};
        }
    }
    return {};
}

// The message as one that goes wrong on its way: kind says how.
std::vector<uint8_t> Spoil(FaultKind kind, const std::vector<uint8_t>& message, int reply, size_t exchange)
{
    std::vector<uint8_t> out = message;
    switch (kind) {
    case FaultKind::BadChecksum:
        if (out.size() == 1) {
            // A one-byte message has no checksum: send its checksummed form, wrong.
            out[0] |= 0x01;
            out.push_back(static_cast<uint8_t>(radioframe::Checksum(out) ^ 0x01));
        } else {
            out.back() ^= 0x01;
        }
        break;
    case FaultKind::Truncated:
        if (out.size() == 1)
            out[0] |= 0x01; // announces a checksum that never comes
        else
            out.resize(radioframe::HeaderLength(out));
        break;
    case FaultKind::OverLong: {
        out = {0xFF, OpcodeOf(message), uint8_t(kOverLongN >> 8), uint8_t(kOverLongN & 0xFF)};
        for (size_t i = 0; i + 1 < kOverLongN; ++i)
            out.push_back(static_cast<uint8_t>(i));
        out.push_back(radioframe::Checksum(out));
        break;
    }
    case FaultKind::Garbage: {
        uint32_t state = static_cast<uint32_t>(exchange * 2 + reply) * 2654435761u + 12345u;
        out.clear();
        for (size_t i = 0; i < kGarbageLength; ++i) {
            state = state * 1103515245u + 12345u;
            out.push_back(static_cast<uint8_t>(state >> 16));
        }
        break;
    }
    case FaultKind::OtherOpcode:
        out = radioframe::Encode(reply == 1 ? kStrayFirstOpcode : kStraySecondOpcode, PayloadOf(message));
        break;
    default: break;
    }
    return out;
}

} // namespace

uint8_t BootstrapSyncCode(uint32_t baud)
{
    switch (baud) {
    case 553: return 0xFF;
    case 1800: return 0xFD;
    case 2400: return 0xFD;
    case 3600: return 0xFF;
    case 4430: return 0xF0;
    case 9600: return 0xFD;
    default: return 0;
    }
}

struct SimRadio::Plan {
    std::optional<std::vector<uint8_t>> first;
    std::optional<std::vector<uint8_t>> second;
    uint32_t extraDelayMs = 0;
    std::function<void(bool corrupt)> effect;
    bool cancelEffect = false;
    bool corruptWrite = false;
    bool restart = false; // the effect restarts the radio once the first reply is out

    // ACK, then second when there is one.
    static Plan Ack(std::optional<std::vector<uint8_t>> second = std::nullopt)
    {
        Plan plan;
        plan.first = std::vector<uint8_t>{kAckByte};
        plan.second = std::move(second);
        return plan;
    }
    static Plan Nak()
    {
        Plan plan;
        plan.first = std::vector<uint8_t>{kNakByte};
        return plan;
    }
    static Plan NotSupported() { return Ack(radioframe::Encode(kReplyNotSupported)); }
};

SimRadio::SimRadio(SimLine& line, RadioConfig config)
    : line(line), config(std::move(config)), flashBackground(this->config.flashFill)
{
    eeprom.assign(this->config.eepromSize, this->config.eepromFill);
    std::copy_n(this->config.eepromStart.begin(), std::min(eeprom.size(), this->config.eepromStart.size()),
                eeprom.begin());
    line.Attach(this);
    line.SetWireTime(this->config.pacing);
    line.SetAdapter(this->config.adapter);
    if (this->config.powerOnAtOpen == 0)
        PowerOn(this->config.mode);
}

SimRadio::~SimRadio()
{
    line.SuppressEcho(false);
    line.Attach(nullptr);
}

void SimRadio::PowerOn(PowerOnMode powerOn)
{
    switch (powerOn) {
    case PowerOnMode::Normal: mode = Mode::Normal; break;
    case PowerOnMode::Bootstrap: mode = Mode::Bootstrap; break;
    case PowerOnMode::FlashLoader: mode = Mode::FlashLoader; break;
    }
    loaderBaud = config.flashBaud;
    deafUntil = 0;
    poweredOn = true;
    decoder.Reset();
    if (mode == Mode::Bootstrap) {
        synced = false;
        syncAttempts = 0;
        bootcode.clear();
        blockEcho.clear();
        // The processor's one signal of bootstrap mode. A port that is
        // closed now gets it only if it opens before the break is over.
        breakStartMs = line.Clock().NowMs() + config.breakDelayMs;
        breakPlanned = true;
        PlanBreak();
    }
    line.SetPeerBaud(Baud());
    PrepareEcho();
}

uint32_t SimRadio::Baud() const
{
    switch (mode) {
    case Mode::Bootstrap:
    case Mode::Lost: return config.bootBaud;
    case Mode::FlashLoader: return loaderBaud;
    case Mode::Normal: break;
    }
    return config.normalBaud;
}

uint8_t SimRadio::FlashByte(uint32_t address) const
{
    const auto it = flash.find(address & ~kFlashAddressBit);
    return it == flash.end() ? flashBackground : it->second;
}

std::vector<uint8_t> SimRadio::FlashRange(uint32_t address, size_t count) const
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = FlashByte(static_cast<uint32_t>(address + i));
    return out;
}

const std::vector<uint8_t>* SimRadio::Item(uint8_t item) const
{
    const auto it = config.items.find(item);
    return it == config.items.end() ? nullptr : &it->second;
}

bool SimRadio::HasFault(FaultKind kind) const
{
    return std::any_of(config.faults.begin(), config.faults.end(), [kind](const Fault& f) { return f.kind == kind; });
}

bool SimRadio::FaultAt(FaultKind kind, size_t index) const
{
    return std::any_of(config.faults.begin(), config.faults.end(),
                       [&](const Fault& f) { return f.kind == kind && f.Covers(index); });
}

std::vector<const Fault*> SimRadio::ReplyFaultsAt(size_t index) const
{
    std::vector<const Fault*> found;
    for (const Fault& f : config.faults) {
        if (f.Covers(index) && IsReplyFault(f.kind))
            found.push_back(&f);
    }
    return found;
}

void SimRadio::PrepareEcho()
{
    line.SuppressEcho(!config.echo || (mode != Mode::Bootstrap && FaultAt(FaultKind::MissingEcho, log.size())));
}

void SimRadio::PlanBreak()
{
    // The break's faults count as it is put on the line, so that a test
    // may script them after building the radio.
    const bool endless = HasFault(FaultKind::EndlessBreak);
    syncFromMs = endless ? SimLine::kForever : breakStartMs + config.breakLengthMs;
    if (!line.PcIsOpen())
        return;
    breakPlanned = false;
    if (!HasFault(FaultKind::NoBreak) && (endless || syncFromMs >= line.Clock().NowMs()))
        line.Break(breakStartMs, syncFromMs);
}

void SimRadio::OnOpen(SimLine&)
{
    // An open is not a power-on: the break of bootstrap mode came when the
    // radio was switched on (a port opened after it sees none), and only a
    // test that switches it on as a program opens the port puts the two
    // together.
    ++opens;
    if (!poweredOn && opens == config.powerOnAtOpen)
        PowerOn(config.mode);
    else if (breakPlanned)
        PlanBreak();
}

void SimRadio::OnReceive(SimLine&, uint64_t now, const uint8_t* data, size_t count)
{
    if (!poweredOn)
        return; // switched off: the cable echoes, nobody hears
    // Restarting, or lost in a loader it cannot run: what reaches it is lost.
    if (mode == Mode::Lost || now < deafUntil)
        return;
    size_t i = 0;
    while (i < count) {
        if (mode == Mode::Bootstrap) {
            size_t used = 0;
            BootstrapBytes(data + i, count - i, now, used);
            i += used;
        } else {
            FramedByte(data[i++], now);
        }
    }
}

uint64_t SimRadio::Transmit(uint64_t start, const std::vector<uint8_t>& message)
{
    start = std::max(start, txFreeAt);
    if (message.empty())
        return start;
    if (!config.pacing) {
        line.Send(start, message);
        txFreeAt = start;
        return start;
    }
    const uint64_t baud = std::max<uint32_t>(Baud(), 1);
    const auto arrival = [&](size_t i) { return start + ((i + 1) * 10000 + baud - 1) / baud; };
    uint64_t at = start;
    for (size_t i = 0; i < message.size();) {
        at = arrival(i);
        size_t j = i + 1;
        while (j < message.size() && arrival(j) == at)
            ++j;
        line.Send(at, message.data() + i, j - i);
        i = j;
    }
    txFreeAt = at;
    return at;
}

// ---- framed protocol ----

void SimRadio::FramedByte(uint8_t byte, uint64_t now)
{
    using Result = radioframe::FrameDecoder::Result;
    // A radio waits for the rest of a request however long it takes (or
    // until its buffer overflows, which the decoder reports); only the gap
    // setting forgets a request after a silence.
    if (config.gapMs != 0 && !decoder.Idle() && now - lastRxMs > config.gapMs)
        decoder.Reset();
    lastRxMs = now;
    const Result result = decoder.Feed(byte);
    if (result == Result::NeedMore)
        return;
    Request request;
    request.atMs = now;
    request.mode = mode;
    request.checksumOk = result == Result::Complete;
    if (result != Result::Overflow) {
        request.opcode = decoder.Opcode();
        const auto payload = decoder.Payload();
        request.payload.assign(payload.begin(), payload.end());
    }
    HandleRequest(std::move(request), now);
}

void SimRadio::Hush()
{
    txFreeAt = 0;
    line.DropScheduled();
}

void SimRadio::HandleRequest(Request request, uint64_t now)
{
    const size_t index = log.size();
    log.push_back(request);
    if (onRequest)
        onRequest(log.back());
    if (FaultAt(FaultKind::Unplug, index)) {
        line.Unplug();
        return;
    }
    Plan plan = Answer(log.back());
    for (const Fault* fault : ReplyFaultsAt(index))
        ApplyReplyFault(*fault, index, plan);
    uint64_t firstOut = now;
    if (plan.first)
        firstOut = Transmit(now + config.ackDelayMs + plan.extraDelayMs, *plan.first);
    if (plan.second)
        Transmit(now + config.replyDelayMs + plan.extraDelayMs, *plan.second);
    if (plan.effect && !plan.cancelEffect) {
        plan.effect(plan.corruptWrite);
        // It restarts once its ACK is out and hears nothing until it has:
        // a program must pause after a reset before it speaks again.
        if (plan.restart)
            deafUntil = firstOut + config.restartMs;
    }
    PrepareEcho();
}

namespace {
// The settings a radio takes (0x18), by selector: the information item each
// one writes and the length its value must have.
struct SettingItem {
    uint8_t selector;
    uint8_t item;
    size_t length;
};
constexpr SettingItem kSettingItems[] = {
    {0, 1, 10}, // serial number
    {1, 2, 5},  // ESN
    {4, 16, 1}, // Regional ID
};
constexpr uint8_t kRegionalIdItem = 16;
} // namespace

SimRadio::Plan SimRadio::Answer(const Request& request)
{
    if (!request.checksumOk)
        return Plan::Nak();
    // What each opcode is served in (none: every mode) and who answers it.
    struct Command {
        uint8_t opcode;
        std::optional<Mode> only;
        Plan (SimRadio::*answer)(const std::vector<uint8_t>& payload);
    };
    static const Command kCommands[] = {
        {kOpReset, std::nullopt, &SimRadio::AnswerReset},
        {kOpReadMemory, Mode::Normal, &SimRadio::AnswerReadMemory},
        {kOpEraseFlash, Mode::FlashLoader, &SimRadio::AnswerEraseFlash},
        {kOpWriteMemory, std::nullopt, &SimRadio::AnswerWriteMemory},
        {kOpWriteSetting, Mode::Normal, &SimRadio::AnswerWriteSetting},
        {kOpReadInfoItem, Mode::Normal, &SimRadio::AnswerReadInfoItem},
    };
    for (const Command& command : kCommands)
        if (command.opcode == request.opcode)
            return command.only && *command.only != mode ? Plan::NotSupported()
                                                         : (this->*command.answer)(request.payload);
    return Plan::NotSupported();
}

SimRadio::Plan SimRadio::AnswerReset(const std::vector<uint8_t>&)
{
    Plan plan = Plan::Ack();
    plan.effect = [this](bool) {
        ++resets;
        PowerOn(PowerOnMode::Normal);
    };
    plan.restart = true;
    return plan;
}

SimRadio::Plan SimRadio::AnswerReadMemory(const std::vector<uint8_t>& p)
{
    if (p.size() != 4)
        return Plan::Nak();
    const size_t count = p[0];
    const uint32_t address = Address24(p, 1);
    const bool tooMany = config.requestLimits && (count == 0 || count > RadioConfig::kMaxReadCount);
    if (tooMany || address + count > eeprom.size())
        return Plan::Nak();
    std::vector<uint8_t> reply(p.begin() + 1, p.end());
    reply.insert(reply.end(), eeprom.begin() + address, eeprom.begin() + address + count);
    return Plan::Ack(radioframe::Encode(kReplyMemory, reply));
}

SimRadio::Plan SimRadio::AnswerEraseFlash(const std::vector<uint8_t>& p)
{
    if (p != std::vector<uint8_t>{kEraseAll})
        return Plan::Nak();
    Plan plan = Plan::Ack(radioframe::Encode(kReplyDone));
    plan.extraDelayMs = config.eraseTimeMs;
    plan.effect = [this](bool) {
        ++erases;
        flash.clear();
        flashBackground = 0xFF;
    };
    return plan;
}

SimRadio::Plan SimRadio::AnswerWriteMemory(const std::vector<uint8_t>& p)
{
    if (p.size() < 4)
        return Plan::Nak();
    const uint32_t address = Address24(p, 0);
    std::vector<uint8_t> data(p.begin() + 3, p.end());
    // The request buffer holds 3 address bytes and 45 data bytes, the
    // loader's as the radio's: more cannot be taken in.
    const bool tooMany = config.requestLimits && data.size() > RadioConfig::kMaxWriteData;
    const bool outside = mode == Mode::Normal ? address + data.size() > eeprom.size()
                                              : !(address & kFlashAddressBit) || address + data.size() > kAddressEnd;
    if (tooMany || outside)
        return Plan::Nak();
    Plan plan = Plan::Ack(radioframe::Encode(kReplyDone));
    plan.effect = [this, address, data](bool corrupt) mutable {
        if (corrupt)
            data[0] = static_cast<uint8_t>(~data[0]);
        ++writes;
        for (size_t i = 0; i < data.size(); ++i) {
            if (mode == Mode::Normal) {
                eeprom[address + i] = data[i];
            } else {
                const uint32_t a = static_cast<uint32_t>(address + i) & ~kFlashAddressBit;
                flash[a] = FlashByte(a) & data[i];
            }
        }
    };
    return plan;
}

SimRadio::Plan SimRadio::AnswerWriteSetting(const std::vector<uint8_t>& p)
{
    if (p.empty())
        return Plan::Nak();
    const uint8_t selector = p[0];
    const auto setting = std::find_if(std::begin(kSettingItems), std::end(kSettingItems),
                                      [&](const SettingItem& s) { return s.selector == selector; });
    if (setting == std::end(kSettingItems))
        return Plan::NotSupported();
    std::vector<uint8_t> value(p.begin() + 1, p.end());
    uint8_t result = 0;
    if (value.size() != setting->length)
        result = 2;
    else if (config.refusedSelectors.count(selector) ||
             (setting->item == kRegionalIdItem && value[0] > 4 && value[0] != 0xFF))
        result = 1;
    Plan plan = Plan::Ack(radioframe::Encode(kReplySetting, std::vector<uint8_t>{result}));
    if (result == 0) {
        plan.effect = [this, item = setting->item, value](bool) {
            ++settingWrites;
            config.items[item] = value;
        };
    }
    return plan;
}

SimRadio::Plan SimRadio::AnswerReadInfoItem(const std::vector<uint8_t>& p)
{
    if (p.size() != 1)
        return Plan::Nak();
    const std::vector<uint8_t>* value = Item(p[0]);
    if (!value || config.unsupportedItems.count(p[0]))
        return Plan::NotSupported();
    std::vector<uint8_t> reply{p[0]};
    reply.insert(reply.end(), value->begin(), value->end());
    return Plan::Ack(radioframe::Encode(kReplyItem, reply));
}

void SimRadio::ApplyReplyFault(const Fault& fault, size_t exchange, Plan& plan) const
{
    int reply = fault.reply;
    if (reply == 0 || fault.kind == FaultKind::RefuseSetting)
        reply = (fault.kind == FaultKind::NotSupported || fault.kind == FaultKind::RefuseSetting) ? 2 : 1;
    std::optional<std::vector<uint8_t>>& slot = reply == 2 ? plan.second : plan.first;
    if (fault.kind == FaultKind::CorruptWrite) {
        plan.corruptWrite = true;
        return;
    }
    if (!slot)
        return; // that reply is not sent anyway
    switch (fault.kind) {
    case FaultKind::Silence:
        if (reply == 1) {
            plan.first.reset();
            plan.cancelEffect = true;
        }
        plan.second.reset();
        break;
    case FaultKind::Nak:
        slot = std::vector<uint8_t>{kNakByte};
        if (reply == 1)
            plan.second.reset();
        plan.cancelEffect = true;
        break;
    case FaultKind::NotSupported:
        slot = radioframe::Encode(kReplyNotSupported);
        if (reply == 1)
            plan.second.reset();
        plan.cancelEffect = true;
        break;
    case FaultKind::RefuseSetting:
        slot = radioframe::Encode(kReplySetting, std::vector<uint8_t>{1});
        plan.cancelEffect = true;
        break;
    default: slot = Spoil(fault.kind, *slot, reply, exchange); break;
    }
}

// ---- bootstrap mode ----

void SimRadio::BootstrapBytes(const uint8_t* data, size_t count, uint64_t now, size_t& used)
{
    const size_t loaderEnd = (config.loaderLength + kBlock - 1) / kBlock * kBlock;
    used = 0;
    while (used < count && mode == Mode::Bootstrap) {
        const uint8_t byte = data[used++];
        if (!synced) {
            if (now < syncFromMs)
                continue; // before its break the processor listens to nothing
            const size_t attempt = syncAttempts++;
            const uint8_t code = BootstrapSyncCode(config.bootBaud);
            if (code == 0 || byte != code)
                continue; // the processor cannot lock onto anything else
            const bool wrong = FaultAt(FaultKind::WrongSyncAnswer, attempt);
            Transmit(now + config.ackDelayMs, {wrong ? uint8_t(0x00) : kSyncAnswer});
            synced = !wrong;
            continue;
        }
        const size_t offset = bootcode.size();
        bootcode.push_back(byte);
        const size_t block = offset / kBlock;
        const size_t place = offset % kBlock;
        if (FaultAt(FaultKind::ShortBlockEcho, block) && place >= kShortEcho) {
            // this byte's echo is lost
        } else if (FaultAt(FaultKind::WrongBlockEcho, block) && place == kBlock - 1) {
            blockEcho.push_back(static_cast<uint8_t>(~byte));
        } else {
            blockEcho.push_back(byte);
        }
        if (place != kBlock - 1)
            continue;
        // The processor returns a block once it has the whole of it: on one
        // wire it cannot answer while the PC is still sending.
        if (blockHook)
            blockHook(block);
        Transmit(now, blockEcho);
        blockEcho.clear();
        if (loaderEnd > 0 && bootcode.size() == loaderEnd)
            StartLoader();
    }
}

void SimRadio::StartLoader()
{
    // The loader starts once the last echo byte is out, then announces itself
    // at the rate it was built for. Code without a rate is no loader the
    // radio can run: it jumps into it and is lost.
    const uint64_t pAt = txFreeAt + config.pDelayMs;
    decoder.Reset();
    const std::optional<uint32_t> rate = LoaderRate(bootcode.data(), bootcode.size());
    if (!rate) {
        mode = Mode::Lost;
        PrepareEcho();
        return;
    }
    mode = Mode::FlashLoader;
    loaderBaud = *rate;
    line.SetPeerBaud(loaderBaud);
    if (!HasFault(FaultKind::NoP))
        Transmit(pAt, {HasFault(FaultKind::WrongP) ? kNotLoaderReady : kLoaderReady});
    PrepareEcho();
}
