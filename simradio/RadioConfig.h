#pragma once
// What the simulated radio is made of: its memories, identity items, rates,
// reply timing and a fault script. Filled in code by tests, or parsed from a
// small text form by the pty server and by programs started on the simulated
// port.
//
// Text form: settings "key=value", separated by new lines or ';'. Blanks around
// keys and values are dropped; '#' starts a comment to the end of the line.
// Numbers are decimal or 0x-prefixed hex. A byte value ("bytes" below) is text
// taken literally, or "hex:" followed by hex digits (blanks allowed), e.g.
// "hex:8A 51 23 45 00".
//
//   mode=normal|bootstrap|loader  power-on mode (default normal); loader = the
//                                 flash loader already running, at the flash rate
//   poweron=start|open:K|off  when the radio is switched on (default start: as
//                  the simulation starts, i.e. the radio's construction or
//                  radiosim's start); open:K as the PC opens the port for the
//                  K-th time (K from 1, opens counted from the start), so it
//                  is on for that program from its first byte; off: only when
//                  switched on by hand (SimRadio::PowerOn; radiosim: SIGUSR1).
//                  A radio that is off hears nothing and sends nothing (the
//                  cable still echoes). In bootstrap mode the radio gives its
//                  one break as it is switched on, never again until the
//                  next power-on; a PC whose port is closed then misses it
//   baud=N         rate in normal mode (default 9600)
//   bootbaud=N     rate in bootstrap mode (default 2400)
//   flashbaud=N    rate of a flash loader already running at power-on
//                  (mode=loader; default 19200). A loader downloaded in
//                  bootstrap mode runs at the rate its image carries (see
//                  LoaderImage.h), whatever this says.
//   loader=N       size in bytes of the bootcode the PC will send (default 0:
//                  the bootcode never ends and the loader never runs). A
//                  bootcode without a loader signature does not run: no "P",
//                  and the radio hears nothing more until it is powered on again
//   eeprom=N       EEPROM size in bytes (default 20000)
//   eepromfill=B   initial EEPROM byte (default 0xFF)
//   eepromfile=PATH  the EEPROM from address 0 holds this codeplug file's
//                  data (S-records in file order, as a codeplug write puts
//                  them); eepromfill after them
//   flashfill=B    initial flash byte, the old firmware (default 0x00)
//   itemK=bytes    value of information item K (0..255)
//   unsupported=K[,K...]  items that answer "not supported"
//   model=, serial=, esn=, software=, codeplug=, date=, cpn=, fpn=, ic=  the
//                  values of items 0, 1, 2, 3, 4, 10, 11, 12, 14. The text
//                  items (model, serial, software, codeplug, date, cpn, fpn)
//                  are fields of a fixed length (kTextFields): a shorter text
//                  is padded to it, a longer one is refused; hex: values and
//                  itemK= are stored as they stand
//   pad=nul|blank  what fills a text item's field after its text (default
//                  nul, 0x00; blank: 0x20, as some radios store them)
//   region=N       item 16, one byte
//   refuse=S[,S...]  setting selectors whose every value is refused
//   ackdelay=MS, replydelay=MS   time from a request's last byte to the start
//                  of the ACK and of the second reply (defaults 2 and 5)
//   erasetime=MS   flash erase time: the ACK of an erase comes after it (5000)
//   breakdelay=MS, breaklength=MS  bootstrap break after the power-on (20, 0;
//                  0 is a break shorter than the PC's polls: reported by one look);
//                  the sync code is taken only after the break, never before it
//   pdelay=MS      from the end of the last block's echo to "P" (20)
//   restart=MS     after the ACK of a reset the radio restarts and hears
//                  nothing for this long: bytes that reach it are lost
//                  (default 500; 0: it hears the next byte, a kindness)
//   limits=on|off  the radio's request buffer (48 bytes) refuses a write of
//                  more than 45 data bytes and a read of a count outside
//                  1..37 with a NAK, in normal mode and in the flash loader
//                  (default on; off: it takes any size that fits its memory,
//                  a kindness)
//   gap=MS         silence after which a half-received request is dropped
//                  (default 0: never, as a radio keeps a half-received
//                  request until it is complete or overflows its buffer at
//                  the 262nd byte; a kindness for a test that needs one)
//   pacing=on|off  bytes take 10 bit times each on the wire at the line's
//                  rate, both ways (default on): the PC's bytes reach the
//                  radio, and their echo the PC, when their stop bit ends; a
//                  byte sent while the other end sends garbles both (one
//                  wire, half duplex). off: every byte arrives at once
//   adapter=NAME   what stands between the wire and the PC's port (see
//                  AdapterProfile.h): direct (default), ftdi (bytes to the
//                  PC held until 62 wait or the line is quiet for 16 ms),
//                  ftdi-Nms (latency timer N ms, e.g. ftdi-1ms), usb-frames
//                  (1 ms frames both ways), no-echo (the PC's bytes are not
//                  echoed; the radio hears them)
//   echo=on|off    the cable echoes what the PC sends (default on); off: a
//                  cable that does not (two wires, or a broken echo path),
//                  while the radio still hears every byte
//   fault=E:KIND[:R[:C]]  a scripted fault (see Fault); R = reply 1 or 2,
//                  C = count; e.g. "fault=3:nak", "fault=0:wrongsync:1:2"
#include "AdapterProfile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum class PowerOnMode {
    Normal,      // the radio's own firmware, framed protocol at the normal rate
    Bootstrap,   // bootstrap mode: break, sync, echoed bootcode blocks, then the loader
    FlashLoader, // the loader already runs: framed protocol at the flash rate
};

