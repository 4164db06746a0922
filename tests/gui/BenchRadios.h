#pragma once
// Simulated radios on a bench, each on a port ("COM11", "COM12", ...), a line
// and a virtual clock of its own, so that the programs' looks and jobs run
// them on threads of their own at the same time; with the rest of the machine
// (the simulated radio "sim" and whatever the platform table says).
#include "GuiTestSupport.h"

#include "ConfigurationDialog.h"
#include "PortFactory.h"
#include "RadioConfig.h"
#include "RadioModel.h"
#include "SimLine.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <utility>
#include <mutex>

// A virtual clock that can stop the thread sleeping on it: once time has
// passed HoldAt's moment, the next sleep waits until Release(). A test holds
// jobs this way in the middle of their work.
class HoldingClock final : public IClock {
public:
    uint64_t NowMs() const override { return clock.NowMs(); }
    uint32_t TickCount() const override { return clock.TickCount(); }
    void Sleep(uint32_t ms) override
    {
        clock.Sleep(ms);
        Passed();
    }
    void SleepUntil(uint64_t t) override
    {
        clock.SleepUntil(t);
        Passed();
    }

    void HoldAt(uint64_t ms) { holdAt = ms; }
    // Calls action once, on the sleeping thread, as a sleep passes ms.
    void At(uint64_t ms, std::function<void()> action)
    {
        actionAt = ms;
        this->action = std::move(action);
    }
    bool Held() const { return held; }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }

private:
    void Passed()
    {
        if (action && clock.NowMs() >= actionAt)
            std::exchange(action, nullptr)();
        Hold();
    }
    void Hold()
    {
        if (holdAt == 0 || clock.NowMs() < holdAt)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        wake.wait(lock, [this] { return released; });
    }

    VirtualClock clock;
    uint64_t holdAt = 0;
    uint64_t actionAt = 0;
    std::function<void()> action;
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

// One simulated radio behind the port of its name.
class BenchRadio final : public IPortProvider {
public:
    BenchRadio(const std::string& portName, const RadioConfig& config)
        : name(portName), line(clock), radio(line, config), ports(clock)
    {
        ports.AddPort(name, line);
    }
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& port) override
    {
        // The technician switches the radio on again as asked (after a look
        // took its one break in bootstrap mode): two seconds after this
        // open, when a look for the break at once has given up.
        if (++opens == switchOnAgainAtOpen)
            clock.At(clock.NowMs() + 2000, [this] { radio.PowerOn(PowerOnMode::Bootstrap); });
        return ports.CreateDriver(port);
    }
    IClock& Clock() override { return clock; }
    OpenResult Probe(const std::string& port) override { return port == name ? OpenResult::Ok : OpenResult::NotFound; }

    std::string name;
    HoldingClock clock;
    SimLine line;
    SimRadio radio;
    SimPortProvider ports;
    size_t switchOnAgainAtOpen = 0; // 0: never
    size_t opens = 0;
};

// Radios on ports "COM11", "COM12", ... (serial numbers SN00000001, ...).
class BenchRadios {
public:
    // settings: per radio, its configuration after the serial number ("" for none).
    explicit BenchRadios(const std::vector<std::string>& settings) : ports(platform)
    {
        for (size_t i = 0; i < settings.size(); ++i) {
            RadioConfig config;
            const std::string text = "serial=SN0000000" + std::to_string(i + 1) + "; " + settings[i];
            if (!ParseRadioConfig(config, text))
                qFatal("bad radio settings %s", text.c_str());
            radios.push_back(std::make_unique<BenchRadio>("COM1" + std::to_string(i + 1), config));
        }
    }
    ~BenchRadios() { Release(); } // no job may stay held once the test is over

    IPortProvider& PortsFor(const std::string& name)
    {
        for (auto& radio : radios)
            if (radio->name == name)
                return *radio;
        return ports;
    }
    PortsByName Provider()
    {
        return [this](const std::string& name) -> IPortProvider& { return PortsFor(name); };
    }
    ConfigurationDialog::Candidates Candidates(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> names;
        for (const auto& radio : radios)
            names.push_back(radio->name);
        names.insert(names.end(), extra.begin(), extra.end());
        return ConfigurationDialog::Candidates(names);
    }
    void HoldAt(uint64_t ms)
    {
        for (auto& radio : radios)
            radio->clock.HoldAt(ms);
    }
    bool AllHeld() const
    {
        for (const auto& radio : radios)
            if (!radio->clock.Held())
                return false;
        return true;
    }
    void Release()
    {
        for (auto& radio : radios)
            radio->clock.Release();
    }
    SimRadio& Radio(size_t index) { return radios[index]->radio; }

    FakePlatform platform;
    PortFactory ports;
    std::vector<std::unique_ptr<BenchRadio>> radios;
};