enum class FaultKind {
    // Framed protocol; they act on the reply named by Fault::reply.
    Silence,       // that reply and the rest of the exchange are not sent
    Nak,           // that reply is a NAK (0x60); the request has no effect
    NotSupported,  // that reply is 0x86; the request has no effect
    BadChecksum,   // that reply with a wrong checksum byte
    Truncated,     // that reply cut after its header bytes
    OverLong,      // that reply announces N = 300 and sends 300 bytes after its header
    Garbage,       // 8 pseudo-random bytes instead of that reply
    OtherOpcode,   // that reply under an opcode the PC does not expect
    RefuseSetting, // the second reply is 0x87 with result 1 (whatever reply says); no effect
    CorruptWrite,  // a write is stored with its first data byte inverted; success is answered
    MissingEcho,   // the line does not echo the request; the radio still hears and answers it
                   // (a request lost on the wire altogether: SimLine::LoseEcho)
    Unplug,        // the cable is pulled as the request arrives: no reply, nothing passes any more
    // Bootstrap mode.
    NoBreak,         // no break when the radio is switched on
    EndlessBreak,    // the break never ends
    WrongSyncAnswer, // sync attempts exchange .. exchange+count-1 are answered 0x00
    WrongBlockEcho,  // the echo of block `exchange` has its last byte inverted
    ShortBlockEcho,  // only 5 bytes of block `exchange` are echoed
    NoP,             // the loader never sends "P"
    WrongP,          // the loader sends another byte ("Q") where "P" belongs
};

// One scripted fault. `exchange` counts the framed requests the radio has
// received since it was built, from 0, whatever their opcode (resets and
// requests with a bad checksum included); the fault applies to `count`
// requests from there. For WrongSyncAnswer it counts sync attempts, for the
// block faults bootcode blocks; NoBreak, EndlessBreak, NoP and WrongP ignore it.
struct Fault {
    size_t exchange = 0;
    FaultKind kind = FaultKind::Silence;
    // 1: the first reply (the ACK), 2: the second reply, 0: the kind's usual
    // one (the second for NotSupported and RefuseSetting, else the first).
    int reply = 0;
    size_t count = 1;

    // Whether index (an exchange, sync attempt or block, as counted above)
    // is one of the `count` this fault spoils. Written without exchange +
    // count, which a huge count would overflow.
    bool Covers(size_t index) const { return index >= exchange && index - exchange < count; }
};

struct RadioConfig {
    // powerOnAtOpen: switched on by hand only (poweron=off).
    static constexpr size_t kPowerOnByHand = SIZE_MAX;

    PowerOnMode mode = PowerOnMode::Normal;
    // When the radio is switched on: 0 as the simulation starts, K as the PC
    // opens the port for the K-th time, kPowerOnByHand only by PowerOn.
    size_t powerOnAtOpen = 0;
    uint32_t normalBaud = 9600;
    uint32_t bootBaud = 2400;
    uint32_t flashBaud = 19200;
    size_t loaderLength = 0;

    size_t eepromSize = 20000;
    uint8_t eepromFill = 0xFF;
    std::vector<uint8_t> eepromStart; // the EEPROM's first bytes (eepromfile)
    uint8_t flashFill = 0x00;

    std::map<uint8_t, std::vector<uint8_t>> items = DefaultItems();
    std::set<uint8_t> unsupportedItems;
    std::set<uint8_t> refusedSelectors;

    uint32_t ackDelayMs = 2;
    uint32_t replyDelayMs = 5;
    uint32_t eraseTimeMs = 5000;
    uint32_t breakDelayMs = 20;
    uint32_t breakLengthMs = 0;
    uint32_t pDelayMs = 20;
    uint32_t gapMs = 0; // 0: a half-received request is never dropped
    uint32_t restartMs = 500;
    bool requestLimits = true;
    uint8_t padByte = 0x00;
    bool pacing = true;
    bool echo = true;
    AdapterProfile adapter;

    std::vector<Fault> faults;

    // The request buffer: 3 address bytes and at most 45 data bytes of a
    // write; a read asks for 1 to 37 bytes.
    static constexpr size_t kMaxWriteData = 45;
    static constexpr size_t kMaxReadCount = 37;

    // A plausible identity as a radio stores it: a text model number, serial
    // number "SN00012345", ESN 8A 51 23 45 00, versions, date and part
    // numbers, each text in its fixed-length field padded with NUL, IC
    // versions 01 A3, region 1.
    static std::map<uint8_t, std::vector<uint8_t>> DefaultItems();
};

// The text items a radio keeps in fixed-length fields, and their lengths.
struct TextField {
    uint8_t item;
    size_t length;
};
inline constexpr TextField kTextFields[] = {
    {0, 16},  // model number
    {1, 10},  // serial number (its setting writes exactly 10 bytes)
    {3, 12},  // software version
    {4, 12},  // codeplug version
    {10, 12}, // date last programmed
    {11, 16}, // codeplug part number
    {12, 16}, // firmware part number
};

// text in item's field: padded with pad to the field's length. Null when
// text is longer than the field; text unchanged when item has no field.
std::optional<std::vector<uint8_t>> FieldValue(uint8_t item, std::vector<uint8_t> text, uint8_t pad);

// Applies one "key=value" setting. False (and *error set) for an unknown key
// or a value that does not parse; config is then unchanged.
bool ApplyRadioSetting(RadioConfig& config, std::string_view key, std::string_view value, std::string* error = nullptr);

// Applies every setting of text in order. Stops at the first bad one and
// returns false with *error naming it.
bool ParseRadioConfig(RadioConfig& config, std::string_view text, std::string* error = nullptr);

// "E:KIND[:R[:C]]" as in the fault= setting. Kinds are the FaultKind names in
// lower case ("silence", "nak", "wrongsync" for WrongSyncAnswer, ...), plus
// "naksecond" and "silenceafterack" for the second reply.
std::optional<Fault> ParseFault(std::string_view text);
